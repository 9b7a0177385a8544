/*
 * Loads one task by its id on a connection of its own. The step must come before read_task, which
 * reads the row it stopped at; no row means an unknown id and throws Fatal.
 */
#include <quenlark/error.hpp>

#include <quenlark/connection.hpp>
#include "shared_queries.hpp"

namespace quenlark::commands {

Task get_task(const AppConfig& config, std::int32_t taskId) {
    Connection connection = establish_connection(config);
    try {
        auto statement = connection.prepare(std::string("SELECT ") + kTaskColumns + " FROM `tasks`" +
                                            " WHERE `tasks`.`id` = ? ORDER BY `tasks`.`id` DESC LIMIT ?");
        statement.bind(1, taskId).bind(2, 1);
        if (!statement.step()) throw Fatal("Error loading task: no task with id " + std::to_string(taskId));
        return read_task(statement);
    } catch (const DbError& e) {
        fail("Error loading task", e);
    }
}

}  // namespace quenlark::commands
