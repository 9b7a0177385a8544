/*
 * Returns a sprint's tasks as one flat list, selected by sprint id alone. The query has no ORDER
 * BY, so callers must not rely on the order of the rows.
 */
#include <quenlark/error.hpp>

#include <quenlark/connection.hpp>
#include "shared_queries.hpp"

namespace quenlark::commands {

std::vector<Task> get_tasks(const AppConfig& config, std::int32_t sprintId) {
    out_line("Getting tasks for sprint id " + std::to_string(sprintId));
    Connection connection = establish_connection(config);
    try {
        auto statement = connection.prepare(std::string("SELECT ") + kTaskColumns + " FROM `tasks`" + " WHERE `tasks`.`sprint_id` = ?");
        statement.bind(1, sprintId);
        return read_tasks(statement);
    } catch (const DbError& e) {
        fail("Rawr", e);
    }
}

}  // namespace quenlark::commands
