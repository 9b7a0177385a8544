/*
 * Answers a sprint's time entries between two dates by handing the query to a shared helper, with
 * both dates passed on as received.
 */
#include <quenlark/error.hpp>

#include <quenlark/connection.hpp>
#include "shared_queries.hpp"

namespace quenlark::commands {

std::vector<TimeEntry> get_time_entries_for_sprint_between_time(const AppConfig& config,
                                                                std::int32_t selectedSprintId,
                                                                const std::string& startDate,
                                                                const std::string& endDate) {
    Connection connection = establish_connection(config);
    // Any reads the helper makes share one snapshot. Database errors leave here without added
    // context.
    ReadTransaction snapshot(connection);
    return entries_of_sprint_between(connection, selectedSprintId, startDate, endDate);
}

}  // namespace quenlark::commands
