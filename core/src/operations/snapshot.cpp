/*
 * Loads all sprints, tasks and time entries into memory and picks out the rows of one sprint or
 * one task from there. The three queries share a read transaction, and their sort orders carry
 * over to the results of the two filters, which scan the full lists and return copies in the same
 * order.
 */
#include "snapshot.hpp"

#include "../shared_queries.hpp"
#include <quenlark/connection.hpp>

namespace quenlark::operations {

std::vector<Task> Snapshot::tasks_of(std::int32_t sprintId) const {
    std::vector<Task> out;
    for (const auto& task : tasks)
        if (task.sprint_id == sprintId) out.push_back(task);
    return out;
}

std::vector<TimeEntry> Snapshot::entries_of(std::int32_t taskId) const {
    std::vector<TimeEntry> out;
    for (const auto& entry : entries)
        if (entry.task_id == taskId) out.push_back(entry);
    return out;
}

Snapshot read_snapshot(const AppConfig& config) {
    Connection connection = establish_connection(config);
    // Without the transaction each SELECT could see a different state, for instance an entry whose
    // task was added after the tasks had been read. It is declared after the connection, so it
    // ends before the connection closes.
    ReadTransaction snapshot(connection);
    Snapshot all;
    try {
        auto sprints = connection.prepare(std::string("SELECT ") + kSprintColumns + " FROM `sprints` ORDER BY `sprints`.`id`");
        all.sprints = read_sprints(sprints);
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

}  // namespace quenlark::operations
