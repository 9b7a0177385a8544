/*
 * Loads sprints, tasks and time entries into memory with three separate queries. They see the same
 * state only because the caller holds a read transaction, which the otherwise unused parameter
 * asks for.
 */
#include "snapshot.hpp"

#include "../shared_queries.hpp"

namespace quenlark::exchange {

Snapshot read_snapshot(Connection& connection, const ReadTransaction& /*reading*/) {
    Snapshot all;
    try {
        auto sprints = connection.prepare(std::string("SELECT ") + kSprintColumns + " FROM `sprints` ORDER BY `sprints`.`id`");
        all.sprints = read_sprints(sprints);
        // The id settles ties between tasks of equal order, so repeated reads list them alike.
        auto tasks = connection.prepare(std::string("SELECT ") + kTaskColumns +
                                        " FROM `tasks` ORDER BY `tasks`.`sprint_id`, `tasks`.`order`, `tasks`.`id`");
        all.tasks = read_tasks(tasks);
        auto entries = connection.prepare(std::string("SELECT ") + kTimeEntryColumns +
                                          " FROM `time_entries` ORDER BY `time_entries`.`created_at`, `time_entries`.`id`");
        all.entries = read_time_entries(entries);
    } catch (const DbError& e) {
        fail("Error reading the database for the export", e);
    }
    return all;
}

}  // namespace quenlark::exchange
