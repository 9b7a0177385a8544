#include <quenlark/connection.hpp>

#include <quenlark/error.hpp>
#include <quenlark/private_folder.hpp>
#include <quenlark/storage.hpp>

#include <sqlite3.h>

#include <cstdio>

#include "env.hpp"

namespace quenlark {

void out_line(const AppConfig& config, std::string_view line) { progress_line(config.diagnostics, line); }

void out_line(const Connection& connection, std::string_view line) { progress_line(connection.diagnostics(), line); }

void err_line(const AppConfig& config, std::string_view line) { failure_line(config.diagnostics, line); }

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

// In WAL mode a reader never waits for a writer (nor a writer for readers), so a long report
// and the clipboard import do not hold each other up. The mode is kept in the file, so this is
// a no-op after the first connection. A database that cannot switch (read-only, in memory)
// keeps working in its own mode; writes then fail on their own with the database's text.
void use_write_ahead_log(Connection& connection) {
    try {
        connection.prepare("PRAGMA journal_mode = WAL").run();
    } catch (const DbError&) {
    }
}

// A value that would have SQLite open something other than a file the user can find again:
// nothing after the scheme, or only white space (a file named with three spaces, or a private
// temporary database that vanishes with the connection).
bool names_no_file(std::string_view filename) {
    constexpr std::string_view kUriScheme = "file:";
    if (filename.rfind(kUriScheme, 0) == 0) {
        filename.remove_prefix(kUriScheme.size());
        filename = filename.substr(0, filename.find_first_of("?#"));
    }
    return filename.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// Time records are the user's alone: the database and the files SQLite keeps beside it are
// 0600 whatever the umask. SQLite gives its -wal, -shm and journal files the database file's
// mode, so narrowing the database first, before any statement, covers those made later; those
// an earlier version left open are narrowed too.
void keep_private(Connection& connection) {
    const char* name = sqlite3_db_filename(connection.handle(), "main");
    if (!name || !*name) return;  // in memory
    const std::string database = name;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) files::narrow_to_owner(database + suffix);
}

Connection open_or_stop(const std::string& shown, const std::string& filename, const AppConfig& config) {
    try {
        Connection connection = Connection::open(filename);
        connection.setDiagnostics(config.diagnostics);
        keep_private(connection);
        // Must come before any other statement: the cascades depend on it.
        connection.execScript("PRAGMA foreign_keys = ON;");
        use_write_ahead_log(connection);
        return connection;
    } catch (const DbError& e) {
        throw Fatal(e.kind(), "Error connecting to " + shown + ": " + e.what());
    }
}

}  // namespace

Connection establish_connection(const AppConfig& config) {
    load_dotenv();
    // An empty value would have SQLite open a private temporary database that vanishes with
    // the connection, silently dropping every write: it counts as unset instead.
    if (auto url = env_value("DATABASE_URL"); url && !url->empty()) {
        // Refused rather than ignored: falling back to the default file would quietly show the
        // user another database than the one they configured.
        if (!is_valid_utf8(*url)) {
            // Shown with its bytes escaped: the message itself must stay valid text.
            std::string shown;
            for (unsigned char c : *url) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02x", c);
                shown += c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string(buf);
            }
            throw Fatal("Error connecting to \"" + shown + "\": DATABASE_URL is not valid UTF-8");
        }
        out_line(config, "DB URL " + *url);
        std::string filename = *url;
        constexpr std::string_view kScheme = "sqlite://";
        if (filename.rfind(kScheme, 0) == 0) filename = "file:" + filename.substr(kScheme.size());
        if (names_no_file(filename))
            throw Fatal("Error connecting to " + debug_quoted(*url) + ": DATABASE_URL names no database file");
        return open_or_stop(*url, filename, config);
    }

    out_line(config, "no DATABASE_URL");
    auto dir = app_data_dir(config);
    if (!dir) throw Fatal("Could not get AppData dir");
    std::string path = (*dir / "data.db").string();
    if (!is_valid_utf8(path)) throw Fatal("Error connecting to " + path + ": the path is not valid UTF-8");
    // Parents too: a fresh account may not have ~/.local/share yet. The folder itself is the
    // application's: private (0700) and the user's own, never through another user's link (a
    // user may have moved it elsewhere with a link of their own).
    try {
        files::Folder::open(*dir, 1, files::UsersLink::Followed);
    } catch (const Fatal& e) {
        throw Fatal("Error connecting to " + path + ": " + e.what());
    }
    out_line(config, debug_quoted(path));
    return open_or_stop(path, path, config);
}

}  // namespace quenlark
