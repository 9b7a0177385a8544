// The tasks most recently tracked in a sprint, for starting one again from the tray.
#include "shared_queries.hpp"
#include <quenlark/connection.hpp>

namespace quenlark::commands {

// The join keeps only tasks with at least one entry, and the grouping gives each of them one row
// with its latest end. Equal ends are settled by the higher id.
std::vector<Task> get_recent_tasks(const AppConfig& config, std::int32_t sprintId, std::int32_t limit) {
    Connection connection = establish_connection(config);
    try {
        auto statement = connection.prepare(
            std::string("SELECT ") + kTaskColumns +
            " FROM `tasks` JOIN (SELECT `time_entries`.`task_id` AS `task_id`, MAX(`time_entries`.`ended_at`) AS `last` "
            "FROM `time_entries` GROUP BY `time_entries`.`task_id`) AS `recent` ON `recent`.`task_id` = `tasks`.`id` "
            "WHERE `tasks`.`sprint_id` = ? ORDER BY `recent`.`last` DESC, `tasks`.`id` DESC LIMIT ?");
        // SQLite reads a negative LIMIT as no limit at all, so a negative value is turned into 0
        // and answers nothing.
        statement.bind(1, sprintId).bind(2, limit < 0 ? 0 : limit);
        return read_tasks(statement);
    } catch (const DbError& e) {
        fail("Error loading recent tasks", e);
    }
}

}  // namespace quenlark::commands
