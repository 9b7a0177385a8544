// Putting deleted rows back (an undo of a delete): with the same ids, so every window that still
// names them agrees again. The rows pass the same rules as any other write of a task.
#include <quenlark/tasks.hpp>

#include <unordered_set>

#include <quenlark/error.hpp>

#include "shared_queries.hpp"

namespace quenlark::tasks {

namespace {

constexpr const char* kRestoreContext = "Could not restore tasks";

[[noreturn]] void refuse(const std::string& why, ErrorKind kind = ErrorKind::invalid) {
    throw Fatal(kind, std::string(kRestoreContext) + ": " + why);
}

bool row_exists(Connection& connection, const char* sql, std::int32_t id) {
    auto statement = connection.prepare(sql);
    statement.bind(1, id);
    return statement.step();
}

bool task_exists(Connection& connection, std::int32_t id) {
    return row_exists(connection, "SELECT 1 FROM `tasks` WHERE `tasks`.`id` = ?", id);
}

// Parents first: a sub-task's parent must be stored before the sub-task names it. The rules have
// been checked already, so the parents form no loop.
std::vector<const Task*> parents_first(const std::vector<Task>& tasks) {
    std::unordered_set<std::int32_t> listed;
    for (const auto& task : tasks) listed.insert(task.id);
    std::vector<const Task*> ordered;
    ordered.reserve(tasks.size());
    for (const auto& task : tasks)
        if (!task.parent_task_id || !listed.count(*task.parent_task_id)) ordered.push_back(&task);
    for (const auto& task : tasks)
        if (task.parent_task_id && listed.count(*task.parent_task_id)) ordered.push_back(&task);
    return ordered;
}

void insert_task_row(Connection& connection, const Task& task) {
    connection
        .prepare("INSERT INTO `tasks` (`id`, `sprint_id`, `parent_task_id`, `text`, `order`, `is_completed`, "
                 "`is_blocked`, `time_spent_in_minutes`, `time_estimate_in_minutes`, `created_at`, `updated_at`) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, task.id)
        .bind(2, task.sprint_id)
        .bind(3, task.parent_task_id)
        .bind(4, task.text)
        .bind(5, task.order)
        .bind(6, task.is_completed)
        .bind(7, task.is_blocked)
        .bind(8, task.time_spent_in_minutes)
        .bind(9, task.time_estimate_in_minutes)
        .bind(10, task.created_at)
        .bind(11, task.updated_at)
        .run();
}

}  // namespace

void restore(Connection& connection, const std::vector<Task>& tasks, const std::vector<TimeEntry>& timeEntries) {
    try {
        // Each refusal names the row, so the page can say why its undo could not be done;
        // nothing of the bundle is stored unless all of it is.
        std::unordered_set<std::int32_t> listed;
        for (const auto& task : tasks) {
            const std::string name = "task " + std::to_string(task.id);
            if (!listed.insert(task.id).second) refuse(name + " is listed twice");
            if (task_exists(connection, task.id)) refuse(name + " exists already", ErrorKind::conflict);
            if (!row_exists(connection, "SELECT 1 FROM `sprints` WHERE `sprints`.`id` = ?", task.sprint_id))
                refuse(name + "'s sprint " + std::to_string(task.sprint_id) + " no longer exists", ErrorKind::not_found);
        }
        check_task_rows(tasks, StoredTasks::in(connection));
        for (const Task* task : parents_first(tasks)) insert_task_row(connection, *task);
        for (const auto& entry : timeEntries) {
            const std::string name = "time entry " + std::to_string(entry.id);
            check_id(entry.id);
            if (row_exists(connection, "SELECT 1 FROM `time_entries` WHERE `time_entries`.`id` = ?", entry.id))
                refuse(name + " exists already", ErrorKind::conflict);
            if (!task_exists(connection, entry.task_id))
                refuse(name + "'s task " + std::to_string(entry.task_id) + " no longer exists", ErrorKind::not_found);
            insert_time_entry_row(connection, entry);
        }
    } catch (const DbError& e) {
        fail(kRestoreContext, e);
    }
}

}  // namespace quenlark::tasks
