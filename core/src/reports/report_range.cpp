#include "report_range.hpp"

#include <algorithm>

namespace quenlark {

ReportRange::ReportRange(std::int32_t sprint, const CivilDay& fromDay, const CivilDay& toDay)
    : sprintId(sprint),
      from(fromDay),
      to(toDay),
      startedAt(london_day_start(fromDay)),
      endedAt(london_day_end(toDay)),
      // An entry that starts on the last day may end in the next year.
      summers(london_summer_times(std::min(fromDay.year, toDay.year), std::max(fromDay.year, toDay.year) + 1)) {}

std::string ReportRange::london_shift(const std::string& column) const {
    std::string sql = "(CASE";
    for (std::size_t i = 0; i < summers.size(); ++i) {
        const auto a = std::to_string(i * 2 + 1), b = std::to_string(i * 2 + 2);
        sql.append(" WHEN ").append(column).append(" >= ?").append(a);
        sql.append(" AND ").append(column).append(" < ?").append(b).append(" THEN '+1 hours'");
    }
    return sql + " ELSE '+0 hours' END)";
}

std::string ReportRange::with_entries(bool oddOnly) const {
    const auto sprint = "?" + std::to_string(summers.size() * 2 + 1);
    const auto start = "?" + std::to_string(summers.size() * 2 + 2);
    const auto end = "?" + std::to_string(summers.size() * 2 + 3);
    const auto firstDay = "?" + std::to_string(summers.size() * 2 + 4);
    // The London day in whole seconds: the start on London's clock, counted from the from day's
    // midnight (in UTC readings: no fraction of a day, so no rounding at midnight).
    std::string shift = "(CASE";
    for (std::size_t i = 0; i < summers.size(); ++i) {
        const auto a = std::to_string(i * 2 + 1), b = std::to_string(i * 2 + 2);
        shift.append(" WHEN `e`.`created_at` >= ?").append(a);
        shift.append(" AND `e`.`created_at` < ?").append(b).append(" THEN 3600");
    }
    shift += " ELSE 0 END)";
    // The range is walked first ("+" keeps the planner off the task index), as get_report does:
    // only the pages of the days asked for are read. The odd entries are few: their list leads
    // (CROSS JOIN fixes the order), so none of the range's other entries is read.
    return "WITH `report_entries` AS (SELECT `e`.`id` AS `id`, `e`.`task_id` AS `task_id`, "
           "`t`.`parent_task_id` AS `parent_id`, coalesce(`t`.`parent_task_id`, `t`.`id`) AS `card_id`, "
           "coalesce(abs(unixepoch(`e`.`ended_at`) - unixepoch(`e`.`created_at`)), 0) AS `seconds`, "
           "(unixepoch(`e`.`created_at`) + " + shift + " - unixepoch(" + firstDay + ")) / 86400 AS `day` "
           "FROM " + std::string(oddOnly ? "`report_odd_entries` AS `o` CROSS JOIN `time_entries` AS `e` ON `e`.`id` = `o`.`id` "
                                         : "`time_entries` AS `e` ") +
           "JOIN `tasks` AS `t` ON `t`.`id` = `e`.`task_id` "
           "WHERE +`e`.`task_id` IN (SELECT `id` FROM `tasks` WHERE `sprint_id` = " + sprint +
           " UNION ALL SELECT `parent_task_id` FROM `tasks` WHERE `sprint_id` = " + sprint +
           " AND `parent_task_id` IS NOT NULL) AND `e`.`created_at` BETWEEN " + start + " AND " + end + ") ";
}

void ReportRange::bind(Statement& statement) const {
    int index = 1;
    for (const auto& summer : summers) {
        statement.bind(index++, summer.from);
        statement.bind(index++, summer.until);
    }
    statement.bind(index++, sprintId);
    statement.bind(index++, startedAt);
    statement.bind(index++, endedAt);
    statement.bind(index++, civil_day_text(from));
}

std::string ReportRange::day_text(std::int64_t day) const { return civil_day_text(add_civil_days(from, static_cast<long>(day))); }

}  // namespace quenlark
