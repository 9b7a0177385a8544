#pragma once
// What the terminal is given: every write checked, and nothing that a terminal would obey.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quenlark::cli {

// Text as a terminal should show it: control characters (C0 but a line end or tab, DEL, C1 such
// as the one-byte CSI U+009B) and the direction overrides and isolates (U+202A to U+202E,
// U+2066 to U+2069) become U+FFFD, as do bytes that are not UTF-8 (a lone 0x9B is CSI to a
// terminal not in UTF-8). A name in the database cannot then move the cursor, retitle the window,
// plant a link or turn a line around. Lines end in LF or CR LF (CSV rows); a CR elsewhere could
// overwrite the line and is replaced too.
std::string terminal_safe(std::string_view text);

// A write to standard output or error that did not go through (a full disk, a closed pipe, a
// closed descriptor). Its message says so in one line.
class OutputFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes all of `text` to `stream`, made terminal-safe when the stream is a terminal; throws
// OutputFailed when any of it could not be written.
void write_checked(std::FILE* stream, bool terminal, std::string_view text);
// Flushes `stream`; throws OutputFailed when what it held, or anything written before, was lost.
void flush_checked(std::FILE* stream);

}  // namespace quenlark::cli
