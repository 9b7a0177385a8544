// What goes with a task (its sub-tasks and their time entries), and putting such rows back
// after a delete: with the same ids, so every window that still names them agrees again.
#include <quenlark/error.hpp>

#include <unordered_set>

#include "shared_queries.hpp"
#include <quenlark/connection.hpp>

namespace quenlark {

namespace {

// Opens the text of each refusal and names the failed action for database errors and the commit.
constexpr const char* kRestoreContext = "Could not restore tasks";

// The task and every task below it, parents before their children (the tree is two levels
// deep today; walking it whole keeps a deeper row from being left out of a restore).
std::vector<Task> task_and_descendants(Connection& connection, std::int32_t taskId) {
    // The walk starts from the bare id, not from a stored row. The join with `tasks` then drops an
    // id that isn't stored, so an unknown task gives an empty list, which get_task_bundle turns
    // into an error. Depth 0 sorts first, so the asked task leads the list.
    auto statement = connection.prepare(
        std::string("WITH RECURSIVE `tree`(`id`, `depth`) AS (SELECT ?, 0 UNION ALL "
                    "SELECT `tasks`.`id`, `tree`.`depth` + 1 FROM `tasks` JOIN `tree` "
                    "ON `tasks`.`parent_task_id` = `tree`.`id`) SELECT ") +
        kTaskColumns +
        " FROM `tasks` JOIN `tree` ON `tasks`.`id` = `tree`.`id` "
        "ORDER BY `tree`.`depth`, `tasks`.`order`, `tasks`.`id`");
    statement.bind(1, taskId);
    return read_tasks(statement);
}

// Expects at least one task: get_task_bundle refuses an empty list before it calls this.
std::vector<TimeEntry> entries_of_tasks(Connection& connection, const std::vector<Task>& tasks) {
    auto statement = connection.prepare(std::string("SELECT ") + kTimeEntryColumns + " FROM `time_entries` WHERE " +
                                        in_condition("`time_entries`.`task_id`", tasks.size()) +
                                        " ORDER BY `time_entries`.`created_at`, `time_entries`.`id`");
    // SQLite numbers parameters from 1, the vector from 0.
    for (std::size_t i = 0; i < tasks.size(); ++i) statement.bind(static_cast<int>(i + 1), tasks[i].id);
    return read_time_entries(statement);
}

// `sql` takes the id as its single parameter. The answer is whether a first row comes back; its
// value isn't read.
bool row_exists(Connection& connection, const char* sql, std::int32_t id) {
    auto statement = connection.prepare(sql);
    statement.bind(1, id);
    return statement.step();
}

bool task_exists(Connection& connection, std::int32_t id) {
    return row_exists(connection, "SELECT 1 FROM `tasks` WHERE `tasks`.`id` = ?", id);
}

[[noreturn]] void refuse(const std::string& why) { throw Fatal(std::string(kRestoreContext) + ": " + why); }

// Parents first: a sub-task's parent must be stored before the sub-task names it.
std::vector<const Task*> parents_first(const std::vector<Task>& tasks) {
    std::unordered_set<std::int32_t> listed;
    for (const auto& task : tasks)
        if (!listed.insert(task.id).second) refuse("task " + std::to_string(task.id) + " is listed twice");
    std::vector<const Task*> ordered;
    std::unordered_set<std::int32_t> placed;
    while (ordered.size() < tasks.size()) {
        std::size_t before = ordered.size();
        for (const auto& task : tasks) {
            if (placed.count(task.id)) continue;
            // A parent outside the list doesn't hold a task back; restore_tasks looks for it in
            // the database instead.
            bool parentReady = !task.parent_task_id || !listed.count(*task.parent_task_id) ||
                               placed.count(*task.parent_task_id);
            if (!parentReady) continue;
            ordered.push_back(&task);
            placed.insert(task.id);
        }
        // A pass that places nothing would repeat forever. It happens when 4 is under 5 and 5
        // under 4, or when a task is its own parent.
        if (ordered.size() == before) refuse("the tasks' parents form a loop");
    }
    return ordered;
}

// The id and both timestamps are stored as given. Columns, placeholders and bind numbers match by
// position, so a new column has to be added to all three.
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

namespace commands {

TaskBundle get_task_bundle(const AppConfig& config, std::int32_t taskId) {
    Connection connection = establish_connection(config);
    // Tasks and entries are two queries; one snapshot keeps a write between them from giving a
    // bundle that never existed.
    ReadTransaction snapshot(connection);
    TaskBundle bundle;
    try {
        bundle.tasks = task_and_descendants(connection, taskId);
        if (bundle.tasks.empty()) throw Fatal("Error loading task: no task with id " + std::to_string(taskId));
        bundle.time_entries = entries_of_tasks(connection, bundle.tasks);
    } catch (const DbError& e) {
        fail("Error loading task " + std::to_string(taskId), e);
    }
    return bundle;
}

void restore_tasks(const AppConfig& config, const std::vector<Task>& tasks,
                   const std::vector<TimeEntry>& timeEntries) {
    out_line("restoring " + std::to_string(tasks.size()) + " tasks and " +
             std::to_string(timeEntries.size()) + " time entries");
    // Done before connecting, so a duplicate or a loop is refused without opening the database.
    const auto ordered = parents_first(tasks);
    Connection connection = establish_connection(config);
    auto transaction = begin_write(connection, kRestoreContext);
    try {
        // Each refusal names the row, so the page can say why its undo could not be done;
        // nothing of the bundle is stored unless all of it is.
        for (const Task* task : ordered) {
            const std::string name = "task " + std::to_string(task->id);
            if (task_exists(connection, task->id)) refuse(name + " exists already");
            if (!row_exists(connection, "SELECT 1 FROM `sprints` WHERE `sprints`.`id` = ?", task->sprint_id))
                refuse(name + "'s sprint " + std::to_string(task->sprint_id) + " no longer exists");
            // A parent from the same bundle is found too, since it was inserted earlier in this
            // transaction.
            if (task->parent_task_id && !task_exists(connection, *task->parent_task_id))
                refuse(name + "'s parent task " + std::to_string(*task->parent_task_id) + " no longer exists");
            insert_task_row(connection, *task);
        }
        // Entries follow the tasks because each must name a stored one, either just restored or
        // there already. An entry listed twice is refused as existing: the second lookup finds the
        // first insert.
        for (const auto& entry : timeEntries) {
            const std::string name = "time entry " + std::to_string(entry.id);
            if (row_exists(connection, "SELECT 1 FROM `time_entries` WHERE `time_entries`.`id` = ?", entry.id))
                refuse(name + " exists already");
            if (!task_exists(connection, entry.task_id))
                refuse(name + "'s task " + std::to_string(entry.task_id) + " no longer exists");
            insert_time_entry_row(connection, entry);
        }
    } catch (const DbError& e) {
        fail(kRestoreContext, e);
    }
    // A refusal throws past this line, so a partly restored bundle is never committed.
    commit_write(transaction, kRestoreContext);
}

}  // namespace commands
}  // namespace quenlark
