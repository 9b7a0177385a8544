/*
 * Turns tab-separated clipboard text into task rows with estimates in minutes, and describes those
 * rows in a short preview. parse_clipboard_rows cuts the text into lines and cells, reads the
 * first cell through parse_hours and hours_to_minutes, and collects the result in a ParsedRows
 * that import_preview then renders. The cutting works on views into the caller's text, so that
 * text must stay alive until parsing returns. Trimming and shortening both step through UTF-8 with
 * decode_at, so neither cuts a character in half. Nothing here touches the database.
 */
#include <quenlark/clipboard_import.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <quenlark/connection.hpp>

namespace quenlark {

namespace {

bool is_white_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

// Decodes the code point starting at i; malformed bytes count as one non-space character.
std::uint32_t decode_at(std::string_view s, std::size_t i, std::size_t& length) {
    // The length stays 1 on each early return, so a caller looping over the text moves forward
    // even on broken input. A decoded U+FFFD has length 3, which lets shown_text tell it from a
    // malformed byte.
    auto c = static_cast<unsigned char>(s[i]);
    length = 1;
    if (c < 0x80) return c;
    std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return 0xFFFD;
    std::uint32_t cp = c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (cc & 0x3F);
    }
    length = n;
    return cp;
}

std::string_view trim_white_space(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t len;
        if (!is_white_space(decode_at(s, begin, len))) break;
        begin += len;
    }
    // Scan forwards remembering where the last non-space character ended; white space can be
    // several bytes long, so walking backwards byte by byte would be wrong.
    std::size_t end = begin;
    for (std::size_t i = begin; i < s.size();) {
        std::size_t len;
        bool space = is_white_space(decode_at(s, i, len));
        i += len;
        if (!space) end = i;
    }
    return s.substr(begin, end - begin);
}

// A newline ends a line rather than starting another: "a\r\nb\n" gives "a" and "b", with no empty
// third line, and empty text gives no lines.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        auto line = text.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = nl + 1;
    }
    return lines;
}

// Empty cells are kept, so n tabs give n + 1 cells and "\tTask" has an empty first cell. The
// result holds at least one cell, which lets the caller use front().
std::vector<std::string_view> split_columns(std::string_view line) {
    std::vector<std::string_view> cols;
    std::size_t start = 0;
    while (true) {
        auto tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            cols.push_back(line.substr(start));
            return cols;
        }
        cols.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

// Only the first argument is lowercased, so the second must already be in lower case.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<float> parse_hours(std::string_view text) {
    std::string_view s = text;
    bool negative = false;
    // The sign is taken off here because from_chars refuses a leading plus, and it is put back on
    // the final value. A second sign, as in "-+5", fails the digit check below.
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (iequals(s, "inf") || iequals(s, "infinity"))
        return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    if (iequals(s, "nan")) return std::numeric_limits<float>::quiet_NaN();

    // Validate the grammar ourselves: from_chars would accept forms such as "nan(1)" or hex.
    std::size_t i = 0, digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    }
    // Digits on either side of the point are enough: "5." and ".5" pass, while "." and "" do not.
    if (digits == 0) return std::nullopt;
    std::size_t mantissaEnd = i;
    long long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) expNegative = s[i++] == '-';
        std::size_t expDigits = 0;
        while (i < s.size() && is_digit(s[i])) {
            // The exponent stops growing once it reaches 1,000,000, so it stays below 10,000,000
            // and a long run of digits cannot overflow it. The remaining digits are still consumed
            // and checked.
            if (exponent < 1'000'000) exponent = exponent * 10 + (s[i] - '0');
            ++i, ++expDigits;
        }
        if (expDigits == 0) return std::nullopt;
        if (expNegative) exponent = -exponent;
    }
    if (i != s.size()) return std::nullopt;

    float value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a float: which one follows from the decimal magnitude.
        std::string_view mantissa = s.substr(0, mantissaEnd);
        // The magnitude is the power of ten when the number is written as 0.d times 10^magnitude.
        // "1e50" gives 1 - 0 + 50 = 51, hence infinity; "0.001e-50" gives 1 - 4 + 1 - 50 = -52,
        // hence zero. The extra 1 makes up for the point itself being counted in the index.
        auto firstNonZero = mantissa.find_first_of("123456789");
        if (firstNonZero == std::string_view::npos) {
            value = 0;
        } else {
            auto point = mantissa.find('.');
            long long intDigitsBefore = static_cast<long long>(point == std::string_view::npos ? mantissa.size() : point);
            long long magnitude = (static_cast<long long>(firstNonZero) < intDigitsBefore
                                       ? intDigitsBefore - static_cast<long long>(firstNonZero)
                                       : intDigitsBefore - static_cast<long long>(firstNonZero) + 1) + exponent;
            value = magnitude > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
        }
    } else if (ec != std::errc() || ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::int32_t hours_to_minutes(float hours) {
    // Halves round away from zero: 0.125 hours is 7.5 minutes and becomes 8.
    float minutes = std::round(hours * 60.0f);
    if (std::isnan(minutes)) return 0;
    // Converting an out-of-range float to an integer is undefined, so large values and infinities
    // are clamped first. The bound is 2^31 because a float cannot hold 2147483647 exactly.
    if (minutes >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (minutes < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(minutes);
}

namespace {

std::string debug_list(const std::vector<std::string_view>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += debug_quoted(items[i]);
    }
    return out + "]";
}

std::string debug_rows(const std::vector<ImportedTsvRow>& rows) {
    std::string out = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i) out += ", ";
        out += "ImportedTsvRow { time_estimate_in_minutes: " + std::to_string(rows[i].time_estimate_in_minutes) +
               ", description: " + debug_quoted(rows[i].description) + " }";
    }
    return out + "]";
}

}  // namespace

