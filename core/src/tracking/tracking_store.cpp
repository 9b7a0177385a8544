// The tracking area's statements.
#include "tracking_store.hpp"

#include <quenlark/error.hpp>

#include "../shared_queries.hpp"

namespace quenlark::tracking {

namespace {

// Being noreturn, it lets functions that return a value end their catch block with this call. It
// turns a DbError into the Fatal that callers of this area expect, with the failed action in
// front.
[[noreturn]] void database_failure(std::string_view notDone, const DbError& error) {
    throw Fatal(ErrorKind::database, std::string(notDone) + ": " + error.what());
}

}  // namespace

// Both columns must be set for a timer to count as running, which is why callers dereference the
// task id and the start unchecked. The latest start comes first, then the higher sprint id, so
// current() can take the front one; the yyyy-MM-dd HH:mm:ss form sorts by time as plain text.
std::vector<Sprint> running_sprints(Connection& connection) {
    try {
        auto statement = connection.prepare(std::string("SELECT ") + kSprintColumns +
                                            " FROM `sprints` WHERE `sprints`.`active_task_id` IS NOT NULL"
                                            " AND `sprints`.`active_task_started_at` IS NOT NULL"
                                            " ORDER BY `sprints`.`active_task_started_at` DESC, `sprints`.`id` DESC");
        return read_sprints(statement);
    } catch (const DbError& e) {
        database_failure("The timer could not be read", e);
    }
}

// An empty result means there is no such task; callers word that refusal themselves.
std::optional<std::int32_t> sprint_of_task(Connection& connection, std::int32_t taskId) {
    try {
        auto statement = connection.prepare("SELECT `tasks`.`sprint_id` FROM `tasks` WHERE `tasks`.`id` = ?");
        statement.bind(1, taskId);
        if (!statement.step()) return std::nullopt;
        return statement.columnInt(0);
    } catch (const DbError& e) {
        database_failure("The task could not be read", e);
    }
}

Sprint stored_sprint(Connection& connection, std::int32_t sprintId) {
    std::optional<Sprint> sprint;
    try {
        sprint = find_sprint(connection, sprintId);
    } catch (const DbError& e) {
        database_failure("The sprint could not be read", e);
    }
    // Thrown outside the try block, so a missing sprint is reported as not_found and not as a
    // database failure.
    if (!sprint) throw Fatal(ErrorKind::not_found, "There is no sprint with id " + std::to_string(sprintId) + ".");
    return *sprint;
}

// CURRENT_TIMESTAMP is UTC text in the same form as the stored times, so results can be compared
// with them as strings.
std::string now_reading(Connection& connection) {
    try {
        auto statement = connection.prepare("SELECT CURRENT_TIMESTAMP");
        statement.step();
        return statement.columnText(0);
    } catch (const DbError& e) {
        database_failure("The clock could not be read", e);
    }
}

// Finds where a new interval may begin without overlapping a stored one. For 10:00 with now at
// 10:20, entries ending 09:50, 10:05 and 11:30 give 10:05: the first is too early, and the last,
// still ahead, must not push a start into the future.
std::optional<std::string> latest_end_after(Connection& connection, const std::string& after) {
    try {
        auto statement = connection.prepare(
            "SELECT max(`time_entries`.`ended_at`) FROM `time_entries` "
            "WHERE `time_entries`.`ended_at` > ? AND `time_entries`.`ended_at` <= CURRENT_TIMESTAMP");
        statement.bind(1, after);
        // An aggregate without GROUP BY yields one row even when nothing matches, with NULL as the
        // maximum, so the result of step isn't tested.
        statement.step();
        return statement.columnOptionalText(0);
    } catch (const DbError& e) {
        database_failure("The entries could not be read", e);
    }
}

// Replaces all three timer columns together, so a caller changing one must pass the stored values
// of the others. An id that matches no sprint updates nothing and raises no error; reading the row
// back with stored_sprint is what reveals it.
void write_timer(Connection& connection, std::int32_t sprintId, const std::optional<std::int32_t>& taskId,
                 const std::optional<std::string>& startedAt, const std::optional<std::string>& note,
                 std::string_view notDone) {
    try {
        connection
            .prepare("UPDATE `sprints` SET `active_task_id` = ?, `active_task_started_at` = ?, `active_task_note` = ?, "
                     "`updated_at` = CURRENT_TIMESTAMP WHERE `sprints`.`id` = ?")
            .bind(1, taskId)
            .bind(2, startedAt)
            .bind(3, note)
            .bind(4, sprintId)
            .run();
    } catch (const DbError& e) {
        // For example a task that no longer exists breaks the foreign key.
        database_failure(notDone, e);
    }
}

// Needs a sprint whose timer runs, as its task and start are dereferenced. Stores the entry,
// clears or restarts the timer, then reads the row back. Started 09:00, `end` 09:40, now 10:10,
// start_again without restartAt: the entry covers 09:00 to 09:40, the timer runs from 10:10, and
// the time between is counted nowhere.
TimerChange close_timer(Connection& connection, const Sprint& sprint, const std::optional<std::string>& note,
                        const std::optional<std::string>& end, Then then, std::optional<std::int32_t> nextTaskId,
                        bool keepEntry, const std::optional<std::string>& restartAt) {
    TimerChange change{sprint, sprint, std::nullopt};
    // Read once, so a default end and a default restart are the same second and leave no gap.
    const std::string now = now_reading(connection);
    if (keepEntry) {
        try {
            connection
                .prepare("INSERT INTO `time_entries` (`task_id`, `note`, `created_at`, `ended_at`, `updated_at`) "
                         "VALUES (?, ?, ?, ?, ?)")
                .bind(1, *sprint.active_task_id)
                .bind(2, note)
                .bind(3, *sprint.active_task_started_at)
                .bind(4, end.value_or(now))
                .bind(5, now)
                .run();
            // Must directly follow the insert: another insert on this connection would change the
            // id it returns.
            auto id = connection.prepare("SELECT last_insert_rowid()");
            id.step();
            change.closed = find_time_entry(connection, id.columnInt(0));
        } catch (const DbError& e) {
            database_failure("Error saving time entry", e);
        }
        if (!change.closed) throw Fatal(ErrorKind::database, "Could not find time entry");
    }
    if (then == Then::clear) write_timer(connection, sprint.id, std::nullopt, std::nullopt, std::nullopt);
    else {
        // Without a next task, the same one carries on.
        const std::int32_t next = nextTaskId.value_or(*sprint.active_task_id);
        // The restarted timer keeps the note held in `sprint`; the `note` argument goes only into
        // the entry.
        write_timer(connection, sprint.id, next, restartAt.value_or(now), sprint.active_task_note,
                    "Error starting task " + std::to_string(next));
    }
    change.after = stored_sprint(connection, sprint.id);
    return change;
}

// For a sprint with no running timer: it stores no entry, so a running interval would be
// overwritten and lost. start() checks this first and uses close_timer to switch tasks.
TimerChange begin_timer(Connection& connection, const Sprint& sprint, std::int32_t taskId,
                        const std::optional<std::string>& at) {
    write_timer(connection, sprint.id, taskId, at ? *at : now_reading(connection), sprint.active_task_note,
                "Error starting task " + std::to_string(taskId));
    return TimerChange{sprint, stored_sprint(connection, sprint.id), std::nullopt};
}

}  // namespace quenlark::tracking
