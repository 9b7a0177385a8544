#include "import_rows.hpp"

#include <quenlark/entry_rules.hpp>
#include <quenlark/error.hpp>
#include <quenlark/tasks.hpp>
#include <quenlark/tracking.hpp>

#include <map>
#include <set>
#include <unordered_map>

#include <sqlite3.h>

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
    for (const auto& sprint : rows.sprints) {
        if (!sprint.active_task_id) continue;
        auto tracked = byId.find(*sprint.active_task_id);
        if (tracked == byId.end())
            throw Fatal(ErrorKind::invalid, "Sprint " + std::to_string(sprint.id) + " tracks task " + std::to_string(*sprint.active_task_id) +
                        ", which is not in the file");
        // A timer counts time for its own sprint's task, as every start keeps it.
        if (tracked->second->sprint_id != sprint.id)
            throw Fatal(ErrorKind::invalid, "Sprint " + std::to_string(sprint.id) + " tracks task " + std::to_string(*sprint.active_task_id) +
                        ", which belongs to sprint " + std::to_string(tracked->second->sprint_id));
    }
    for (const auto& entry : rows.entries) {
        if (!entryIds.insert(entry.id).second) throw Fatal(ErrorKind::invalid, "Time entry " + std::to_string(entry.id) + " is listed twice");
        if (!taskIds.count(entry.task_id))
            throw Fatal(ErrorKind::invalid, "Time entry " + std::to_string(entry.id) + " belongs to task " + std::to_string(entry.task_id) +
                        ", which is not in the file");
    }
}

// Refused, like every insert, when the database's counter has gone past what a record carries.
std::int32_t new_row_id(Connection& connection) {
    return tasks::checked_new_id(sqlite3_last_insert_rowid(connection.handle()));
}

// No tasks and no entries: whatever sprints there are were made empty by opening the database.
bool holds_no_work(Connection& connection) {
    auto statement = connection.prepare(
        "SELECT NOT EXISTS (SELECT 1 FROM `tasks`) AND NOT EXISTS (SELECT 1 FROM `time_entries`)");
    statement.step();
    return statement.columnBool(0);
}

bool has_current_sprint(Connection& connection) {
    auto statement = connection.prepare("SELECT count(*) FROM `sprints` WHERE `is_current`");
    statement.step();
    return statement.columnInt64(0) > 0;
}

// One timer runs in the whole database, an imported one too: the one started last keeps running,
// and every other is closed into an entry at that start, as starting it would have done.
void keep_one_timer(Connection& connection) {
    if (auto kept = tracking::current(connection)) tracking::close_all_but(connection, kept->sprint_id, kept->started_at);
}

void undo_savepoint(Connection& connection) {
    try {
        connection.execScript("ROLLBACK TO import_rows; RELEASE import_rows");
    } catch (const DbError&) {
        // SQLite rolled the whole transaction back already (a full disk, say): nothing is left.
    }
}

}  // namespace

