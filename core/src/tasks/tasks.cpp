// What any front end does to tasks, by intent, on the caller's connection and transaction.
#include <quenlark/tasks.hpp>

#include <limits>
#include <unordered_set>

#include <quenlark/connection.hpp>
#include <quenlark/error.hpp>

#include "shared_queries.hpp"

namespace quenlark::tasks {

namespace {

const std::string kSelectTask = std::string("SELECT ") + kTaskColumns + " FROM `tasks` WHERE `tasks`.`id` = ?";

// The task an intent is about, as stored now; not_found in the intent's own words.
Task stored_for(Connection& connection, std::int32_t taskId, std::string_view notDone) {
    std::optional<Task> task;
    try {
        task = find_task(connection, taskId);
    } catch (const DbError& e) {
        fail(notDone, e);
    }
    if (!task)
        throw Fatal(ErrorKind::not_found, std::string(notDone) + ": there is no task with id " + std::to_string(taskId) + ".");
    return *task;
}

[[noreturn]] void changed_since(std::string_view notDone) {
    throw Fatal(ErrorKind::conflict, std::string(notDone) + ": it was changed elsewhere since.");
}

// One column of one task, then the row as stored.
template <typename Value>
Task write_field(Connection& connection, std::int32_t taskId, const char* column, const Value& value,
                 std::string_view notDone) {
    try {
        connection.prepare(std::string("UPDATE `tasks` SET `") + column + "` = ? WHERE `tasks`.`id` = ?")
            .bind(1, value)
            .bind(2, taskId)
            .run();
    } catch (const DbError& e) {
        fail(notDone, e);
    }
    return stored_for(connection, taskId, notDone);
}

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

}  // namespace

// ---- reading -------------------------------------------------------------------------------

std::optional<Task> find_task(Connection& connection, std::int32_t taskId) {
    auto statement = connection.prepare(kSelectTask);
    statement.bind(1, taskId);
    if (!statement.step()) return std::nullopt;
    return read_task(statement);
}

Task get_task(Connection& connection, std::int32_t taskId) {
    try {
        if (auto task = find_task(connection, taskId)) return *task;
    } catch (const DbError& e) {
        fail("Error loading task", e);
    }
    throw Fatal(ErrorKind::not_found, "Error loading task: no task with id " + std::to_string(taskId));
}

std::vector<Task> tasks_of_sprint(Connection& connection, std::int32_t sprintId) {
    try {
        auto statement = connection.prepare(std::string("SELECT ") + kTaskColumns +
                                            " FROM `tasks` WHERE `tasks`.`sprint_id` = ?");
        statement.bind(1, sprintId);
        return read_tasks(statement);
    } catch (const DbError& e) {
        fail("Rawr", e);
    }
}

std::vector<Task> recent_tasks(Connection& connection, std::int32_t sprintId, std::int32_t limit) {
    try {
        auto statement = connection.prepare(
            std::string("SELECT ") + kTaskColumns +
            " FROM `tasks` JOIN (SELECT `time_entries`.`task_id` AS `task_id`, MAX(`time_entries`.`ended_at`) AS `last` "
            "FROM `time_entries` GROUP BY `time_entries`.`task_id`) AS `recent` ON `recent`.`task_id` = `tasks`.`id` "
            "WHERE `tasks`.`sprint_id` = ? ORDER BY `recent`.`last` DESC, `tasks`.`id` DESC LIMIT ?");
        statement.bind(1, sprintId).bind(2, limit < 0 ? 0 : limit);
        return read_tasks(statement);
    } catch (const DbError& e) {
        fail("Error loading recent tasks", e);
    }
}

TaskBundle task_bundle(Connection& connection, std::int32_t taskId) {
    TaskBundle bundle;
    try {
        // The task and every task below it, parents before their children (the tree is two
        // levels deep; walking it whole keeps a deeper row from being left out of a restore).
        auto tree = connection.prepare(
            std::string("WITH RECURSIVE `tree`(`id`, `depth`) AS (SELECT ?, 0 UNION "
                        "SELECT `tasks`.`id`, `tree`.`depth` + 1 FROM `tasks` JOIN `tree` "
                        "ON `tasks`.`parent_task_id` = `tree`.`id`) SELECT ") +
            kTaskColumns +
            " FROM `tasks` JOIN (SELECT `id`, MIN(`depth`) AS `depth` FROM `tree` GROUP BY `id`) AS `tree` "
            "ON `tasks`.`id` = `tree`.`id` ORDER BY `tree`.`depth`, `tasks`.`order`, `tasks`.`id`");
        tree.bind(1, taskId);
        bundle.tasks = read_tasks(tree);
        if (bundle.tasks.empty())
            throw Fatal(ErrorKind::not_found, "Error loading task: no task with id " + std::to_string(taskId));
        auto entries = connection.prepare(kSelectTimeEntries + " WHERE " +
                                          in_condition("`time_entries`.`task_id`", bundle.tasks.size()) +
                                          " ORDER BY `time_entries`.`created_at`, `time_entries`.`id`");
        for (std::size_t i = 0; i < bundle.tasks.size(); ++i) entries.bind(static_cast<int>(i + 1), bundle.tasks[i].id);
        bundle.time_entries = read_time_entries(entries);
    } catch (const DbError& e) {
        fail("Error loading task " + std::to_string(taskId), e);
    }
    return bundle;
}

// ---- writing -------------------------------------------------------------------------------

std::int32_t insert_task(Connection& connection, std::int32_t sprintId, std::string_view text, std::int32_t order,
                         std::int32_t estimateMinutes, std::optional<std::int32_t> parentTaskId) {
    check_name(text);
    check_estimate(estimateMinutes);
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
    auto rowid = connection.prepare("SELECT last_insert_rowid()");
    rowid.step();
    return checked_new_id(rowid.columnInt64(0));
}

Task add_task(Connection& connection, const NewTask& task) {
    constexpr std::string_view kContext = "Error saving new task";
    if (task.parent_task_id) {
        // A new row has no sub-tasks: only its parent's place can break the nesting.
        const TaskLink link{std::numeric_limits<std::int32_t>::min(), task.sprint_id, task.parent_task_id};
        try {
            check_nesting(std::span(&link, 1), StoredTasks::in(connection));
        } catch (const DbError& e) {
            fail(kContext, e);
        }
    }
    std::int32_t order = task.parent_task_id ? next_order(connection, "`tasks`.`parent_task_id` = ?", *task.parent_task_id)
                                             : next_order(connection, "`tasks`.`sprint_id` = ?", task.sprint_id);
    std::int32_t id = 0;
    try {
        id = insert_task(connection, task.sprint_id, task.text, order, task.estimate_minutes, task.parent_task_id);
    } catch (const DbError& e) {
        fail(kContext, e);
    }
    return stored_for(connection, id, "Error loading new task");
}

namespace {

// The one write of one field by intent: refused (conflict) when the caller named the value it
// expects and the stored one is no longer that, else the column written and the row answered.
template <typename Field, typename Value, typename Expected>
Task write_expected(Connection& connection, std::int32_t taskId, Field Task::*field, const char* column,
                    const Value& value, const std::optional<Expected>& expected, std::string_view notDone) {
    const Task stored = stored_for(connection, taskId, notDone);
    if (expected && stored.*field != *expected) changed_since(notDone);
    return write_field(connection, taskId, column, value, notDone);
}

}  // namespace

Task rename(Connection& connection, std::int32_t taskId, std::string_view text,
            const std::optional<std::string>& expected) {
    constexpr std::string_view kNotDone = "The name was not changed";
    check_name(text);
    return write_expected(connection, taskId, &Task::text, "text", text, expected, kNotDone);
}

Task set_estimate(Connection& connection, std::int32_t taskId, std::int32_t minutes,
                  std::optional<std::int32_t> expected) {
    check_estimate(minutes);
    return write_expected(connection, taskId, &Task::time_estimate_in_minutes, "time_estimate_in_minutes", minutes,
                          expected, "The estimate was not changed");
}

Task complete(Connection& connection, std::int32_t taskId, bool completed, std::optional<bool> expected) {
    return write_expected(connection, taskId, &Task::is_completed, "is_completed", completed, expected,
                          completed ? "The task was not marked as complete" : "The task was not marked as incomplete");
}

Task block(Connection& connection, std::int32_t taskId, bool blocked, std::optional<bool> expected) {
    return write_expected(connection, taskId, &Task::is_blocked, "is_blocked", blocked, expected,
                          blocked ? "The task was not marked as blocked" : "The task was not marked as unblocked");
}

void write_task_row(Connection& connection, const Task& task) {
    const std::string context = "Error updating task " + std::to_string(task.id);
    check_name(task.text);
    check_estimate(task.time_estimate_in_minutes);
    try {
        const auto stored = find_task(connection, task.id);
        if (!stored) return;  // nothing to change
        // Judged in the task's stored sprint: the row's own sprint_id is not written.
        const TaskLink link{task.id, stored->sprint_id, task.parent_task_id};
        check_nesting(std::span(&link, 1), StoredTasks::in(connection));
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
        fail(context, e);
    }
}

std::vector<Task> move(Connection& connection, const std::vector<TaskPlace>& places) {
    constexpr std::string_view kContext = "Error moving tasks";
    auto refuse = [&](const std::string& why) -> void { throw Fatal(ErrorKind::invalid, std::string(kContext) + ": " + why); };
    std::vector<Task> answer;
    if (places.empty()) return answer;
    try {
        // Every task named once, all of one sprint.
        std::unordered_set<std::int32_t> moved;
        std::optional<std::int32_t> sprintId;
        std::vector<TaskLink> links;
        links.reserve(places.size());
        // One statement for every row: a move of a whole sprint reads hundreds.
        auto select = connection.prepare(kSelectTask);
        for (const TaskPlace& place : places) {
            if (!moved.insert(place.id).second) refuse("task " + std::to_string(place.id) + " is listed twice");
            select.reset();
            select.bind(1, place.id);
            std::optional<Task> stored;
            if (select.step()) stored = read_task(select);
            if (!stored)
                throw Fatal(ErrorKind::not_found, std::string(kContext) + ": no task with id " + std::to_string(place.id));
            if (sprintId && *sprintId != stored->sprint_id)
                refuse("task " + std::to_string(place.id) + " belongs to sprint " + std::to_string(stored->sprint_id) +
                       ", the others to sprint " + std::to_string(*sprintId));
            sprintId = stored->sprint_id;
            links.push_back({place.id, stored->sprint_id, place.parent_task_id});
        }
        // The places as they will stand, checked before anything is written: a group and its
        // new members may move together in any order.
        check_nesting(links, StoredTasks::in(connection));
        out_line(connection, "Moving " + std::to_string(places.size()) + " tasks of sprint " + std::to_string(*sprintId));

        auto update = connection.prepare("UPDATE `tasks` SET `order` = ?, `parent_task_id` = ? WHERE `tasks`.`id` = ?");
        for (const TaskPlace& place : places) {
            update.reset();
            update.bind(1, place.order).bind(2, place.parent_task_id).bind(3, place.id).run();
        }
        auto read = connection.prepare(kSelectTask);
        answer.reserve(places.size());
        for (const TaskPlace& place : places) {
            read.reset();
            read.bind(1, place.id);
            if (!read.step()) refuse("task " + std::to_string(place.id) + " could not be read back");
            answer.push_back(read_task(read));
        }
    } catch (const DbError& e) {
        fail(kContext, e);
    }
    return answer;
}

void delete_task(Connection& connection, std::int32_t taskId) {
    const std::string context = "Error deleting task " + std::to_string(taskId);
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
            .bind(1, taskId)
            .run();
        connection.prepare("DELETE FROM `tasks` WHERE `tasks`.`id` = ?").bind(1, taskId).run();
    } catch (const DbError& e) {
        fail(context, e);
    }
}

}  // namespace quenlark::tasks
