/*
 * Turns seconds and user text into short strings for terminal lines. The two time functions count
 * negative input as zero. padded lets control characters through; replacing them is left to
 * one_line.
 */
#include "formatting.hpp"

#include <cstdio>

namespace quenlark::cli {

std::string duration_text(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    // Adding 30 before the division rounds to the nearest minute: 89 gives 1, 90 gives 2, and 3570
    // gives 60, shown as "1h 00m".
    std::int64_t minutes = (seconds + 30) / 60;
    char buf[48];
    if (minutes < 60) std::snprintf(buf, sizeof buf, "%lldm", static_cast<long long>(minutes));
    else std::snprintf(buf, sizeof buf, "%lldh %02lldm", static_cast<long long>(minutes / 60), static_cast<long long>(minutes % 60));
    return buf;
}

std::string clock_text(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return buf;
}

std::string one_line(std::string_view text) {
    std::string out;
    // Without the cast, a signed char would make the bytes of a UTF-8 character negative, so below
    // 0x20, and turn them into spaces.
    for (char c : text) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
    return out;
}

std::string padded(std::string_view text, std::size_t width) {
    std::string out;
    std::size_t shown = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length = 1;
        unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xF0) length = 4;
        else if (lead >= 0xE0) length = 3;
        else if (lead >= 0xC0) length = 2;
        if (shown + 1 > width || i + length > text.size()) break;
        // The last column becomes "~" when more text follows: "abcdef" at width 4 gives "abc~",
        // while "abcd" fits whole.
        if (shown + 1 == width && i + length < text.size()) {
            out += "~";  // cut short
            ++shown;
            i = text.size();
            break;
        }
        out.append(text.substr(i, length));
        ++shown;
        i += length;
    }
    out.append(width > shown ? width - shown : 0, ' ');
    return out;
}

}  // namespace quenlark::cli
