// The functions commands share, each on the caller's connection.
#include <quenlark/error.hpp>

#include "shared_queries.hpp"

#include <quenlark/sync.hpp>

#include <chrono>

#include <sqlite3.h>

#include <quenlark/exchange.hpp>
#include <quenlark/connection.hpp>

namespace quenlark {

void fail(std::string_view message, const DbError& error) {
    throw Fatal(error.kind(), std::string(message) + ": " + error.what());
}

std::string id_list_text(const std::vector<std::int32_t>& ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(ids[i]);
    }
    return out + "]";
}

std::string in_condition(std::string_view column, std::size_t count) {
    if (count == 0) return "1=0";
    std::string out(column);
    out += " IN (";
    for (std::size_t i = 0; i < count; ++i) out += i ? ", ?" : "?";
    return out + ")";
}

namespace {

bool busy(const Connection& connection) { return (sqlite3_errcode(connection.handle()) & 0xff) == SQLITE_BUSY; }

// Long enough for an import of a million entries; the wait is on the database thread or the
// terminal, never on a window's thread.
constexpr std::chrono::seconds kImportWait{60};

}  // namespace

Transaction begin_write(Connection& connection, std::string_view context) {
    std::string refusal;
    try {
        return Transaction(connection);
    } catch (const DbError& e) {
        if (!busy(connection)) fail(context, e);
        refusal = std::string(context) + ": " + e.what();
    }
    // Another writer held the database past the busy timeout. An import holds it for as long as
    // its file takes, so the write waits for it to end and is then tried again: a stop pressed
    // during an import is stored, not lost.
    if (exchange::wait_for_import(connection, kImportWait)) {
        try {
            return Transaction(connection);
        } catch (const DbError& e) {
            if (!busy(connection)) fail(context, e);
            refusal = std::string(context) +
                      ": an import is running and holds the database; nothing was saved, try again when it has finished";
        }
    }
    throw Fatal(ErrorKind::busy, refusal);
}

void commit_write(Transaction& transaction, std::string_view context) {
    try {
        // The changes of a write go in its own transaction, whichever path wrote it: a write the
        // other machines never hear of cannot commit, and a write that rolls back records nothing.
        sync::record_local_changes(transaction.connection());
        transaction.commit();
    } catch (const DbError& e) {
        fail(context, e);
    }
}

const std::string kSelectTimeEntries = std::string("SELECT ") + kTimeEntryColumns + " FROM `time_entries`";

namespace {

constexpr const char* kSprintParentIds =
    "SELECT `tasks`.`parent_task_id` FROM `tasks` WHERE `tasks`.`sprint_id` = ? "
    "AND `tasks`.`parent_task_id` IS NOT NULL";

}  // namespace

std::optional<TimeEntry> find_time_entry(Connection& connection, std::int32_t timeEntryId) {
    auto statement = connection.prepare(kSelectTimeEntries + " WHERE `time_entries`.`id` = ?");
    statement.bind(1, timeEntryId);
    if (!statement.step()) return std::nullopt;
    return read_time_entry(statement);
}

void insert_time_entry_row(Connection& connection, const TimeEntry& entry) {
    connection
        .prepare("INSERT INTO `time_entries` (`id`, `task_id`, `note`, `created_at`, `ended_at`, `updated_at`) "
                 "VALUES (?, ?, ?, ?, ?, ?)")
        .bind(1, entry.id)
        .bind(2, entry.task_id)
        .bind(3, entry.note)
        .bind(4, entry.created_at)
        .bind(5, entry.ended_at)
        .bind(6, entry.updated_at)
        .run();
}

TimeEntry create_time_entry(Connection& connection, std::int32_t taskId,
                            const std::optional<std::string>& note, const std::string& start) {
    const NewTimeEntry entry{taskId, note, start};
    try {
        connection.prepare("INSERT INTO `time_entries` (`task_id`, `note`, `created_at`) VALUES (?, ?, ?)")
            .bind(1, entry.task_id)
            .bind(2, entry.note)
            .bind(3, entry.created_at)
            .run();
    } catch (const DbError& e) {
        fail("Error saving time entry", e);
    }
    try {
        auto statement = connection.prepare(kSelectTimeEntries +
                                            " WHERE `time_entries`.`task_id` = ? ORDER BY `time_entries`.`id` DESC LIMIT ?");
        statement.bind(1, taskId).bind(2, 1);
        if (!statement.step()) throw Fatal("Could not find time entry");
        return read_time_entry(statement);
    } catch (const DbError& e) {
        fail("Could not find time entry", e);
    }
}

std::vector<TimeEntry> entries_of_sprint_between(Connection& connection, std::int32_t sprintId,
                                                 const std::string& startDate, const std::string& endDate) {
    auto tasks = tasks_of_sprint(connection, sprintId);
    std::vector<std::int32_t> ids;
    ids.reserve(tasks.size() * 2);
    for (const auto& task : tasks) ids.push_back(task.id);
    for (const auto& task : tasks)
        if (task.parent_task_id) ids.push_back(*task.parent_task_id);
    out_line(connection, "filter map " + id_list_text(ids));
    try {
        // The same ids as the list above, taken by the database itself: the caller's read
        // transaction keeps both on one snapshot, and no sprint is too large for SQLite's
        // limit on bound parameters. The range is walked first ("+" keeps the planner off the
        // task index): it touches only the pages of the days asked for, where probing each of
        // a large sprint's tasks reads a page per task from a cold cache on every call.
        auto statement = connection.prepare(
            kSelectTimeEntries + " WHERE (+`time_entries`.`task_id` IN (" + kSprintTaskIds + " UNION ALL " +
            kSprintParentIds + ")) AND (`time_entries`.`created_at` BETWEEN ? AND ?)");
        statement.bind(1, sprintId).bind(2, sprintId).bind(3, startDate).bind(4, endDate);
        return read_time_entries(statement);
    } catch (const DbError& e) {
        fail("Get time entries for sprint", e);
    }
}

}  // namespace quenlark
