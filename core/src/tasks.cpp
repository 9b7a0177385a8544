#include <quenlark/error.hpp>

#include <limits>

#include "commands.hpp"
#include "connection.hpp"

namespace quenlark {

void insert_task(Connection& connection, std::int32_t sprintId, std::string_view text,
                 std::int32_t order, std::int32_t estimateMinutes,
                 std::optional<std::int32_t> parentTaskId) {
    static const std::string kSeven =
        "INSERT INTO `tasks` (`sprint_id`, `text`, `order`, `is_completed`, `is_blocked`, "
        "`time_spent_in_minutes`, `time_estimate_in_minutes`) VALUES (?, ?, ?, ?, ?, ?, ?)";
    static const std::string kEight =
        "INSERT INTO `tasks` (`sprint_id`, `text`, `order`, `is_completed`, `is_blocked`, "
        "`time_spent_in_minutes`, `time_estimate_in_minutes`, `parent_task_id`) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
    auto statement = connection.prepare(parentTaskId ? kEight : kSeven);
    statement.bind(1, sprintId).bind(2, text).bind(3, order).bind(4, false).bind(5, false)
        .bind(6, 0).bind(7, estimateMinutes);
    if (parentTaskId) statement.bind(8, *parentTaskId);
    statement.run();
}

namespace {

const std::string kSelectTasks = std::string("SELECT ") + kTaskColumns + " FROM `tasks`";

// The next position after the highest one among the tasks the condition selects; 0 when there
// are none. Worked out in 64 bits: an order of 2147483647 must not wrap round to the most
// negative number and put the new task at the top.
std::int32_t next_order(Connection& connection, const char* condition, std::int32_t value) {
    std::int64_t next = 0;
    try {
        auto statement = connection.prepare(std::string("SELECT `tasks`.`order` FROM `tasks` WHERE ") + condition +
                                            " ORDER BY `tasks`.`order` DESC LIMIT ?");
        statement.bind(1, value).bind(2, 1);
        if (statement.step()) next = statement.columnInt64(0) + 1;
    } catch (const DbError& e) {
        fail("Error saving new task", e);
    }
    if (next > std::numeric_limits<std::int32_t>::max() || next < std::numeric_limits<std::int32_t>::min())
        throw Fatal("Error saving new task: the next order, " + std::to_string(next) +
                    ", does not fit a 32-bit integer");
    return static_cast<std::int32_t>(next);
}

Task newest_task_of_sprint(Connection& connection, std::int32_t sprintId) {
    try {
        auto statement = connection.prepare(kSelectTasks +
                                            " WHERE `tasks`.`sprint_id` = ? ORDER BY `tasks`.`id` DESC LIMIT ?");
        statement.bind(1, sprintId).bind(2, 1);
        if (!statement.step()) throw Fatal("Error loading new task: not found");
        return read_task(statement);
    } catch (const DbError& e) {
        fail("Error loading new task", e);
    }
}

Task create_task(const AppConfig& config, std::int32_t sprintId, std::optional<std::int32_t> parentId) {
    Connection connection = establish_connection(config);
    // The order is read and used under one write lock, so two creates never share a number.
    auto transaction = begin_write(connection, "Error saving new task");
    std::int32_t order = parentId ? next_order(connection, "`tasks`.`parent_task_id` = ?", *parentId)
                                  : next_order(connection, "`tasks`.`sprint_id` = ?", sprintId);
    try {
        insert_task(connection, sprintId, "New Index", order, 0, parentId);
    } catch (const DbError& e) {
        fail("Error saving new task", e);
    }
    Task task = newest_task_of_sprint(connection, sprintId);
    commit_write(transaction, "Error saving new task");
    return task;
}

}  // namespace

namespace commands {

Task get_task(const AppConfig& config, std::int32_t taskId) {
    Connection connection = establish_connection(config);
    try {
        auto statement = connection.prepare(kSelectTasks +
                                            " WHERE `tasks`.`id` = ? ORDER BY `tasks`.`id` DESC LIMIT ?");
        statement.bind(1, taskId).bind(2, 1);
        if (!statement.step()) throw Fatal("Error loading task: no task with id " + std::to_string(taskId));
        return read_task(statement);
    } catch (const DbError& e) {
        fail("Error loading task", e);
    }
}

std::vector<Task> js_get_tasks(const AppConfig& config, std::int32_t sprintId) {
    out_line("Getting tasks for sprint id " + std::to_string(sprintId));
    Connection connection = establish_connection(config);
    try {
        auto statement = connection.prepare(kSelectTasks + " WHERE `tasks`.`sprint_id` = ?");
        statement.bind(1, sprintId);
        return read_tasks(statement);
    } catch (const DbError& e) {
        fail("Rawr", e);
    }
}

Task js_create_task(const AppConfig& config, std::int32_t selectedSprintId) {
    return create_task(config, selectedSprintId, std::nullopt);
}

Task js_create_sub_task(const AppConfig& config, std::int32_t selectedSprintId, std::int32_t parentId) {
    return create_task(config, selectedSprintId, parentId);
}

void js_update_task(const AppConfig& config, const Task& task) {
    out_line("Updating task " + std::to_string(task.id) + " - " + (task.is_completed ? "true" : "false"));
    Connection connection = establish_connection(config);
    try {
        connection
            .prepare("UPDATE `tasks` SET `text` = ?, `is_completed` = ?, `is_blocked` = ?, "
                     "`time_estimate_in_minutes` = ?, `order` = ?, `parent_task_id` = ? WHERE `tasks`.`id` = ?")
            .bind(1, task.text)
            .bind(2, task.is_completed)
            .bind(3, task.is_blocked)
            .bind(4, task.time_estimate_in_minutes)
            .bind(5, task.order)
            .bind(6, task.parent_task_id)
            .bind(7, task.id)
            .run();
    } catch (const DbError& e) {
        // The page has already applied the edit to its own copy; it still learns that the
        // edit was not stored (a lock held too long, a parent that no longer exists).
        fail("Error updating task " + std::to_string(task.id), e);
    }
}

void js_delete_task(const AppConfig& config, const Task& task) {
    Connection connection = establish_connection(config);
    const std::string context = "Error deleting task " + std::to_string(task.id);
    auto transaction = begin_write(connection, context);
    try {
        // The foreign key alone would clear only the tracked task's id and leave its start
        // and note behind: a sprint counting time for no task, whose next stop fails. A sprint
        // tracking the task or anything under it stops tracking as a stop would, without an
        // entry (the entries go with the task).
        connection
            .prepare("WITH RECURSIVE `doomed`(`id`) AS (SELECT ? UNION SELECT `tasks`.`id` FROM `tasks` "
                     "JOIN `doomed` ON `tasks`.`parent_task_id` = `doomed`.`id`) "
                     "UPDATE `sprints` SET `active_task_id` = NULL, `active_task_started_at` = NULL, "
                     "`active_task_note` = NULL WHERE `sprints`.`active_task_id` IN (SELECT `id` FROM `doomed`)")
            .bind(1, task.id)
            .run();
        connection.prepare("DELETE FROM `tasks` WHERE `tasks`.`id` = ?").bind(1, task.id).run();
    } catch (const DbError& e) {
        fail(context, e);
    }
    commit_write(transaction, context);
}

}  // namespace commands
}  // namespace quenlark
