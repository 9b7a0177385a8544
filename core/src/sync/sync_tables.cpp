/*
 * Carries changes, the device record and the row mappings between the sync tables and the structs
 * that the sync code works with. The free functions turn columns into values and back, and
 * bind_change and read_change share one column order that the SQL must follow. SyncTables runs its
 * queries through statement(), which keeps one prepared statement per slot for reuse. A local edit
 * goes through store_local_change, which writes both the cell and its copy in the outbox.
 */
#include "sync_tables.hpp"

#include <algorithm>
#include <string>

namespace quenlark::sync {

// A blob of another length, an empty one included, is not an error here: the result is a default
// Uuid, and the caller gets no sign of it.
Uuid uuid_from_blob(std::span<const std::uint8_t> bytes) {
    Uuid id;
    if (bytes.size() == id.bytes.size()) std::copy(bytes.begin(), bytes.end(), id.bytes.begin());
    return id;
}

// Fills parameters 1 to 8, so the SQL must take kind, row, column, value, the three parts of the
// stamp and the change id in that order. A statement may have more from 9 on, as the cell write in
// store_local_change does.
Statement& bind_change(Statement& statement, const Change& change) {
    return statement.bind(1, static_cast<std::int32_t>(change.kind))
        .bindBlob(2, change.row.bytes)
        .bind(3, change.column)
        .bind(4, change.value)
        .bind64(5, change.hlc.millis)
        .bind64(6, change.hlc.counter)
        .bindBlob(7, change.hlc.device.bytes)
        .bindBlob(8, change.id.bytes);
}

// Takes eight columns in the order of bind_change, the first of them at index first: with first =
// 2 it reads 2 to 9. A kind this build does not know gives nothing, so the caller has to handle a
// row it cannot read.
std::optional<Change> read_change(const Statement& statement, int first) {
    const auto kind = entity_kind_from_byte(static_cast<std::uint8_t>(statement.columnInt(first)));
    if (!kind) return std::nullopt;
    Change change;
    change.kind = *kind;
    change.row = uuid_from_blob(statement.columnBlob(first + 1));
    change.column = statement.columnText(first + 2);
    change.value = statement.columnText(first + 3);
    change.hlc = Hlc{statement.columnInt64(first + 4), static_cast<std::uint32_t>(statement.columnInt64(first + 5)),
                     uuid_from_blob(statement.columnBlob(first + 6))};
    change.id = uuid_from_blob(statement.columnBlob(first + 7));
    return change;
}

std::optional<DeviceRow> read_device(Connection& connection) {
    // Optional so that only the prepare sits inside the try, which is where SQLite reports a
    // missing table. An error while stepping goes straight to the caller.
    std::optional<Statement> select;
    try {
        select.emplace(connection.prepare(
            "SELECT device, name, folder, hlc_millis, hlc_counter, next_seq FROM sync_device WHERE id = 1"));
    } catch (const DbError& e) {
        // A database the migrations have not reached yet (a restore's check, a test of old
        // schemas) has no sync: anything else is a real failure.
        if (std::string(e.what()).find("no such table") != std::string::npos) return std::nullopt;
        throw;
    }
    // A table without its row gives the same answer as no table, so callers have one case for a
    // database without sync.
    if (!select->step()) return std::nullopt;
    DeviceRow row;
    row.device = uuid_from_blob(select->columnBlob(0));
    row.name = select->columnText(1);
    row.folder = select->columnOptionalText(2);
    row.hlc_millis = select->columnInt64(3);
    row.hlc_counter = static_cast<std::uint32_t>(select->columnInt64(4));
    row.next_seq = static_cast<std::uint64_t>(select->columnInt64(5));
    return row;
}

// Stores only the time and counter, as the device part of the stamp is already in the row. If the
// row is not there, the update changes nothing.
void save_clock(Connection& connection, const Hlc& last) {
    auto update = connection.prepare("UPDATE sync_device SET hlc_millis = ?, hlc_counter = ? WHERE id = 1");
    update.bind64(1, last.millis).bind64(2, last.counter).run();
}

// The SQL is used only when the slot is first filled, so a slot must go with one text; a second
// text under the same slot would be ignored. The reset ends the previous run, without which SQLite
// refuses new parameters. The statement returned is shared: asking for the same slot again
// restarts a walk still in progress.
Statement& SyncTables::statement(Slot slot, const char* sql) {
    auto& held = statements_[slot];
    if (held) held->reset();
    else held.emplace(c_.prepare(sql));
    return *held;
}

std::optional<Uuid> SyncTables::find_row_uuid(int kind, std::int64_t localId) {
    auto& select = statement(row_uuid, "SELECT uuid FROM sync_rows WHERE kind = ? AND local_id = ?");
    select.bind(1, kind).bind64(2, localId);
    if (!select.step()) return std::nullopt;
    return uuid_from_blob(select.columnBlob(0));
}

std::optional<std::int64_t> SyncTables::find_local_id(int kind, const Uuid& row) {
    auto& select = statement(local_id, "SELECT local_id FROM sync_rows WHERE uuid = ? AND kind = ?");
    select.bindBlob(1, row.bytes).bind(2, kind);
    if (!select.step()) return std::nullopt;
    return select.columnInt64(0);
}

// REPLACE removes a stored mapping that clashes on a unique key, so mapping again moves the row
// and does not fail.
void SyncTables::map_row(int kind, std::int64_t localId, const Uuid& row) {
    auto& insert = statement(map, "INSERT OR REPLACE INTO sync_rows (kind, local_id, uuid) VALUES (?, ?, ?)");
    insert.bind(1, kind).bind64(2, localId).bindBlob(3, row.bytes).run();
}

std::optional<Uuid> SyncTables::find_timer(std::int64_t sprintId) {
    auto& select = statement(timer, "SELECT uuid FROM sync_timers WHERE sprint_id = ?");
    select.bind64(1, sprintId);
    if (!select.step()) return std::nullopt;
    return uuid_from_blob(select.columnBlob(0));
}

// Copied out in full before returning, so the caller can set or drop timers while going through
// the list.
std::vector<Uuid> SyncTables::timers() {
    auto& select = statement(all_timers, "SELECT uuid FROM sync_timers ORDER BY sprint_id");
    std::vector<Uuid> out;
    while (select.step()) out.push_back(uuid_from_blob(select.columnBlob(0)));
    return out;
}

void SyncTables::set_timer(std::int64_t sprintId, const Uuid& timer) {
    auto& insert = statement(put_timer, "INSERT OR REPLACE INTO sync_timers (sprint_id, uuid) VALUES (?, ?)");
    insert.bind64(1, sprintId).bindBlob(2, timer.bytes).run();
}

void SyncTables::drop_timer(std::int64_t sprintId) {
    auto& remove = statement(remove_timer, "DELETE FROM sync_timers WHERE sprint_id = ?");
    remove.bind64(1, sprintId).run();
}

std::optional<StoredCell> SyncTables::find_cell(int kind, const Uuid& row, std::string_view column) {
    auto& select = statement(cell,
                             "SELECT value, millis, counter, device, change_id, local FROM sync_cells "
                             "WHERE kind = ? AND uuid = ? AND \"column\" = ?");
    select.bind(1, kind).bindBlob(2, row.bytes).bind(3, column);
    if (!select.step()) return std::nullopt;
    StoredCell found;
    found.value = select.columnText(0);
    found.hlc = Hlc{select.columnInt64(1), static_cast<std::uint32_t>(select.columnInt64(2)),
                    uuid_from_blob(select.columnBlob(3))};
    found.change_id = uuid_from_blob(select.columnBlob(4));
    found.local = select.columnOptionalText(5);
    return found;
}

// Changes only the local text. The value and its stamp stay as they are and nothing is queued in
// the outbox; a cell not stored yet is not created.
void SyncTables::set_cell_local(int kind, const Uuid& row, std::string_view column,
                                const std::optional<std::string>& local) {
    auto& update =
        statement(cell_local, "UPDATE sync_cells SET local = ? WHERE kind = ? AND uuid = ? AND \"column\" = ?");
    update.bind(1, local).bind(2, kind).bindBlob(3, row.bytes).bind(4, column).run();
}

// Overwrites the stored cell without comparing stamps, unlike ReplicaState::apply, so the change
// must already carry a later stamp than the cell it replaces.
void SyncTables::store_local_change(const Change& change, const std::string& local) {
    auto& cellWrite = statement(
        put_cell,
        "INSERT INTO sync_cells (kind, uuid, \"column\", value, millis, counter, device, change_id, local) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (kind, uuid, \"column\") DO UPDATE SET "
        "value = excluded.value, millis = excluded.millis, counter = excluded.counter, device = excluded.device, "
        "change_id = excluded.change_id, local = excluded.local");
    bind_change(cellWrite, change).bind(9, local).run();
    // The outbox takes the same eight values but not the local text. This is a plain insert, so an
    // earlier queued change to the same cell is not overwritten.
    auto& queued = statement(outbox,
                             "INSERT INTO sync_outbox (kind, uuid, \"column\", value, millis, counter, device, change_id) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    bind_change(queued, change).run();
}

void SyncTables::wait_for_tables(int kind, const Uuid& row) {
    // IGNORE leaves a row that is already waiting as it is, with any problem noted on it; REPLACE
    // would lose that note.
    auto& insert = statement(waiting, "INSERT OR IGNORE INTO sync_waiting (kind, uuid) VALUES (?, ?)");
    insert.bind(1, kind).bindBlob(2, row.bytes).run();
}

}  // namespace quenlark::sync
