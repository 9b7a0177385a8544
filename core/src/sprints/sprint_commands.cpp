// The sprint commands of the wire: each decodes nothing more than dispatch did, runs the sprints
// domain in one connection (one transaction for a write) and answers its result.
#include <quenlark/commands.hpp>
#include <quenlark/error.hpp>
#include <quenlark/sprints.hpp>
#include <quenlark/unit_of_work.hpp>

#include "shared_queries.hpp"

namespace quenlark::commands {

// The current sprint, made when there is none: the main window's first question.
Sprint get_latest_sprint(const AppConfig& config) {
    Connection connection = establish_connection(config);
    return sprints::get_latest_sprint(connection);
}

Sprint get_sprint(const AppConfig& config, std::int32_t sprintId) {
    Connection connection = establish_connection(config);
    return sprints::get_sprint(connection, sprintId);
}

std::vector<Sprint> get_sprints(const AppConfig& config) {
    Connection connection = establish_connection(config);
    return sprints::all_sprints(connection);
}

Sprint create_new_sprint(const AppConfig& config) {
    return in_write(config, "Error saving new sprint", [](Connection& c) { return sprints::create_new_sprint(c); });
}

void update_sprint(const AppConfig& config, const Sprint& sprint) {
    out_line(config, "Updating sprint - " + std::to_string(sprint.id));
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
