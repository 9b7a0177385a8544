/*
 * Names the daily copies and picks which to delete, working on names and day texts without
 * touching the disk. daily_copy_day and daily_copy_name are inverses. copies_to_prune answers the
 * days to drop, and expects days that parse, as week_of reads the result unchecked.
 */
#include <quenlark/backup_rotation.hpp>

#include <algorithm>
#include <chrono>
#include <set>

#include <quenlark/london_clock.hpp>

namespace quenlark {

namespace {
constexpr std::string_view kPrefix = "data-";
constexpr std::string_view kSuffix = ".db";

// Days since the epoch of the Monday starting the day's week.
long week_of(const std::string& day) {
    auto seconds = parse_stored_reading(day + " 00:00:00");
    long days = static_cast<long>(*seconds / 86400);
    // 1970-01-01 was a Thursday: Monday-based weekday is (days + 3) % 7.
    long weekday = ((days + 3) % 7 + 7) % 7;
    // Day 0 has weekday 3 and answers -3, the Monday before; day 4 has weekday 0 and answers
    // itself.
    return days - weekday;
}
}  // namespace

std::optional<std::string> daily_copy_day(std::string_view name) {
    // The length comes first so the substr calls below stay in range.
    if (name.size() != kPrefix.size() + 10 + kSuffix.size()) return std::nullopt;
    if (name.substr(0, kPrefix.size()) != kPrefix || name.substr(name.size() - kSuffix.size()) != kSuffix)
        return std::nullopt;
    std::string day(name.substr(kPrefix.size(), 10));
    if (!parse_stored_reading(day + " 00:00:00")) return std::nullopt;
    return day;
}

std::string daily_copy_name(std::string_view day) { return std::string(kPrefix) + std::string(day) + std::string(kSuffix); }

std::vector<std::string> copies_to_prune(std::vector<std::string> days, int keepDaily, int keepWeekly) {
    std::sort(days.begin(), days.end(), std::greater<>());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    std::set<std::string> keep;
    for (int i = 0; i < keepDaily && i < static_cast<int>(days.size()); ++i) keep.insert(days[i]);
    std::set<long> weeks;
    // Starts again from the newest day, so weeks already covered by daily copies use up weekly
    // places. With 2 daily and 2 weekly, 2024-01-10, 09, 08, 05 and 03 keep 10, 09 and 05.
    for (const auto& day : days) {
        long week = week_of(day);
        if (weeks.count(week)) continue;
        if (static_cast<int>(weeks.size()) == keepWeekly) break;
        weeks.insert(week);
        keep.insert(day);  // the newest copy of its week, as days are newest first
    }
    std::vector<std::string> prune;
    for (const auto& day : days)
        if (!keep.count(day)) prune.push_back(day);
    return prune;
}

}  // namespace quenlark
