/*
 * Loads the time entries of one task, giving database failures of the query their context. A
 * single SELECT already sees one consistent state, so no ReadTransaction is opened.
 */
#include <quenlark/error.hpp>

#include <quenlark/connection.hpp>
#include "shared_queries.hpp"

namespace quenlark::commands {

std::vector<TimeEntry> get_time_entries_for_task(const AppConfig& config, std::int32_t selectedTaskId) {
    Connection connection = establish_connection(config);
    try {
        auto statement = connection.prepare(kSelectTimeEntries + " WHERE `time_entries`.`task_id` = ?");
        statement.bind(1, selectedTaskId);
        return read_time_entries(statement);
    } catch (const DbError& e) {
        fail("Error loading time entries", e);
    }
}

}  // namespace quenlark::commands
