/*
 * Loads the time entries of the tasks in one sprint, filtering by a subquery on the sprint id.
 */
#include <quenlark/error.hpp>

#include <quenlark/connection.hpp>
#include "shared_queries.hpp"

namespace quenlark::commands {

std::vector<TimeEntry> get_time_entries_for_sprint(const AppConfig& config, std::int32_t selectedSprintId) {
    Connection connection = establish_connection(config);
    // Keeps both calls below on one state of the database. Declared after the connection, it ends
    // before the connection closes.
    ReadTransaction snapshot(connection);
    tasks_of_sprint(connection, selectedSprintId);  // its failure has a message of its own
    try {
        auto statement = connection.prepare(kSelectTimeEntries + " WHERE `time_entries`.`task_id` IN (" +
                                            kSprintTaskIds + ")");
        statement.bind(1, selectedSprintId);
        return read_time_entries(statement);
    } catch (const DbError& e) {
        // Only failures of the entries query get this context.
        fail("Get time entries for sprint", e);
    }
}

}  // namespace quenlark::commands
