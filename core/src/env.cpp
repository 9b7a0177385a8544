/*
 * Fills the process environment from the nearest .env file and reads variables back, with a UTF-8
 * check for byte strings beside it. The loader climbs from a start directory towards the root,
 * parses the first .env it meets line by line and passes each value through the unquoting step to
 * setenv. Loading and lookup share one mutex, so a lookup waits while a file is being applied.
 * Variables already set win over the file.
 */
#include "env.hpp"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string_view>
#include <system_error>

namespace quenlark {

namespace {

std::string_view trim(std::string_view s) {
    const char* ws = " \t\r\n\f\v";
    auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// Single quotes keep their content as it is; double quotes turn \n and \t into control characters
// and drop the backslash before other characters. Text after the closing quote is ignored. A value
// whose quote is never closed falls through to the unquoted rule, quote mark included.
std::string unquote(std::string_view raw) {
    std::string_view value = trim(raw);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) {
        char quote = value.front();
        auto close = value.find(quote, 1);
        if (close != std::string_view::npos) {
            std::string_view inner = value.substr(1, close - 1);
            if (quote == '\'') return std::string(inner);
            std::string out;
            for (std::size_t i = 0; i < inner.size(); ++i) {
                if (inner[i] == '\\' && i + 1 < inner.size()) {
                    char next = inner[++i];
                    out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
                } else {
                    out += inner[i];
                }
            }
            return out;
        }
    }
    // An unquoted value ends at a comment that follows white space.
    auto hash = value.find(" #");
    if (hash != std::string_view::npos) value = trim(value.substr(0, hash));
    return std::string(value);
}

// setenv is not thread-safe against itself; the import thread also opens connections.
std::mutex& env_mutex() {
    static std::mutex m;
    return m;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        int extra;
        std::uint32_t cp;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
        else return false;
        // The last continuation byte sits at i + extra, so a sequence cut off by the end of the
        // text is refused before it is read.
        if (i + extra >= text.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past U+10FFFF: the bytes C0 80, for
        // example, decode to 0, which is below 0x80.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

void load_dotenv_from(const std::filesystem::path& start) {
    std::error_code ec;
    for (auto dir = start; !dir.empty(); dir = dir.parent_path()) {
        auto candidate = dir / ".env";
        if (std::filesystem::is_regular_file(candidate, ec)) {
            std::ifstream in(candidate);
            // A .env that cannot be opened ends the search; no ancestor is tried instead.
            if (!in) return;
            std::lock_guard lock(env_mutex());
            std::string line;
            bool first = true;
            while (std::getline(in, line)) {
                // Editors on some systems start a UTF-8 file with a byte-order mark; without
                // this the first key would silently carry it and never match.
                if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
                first = false;
                std::string_view l = trim(line);
                if (l.empty() || l.front() == '#') continue;
                if (l.substr(0, 7) == "export ") l = trim(l.substr(7));
                auto eq = l.find('=');
                if (eq == std::string_view::npos) continue;
                std::string key(trim(l.substr(0, eq)));
                if (key.empty()) continue;
                // Without overwriting, the first of two lines with the same key wins as well.
                setenv(key.c_str(), unquote(l.substr(eq + 1)).c_str(), /*overwrite=*/0);
            }
            return;
        }
        // The parent of a root path is that root again, so the loop would not end without this
        // stop.
        if (dir == dir.root_path()) break;
    }
}

void load_dotenv() {
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (!ec) load_dotenv_from(cwd);
}

std::optional<std::string> env_value(const char* name) {
    std::lock_guard lock(env_mutex());
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    // Copied while the lock is held, because a later setenv may invalidate the pointer getenv
    // returned.
    return std::string(value);
}

}  // namespace quenlark
