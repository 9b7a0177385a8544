#pragma once
// London's calendar days and clock, for the report, the terminal and the files: the stored UTC
// readings ("yyyy-MM-dd HH:mm:ss", as SQLite's CURRENT_TIMESTAMP writes them), the days the
// database compares them with, and a reading as London's wall clock shows it.
//
// SQLite has no zone database, so the core carries London's rule itself: British Summer Time
// (UTC+1) from 01:00 UTC on the last Sunday of March to 01:00 UTC on the last Sunday of
// October, GMT (UTC+0) otherwise. This is the rule in force since 1996; the pages carry the same
// rule (pages/src/shared/time/london.ts), so the window and the reports agree on every day.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <quenlark/civil_day.hpp>

namespace quenlark {

// "yyyy-MM-dd" with a real calendar date (years 1 to 9999); anything else is nullopt.
std::optional<CivilDay> parse_civil_day(std::string_view text);
std::string civil_day_text(const CivilDay& day);
CivilDay next_civil_day(const CivilDay& day);
CivilDay add_civil_days(const CivilDay& day, long days);
// Days between two calendar days (b - a).
long civil_days_between(const CivilDay& a, const CivilDay& b);

// The first and last second of a London day, as stored UTC readings ("yyyy-MM-dd HH:mm:ss").
std::string london_day_start(const CivilDay& day);
std::string london_day_end(const CivilDay& day);

// A stretch of UTC readings [from, until) during which London's clock is one hour ahead.
struct SummerTime {
    std::string from;
    std::string until;
};
// The summer stretches of the given years, in order.
std::vector<SummerTime> london_summer_times(int firstYear, int lastYear);

// Seconds since the epoch of a stored reading; a "T" for the blank, blanks around it and a
// fraction of the second are accepted (the fraction dropped). Nothing for anything else.
std::optional<std::int64_t> parse_stored_reading(std::string_view text);
// The stored reading of seconds since the epoch.
std::string stored_reading(std::int64_t seconds);
// London's offset from UTC at an instant, in seconds: 0 or 3600.
std::int64_t london_offset_at(std::int64_t utcSeconds);
// A stored reading on London's clock: "yyyy-MM-dd" and "HH:mm"; "?" when it does not read.
std::string london_date(std::string_view stored);
std::string london_time_of_day(std::string_view stored);
// Whole seconds between two stored readings, as a length (an end before the start counts the
// span); 0 when either does not read.
std::int64_t span_seconds(std::string_view start, std::string_view end);

}  // namespace quenlark
