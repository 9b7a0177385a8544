#include "entries/entry_rules.hpp"

#include <string>

#include <quenlark/error.hpp>
#include <quenlark/london_clock.hpp>

namespace quenlark::entries {

namespace {

constexpr std::size_t kReadingLength = 19;  // "yyyy-MM-dd HH:mm:ss"
// A refused text is quoted back so the user sees which one; a long paste is cut.
constexpr std::size_t kQuotedLength = 40;

std::string quoted(std::string_view text) {
    if (text.size() <= kQuotedLength) return "\"" + std::string(text) + "\"";
    return "\"" + std::string(text.substr(0, kQuotedLength)) + "…\"";
}

}  // namespace

std::optional<std::int64_t> read_stored_time(std::string_view text) {
    // The looser clock reading takes a "T", blanks and fractions, which sort and compare
    // differently in the database; a stored time is only the plain form.
    if (text.size() != kReadingLength || text[10] != ' ') return std::nullopt;
    return parse_stored_reading(text);
}

std::int64_t require_stored_time(std::string_view text) {
    if (const auto seconds = read_stored_time(text)) return *seconds;
    throw Fatal(ErrorKind::invalid, "The time was not saved: " + quoted(text) +
                                        " is not a UTC time written as yyyy-MM-dd HH:mm:ss.");
}

std::int64_t require_entry_times(std::string_view start, std::string_view end) {
    const auto from = require_stored_time(start);
    const auto until = require_stored_time(end);
    if (until < from) throw Fatal(ErrorKind::invalid, "The entry was not saved: it ends before it starts.");
    return until - from;
}

}  // namespace quenlark::entries
