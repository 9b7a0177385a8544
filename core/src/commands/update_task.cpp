#include <quenlark/error.hpp>

#include <quenlark/connection.hpp>
#include "shared_queries.hpp"

namespace quenlark::commands {

void update_task(const AppConfig& config, const Task& task) {
    out_line("Updating task " + std::to_string(task.id) + " - " + (task.is_completed ? "true" : "false"));
    Connection connection = establish_connection(config);
    try {
        connection
            .prepare("UPDATE `tasks` SET `text` = ?, `is_completed` = ?, `is_blocked` = ?, "
                     "`time_estimate_in_minutes` = ?, `order` = ?, `parent_task_id` = ? WHERE `tasks`.`id` = ?")
            .bind(1, task.text)
            .bind(2, task.is_completed)
            .bind(3, task.is_blocked)
            .bind(4, task.time_estimate_in_minutes)
            .bind(5, task.order)
            .bind(6, task.parent_task_id)
            .bind(7, task.id)
            .run();
    } catch (const DbError& e) {
        // The page has already applied the edit to its own copy; it still learns that the
        // edit was not stored (a lock held too long, a parent that no longer exists).
        fail("Error updating task " + std::to_string(task.id), e);
    }
}

}  // namespace quenlark::commands
