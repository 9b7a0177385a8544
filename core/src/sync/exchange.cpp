// One exchange with the synced folder, on the caller's write transaction: this device's changes
// out, the other devices' in, their repairs, and the app's tables brought to the merged state.
#include <quenlark/sync.hpp>

#include <algorithm>

#include <quenlark/error.hpp>

#include "exchange_store.hpp"

namespace quenlark::sync {

namespace {

// Writes what is unexported; a folder that refuses the write is said, and the outbox waits.
bool export_or_say(Connection& connection, DeviceRow& device, std::int64_t upTo, ExchangeOutcome& outcome) {
    try {
        export_outbox(connection, device, upTo, outcome);
        return true;
    } catch (const Fatal& e) {
        outcome.folder_problem = std::string("The changes of this device could not be written to the synced folder: ") +
                                 e.what();
        return false;
    }
}

}  // namespace

ExchangeOutcome exchange(Connection& connection, const MillisClock& physical) {
    ExchangeOutcome outcome;
    // Only what the outbox held before this exchange's own recording goes out in it (the write
    // units recorded and committed it): a file is renamed into place before the commit, and
    // after a crash the next exchange must find its changes still in the outbox to know the file
    // for its own. What this recording adds (a write made with sqlite3) leaves with the next one.
    const std::int64_t committed = outbox_end(connection);
    outcome.recorded_changes = record_local_changes(connection, physical);
    auto device = read_device(connection);
    if (!device || !device->folder) return outcome;
    // Nothing is exchanged with a folder that is not there: an unplugged disk is not an empty
    // folder, and what waits to be exported stays in the outbox.
    if (auto problem = folder_problem(synced_folder(*device))) {
        outcome.folder_problem = std::move(problem);
        return outcome;
    }
    if (!export_or_say(connection, *device, committed, outcome)) return outcome;

    const std::vector<NewFile> files = read_new_files(connection, *device, physical, outcome);
    // A file of this device's id that this database did not write: another database writes
    // under the same id (a copy that wrote before it could tell). Its changes are taken like
    // any other's, and this database writes as a new device from now on, so the two stop
    // meeting in one folder.
    if (std::any_of(files.begin(), files.end(), [&](const NewFile& f) { return f.device == device->device; })) {
        device->device = UuidV7Generator(physical).next();
        device->next_seq = 1;
        save_device_id(connection, device->device, device->next_seq);
    }
    // The whole state is read only when there is something to merge or to write into the tables.
    if (!files.empty() || rows_wait(connection)) {
        ReplicaState state = load_state(connection);
        const std::set<RowKey> touched = merge_files(connection, *device, physical, state, files, outcome);
        outcome.tables_changed = materialise(connection, state, touched, outcome.row_problems);
    }
    // The repairs, and the deletes the database cascaded (recorded when the caller commits), go
    // out with the next exchange, not in a second file now: a file written after the apply holds
    // changes a crash before the commit takes back, and it could not then be told from another
    // database's under this device's id.
    return outcome;
}

}  // namespace quenlark::sync
