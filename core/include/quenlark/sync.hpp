#pragma once
// Sync through a folder the user already syncs, over the database (docs/sync.md): what records
// this device's writes as changes, what writes them to change files and applies the other
// devices' files, and what turns it on and off. Every operation runs on the caller's connection
// and inside its write transaction, like the other areas' operations.
//
// Recording: the database marks every row written while sync is on (sync_dirty, kept by
// triggers, whoever wrote it); `record_local_changes` turns the marks into changes, one per
// column that differs from what the local row last held, all with one stamp, and is called by
// every write unit before it commits and by every exchange before it exports, so a write made
// with sqlite3 is recorded by the next one.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <quenlark/db.hpp>
#include <quenlark/sync/change.hpp>
#include <quenlark/sync/hlc.hpp>
#include <quenlark/sync/uuid.hpp>

namespace quenlark::sync {

// The synced folder while sync is on.
std::optional<std::filesystem::path> sync_folder(Connection& connection);

// Turns sync on for `folder` (an absolute path to a folder that exists): makes this device
// (a new id, named `deviceName`) the first time, and records every row there is, so the next
// export seeds the folder with this database's whole state. On again after off: the same device,
// and whatever changed meanwhile is recorded.
void turn_on_sync(Connection& connection, const std::filesystem::path& folder, std::string_view deviceName,
                  const MillisClock& physical = system_millis);
// Stops recording and exchanging; the device and what was recorded stay for the next turn on.
void turn_off_sync(Connection& connection);

// Records the rows marked since the last recording. Nothing while sync is off. Answers the
// number of changes recorded.
std::size_t record_local_changes(Connection& connection, const MillisClock& physical = system_millis);

// What an exchange did, and the files it could not use (read again at the next one).
struct FileProblem {
    std::string device;  // uuid text, or the folder's name when it is not one
    std::string file;    // the file's name in its device folder
    std::string problem;
};

struct ExchangeOutcome {
    std::size_t recorded_changes = 0;
    std::size_t exported_changes = 0;
    std::vector<std::string> exported_files;
    std::size_t applied_files = 0;
    std::size_t applied_changes = 0;
    std::size_t repairs = 0;
    // Whether anything in the app's tables changed, so the windows must read again.
    bool tables_changed = false;
    std::vector<FileProblem> problems;
    // Rows the app's tables cannot take as they are (an entry the entries' rules refuse), each a
    // sentence; they wait and are tried again at every exchange.
    std::vector<std::string> row_problems;
    // Set when the synced folder cannot be used (gone, not a folder, not writable).
    std::optional<std::string> folder_problem;
};

// Records, exports this device's unexported changes as the next change file(s), then applies the
// other devices' new files with their repairs, all on the caller's write transaction. Nothing
// while sync is off.
ExchangeOutcome exchange(Connection& connection, const MillisClock& physical = system_millis);

struct DeviceSeen {
    std::string device;  // uuid text
    std::string name;    // as the device calls itself, or empty when unknown
    bool this_device = false;
    // The stamp of the latest change seen from it, as a stored time "yyyy-MM-dd HH:mm:ss" (UTC).
    std::optional<std::string> last_change_at;
    std::optional<std::uint64_t> last_seq;
};

struct SyncStatus {
    bool on = false;
    std::string folder;
    std::string device;
    std::string device_name;
    std::vector<DeviceSeen> devices;
    std::vector<FileProblem> problems;
    std::vector<std::string> row_problems;
    std::optional<std::string> folder_problem;
    std::size_t unexported_changes = 0;
    // Rows of the other devices not yet in the app's tables (their creation, their sprint or
    // their parent has not arrived yet, or a row problem above).
    std::size_t waiting_rows = 0;
};

SyncStatus sync_status(Connection& connection);

}  // namespace quenlark::sync
