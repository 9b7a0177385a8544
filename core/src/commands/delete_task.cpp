#include <quenlark/error.hpp>

#include <quenlark/connection.hpp>
#include "shared_queries.hpp"

namespace quenlark::commands {

void delete_task(const AppConfig& config, const Task& task) {
    Connection connection = establish_connection(config);
    const std::string context = "Error deleting task " + std::to_string(task.id);
    auto transaction = begin_write(connection, context);
    try {
        // The foreign key alone would clear only the tracked task's id and leave its start
        // and note behind: a sprint counting time for no task, whose next stop fails. A sprint
        // tracking the task or anything under it stops tracking as a stop would, without an
        // entry (the entries go with the task).
        connection
            .prepare("WITH RECURSIVE `doomed`(`id`) AS (SELECT ? UNION SELECT `tasks`.`id` FROM `tasks` "
                     "JOIN `doomed` ON `tasks`.`parent_task_id` = `doomed`.`id`) "
                     "UPDATE `sprints` SET `active_task_id` = NULL, `active_task_started_at` = NULL, "
                     "`active_task_note` = NULL WHERE `sprints`.`active_task_id` IN (SELECT `id` FROM `doomed`)")
            .bind(1, task.id)
            .run();
        connection.prepare("DELETE FROM `tasks` WHERE `tasks`.`id` = ?").bind(1, task.id).run();
    } catch (const DbError& e) {
        fail(context, e);
    }
    commit_write(transaction, context);
}

}  // namespace quenlark::commands
