/*
 * Reads and writes single rows of `time_entries` inside a write transaction that the caller has
 * opened and will commit. The unnamed Transaction parameters are not used; they make the caller
 * show that it holds one. Refusals are thrown as Fatal before any row is written, and edit and add
 * finish by reading the row back, so the answer carries what the database stored.
 */
#include "entries/entries.hpp"

#include <string>
#include <vector>

#include <quenlark/error.hpp>

#include "entries/entry_rules.hpp"
#include "shared_queries.hpp"

namespace quenlark::entries {

namespace {

constexpr const char* kNotFound = "The entry was not saved: it no longer exists.";
constexpr const char* kChanged =
    "The entry was not saved: it was changed elsewhere in the meantime, and the stored entry is shown again.";

// The caller supplies the text for a missing row, which becomes a not_found failure.
TimeEntry stored_entry(Connection& connection, std::int32_t entryId, const char* missing) {
    auto entry = find_time_entry(connection, entryId);
    if (!entry) throw Fatal(ErrorKind::not_found, missing);
    return *entry;
}

}  // namespace

TimeEntry edit(Connection& connection, Transaction& /*in*/, std::int32_t entryId, const EntryFields& expected,
               const EntryFields& wanted) {
    TimeEntry stored = stored_entry(connection, entryId, kNotFound);
    const bool start = wanted.created_at != expected.created_at;
    const bool end = wanted.ended_at != expected.ended_at;
    const bool note = wanted.note != expected.note;
    // Only fields the user changed can conflict. If the note goes from "a" to "b" while another
    // writer moved the start, the edit succeeds and keeps that new start; if the stored note is
    // already "c", it is refused.
    if ((start && stored.created_at != expected.created_at) || (end && stored.ended_at != expected.ended_at) ||
        (note && stored.note != expected.note))
        throw Fatal(ErrorKind::conflict, kChanged);
    // With nothing to change, `updated_at` is left alone too.
    if (!start && !end && !note) return stored;
    if (start || end)
        require_entry_times(start ? wanted.created_at : stored.created_at, end ? wanted.ended_at : stored.ended_at);

    // Each optional part ends in a comma, which is valid because `updated_at` always follows.
    // Numbered parameters keep their index when others are left out: a change of note alone uses
    // ?3 and ?4.
    std::string sql = "UPDATE `time_entries` SET ";
    if (start) sql += "`created_at` = ?1, ";
    if (end) sql += "`ended_at` = ?2, ";
    if (note) sql += "`note` = ?3, ";
    sql += "`updated_at` = CURRENT_TIMESTAMP WHERE `id` = ?4";
    auto statement = connection.prepare(sql);
    if (start) statement.bind(1, wanted.created_at);
    if (end) statement.bind(2, wanted.ended_at);
    if (note) statement.bind(3, wanted.note);
    statement.bind(4, entryId);
    statement.run();
    return stored_entry(connection, entryId, kNotFound);
}

TimeEntry add(Connection& connection, Transaction& /*in*/, std::int32_t taskId, const EntryFields& fields) {
    require_entry_times(fields.created_at, fields.ended_at);
    auto task = connection.prepare("SELECT 1 FROM `tasks` WHERE `id` = ?");
    task.bind(1, taskId);
    // Checked separately so that a vanished task gets its own message.
    if (!task.step()) throw Fatal(ErrorKind::not_found, "The entry was not added: its task no longer exists.");
    auto insert = connection.prepare(
        "INSERT INTO `time_entries` (`task_id`, `note`, `created_at`, `ended_at`, `updated_at`) "
        "VALUES (?, ?, ?, ?, CURRENT_TIMESTAMP)");
    insert.bind(1, taskId).bind(2, fields.note).bind(3, fields.created_at).bind(4, fields.ended_at).run();
    // The row id is kept per connection, so inserts made through other connections cannot disturb
    // it.
    auto id = connection.prepare("SELECT last_insert_rowid()");
    id.step();
    return stored_entry(connection, static_cast<std::int32_t>(id.columnInt64(0)), kNotFound);
}

// Makes no comparison with the stored row, so the last writer wins; an id that names no row
// updates nothing and raises no error.
void overwrite(Connection& connection, Transaction& /*in*/, const TimeEntry& entry) {
    // Stored as sent: whoever calls this older road gets exactly the row it sends.
    connection
        .prepare("UPDATE `time_entries` SET `created_at` = ?, `ended_at` = ?, `note` = ?, "
                 "`updated_at` = CURRENT_TIMESTAMP WHERE `time_entries`.`id` = ?")
        .bind(1, entry.created_at)
        .bind(2, entry.ended_at)
        .bind(3, entry.note)
        .bind(4, entry.id)
        .run();
}

void remove(Connection& connection, Transaction& /*in*/, std::int32_t entryId) {
    connection.prepare("DELETE FROM `time_entries` WHERE `time_entries`.`id` = ?").bind(1, entryId).run();
}

}  // namespace quenlark::entries
