// The other devices' changes in: their new change files read, checked whole, merged into the
// state with the repairs after them.
#include <algorithm>
#include <chrono>
#include <map>

#include <quenlark/sync/change_file.hpp>

#include "exchange_store.hpp"

namespace quenlark::sync {

namespace {

// What is remembered of one change file. Size and mtime together tell whether it changed since;
// the defaults stand in for a folder that is refused as a whole.
struct SeenFile {
    std::int64_t size = 0;
    std::int64_t mtime = 0;
    bool applied = false;
};

std::map<std::string, SeenFile, std::less<>> files_seen(Connection& connection, const std::string& folderName) {
    std::map<std::string, SeenFile, std::less<>> seen;
    auto statement = connection.prepare("SELECT name, size, mtime, applied FROM sync_files WHERE device = ?");
    statement.bind(1, folderName);
    while (statement.step()) {
        seen[statement.columnText(0)] =
            SeenFile{statement.columnInt64(1), statement.columnInt64(2), statement.columnBool(3)};
    }
    return seen;
}

// Keeps one row per folder and file name. The problem is overwritten too, so a file that was
// refused and is later taken loses its old problem by passing nullopt.
void note_file(Connection& connection, const std::string& folderName, const std::string& name, const SeenFile& file,
               const std::optional<std::string>& problem) {
    connection
        .prepare("INSERT INTO sync_files (device, name, size, mtime, applied, problem) VALUES (?, ?, ?, ?, ?, ?) "
                 "ON CONFLICT (device, name) DO UPDATE SET size = excluded.size, mtime = excluded.mtime, "
                 "applied = excluded.applied, problem = excluded.problem")
        .bind(1, folderName)
        .bind(2, name)
        .bind64(3, file.size)
        .bind64(4, file.mtime)
        .bind(5, file.applied)
        .bind(6, problem)
        .run();
}

// What was seen of a folder or file that is gone is forgotten, its problem with it.
void forget_gone(Connection& connection, const std::set<std::pair<std::string, std::string>>& present) {
    // Gathered first and deleted afterwards, so that rows do not vanish from the table while the
    // SELECT is still stepping through it.
    std::vector<std::pair<std::string, std::string>> gone;
    auto statement = connection.prepare("SELECT device, name FROM sync_files");
    while (statement.step()) {
        std::pair<std::string, std::string> key{statement.columnText(0), statement.columnText(1)};
        if (present.count(key) == 0) gone.push_back(std::move(key));
    }
    auto remove = connection.prepare("DELETE FROM sync_files WHERE device = ? AND name = ?");
    for (const auto& [device, name] : gone) {
        remove.bind(1, device).bind(2, name);
        remove.run();
        // One prepared statement serves all the rows; SQLite refuses new bindings on a statement
        // that has been stepped until it is reset.
        remove.reset();
    }
}

// The epoch of the file clock is up to the implementation, so the number is good for comparing
// with an earlier one and not as a date. A time that cannot be read gives 0.
std::int64_t mtime_of(const std::filesystem::path& file) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(file, error);
    if (error) return 0;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

// Why the file's changes cannot be taken, or nothing when they can.
std::optional<std::string> judge(const ChangeFile& file, const Uuid& folderDevice, const HybridClock& clock) {
    if (file.header.device != folderDevice) {
        return "the file says it comes from device " + format_uuid(file.header.device) +
               ", not from the device of its folder; nothing of it is applied";
    }
    // One refused stamp refuses the whole file: if the last of ten changes is not accepted, the
    // nine before it are not applied either.
    for (const Change& change : file.changes) {
        const ClockCheck verdict = clock.check(change.hlc);
        if (!verdict.accepted) return verdict.reason;
    }
    return std::nullopt;
}

}  // namespace

// Records a file of this device as already applied, so that read_new_files passes over it while
// its size and mtime stay the same. If the size cannot be read nothing is recorded, and the file
// will look new.
void note_own_file(Connection& connection, const Uuid& device, const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error) return;
    note_file(connection, format_uuid(device), file.filename().string(),
              SeenFile{static_cast<std::int64_t>(size), mtime_of(file), true}, std::nullopt);
}

