// The task commands of the wire: each runs the tasks domain (quenlark/tasks.hpp) in one
// connection, a write in one transaction, and answers its result.
#include <quenlark/commands.hpp>
#include <quenlark/error.hpp>
#include <quenlark/tasks.hpp>
#include <quenlark/unit_of_work.hpp>

#include "shared_queries.hpp"

namespace quenlark::commands {

Task get_task(const AppConfig& config, std::int32_t taskId) {
    // The connection belongs to this one call and closes when it returns, after the task has been
    // read into the result.
    Connection connection = establish_connection(config);
    return tasks::get_task(connection, taskId);
}

std::vector<Task> get_tasks(const AppConfig& config, std::int32_t sprintId) {
    // Written before the database is opened, so the line appears even when the connection or the
    // query then fails.
    out_line(config, "Getting tasks for sprint id " + std::to_string(sprintId));
    Connection connection = establish_connection(config);
    return tasks::tasks_of_sprint(connection, sprintId);
}

std::vector<Task> get_recent_tasks(const AppConfig& config, std::int32_t sprintId, std::int32_t limit) {
    Connection connection = establish_connection(config);
    return tasks::recent_tasks(connection, sprintId, limit);
}

TaskBundle get_task_bundle(const AppConfig& config, std::int32_t taskId) {
    // The lambda captures by reference, which holds because the bundle is returned from this same
    // call, while taskId is still alive.
    return in_read(config, [&](Connection& c) { return tasks::task_bundle(c, taskId); });
}

// The order is read and used under one write lock, so two creates never share a number.
Task create_task(const AppConfig& config, std::int32_t selectedSprintId) {
    // No parent is given, which makes this a top-level task; create_sub_task differs only in
    // passing one.
    return in_write(config, "Error saving new task",
                    [&](Connection& c) { return tasks::add_task(c, {selectedSprintId, std::nullopt}); });
}

Task create_sub_task(const AppConfig& config, std::int32_t selectedSprintId, std::int32_t parentId) {
    // Sprint and parent are handed on as they came; nothing at this level compares the parent's
    // sprint with the selected one.
    return in_write(config, "Error saving new task",
                    [&](Connection& c) { return tasks::add_task(c, {selectedSprintId, parentId}); });
}

void update_task(const AppConfig& config, const Task& task) {
    out_line(config, "Updating task " + std::to_string(task.id) + " - " + (task.is_completed ? "true" : "false"));
    // The whole row is handed over with no expected value beside it, unlike the single-field
    // commands below, so an old copy of the task carries all its old fields into the write.
    in_write(config, "Error updating task " + std::to_string(task.id),
             [&](Connection& c) { tasks::write_task_row(c, task); });
}

Task rename_task(const AppConfig& config, std::int32_t taskId, const std::string& text,
                 const std::optional<std::string>& expectedText) {
    // An absent expectedText is passed on as absent, not as an empty text; the two are different
    // values to the domain. The same holds for the expected values of the next three commands,
    // where 0 and false are real values.
    return in_write(config, "The name was not changed",
                    [&](Connection& c) { return tasks::rename(c, taskId, text, expectedText); });
}

Task set_task_estimate(const AppConfig& config, std::int32_t taskId, std::int32_t minutes,
                       const std::optional<std::int32_t>& expectedMinutes) {
    return in_write(config, "The estimate was not changed",
                    [&](Connection& c) { return tasks::set_estimate(c, taskId, minutes, expectedMinutes); });
}

Task set_task_completed(const AppConfig& config, std::int32_t taskId, bool completed,
                        const std::optional<bool>& expectedCompleted) {
    return in_write(config, "The task was not changed",
                    [&](Connection& c) { return tasks::complete(c, taskId, completed, expectedCompleted); });
}

Task set_task_blocked(const AppConfig& config, std::int32_t taskId, bool blocked,
                      const std::optional<bool>& expectedBlocked) {
    return in_write(config, "The task was not changed",
                    [&](Connection& c) { return tasks::block(c, taskId, blocked, expectedBlocked); });
}

// The whole move is one write transaction: a move that renumbers hundreds of tasks is stored
// whole or not at all, and nothing else waits behind hundreds of separate writes.
std::vector<Task> update_task_places(const AppConfig& config, const std::vector<TaskPlace>& places) {
    // An empty move returns before in_write, so it opens no transaction and takes no write lock.
    if (places.empty()) return {};
    return in_write(config, "Error moving tasks", [&](Connection& c) { return tasks::move(c, places); });
}

void delete_task(const AppConfig& config, const Task& task) {
    // Only the id of the given task is used, so a caller's outdated copy of the other fields has
    // no effect on what is deleted.
    in_write(config, "Error deleting task " + std::to_string(task.id),
             [&](Connection& c) { tasks::delete_task(c, task.id); });
}

void restore_tasks(const AppConfig& config, const std::vector<Task>& tasks,
                   const std::vector<TimeEntry>& timeEntries) {
    // Counts what was asked for, before anything is checked, so the line also appears for a
    // restore that is then refused.
    out_line(config, "restoring " + std::to_string(tasks.size()) + " tasks and " + std::to_string(timeEntries.size()) +
             " time entries");
    // The restore inserts its tasks before it checks the time entries, so an entry whose id is
    // taken is refused when the task rows are already written. The single transaction around both
    // is what lets such a refusal leave nothing behind. The name before :: is looked up among
    // namespaces and types, so tasks::restore is found although a parameter is also called tasks.
    in_write(config, "Could not restore tasks", [&](Connection& c) { tasks::restore(c, tasks, timeEntries); });
}

}  // namespace quenlark::commands
