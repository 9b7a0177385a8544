#pragma once
// Stored readings ("yyyy-MM-dd HH:mm:ss", UTC, as SQLite's CURRENT_TIMESTAMP writes them) and
// the London clock the windows count days on. The United Kingdom's rule since 1996 (summer time
// from 01:00 UTC on the last Sunday of March to 01:00 UTC on the last Sunday of October) is
// written out here: the standard library of our compilers has no zone database yet, and the
// machine's own zone must not matter.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenlark::london {

// Seconds since the epoch of a stored reading; a "T" for the blank and a fraction of the second
// are accepted (the fraction dropped). Nothing for anything else.
std::optional<std::int64_t> parse_stored(std::string_view text);
std::string format_stored(std::int64_t seconds);

// London's offset from UTC at an instant, in seconds: 0 or 3600.
std::int64_t offset_at(std::int64_t utcSeconds);

// The first and last second of a London day, as stored readings.
struct DayBounds {
    std::string start;
    std::string end;
};
DayBounds day_bounds(int year, int month, int day);

// A stored reading on London's clock: "yyyy-MM-dd" and "HH:mm". "?" when it does not read.
std::string london_date(std::string_view stored);
std::string london_time_of_day(std::string_view stored);

// Whole seconds between two stored readings, as a length (an end before the start counts the
// span); 0 when either does not read.
std::int64_t span_seconds(std::string_view start, std::string_view end);

// A date "yyyy-MM-dd" that names a real day.
bool valid_day(int year, int month, int day);

}  // namespace quenlark::london
