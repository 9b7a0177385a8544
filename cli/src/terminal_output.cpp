/*
 * Filters text one code point at a time before it reaches a terminal, and turns stream failures
 * into exceptions. write_checked sends text through terminal_safe only when the stream is a
 * terminal, so piped or redirected output keeps its exact bytes. stdio may hold a write in its
 * buffer, so a failure can first show in flush_checked, which has to come after the last write.
 */
#include "terminal_output.hpp"

#include <cerrno>
#include <cstring>

namespace quenlark::cli {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at the start of `text` and its code point, or
// length 0 when it is not one (overlong forms, surrogates and values past U+10FFFF included).
std::size_t decode(std::string_view text, char32_t& point) {
    // Plain char may be signed, and bytes from 0x80 up would then fail the range tests below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    if (lead < 0x80) {
        point = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, point = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, point = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, point = lead & 0x07;
    else return 0;
    // Checked before the loop, which would otherwise read past the end of a cut-off sequence.
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        point = (point << 6) | (byte(i) & 0x3F);
    }
    // E0 80 AF passes the loop but yields 0x2F, below 0x800: an overlong slash, refused here.
    if ((length == 3 && point < 0x800) || (length == 4 && (point < 0x10000 || point > 0x10FFFF)) ||
        (point >= 0xD800 && point <= 0xDFFF))
        return 0;
    return length;
}

bool obeyed_by_terminal(char32_t point) {
    return point < 0x20 || (point >= 0x7F && point <= 0x9F) || (point >= 0x202A && point <= 0x202E) ||
           (point >= 0x2066 && point <= 0x2069);
}

}  // namespace

std::string terminal_safe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n' || c == '\t') {
            out += c;
            ++i;
            continue;
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\r\n";
            i += 2;
            continue;
        }
        char32_t point = 0;
        const std::size_t length = decode(text.substr(i), point);
        if (length == 0) {
            out += kReplacement;
            // Skips one byte only, so valid text after a broken sequence survives: E2 82 41 gives
            // two replacements, then "A".
            ++i;
        } else {
            if (obeyed_by_terminal(point)) out += kReplacement;
            else out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

void write_checked(std::FILE* stream, bool terminal, std::string_view text) {
    // A named local because `shown` only points into it.
    const std::string safe = terminal ? terminal_safe(text) : std::string();
    const std::string_view shown = terminal ? std::string_view(safe) : text;
    if (shown.empty()) return;
    // Cleared so that an older error is not reported as the cause; still zero after a failure, it
    // selects the fallback wording.
    errno = 0;
    if (std::fwrite(shown.data(), 1, shown.size(), stream) != shown.size() || std::ferror(stream))
        throw OutputFailed(std::string("writing the answer failed: ") +
                           (errno ? std::strerror(errno) : "the output was cut short"));
}

void flush_checked(std::FILE* stream) {
    errno = 0;
    if (std::fflush(stream) != 0 || std::ferror(stream))
        throw OutputFailed(std::string("writing the answer failed: ") +
                           (errno ? std::strerror(errno) : "the output was cut short"));
}

}  // namespace quenlark::cli
