#pragma once
// What the exchange's pieces (export, apply, materialise, status) share, beside the statements
// every piece of sync shares (sync_tables.hpp): the tables of what was seen
// (migrations/2027-01-03-130000_add_sync_files), on the caller's connection and transaction.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <quenlark/db.hpp>
#include <quenlark/sync.hpp>
#include <quenlark/sync/change.hpp>
#include <quenlark/sync/hlc.hpp>
#include <quenlark/sync/replica_state.hpp>
#include <quenlark/sync/uuid.hpp>

#include "sync_tables.hpp"

namespace quenlark::sync {

// The clock's last stamp as sync_device keeps it, and the stamp kept back in the row.
Hlc last_stamp(const DeviceRow& device);
void keep_stamp(DeviceRow& device, const Hlc& last);
std::filesystem::path synced_folder(const DeviceRow& device);
// This database writes as `device` from `nextSeq` on.
void save_device_id(Connection& connection, const Uuid& device, std::uint64_t nextSeq);

inline std::span<const std::uint8_t> blob(const Uuid& id) { return id.bytes; }

// The synced folder cannot be used: why, in words for the user, or nothing when it can.
std::optional<std::string> folder_problem(const std::filesystem::path& folder);

// The merged state as sync_cells holds it.
ReplicaState load_state(Connection& connection);
// Writes the cells of `keys` as the state holds them, keeping each one's `local`.
struct CellKey {
    EntityKind kind = EntityKind::task;
    Uuid row;
    std::string column;
    auto operator<=>(const CellKey&) const = default;
};
void store_cells(Connection& connection, const ReplicaState& state, const std::set<CellKey>& keys);
// Adds this device's changes (its repairs) to the outbox, to be exported.
void add_to_outbox(Connection& connection, const std::vector<Change>& changes);

// The stamp of the latest change seen from the device, and its last seq, kept in sync_devices.
void note_device(Connection& connection, const Uuid& device, const std::optional<std::string>& name,
                 std::optional<std::uint64_t> seq, const std::optional<Hlc>& latest);

// Stored time of a stamp's milliseconds, "yyyy-MM-dd HH:mm:ss" (UTC).
std::string stamp_time(std::int64_t millis);

// ---- the pieces of an exchange --------------------------------------------------------------

// The id of the outbox's last change (0 when it is empty).
std::int64_t outbox_end(Connection& connection);
// Writes the outbox up to the change `upTo` as this device's next change files
// (outbox_export.cpp). A file left at next_seq by a crash before the commit is taken as exported
// when it holds the outbox's first changes; any other file of this device at or past next_seq
// means this database is a copy, and it takes a new device id first. Throws Fatal when a file
// cannot be written.
void export_outbox(Connection& connection, DeviceRow& device, std::int64_t upTo, ExchangeOutcome& outcome);
// Writes <folder>/Quenlark/<device>/device.json when missing or naming the device otherwise.
void write_device_name(const std::filesystem::path& folder, const Uuid& device, const std::string& name);
// The name a device folder's device.json gives, or empty.
std::string read_device_name(const std::filesystem::path& deviceFolder);

// The other devices' files not yet applied that can be, read whole and checked (apply_files.cpp);
// each that cannot is kept in sync_files with its problem and said in the outcome.
struct NewFile {
    Uuid device;
    std::uint64_t seq = 0;
    std::vector<Change> changes;
};
// This device's own folder is read too, for the files this database did not write there: the
// version of another database writing under the same id (a copy that wrote before it could tell),
// which the sync engine keeps beside ours as a conflict copy or under the name.
std::vector<NewFile> read_new_files(Connection& connection, const DeviceRow& device, const MillisClock& physical,
                                    ExchangeOutcome& outcome);
// A change file this database wrote, so its own folder's reader passes it by.
void note_own_file(Connection& connection, const Uuid& device, const std::filesystem::path& file);
// Merges them into the state and sync_cells, takes in their stamps, and records the repairs as
// this device's changes. Answers the rows whose cells changed.
std::set<RowKey> merge_files(Connection& connection, DeviceRow& device, const MillisClock& physical,
                             ReplicaState& state, const std::vector<NewFile>& files, ExchangeOutcome& outcome);

// Writes the rows into the app's tables as the state holds them (materialise.cpp), and the
// rows that waited before. Answers whether any row of the app's tables changed.
bool materialise(Connection& connection, const ReplicaState& state, const std::set<RowKey>& touched,
                 std::vector<std::string>& rowProblems);
// Whether rows wait to be written into the tables for something other than their own changes (a
// sprint or a parent not there yet, the entries' rules): those are tried again at every exchange.
bool rows_wait(Connection& connection);

}  // namespace quenlark::sync
