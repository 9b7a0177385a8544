// The sprint's task tree, adding tasks and marking them done, over the page's task commands.
#include <quenlark/error.hpp>
#include <quenlark/operations.hpp>

#include <algorithm>
#include <map>

#include "../shared_queries.hpp"
#include <quenlark/durations.hpp>
#include <quenlark/london_clock.hpp>

namespace quenlark::operations {

// Builds the tree in two passes over one sorted list: the outer loop takes tasks without a parent,
// the inner one collects each one's sub-tasks, so siblings keep their order at both levels.
std::vector<TaskNode> task_tree(const AppConfig& config, std::int32_t sprintId) {
    Sprint sprint = commands::get_sprint(config, sprintId);
    auto tasks = commands::get_tasks(config, sprintId);
    auto entries = commands::get_time_entries_for_sprint(config, sprintId);
    std::map<std::int32_t, std::int64_t> seconds;
    // Whole minutes per entry, as the window's rows count them, so both show the same figure.
    for (const auto& entry : entries)
        seconds[entry.task_id] += durations::spent_minutes(durations::entry_seconds(entry.created_at, entry.ended_at)) * 60;

    // The id breaks ties between equal orders; std::sort is not stable, so without it such tasks
    // could change places between calls.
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
        // A task without entries gets 0 here, because operator[] adds the missing key with a zero
        // value.
        node.spentSeconds = seconds[task.id];
        // An active id without a start time does not count as tracked, the same rule as
        // tracking_of in tracking.cpp.
        node.tracked = sprint.active_task_id == task.id && sprint.active_task_started_at.has_value();
        return node;
    };
    std::vector<TaskNode> tree;
    for (const auto& task : tasks) {
        if (task.parent_task_id) continue;
        TaskNode node = node_of(task);
        for (const auto& sub : tasks) {
            // An empty parent never equals an id, so top-level tasks are skipped here too.
            if (sub.parent_task_id != task.id) continue;
            node.subtasks.push_back(node_of(sub));
            // A parent shows its own time plus its sub-tasks': 600 s of its own with subs of 300
            // and 120 gives 1020. Its estimate stays its own.
            node.spentSeconds += node.subtasks.back().spentSeconds;
        }
        tree.push_back(std::move(node));
    }
    return tree;
}

// Both checks run before anything is written. A sub-task joins its parent's sprint, which need not
// be the latest; a top-level task goes into the latest one.
std::int32_t add_task(const AppConfig& config, const std::string& text,
                      std::optional<std::int32_t> estimateMinutes, std::optional<std::int32_t> parentId) {
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) throw Fatal("A task needs a text");
    if (estimateMinutes && *estimateMinutes < 0) throw Fatal("An estimate cannot be negative");
    Task task;
    if (parentId) {
        Task parent = commands::get_task(config, *parentId);
        // Keeps the tree two levels deep: task_tree looks no further down, so a deeper task would
        // not be listed.
        if (parent.parent_task_id)
            throw Fatal("Task " + std::to_string(*parentId) + " is a sub-task itself: sub-tasks have no sub-tasks");
        task = commands::create_sub_task(config, parent.sprint_id, parent.id);
    } else {
        task = commands::create_task(config, commands::get_latest_sprint(config).id);
    }
    // As in the window: the new row is made first, then given its text.
    task.text = text;
    if (estimateMinutes) task.time_estimate_in_minutes = *estimateMinutes;
    commands::update_task(config, task);
    return task.id;
}

// Reads the row first because update_task takes a whole Task: the other fields go back as they
// were read.
void mark_done(const AppConfig& config, std::int32_t taskId) {
    Task task = commands::get_task(config, taskId);
    task.is_completed = true;
    commands::update_task(config, task);
}

}  // namespace quenlark::operations
