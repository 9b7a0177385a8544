#include "connection.hpp"

#include <quenlark/error.hpp>
#include <quenlark/storage.hpp>

#include <cstdio>
#include <system_error>

#include "env.hpp"

namespace quenlark {

void out_line(std::string_view line) {
    std::string buffer;
    buffer.reserve(line.size() + 1);
    buffer.append(line).push_back('\n');
    std::fwrite(buffer.data(), 1, buffer.size(), stdout);
    std::fflush(stdout);
}

void err_line(std::string_view line) {
    std::string buffer;
    buffer.reserve(line.size() + 1);
    buffer.append(line).push_back('\n');
    std::fwrite(buffer.data(), 1, buffer.size(), stderr);
    std::fflush(stderr);
}

std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[12];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

namespace {

Connection open_or_stop(const std::string& shown, const std::string& filename) {
    try {
        Connection connection = Connection::open(filename);
        // Must come before any other statement: the cascades depend on it.
        connection.execScript("PRAGMA foreign_keys = ON;");
        return connection;
    } catch (const DbError& e) {
        throw Fatal("Error connecting to " + shown + ": " + e.what());
    }
}

}  // namespace

Connection establish_connection(const AppConfig& config) {
    load_dotenv();
    // An empty value would have SQLite open a private temporary database that vanishes with
    // the connection, silently dropping every write: it counts as unset instead.
    if (auto url = utf8_env("DATABASE_URL"); url && !url->empty()) {
        out_line("DB URL " + *url);
        std::string filename = *url;
        constexpr std::string_view kScheme = "sqlite://";
        if (filename.rfind(kScheme, 0) == 0) filename = "file:" + filename.substr(kScheme.size());
        return open_or_stop(*url, filename);
    }

    out_line("no DATABASE_URL");
    auto dir = app_data_dir(config);
    if (!dir) throw Fatal("Could not get AppData dir");
    // Parents too: a fresh account may not have ~/.local/share yet. A failure shows up as
    // the open failing just below.
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    std::string path = (*dir / "data.db").string();
    if (!is_valid_utf8(path)) throw Fatal("Error connecting to " + path + ": the path is not valid UTF-8");
    out_line(debug_quoted(path));
    return open_or_stop(path, path);
}

}  // namespace quenlark