namespace {

// One statement per kind of row, prepared once for the whole file: preparing an insert compiles
// the report summaries' triggers with it, which cost far more than the insert itself.
struct Inserts {
    // The parent and the tracked task are linked once every row is in; the database stamps such an
    // update with the time of the import, so the file's own `updated_at` is put back after it.
    Statement sprint, task, parent, tracked, entry, stampTask, stampSprint;
    Inserts(Connection& connection, bool keepIds)
        : sprint(connection.prepare(
              keepIds ? "INSERT INTO `sprints` (`is_current`, `active_task_started_at`, `active_task_note`, `created_at`, "
                        "`updated_at`, `id`) VALUES (?, ?, ?, ?, ?, ?)"
                      : "INSERT INTO `sprints` (`is_current`, `active_task_started_at`, `active_task_note`, `created_at`, "
                        "`updated_at`) VALUES (?, ?, ?, ?, ?)")),
          task(connection.prepare(
              keepIds ? "INSERT INTO `tasks` (`sprint_id`, `text`, `order`, `is_completed`, `is_blocked`, "
                        "`time_spent_in_minutes`, `time_estimate_in_minutes`, `created_at`, `updated_at`, `id`) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                      : "INSERT INTO `tasks` (`sprint_id`, `text`, `order`, `is_completed`, `is_blocked`, "
                        "`time_spent_in_minutes`, `time_estimate_in_minutes`, `created_at`, `updated_at`) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")),
          parent(connection.prepare("UPDATE `tasks` SET `parent_task_id` = ? WHERE `id` = ?")),
          tracked(connection.prepare("UPDATE `sprints` SET `active_task_id` = ? WHERE `id` = ?")),
          entry(connection.prepare(
              keepIds ? "INSERT INTO `time_entries` (`task_id`, `note`, `created_at`, `ended_at`, `updated_at`, `id`) "
                        "VALUES (?, ?, ?, ?, ?, ?)"
                      : "INSERT INTO `time_entries` (`task_id`, `note`, `created_at`, `ended_at`, `updated_at`) "
                        "VALUES (?, ?, ?, ?, ?)")),
          stampTask(connection.prepare("UPDATE `tasks` SET `updated_at` = ? WHERE `id` = ?")),
          stampSprint(connection.prepare("UPDATE `sprints` SET `updated_at` = ? WHERE `id` = ?")) {}
};

// Runs the statement once with what was bound, ready for the next row.
void run_once(Statement& statement) {
    statement.run();
    statement.reset();
}

// Links each row that names one (a parent, a tracked task) once every row is in, then puts the
// file's `updated_at` back over the stamp the link's update wrote.
template <typename Row, typename Link, typename Id, typename Target>
void link_rows(const std::vector<Row>& rows, Link link, Statement& update, Statement& stamp, Id newId, Target target) {
    for (const Row& row : rows) {
        const std::optional<std::int32_t> linked = link(row);
        if (!linked) continue;
        update.bind(1, target(*linked)).bind(2, newId(row.id));
        run_once(update);
        stamp.bind(1, row.updated_at).bind(2, newId(row.id));
        run_once(stamp);
    }
}

}  // namespace

// Each row of the file meets the rules every other write meets, in the same words, with the row
// named first so the user can find it.
template <typename Check>
void check_row(const char* what, std::int32_t id, Check check) {
    try {
        check();
    } catch (const Fatal& e) {
        throw Fatal(e.kind(), std::string(what) + " " + std::to_string(id) + " of the file: " + e.what());
    }
}

void check_rows(const ImportRows& rows) {
    check_references(rows);
    for (const auto& sprint : rows.sprints)
        check_row("Sprint", sprint.id, [&] {
            tasks::check_id(sprint.id);
            entries::require_stored_time(sprint.created_at);
            entries::require_stored_time(sprint.updated_at);
            if (sprint.active_task_started_at) entries::require_stored_time(*sprint.active_task_started_at);
        });
    for (const auto& task : rows.tasks)
        check_row("Task", task.id, [&] {
            tasks::check_task_row(task);
            entries::require_stored_time(task.created_at);
            entries::require_stored_time(task.updated_at);
        });
    for (const auto& entry : rows.entries)
        check_row("Time entry", entry.id, [&] {
            tasks::check_id(entry.id);
            entries::require_entry_times(entry.created_at, entry.ended_at);
            entries::require_stored_time(entry.updated_at);
        });
    // The nesting of the set as a whole (each row was named above). The file's tasks become new
    // rows or replace an empty database's, so no stored task takes part.
    tasks::check_task_rows(rows.tasks, tasks::StoredTasks::none());
}

ImportOutcome store_rows(Connection& connection, Transaction& /*writing*/, const ImportRows& rows) {
    check_rows(rows);
    ImportOutcome outcome;
    // A savepoint of its own, so a failure half-way leaves nothing of the file in the caller's
    // transaction, whatever the caller does next.
    try {
        connection.execScript("SAVEPOINT import_rows");
    } catch (const DbError& e) {
        fail(kContext, e);
    }
    try {
        outcome.keptIds = rows.keepIdsWhenEmpty && !rows.sprints.empty() && holds_no_work(connection);
        // A database without tasks and entries holds at most the empty sprints that opening it
        // made: the file's sprints take their place, so the file comes back exactly.
        if (outcome.keptIds) connection.execScript("DELETE FROM `sprints`");
        // Only one sprint is ever current: imported ones join an existing current sprint as past
        // sprints.
        const bool mayBeCurrent = !has_current_sprint(connection);
        Inserts insert(connection, outcome.keptIds);
        std::unordered_map<std::int32_t, std::int32_t> sprintIds, taskIds;
        sprintIds.reserve(rows.sprints.size());
        taskIds.reserve(rows.tasks.size());

        for (const auto& sprint : rows.sprints) {
            insert.sprint.bind(1, sprint.is_current && mayBeCurrent)
                .bind(2, sprint.active_task_started_at)
                .bind(3, sprint.active_task_note)
                .bind(4, sprint.created_at)
                .bind(5, sprint.updated_at);
            if (outcome.keptIds) insert.sprint.bind(6, sprint.id);
            run_once(insert.sprint);
            sprintIds[sprint.id] = new_row_id(connection);
            outcome.sprintIds.push_back(sprintIds[sprint.id]);
        }
        // Parents are linked once every task exists, whatever order the file lists them in.
        for (const auto& task : rows.tasks) {
            insert.task.bind(1, sprintIds.at(task.sprint_id))
                .bind(2, task.text)
                .bind(3, task.order)
                .bind(4, task.is_completed)
                .bind(5, task.is_blocked)
                .bind(6, task.time_spent_in_minutes)
                .bind(7, task.time_estimate_in_minutes)
                .bind(8, task.created_at)
                .bind(9, task.updated_at);
            if (outcome.keptIds) insert.task.bind(10, task.id);
            run_once(insert.task);
            taskIds[task.id] = new_row_id(connection);
            ++outcome.taskCount;
        }
        const auto newTask = [&](std::int32_t id) { return taskIds.at(id); };
        const auto newSprint = [&](std::int32_t id) { return sprintIds.at(id); };
        link_rows(rows.tasks, [](const Task& task) { return task.parent_task_id; }, insert.parent, insert.stampTask,
                  newTask, newTask);
        link_rows(rows.sprints, [](const Sprint& sprint) { return sprint.active_task_id; }, insert.tracked,
                  insert.stampSprint, newSprint, newTask);
        for (const auto& entry : rows.entries) {
            insert.entry.bind(1, taskIds.at(entry.task_id))
                .bind(2, entry.note)
                .bind(3, entry.created_at)
                .bind(4, entry.ended_at)
                .bind(5, entry.updated_at);
            if (outcome.keptIds) insert.entry.bind(6, entry.id);
            run_once(insert.entry);
            ++outcome.entryCount;
        }
        keep_one_timer(connection);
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
