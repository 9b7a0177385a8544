#pragma once
// The sync tables beside the app's (migrations/2027-01-03-120000_add_sync_log): this device, the
// uuids of local rows, the running timers' uuids, the merged cells and the outbox. One place for
// their statements, shared by the recording and the exchange.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <quenlark/db.hpp>
#include <quenlark/sync/change.hpp>
#include <quenlark/sync/hlc.hpp>
#include <quenlark/sync/uuid.hpp>

namespace quenlark::sync {

inline constexpr int kSprintKind = static_cast<int>(EntityKind::sprint);
inline constexpr int kTaskKind = static_cast<int>(EntityKind::task);
inline constexpr int kEntryKind = static_cast<int>(EntityKind::time_entry);

Uuid uuid_from_blob(std::span<const std::uint8_t> bytes);

// A change is kept in eight columns, kind, uuid, "column", value, millis, counter, device and
// change_id, in that order, in the merged cells and the outbox alike.
// Binds them from parameter 1.
Statement& bind_change(Statement& statement, const Change& change);
// Reads them from result column `first` on; nothing for a kind this version does not know.
std::optional<Change> read_change(const Statement& statement, int first);

struct DeviceRow {
    Uuid device;
    std::string name;
    std::optional<std::string> folder;
    std::int64_t hlc_millis = 0;
    std::uint32_t hlc_counter = 0;
    std::uint64_t next_seq = 1;
};

// Nothing when sync was never set up (or the database predates the sync tables).
std::optional<DeviceRow> read_device(Connection& connection);
void save_clock(Connection& connection, const Hlc& last);

struct StoredCell {
    std::string value;
    Hlc hlc;
    Uuid change_id;
    std::optional<std::string> local;
};

// The statements over the uuids, timers and cells, each prepared once for all the rows one
// recording or one exchange goes through.
class SyncTables {
public:
    explicit SyncTables(Connection& connection) : c_(connection) {}
    Connection& connection() { return c_; }

    std::optional<Uuid> find_row_uuid(int kind, std::int64_t localId);
    std::optional<std::int64_t> find_local_id(int kind, const Uuid& row);
    void map_row(int kind, std::int64_t localId, const Uuid& row);

    std::optional<Uuid> find_timer(std::int64_t sprintId);
    std::vector<Uuid> timers();
    void set_timer(std::int64_t sprintId, const Uuid& timer);
    void drop_timer(std::int64_t sprintId);

    std::optional<StoredCell> find_cell(int kind, const Uuid& row, std::string_view column);
    void set_cell_local(int kind, const Uuid& row, std::string_view column, const std::optional<std::string>& local);
    // A change this device made (a write or a repair): it becomes its cell's value, with the
    // local row holding it, and waits in the outbox for the next change file.
    void store_local_change(const Change& change) { store_local_change(change, change.value); }
    void store_local_change(const Change& change, const std::string& local);
    // The row is to be written from the merged state at the next exchange.
    void wait_for_tables(int kind, const Uuid& row);

private:
    enum Slot { row_uuid, local_id, map, timer, all_timers, put_timer, remove_timer, cell, cell_local, put_cell, outbox, waiting, slots };
    Statement& statement(Slot slot, const char* sql);

    Connection& c_;
    std::array<std::optional<Statement>, slots> statements_;
};

}  // namespace quenlark::sync
