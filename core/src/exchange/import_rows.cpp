#include "import_rows.hpp"

#include <quenlark/error.hpp>

#include <map>
#include <set>

#include "../shared_queries.hpp"

namespace quenlark::exchange {

namespace {

constexpr std::string_view kContext = "Error importing";

void check_references(const ImportRows& rows) {
    std::set<std::int32_t> sprintIds, taskIds, entryIds;
    int current = 0;
    for (const auto& sprint : rows.sprints) {
        if (!sprintIds.insert(sprint.id).second) throw Fatal(ErrorKind::invalid, "Sprint " + std::to_string(sprint.id) + " is listed twice");
        if (sprint.is_current) ++current;
    }
    if (current > 1) throw Fatal(ErrorKind::invalid, "More than one sprint is marked current");
    std::map<std::int32_t, const Task*> byId;
    for (const auto& task : rows.tasks) {
        if (!taskIds.insert(task.id).second) throw Fatal(ErrorKind::invalid, "Task " + std::to_string(task.id) + " is listed twice");
        if (!sprintIds.count(task.sprint_id))
            throw Fatal(ErrorKind::invalid, "Task " + std::to_string(task.id) + " belongs to sprint " + std::to_string(task.sprint_id) +
                        ", which is not in the file");
        byId[task.id] = &task;
    }
    for (const auto& task : rows.tasks) {
        if (!task.parent_task_id) continue;
        auto parent = byId.find(*task.parent_task_id);
        if (parent == byId.end())
            throw Fatal(ErrorKind::invalid, "Task " + std::to_string(task.id) + " has parent " + std::to_string(*task.parent_task_id) +
                        ", which is not in the file");
    }
    for (const auto& sprint : rows.sprints)
        if (sprint.active_task_id && !taskIds.count(*sprint.active_task_id))
            throw Fatal(ErrorKind::invalid, "Sprint " + std::to_string(sprint.id) + " tracks task " + std::to_string(*sprint.active_task_id) +
                        ", which is not in the file");
    for (const auto& entry : rows.entries) {
        if (!entryIds.insert(entry.id).second) throw Fatal(ErrorKind::invalid, "Time entry " + std::to_string(entry.id) + " is listed twice");
        if (!taskIds.count(entry.task_id))
            throw Fatal(ErrorKind::invalid, "Time entry " + std::to_string(entry.id) + " belongs to task " + std::to_string(entry.task_id) +
                        ", which is not in the file");
    }
}

std::int32_t last_row_id(Connection& connection) {
    auto statement = connection.prepare("SELECT last_insert_rowid()");
    statement.step();
    return statement.columnInt(0);
}

bool database_is_empty(Connection& connection) {
    auto statement = connection.prepare(
        "SELECT (SELECT count(*) FROM `sprints`) + (SELECT count(*) FROM `tasks`) + (SELECT count(*) FROM `time_entries`)");
    statement.step();
    return statement.columnInt64(0) == 0;
}

bool has_current_sprint(Connection& connection) {
    auto statement = connection.prepare("SELECT count(*) FROM `sprints` WHERE `is_current`");
    statement.step();
    return statement.columnInt64(0) > 0;
}

void undo_savepoint(Connection& connection) {
    try {
        connection.execScript("ROLLBACK TO import_rows; RELEASE import_rows");
    } catch (const DbError&) {
        // SQLite rolled the whole transaction back already (a full disk, say): nothing is left.
    }
}

}  // namespace

ImportOutcome store_rows(Connection& connection, Transaction& /*writing*/, const ImportRows& rows) {
    check_references(rows);
    ImportOutcome outcome;
    // A savepoint of its own, so a failure half-way leaves nothing of the file in the caller's
    // transaction, whatever the caller does next.
    try {
        connection.execScript("SAVEPOINT import_rows");
    } catch (const DbError& e) {
        fail(kContext, e);
    }
    try {
        outcome.keptIds = rows.keepIdsWhenEmpty && database_is_empty(connection);
        // Only one sprint is ever current: imported ones join an existing current sprint as past
        // sprints.
        const bool mayBeCurrent = !has_current_sprint(connection);
        std::map<std::int32_t, std::int32_t> sprintIds, taskIds;

        for (const auto& sprint : rows.sprints) {
            auto statement = connection.prepare(
                outcome.keptIds
                    ? "INSERT INTO `sprints` (`is_current`, `active_task_started_at`, `active_task_note`, `created_at`, "
                      "`updated_at`, `id`) VALUES (?, ?, ?, ?, ?, ?)"
                    : "INSERT INTO `sprints` (`is_current`, `active_task_started_at`, `active_task_note`, `created_at`, "
                      "`updated_at`) VALUES (?, ?, ?, ?, ?)");
            statement.bind(1, sprint.is_current && mayBeCurrent)
                .bind(2, sprint.active_task_started_at)
                .bind(3, sprint.active_task_note)
                .bind(4, sprint.created_at)
                .bind(5, sprint.updated_at);
            if (outcome.keptIds) statement.bind(6, sprint.id);
            statement.run();
            sprintIds[sprint.id] = last_row_id(connection);
            outcome.sprintIds.push_back(sprintIds[sprint.id]);
        }
        // Parents are linked once every task exists, whatever order the file lists them in.
        for (const auto& task : rows.tasks) {
            auto statement = connection.prepare(
                outcome.keptIds
                    ? "INSERT INTO `tasks` (`sprint_id`, `text`, `order`, `is_completed`, `is_blocked`, "
                      "`time_spent_in_minutes`, `time_estimate_in_minutes`, `created_at`, `updated_at`, `id`) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                    : "INSERT INTO `tasks` (`sprint_id`, `text`, `order`, `is_completed`, `is_blocked`, "
                      "`time_spent_in_minutes`, `time_estimate_in_minutes`, `created_at`, `updated_at`) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
            statement.bind(1, sprintIds.at(task.sprint_id))
                .bind(2, task.text)
                .bind(3, task.order)
                .bind(4, task.is_completed)
                .bind(5, task.is_blocked)
                .bind(6, task.time_spent_in_minutes)
                .bind(7, task.time_estimate_in_minutes)
                .bind(8, task.created_at)
                .bind(9, task.updated_at);
            if (outcome.keptIds) statement.bind(10, task.id);
            statement.run();
            taskIds[task.id] = last_row_id(connection);
            ++outcome.taskCount;
        }
        for (const auto& task : rows.tasks) {
            if (!task.parent_task_id) continue;
            connection.prepare("UPDATE `tasks` SET `parent_task_id` = ? WHERE `id` = ?")
                .bind(1, taskIds.at(*task.parent_task_id))
                .bind(2, taskIds.at(task.id))
                .run();
        }
        for (const auto& sprint : rows.sprints) {
            if (!sprint.active_task_id) continue;
            connection.prepare("UPDATE `sprints` SET `active_task_id` = ? WHERE `id` = ?")
                .bind(1, taskIds.at(*sprint.active_task_id))
                .bind(2, sprintIds.at(sprint.id))
                .run();
        }
        for (const auto& entry : rows.entries) {
            auto statement = connection.prepare(
                outcome.keptIds
                    ? "INSERT INTO `time_entries` (`task_id`, `note`, `created_at`, `ended_at`, `updated_at`, `id`) "
                      "VALUES (?, ?, ?, ?, ?, ?)"
                    : "INSERT INTO `time_entries` (`task_id`, `note`, `created_at`, `ended_at`, `updated_at`) "
                      "VALUES (?, ?, ?, ?, ?)");
            statement.bind(1, taskIds.at(entry.task_id))
                .bind(2, entry.note)
                .bind(3, entry.created_at)
                .bind(4, entry.ended_at)
                .bind(5, entry.updated_at);
            if (outcome.keptIds) statement.bind(6, entry.id);
            statement.run();
            ++outcome.entryCount;
        }
        connection.execScript("RELEASE import_rows");
    } catch (const DbError& e) {
        undo_savepoint(connection);
        fail(kContext, e);
    } catch (...) {
        undo_savepoint(connection);
        throw;
    }
    return outcome;
}

}  // namespace quenlark::exchange
