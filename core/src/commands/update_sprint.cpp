#include <quenlark/error.hpp>

#include <quenlark/connection.hpp>
#include "shared_queries.hpp"

namespace quenlark::commands {

void update_sprint(const AppConfig& config, const Sprint& sprint) {
    out_line("Updating sprint - " + std::to_string(sprint.id));
    Connection connection = establish_connection(config);
    // The page has already shown the change and does not wait for the answer, but a change
    // that was not stored is still answered as the failure it is.
    try {
        connection
            .prepare("UPDATE `sprints` SET `active_task_note` = ?, `active_task_started_at` = ? WHERE `sprints`.`id` = ?")
            .bind(1, sprint.active_task_note)
            .bind(2, sprint.active_task_started_at)
            .bind(3, sprint.id)
            .run();
    } catch (const DbError& e) {
        fail("Error updating sprint", e);
    }
}

}  // namespace quenlark::commands
