// The sprint's task tree with each task's recorded time, for the terminal's list.
#include <quenlark/tasks.hpp>

#include <algorithm>
#include <map>

#include <quenlark/durations.hpp>
#include <quenlark/sprints.hpp>

#include "shared_queries.hpp"

namespace quenlark::tasks {

// Builds the list two levels deep: tasks without a parent, each holding its direct sub-tasks. It
// opens no transaction, so its reads share one snapshot only when the caller holds one.
std::vector<TaskNode> task_tree(Connection& connection, std::int32_t sprintId) {
    const Sprint sprint = sprints::get_sprint(connection, sprintId);
    auto tasks = tasks_of_sprint(connection, sprintId);
    std::vector<TimeEntry> entries;
    try {
        auto statement = connection.prepare(kSelectTimeEntries + " WHERE `time_entries`.`task_id` IN (" +
                                            kSprintTaskIds + ")");
        statement.bind(1, sprintId);
        entries = read_time_entries(statement);
    } catch (const DbError& e) {
        fail("Get time entries for sprint", e);
    }
    std::map<std::int32_t, std::int64_t> seconds;
    // Whole minutes per entry, as the window's rows count them, so both show the same figure.
    for (const auto& entry : entries)
        seconds[entry.task_id] += durations::spent_minutes(durations::entry_seconds(entry.created_at, entry.ended_at)) * 60;

    // The id breaks ties, so equal orders list the same way every time: (order 2, id 7), (1, 9),
    // (1, 4) becomes 4, 9, 7. Sub-tasks need no sort of their own, since the inner loop below
    // walks this same vector.
    std::sort(tasks.begin(), tasks.end(), [](const Task& a, const Task& b) {
        return a.order != b.order ? a.order < b.order : a.id < b.id;
    });
    auto node_of = [&](const Task& task) {
        TaskNode node;
        node.id = task.id;
        node.parentId = task.parent_task_id;
        node.text = task.text;
        node.order = task.order;
        node.done = task.is_completed;
        node.blocked = task.is_blocked;
        node.estimateMinutes = task.time_estimate_in_minutes;
        // A task without entries gets 0 here, because operator[] adds the missing key.
        node.spentSeconds = seconds[task.id];
        // The running interval is not part of spentSeconds, which sums stored entries only.
        node.tracked = sprint.active_task_id == task.id && sprint.active_task_started_at.has_value();
        return node;
    };
    std::vector<TaskNode> tree;
    for (const auto& task : tasks) {
        if (task.parent_task_id) continue;
        TaskNode node = node_of(task);
        for (const auto& sub : tasks) {
            // An empty parent differs from every id, so top-level tasks are skipped here too.
            if (sub.parent_task_id != task.id) continue;
            node.subtasks.push_back(node_of(sub));
            // The parent's total includes its sub-tasks: 600 of its own plus 300 and 120 gives
            // 1020.
            node.spentSeconds += node.subtasks.back().spentSeconds;
        }
        tree.push_back(std::move(node));
    }
    return tree;
}

}  // namespace quenlark::tasks