ParsedRows parse_clipboard_rows(std::string_view text, DiagnosticsSink diagnostics) {
    ParsedRows result;
    auto lines = split_lines(text);
    progress_line(diagnostics, "lines: " + debug_list(lines));
    for (auto line : lines) {
        if (trim_white_space(line).empty()) continue;
        progress_line(diagnostics, "line: " + std::string(line));
        auto cols = split_columns(line);
        progress_line(diagnostics, "cols: " + debug_list(cols));
        // One line with a wrong number of cells rejects the whole paste: rows already collected
        // are dropped, so the caller never gets part of a list.
        if (cols.size() < 2 || cols.size() > 5) {
            result.rows.clear();
            result.unread_estimates.clear();
            result.error = kTsvColumnsError;
            return result;
        }
        // An estimate that cannot be read counts as zero hours and does not stop the import.
        float hours = parse_hours(trim_white_space(cols.front())).value_or(0.0f);
        std::string_view description;
        // The last non-blank cell is the description, stored untrimmed. One exists because blank
        // lines were skipped above; with "1.5\t" it is the estimate cell itself, giving 90 minutes
        // and the text "1.5".
        for (auto it = cols.rbegin(); it != cols.rend(); ++it) {
            if (!trim_white_space(*it).empty()) {
                description = *it;
                break;
            }
        }
        if (description == "Untitled Task" && hours == 0.0f) continue;
        result.rows.push_back({hours_to_minutes(hours), std::string(description)});
        const auto estimate = trim_white_space(cols.front());
        // One element is added per row, so both lists share an index. It is empty when the
        // estimate was blank or readable; otherwise it holds the cell's text for the preview.
        result.unread_estimates.emplace_back(
            estimate.empty() || parse_hours(estimate) ? std::string_view{} : estimate);
        progress_line(diagnostics, "row: " + debug_rows(result.rows));
        progress_line(diagnostics, "len: " + std::to_string(result.rows.size()));
    }
    return result;
}

namespace {

constexpr std::size_t kPreviewNameLength = 60;
constexpr std::size_t kPreviewEstimateLength = 20;

// Covers control characters, including line breaks and tabs, and the Unicode marks that change
// text direction.
bool is_unsafe_to_show(std::uint32_t cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

// At most `limit` characters of `text`, an ellipsis when cut; what could break or reorder the
// preview's lines shown as U+FFFD.
std::string shown_text(std::string_view text, std::size_t limit) {
    std::string out;
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len;
        const std::uint32_t cp = decode_at(text, i, len);
        // Checked before appending, so a text of exactly the limit gets no ellipsis; the limit
        // counts code points, not bytes.
        if (count == limit) return out + "\u2026";
        if (is_unsafe_to_show(cp) || (cp == 0xFFFD && len == 1)) {
            out += "\uFFFD";
        } else {
            out.append(text.substr(i, len));
        }
        i += len;
        ++count;
    }
    return out;
}

std::string estimate_text(std::int32_t minutes) {
    // Widened to 64 bits because the lowest 32-bit value has no positive counterpart. 90 gives "1h
    // 30m", 120 gives "2h" and -45 gives "-45m".
    const std::int64_t m = minutes;
    const std::int64_t magnitude = m < 0 ? -m : m;
    std::string out = m < 0 ? "-" : "";
    if (magnitude >= 60) {
        out += std::to_string(magnitude / 60) + "h";
        if (magnitude % 60 != 0) out += " " + std::to_string(magnitude % 60) + "m";
    } else {
        out += std::to_string(magnitude) + "m";
    }
    return out;
}

}  // namespace

std::string import_preview(const ParsedRows& parsed, std::size_t shown) {
    if (parsed.rows.empty()) return "No rows to import: the clipboard holds only blank lines.";
    std::string out = "Estimate (first column, in hours) and task (last column):";
    // Capped at the row count, so the subtraction for the closing line cannot wrap: 8 rows with 5
    // shown leave 3 more.
    const std::size_t listed = std::min(shown, parsed.rows.size());
    for (std::size_t i = 0; i < listed; ++i) {
        const auto& row = parsed.rows[i];
        out += "\n" + estimate_text(row.time_estimate_in_minutes) + " \u00B7 " +
               shown_text(row.description, kPreviewNameLength);
        if (i < parsed.unread_estimates.size() && !parsed.unread_estimates[i].empty()) {
            out += " (\u201C" + shown_text(parsed.unread_estimates[i], kPreviewEstimateLength) +
                   "\u201D is not a number of hours)";
        }
    }
    if (const std::size_t more = parsed.rows.size() - listed; more > 0) {
        out += "\n\u2026 and " + std::to_string(more) + (more == 1 ? " more task" : " more tasks");
    }
    return out;
}

}  // namespace quenlark
