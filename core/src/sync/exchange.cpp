// One exchange with the synced folder, on the caller's write transaction: this device's changes
// out, the other devices' in, their repairs, and the app's tables brought to the merged state.
#include <quenlark/sync.hpp>

#include <quenlark/error.hpp>

#include "exchange_store.hpp"

namespace quenlark::sync {

namespace {

// Writes what is unexported; a folder that refuses the write is said, and the outbox waits.
bool export_or_say(Connection& connection, DeviceRow& device, ExchangeOutcome& outcome) {
    try {
        export_outbox(connection, device, outcome);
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
    outcome.recorded_changes = record_local_changes(connection, physical);
    auto device = read_device(connection);
    if (!device || !device->folder) return outcome;
    // Nothing is exchanged with a folder that is not there: an unplugged disk is not an empty
    // folder, and what waits to be exported stays in the outbox.
    if (auto problem = folder_problem(synced_folder(*device))) {
        outcome.folder_problem = std::move(problem);
        return outcome;
    }
    if (!export_or_say(connection, *device, outcome)) return outcome;

    const std::vector<NewFile> files = read_new_files(connection, *device, physical, outcome);
    // The whole state is read only when there is something to merge or to write into the tables.
    if (!files.empty() || rows_wait(connection)) {
        ReplicaState state = load_state(connection);
        const std::set<RowKey> touched = merge_files(connection, *device, physical, state, files, outcome);
        outcome.tables_changed = materialise(connection, state, touched, outcome.row_problems);
    }
    // The repairs, and the deletes the database cascaded, go out in this same exchange, so that
    // nothing is left unexported once it is done.
    outcome.recorded_changes += record_local_changes(connection, physical);
    export_or_say(connection, *device, outcome);
    return outcome;
}

}  // namespace quenlark::sync
