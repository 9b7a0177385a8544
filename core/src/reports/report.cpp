#include <algorithm>
#include <unordered_set>

#include "shared_queries.hpp"
#include <quenlark/connection.hpp>

namespace quenlark::commands {

namespace {

// Each id is bound once: the answer is the same (SQLite returns a row once however often its id
// is listed), and a month of entries repeats ids far beyond SQLite's limit on bound parameters.
std::vector<Task> tasks_with_ids(Connection& connection, const std::vector<std::int32_t>& listed) {
    std::vector<std::int32_t> ids;
    std::unordered_set<std::int32_t> seen;
    for (auto id : listed)
        if (seen.insert(id).second) ids.push_back(id);
    auto statement = connection.prepare(std::string("SELECT ") + kTaskColumns + " FROM `tasks` WHERE " +
                                        in_condition("`tasks`.`id`", ids.size()));
    for (std::size_t i = 0; i < ids.size(); ++i) statement.bind(static_cast<int>(i + 1), ids[i]);
    return read_tasks(statement);
}

// A line, not a dump: a year's report holds hundreds of thousands of entries.
std::string entries_summary(const std::vector<TimeEntry>& entries) {
    if (entries.empty()) return "0";
    auto [low, high] = std::minmax_element(entries.begin(), entries.end(),
                                           [](const TimeEntry& a, const TimeEntry& b) { return a.id < b.id; });
    return std::to_string(entries.size()) + ", ids " + std::to_string(low->id) + " to " + std::to_string(high->id);
}

}  // namespace

std::pair<std::vector<TimeEntry>, std::vector<Task>> get_report(const AppConfig& config,
                                                               std::int32_t sprintId,
                                                               const std::string& startedAt,
                                                               const std::string& endedAt) {
    out_line(config, "Between times: " + startedAt + ", " + endedAt);
    Connection connection = establish_connection(config);
    // Entries and tasks from one snapshot: an entry is never answered without its task.
    ReadTransaction snapshot(connection);
    auto entries = entries_of_sprint_between(connection, sprintId, startedAt, endedAt);
    out_line(config, "time entries " + entries_summary(entries));

    std::vector<std::int32_t> entryTaskIds;
    entryTaskIds.reserve(entries.size());
    for (const auto& entry : entries) entryTaskIds.push_back(entry.task_id);

    std::vector<std::int32_t> reportTaskIds = entryTaskIds;
    try {
        for (const auto& task : tasks_with_ids(connection, entryTaskIds))
            if (task.parent_task_id) reportTaskIds.push_back(*task.parent_task_id);
    } catch (const DbError& e) {
        fail("Get parent task ids", e);
    }
    out_line(config, "task_ids " + id_list_text(entryTaskIds));
    out_line(config, "parent_task_ids " + id_list_text(reportTaskIds));

    try {
        return {std::move(entries), tasks_with_ids(connection, reportTaskIds)};
    } catch (const DbError& e) {
        fail("Error loading report tasks", e);
    }
}

}  // namespace quenlark::commands
