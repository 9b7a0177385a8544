// What quenlark-cli hands a terminal: nothing the terminal would obey instead of showing.
#include "terminal_output.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using quenlark::cli::OutputFailed;
using quenlark::cli::terminal_safe;
using quenlark::cli::write_checked;

namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD, what a neutralised character becomes

// The first field is used only in the message of a failed comparison; the other two are the input
// and the exact output expected for it.
struct Case {
    const char* what;
    std::string text;
    std::string shown;
};

// A well-formed character that is refused becomes one U+FFFD however many bytes it has: C2 9B
// gives one. In malformed input each byte gives one, so the three bytes of the surrogate give
// three.
TEST(TerminalSafe, ReplacesWhatATerminalWouldObey) {
    // Some literals are split in two because a hex escape takes in all the hex digits that follow:
    // "\x9B31m" would read 9B31 as one value. The NUL case gives its length, as the string would
    // otherwise end at the zero byte.
    const Case cases[] = {
        {"plain text and UTF-8 stay", "Fix login \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "Fix login \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"line ends and tabs stay", "a\tb\nc\r\nd", "a\tb\nc\r\nd"},
        {"ESC of a CSI sequence", "\x1b[2Jx", R + "[2Jx"},
        {"OSC title change ended by BEL", "\x1b]0;pwned\x07", R + "]0;pwned" + R},
        {"a CR alone, which would overwrite the line", "paid\rnot paid", "paid" + R + "not paid"},
        {"backspace and DEL", "a\bb\x7f", "a" + R + "b" + R},
        {"C1 CSI U+009B", "\xC2\x9B" "31m", R + "31m"},
        {"C1 OSC U+009D and ST U+009C", "\xC2\x9D" "8;;http://x\xC2\x9C", R + "8;;http://x" + R},
        {"C1 NEL U+0085 and U+0080", "\xC2\x85\xC2\x80", R + R},
        {"U+00A0 is not a control", "\xC2\xA0", "\xC2\xA0"},
        {"direction overrides U+202A to U+202E", "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE", R + R + R + R + R},
        {"direction isolates U+2066 to U+2069", "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", R + R + R + R},
        {"neighbours of the overrides stay", "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA", "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
        {"a lone 0x9B byte, CSI to a terminal not in UTF-8", "a\x9b" "2J", "a" + R + "2J"},
        {"an overlong ESC", "\xC0\x9B", R + R},
        {"a sequence cut short at the end", "ab\xE2\x80", "ab" + R + R},
        {"a UTF-16 surrogate", "\xED\xA0\x80", R + R + R},
        {"NUL", std::string("a\0b", 3), "a" + R + "b"},
    };
    for (const auto& c : cases) EXPECT_EQ(terminal_safe(c.text), c.shown) << c.what;
}

TEST(WriteChecked, RefusesAWriteThatDidNotGoThrough) {
    // On Linux this device opens like a file and fails each write with "no space left", so the
    // error path can be reached without filling a disk.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // Large enough to pass the stream's buffer, so the write itself fails.
    EXPECT_THROW(write_checked(full, false, std::string(1 << 20, 'x')), OutputFailed);
    // The result is ignored: whatever is still in the buffer may fail here once more.
    std::fclose(full);
}

}  // namespace
