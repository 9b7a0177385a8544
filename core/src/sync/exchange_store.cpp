// The statements the exchange's pieces share.
#include "exchange_store.hpp"

#include <algorithm>
#include <cstring>

#include <unistd.h>

#include <quenlark/error.hpp>
#include <quenlark/london_clock.hpp>

namespace quenlark::sync {

Hlc last_stamp(const DeviceRow& device) { return Hlc{device.hlc_millis, device.hlc_counter, device.device}; }

// Changes the row in memory and runs no statement; the row's device id is left alone.
void keep_stamp(DeviceRow& device, const Hlc& last) {
    device.hlc_millis = last.millis;
    device.hlc_counter = last.counter;
}

std::filesystem::path synced_folder(const DeviceRow& device) { return std::filesystem::path(device.folder.value_or("")); }

// Updates the stored row and not the caller's DeviceRow, so exchange sets device and next_seq in
// its own copy first.
void save_device_id(Connection& connection, const Uuid& device, std::uint64_t nextSeq) {
    connection.prepare("UPDATE sync_device SET device = ?, next_seq = ? WHERE id = 1")
        .bindBlob(1, blob(device))
        .bind64(2, static_cast<std::int64_t>(nextSeq))
        .run();
}

std::optional<std::string> folder_problem(const std::filesystem::path& folder) {
    std::error_code error;
    // status follows links, so a link to a folder passes and a dangling one counts as gone. The
    // error_code form keeps a failure from being thrown.
    const auto status = std::filesystem::status(folder, error);
    if (!std::filesystem::exists(status)) {
        return "The synced folder " + folder.string() + " is gone (unplugged, renamed or deleted); nothing was exchanged.";
    }
    if (!std::filesystem::is_directory(status)) {
        return "The synced folder " + folder.string() + " is not a folder; nothing was exchanged.";
    }
    // Listing the folder needs read permission, and making files in it needs both write and enter
    // (X_OK).
    if (::access(folder.c_str(), R_OK | W_OK | X_OK) != 0) {
        return "The synced folder " + folder.string() + " cannot be written to; nothing was exchanged.";
    }
    return std::nullopt;
}

ReplicaState load_state(Connection& connection) {
    ReplicaState state;
    auto statement = connection.prepare(
        "SELECT kind, uuid, \"column\", value, millis, counter, device, change_id FROM sync_cells");
    while (statement.step()) {
        // A row that read_change gives nothing for is left out of the state.
        if (const auto change = read_change(statement, 0)) state.apply(*change);
    }
    return state;
}

void store_cells(Connection& connection, const ReplicaState& state, const std::set<CellKey>& keys) {
    // The update in place leaves columns not named here, such as local, as they were; replacing
    // the whole row would lose them.
    auto upsert = connection.prepare(
        "INSERT INTO sync_cells (kind, uuid, \"column\", value, millis, counter, device, change_id) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (kind, uuid, \"column\") DO UPDATE SET value = excluded.value, "
        "millis = excluded.millis, counter = excluded.counter, device = excluded.device, "
        "change_id = excluded.change_id");
    for (const CellKey& key : keys) {
        // A key the state has no cell for leaves its stored row, if there is one, untouched.
        const Cell* c = state.cell(key.kind, key.row, key.column);
        if (c == nullptr) continue;
        bind_change(upsert, Change{key.kind, key.row, key.column, c->value, c->hlc, c->change_id}).run();
        // A statement that has run has to be reset before it can take the next values.
        upsert.reset();
    }
}

void add_to_outbox(Connection& connection, const std::vector<Change>& changes) {
    // Prepared once and reset after each run; the changes go in in the order given.
    auto insert = connection.prepare(
        "INSERT INTO sync_outbox (kind, uuid, \"column\", value, millis, counter, device, change_id) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    for (const Change& change : changes) {
        bind_change(insert, change).run();
        insert.reset();
    }
}

void note_device(Connection& connection, const Uuid& device, const std::optional<std::string>& name,
                 std::optional<std::uint64_t> seq, const std::optional<Hlc>& latest) {
    // Makes sure of a row first, as the updates below would match nothing for a new device.
    connection.prepare("INSERT OR IGNORE INTO sync_devices (device) VALUES (?)").bindBlob(1, blob(device)).run();
    if (name) {
        // IS NOT counts NULL as different, so a first name is written and an unchanged one updates
        // no row.
        connection.prepare("UPDATE sync_devices SET name = ?1 WHERE device = ?2 AND name IS NOT ?1")
            .bind(1, *name)
            .bindBlob(2, blob(device))
            .run();
    }
    if (seq) {
        // The kept seq does not go back: 3 after 5 leaves 5, and a missing one counts as 0.
        connection.prepare("UPDATE sync_devices SET last_seq = max(coalesce(last_seq, 0), ?) WHERE device = ?")
            .bind64(1, static_cast<std::int64_t>(*seq))
            .bindBlob(2, blob(device))
            .run();
    }
    // With 1000 ms and counter 4 kept, 1000 and 5 replaces it, while 999 and 9 does not.
    if (latest) {
        // Kept only when later than the one kept (a file read late holds older changes).
        connection
            .prepare("UPDATE sync_devices SET last_millis = ?, last_counter = ? WHERE device = ? AND "
                     "(last_millis IS NULL OR last_millis < ? OR (last_millis = ? AND last_counter < ?))")
            .bind64(1, latest->millis)
            .bind64(2, latest->counter)
            .bindBlob(3, blob(device))
            .bind64(4, latest->millis)
            .bind64(5, latest->millis)
            .bind64(6, latest->counter)
            .run();
    }
}

// The division drops the milliseconds, so 1999 reads as second 1.
std::string stamp_time(std::int64_t millis) { return stored_reading(millis / 1000); }

}  // namespace quenlark::sync
