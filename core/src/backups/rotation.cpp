// Which copies in the backups folder to keep. Pure: the folder is read and written in
// backups.cpp.
#include <quenlark/backups.hpp>

#include <algorithm>
#include <functional>
#include <set>

#include <quenlark/london_clock.hpp>

namespace quenlark::backups {

namespace {
constexpr std::string_view kPrefix = "data-";
constexpr std::string_view kSuffix = ".db";
constexpr std::string_view kBeforeRestore = "before-restore-";

// Days since the epoch of the Monday starting the day's week.
long week_of(const std::string& day) {
    auto seconds = parse_stored_reading(day + " 00:00:00");
    long days = static_cast<long>(*seconds / 86400);
    // 1970-01-01 was a Thursday: Monday-based weekday is (days + 3) % 7.
    long weekday = ((days + 3) % 7 + 7) % 7;
    return days - weekday;
}
}  // namespace

std::optional<std::string> daily_copy_day(std::string_view name) {
    if (name.size() != kPrefix.size() + 10 + kSuffix.size()) return std::nullopt;
    if (name.substr(0, kPrefix.size()) != kPrefix || name.substr(name.size() - kSuffix.size()) != kSuffix)
        return std::nullopt;
    std::string day(name.substr(kPrefix.size(), 10));
    if (!parse_stored_reading(day + " 00:00:00")) return std::nullopt;
    return day;
}

std::string daily_copy_name(std::string_view day) { return std::string(kPrefix) + std::string(day) + std::string(kSuffix); }

std::vector<std::string> copies_to_prune(std::vector<std::string> days, const std::string& today, int keepDaily,
                                         int keepWeekly) {
    std::sort(days.begin(), days.end(), std::greater<>());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    // Today's copy is the one just written: it is kept whatever other names say.
    std::set<std::string> keep;
    if (std::binary_search(days.begin(), days.end(), today, std::greater<>())) keep.insert(today);
    for (const auto& day : days)
        if (static_cast<int>(keep.size()) < keepDaily) keep.insert(day);
    // The weekly copies reach further back than the daily ones: weeks the daily copies touch
    // are theirs already.
    if (keep.empty()) return {};
    const long firstDailyWeek = week_of(*keep.begin());
    std::set<long> weeks;
    for (const auto& day : days) {
        if (static_cast<int>(weeks.size()) == keepWeekly) break;
        const long week = week_of(day);
        if (week >= firstDailyWeek || weeks.count(week)) continue;
        weeks.insert(week);
        keep.insert(day);  // the newest copy of its week, as days are newest first
    }
    std::vector<std::string> prune;
    for (const auto& day : days)
        if (!keep.count(day)) prune.push_back(day);
    return prune;
}

bool is_before_restore_copy(std::string_view name) {
    return name.size() > kBeforeRestore.size() + kSuffix.size() && name.substr(0, kBeforeRestore.size()) == kBeforeRestore &&
           name.substr(name.size() - kSuffix.size()) == kSuffix;
}

std::vector<std::string> before_restore_copies_to_prune(std::vector<std::string> names, int keep) {
    // "...-10-00-00.db" < "...-10-00-00-2.db" < "...-10-00-01.db": the time, then the count.
    const auto stem = [](const std::string& name) { return name.substr(0, name.size() - kSuffix.size()); };
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) { return stem(a) > stem(b); });
    if (static_cast<int>(names.size()) <= keep) return {};
    return {names.begin() + keep, names.end()};
}

}  // namespace quenlark::backups
