// What sync is doing, as the status shows it: this device, the devices seen, the files that
// could not be used and what waits.
#include <quenlark/sync.hpp>

#include "exchange_store.hpp"

namespace quenlark::sync {

// Without a device record the status keeps its defaults. A record without a folder still fills in
// everything else, with on left false.
SyncStatus sync_status(Connection& connection) {
    SyncStatus status;
    const auto device = read_device(connection);
    if (!device) return status;
    status.on = device->folder.has_value();
    if (device->folder) {
        status.folder = *device->folder;
        status.folder_problem = folder_problem(synced_folder(*device));
    }
    status.device = format_uuid(device->device);
    status.device_name = device->name;

    DeviceSeen self{status.device, device->name, true, std::nullopt, std::nullopt};
    // next_seq is the number the next use will take, so 5 here means 4 was the last. At 1 none has
    // been used and last_seq stays empty.
    if (device->next_seq > 1) self.last_seq = device->next_seq - 1;
    // Latest change first, with the device id settling ties so that the list keeps one order
    // between calls. Devices without a time come last, since SQLite sorts NULL lowest.
    auto seen = connection.prepare(
        "SELECT device, name, last_seq, last_millis FROM sync_devices ORDER BY last_millis DESC, device");
    std::vector<DeviceSeen> others;
    while (seen.step()) {
        const Uuid id = uuid_from_blob(seen.columnBlob(0));
        std::optional<std::string> lastChange;
        if (!seen.columnIsNull(3)) lastChange = stamp_time(seen.columnInt64(3));
        // This device's own row gives only its change time; name and number come from the device
        // record. Skipping the rest keeps it from being listed twice.
        if (id == device->device) {
            self.last_change_at = lastChange;
            continue;
        }
        DeviceSeen other{format_uuid(id), seen.columnText(1), false, lastChange, std::nullopt};
        if (!seen.columnIsNull(2)) other.last_seq = static_cast<std::uint64_t>(seen.columnInt64(2));
        others.push_back(std::move(other));
    }
    // Added before the others, so this device heads the list however old its last change is.
    status.devices.push_back(std::move(self));
    for (auto& other : others) status.devices.push_back(std::move(other));

    auto problems = connection.prepare(
        "SELECT device, name, problem FROM sync_files WHERE problem IS NOT NULL ORDER BY device, name");
    while (problems.step()) {
        status.problems.push_back(FileProblem{problems.columnText(0), problems.columnText(1), problems.columnText(2)});
    }
    auto rows = connection.prepare("SELECT problem FROM sync_waiting WHERE problem IS NOT NULL ORDER BY kind, uuid");
    while (rows.step()) status.row_problems.push_back(rows.columnText(0));
    // Counts each waiting row, those with a problem listed above included.
    auto waiting = connection.prepare("SELECT count(*) FROM sync_waiting");
    waiting.step();
    status.waiting_rows = static_cast<std::size_t>(waiting.columnInt64(0));
    auto unexported = connection.prepare("SELECT count(*) FROM sync_outbox");
    unexported.step();
    status.unexported_changes = static_cast<std::size_t>(unexported.columnInt64(0));
    return status;
}

}  // namespace quenlark::sync