std::vector<NewFile> read_new_files(Connection& connection, const DeviceRow& device, const MillisClock& physical,
                                    ExchangeOutcome& outcome) {
    const std::filesystem::path root = synced_folder(device) / std::string(kSyncFolderName);
    // This clock only judges stamps and is dropped at the end; merge_files restores one of its
    // own, which it advances and saves.
    HybridClock clock(device.device, physical);
    clock.restore(last_stamp(device));
    std::vector<NewFile> good;
    std::set<std::pair<std::string, std::string>> present;
    std::error_code error;
    std::vector<std::filesystem::directory_entry> folders;
    for (std::filesystem::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        folders.push_back(*it);
    }
    // Nothing there yet, or a folder that could not be listed this time: what was seen stays.
    if (error) return good;
    // Directory order is unspecified, so sorting gives the same order of devices, and of problems
    // reported, on each run.
    std::sort(folders.begin(), folders.end());
    for (const auto& entry : folders) {
        const std::string folderName = entry.path().filename().string();
        // Looks at the entry itself: status() would follow a link and report the directory behind
        // it, and the test below would never see the link.
        const auto status = entry.symlink_status(error);
        if (std::filesystem::is_symlink(status)) {
            const std::string problem = "this is a link, not a device's folder; nothing is read through it";
            outcome.problems.push_back(FileProblem{folderName, "", problem});
            // The empty file name marks a row about the folder as a whole. It goes into present as
            // well, or forget_gone would delete it at the end of this run; once the folder is put
            // right the name is no longer added and the problem disappears.
            note_file(connection, folderName, "", SeenFile{}, problem);
            present.emplace(folderName, "");
            continue;
        }
        if (!std::filesystem::is_directory(status)) continue;
        const auto folderDevice = parse_uuid(folderName);
        if (!folderDevice) {
            const std::string problem = "this folder's name is not a device's id; it is skipped";
            outcome.problems.push_back(FileProblem{folderName, "", problem});
            note_file(connection, folderName, "", SeenFile{}, problem);
            present.emplace(folderName, "");
            continue;
        }
        const bool own = *folderDevice == device.device;
        // This device's own folder is still read below: files recorded by note_own_file are
        // skipped, and others found there are taken like any new file.
        if (!own) note_device(connection, *folderDevice, read_device_name(entry.path()), std::nullopt, std::nullopt);
        auto seen = files_seen(connection, folderName);
        std::vector<std::pair<std::uint64_t, std::filesystem::path>> files;
        for (std::filesystem::directory_iterator it(entry.path(), error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            const auto parsed = parse_change_file_name(name);
            std::error_code linkError;
            // Other names, links and subfolders are passed over without a problem being reported.
            if (!parsed || !std::filesystem::is_regular_file(it->symlink_status(linkError))) continue;
            files.emplace_back(parsed->seq, it->path());
        }
        if (error) {
            // Read again next time; what was seen of it is kept meanwhile.
            for (const auto& [name, file] : seen) present.emplace(folderName, name);
            error.clear();
            continue;
        }
        // Ordered by sequence number first, compared as a number, so 9 comes before 10 and a
        // device's files are merged in the order of their numbers.
        std::sort(files.begin(), files.end());
        for (const auto& [seq, path] : files) {
            const std::string name = path.filename().string();
            present.emplace(folderName, name);
            SeenFile now{static_cast<std::int64_t>(std::filesystem::file_size(path, error)), mtime_of(path), false};
            const auto before = seen.find(name);
            // Only an applied file is skipped. A refused one is read again on each run even if
            // unchanged, because the verdict of judge depends on the clock and may differ later.
            if (before != seen.end() && before->second.applied && before->second.size == now.size &&
                before->second.mtime == now.mtime) {
                continue;
            }
            ChangeFileRead read = read_change_file(path);
            // Relies on read_change_file giving a problem whenever it gives no file: without a
            // problem, read.file is dereferenced below.
            std::optional<std::string> problem = read.file ? judge(*read.file, *folderDevice, clock) : read.problem;
            if (problem) {
                outcome.problems.push_back(FileProblem{folderName, name, *problem});
                note_file(connection, folderName, name, now, problem);
                continue;
            }
            // Recorded as applied before merge_files has stored anything. Both steps have to
            // succeed or be undone together; otherwise a failure in between leaves the file
            // skipped on later runs with its changes missing.
            now.applied = true;
            note_file(connection, folderName, name, now, std::nullopt);
            good.push_back(NewFile{*folderDevice, read.file->header.seq, std::move(read.file->changes)});
        }
    }
    // Reached only when the root was listed to its end; the early return above keeps a failed
    // listing from wiping all that was seen.
    forget_gone(connection, present);
    return good;
}

// Expects the files in the order read_new_files gives. Returns the rows in which some change was
// taken, from files and repairs alike.
std::set<RowKey> merge_files(Connection& connection, DeviceRow& device, const MillisClock& physical,
                             ReplicaState& state, const std::vector<NewFile>& good, ExchangeOutcome& outcome) {
    HybridClock clock(device.device, physical);
    clock.restore(last_stamp(device));
    std::set<CellKey> cells;
    std::set<RowKey> touched;
    for (const NewFile& file : good) {
        std::optional<Hlc> latest;
        for (const Change& change : file.changes) {
            // Changes that apply does not take stay out of both sets, so their cells are not
            // written by store_cells.
            if (state.apply(change)) {
                cells.insert(CellKey{change.kind, change.row, change.column});
                touched.insert(RowKey{change.kind, change.row});
            }
            // Done for changes not taken as well, so that stamps this device makes later come
            // after all it has seen.
            clock.receive(change.hlc);
            // The highest stamp in the file, whatever the order of its changes; it stays empty for
            // a file without changes.
            if (!latest || change.hlc > *latest) latest = change.hlc;
        }
        note_device(connection, file.device, std::nullopt, file.seq, latest);
        ++outcome.applied_files;
        // Counts the changes in the file, including those that apply did not take.
        outcome.applied_changes += file.changes.size();
    }
    {
        // The repairs are this device's changes like its writes, exported with them; every device
        // that sees this state makes the same ones. They run with no file too, when rows wait: a
        // row put back here brings back what went with it when it was deleted.
        const std::vector<Change> repaired = repairs(state);
        // Runs once, after all files are merged, so that a row is not repaired for lack of
        // something a later file brings.
        for (const Change& change : repaired) {
            if (state.apply(change)) {
                cells.insert(CellKey{change.kind, change.row, change.column});
                touched.insert(RowKey{change.kind, change.row});
            }
            clock.receive(change.hlc);
        }
        add_to_outbox(connection, repaired);
        outcome.repairs += repaired.size();
    }
    store_cells(connection, state, cells);
    // The clock is local to this call, so its last stamp goes both into the caller's device and
    // into the database; without that the advance made here would be lost.
    keep_stamp(device, clock.last());
    save_clock(connection, clock.last());
    return touched;
}

}  // namespace quenlark::sync
