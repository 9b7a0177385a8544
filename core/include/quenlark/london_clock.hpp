#pragma once
// London's calendar days for the report, in the stored UTC form the database compares.
//
// SQLite has no zone database, so the core carries London's rule itself: British Summer Time
// (UTC+1) from 01:00 UTC on the last Sunday of March to 01:00 UTC on the last Sunday of
// October, GMT (UTC+0) otherwise. This is the rule in force since 1996, and the one the pages'
// zone database applies to every date the application stores.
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

}  // namespace quenlark
