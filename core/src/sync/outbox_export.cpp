// This device's changes out: the outbox as the next change files of its folder, and its name.
#include <algorithm>
#include <fstream>
#include <limits>
#include <map>

#include <nlohmann/json.hpp>

#include <quenlark/atomic_file.hpp>
#include <quenlark/error.hpp>
#include <quenlark/private_folder.hpp>
#include <quenlark/sync/change_file.hpp>

#include "exchange_store.hpp"

namespace quenlark::sync {

namespace {

// A seed of a large database is several files, each well within what a reader takes.
constexpr std::size_t kChangesPerFile = 100'000;
constexpr std::size_t kMaxDeviceJsonBytes = 4096;

struct OutboxBatch {
    std::vector<Change> changes;
    std::int64_t last_id = 0;
};

OutboxBatch outbox_head(Connection& connection, std::size_t limit,
                        std::int64_t upTo = std::numeric_limits<std::int64_t>::max()) {
    OutboxBatch batch;
    auto statement = connection.prepare(
        "SELECT id, kind, uuid, \"column\", value, millis, counter, device, change_id FROM sync_outbox "
        "WHERE id <= ? ORDER BY id LIMIT ?");
    statement.bind64(1, upTo).bind64(2, static_cast<std::int64_t>(limit));
    while (statement.step()) {
        auto change = read_change(statement, 1);
        if (!change) throw Fatal("The sync outbox holds a change of no known kind");
        batch.last_id = statement.columnInt64(0);
        batch.changes.push_back(std::move(*change));
    }
    return batch;
}

void drop_exported(Connection& connection, std::int64_t lastId) {
    connection.prepare("DELETE FROM sync_outbox WHERE id <= ?").bind64(1, lastId).run();
}

std::optional<Hlc> latest_stamp(const std::vector<Change>& changes) {
    std::optional<Hlc> top;
    for (const Change& change : changes) {
        if (!top || change.hlc > *top) top = change.hlc;
    }
    return top;
}

// The change files already in this device's folder at or past `from`, by seq, and every copy a
// sync engine made there: a file is written once under its name, so a conflict copy of one means
// two databases wrote it under this device's id.
std::multimap<std::uint64_t, std::filesystem::path> own_files_from(const std::filesystem::path& folder,
                                                                   std::uint64_t from) {
    std::multimap<std::uint64_t, std::filesystem::path> found;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return found;
    for (const auto& entry : it) {
        const auto parsed = parse_change_file_name(entry.path().filename().string());
        if (parsed && (parsed->seq >= from || parsed->conflict_copy)) found.emplace(parsed->seq, entry.path());
    }
    return found;
}

// Whether the file at next_seq is the one this database wrote before a crash took its commit
// away: this device's header and seq, and exactly the outbox's first changes.
// Answers the outbox's part it holds.
std::optional<OutboxBatch> written_by_us(const std::filesystem::path& file, const DeviceRow& device,
                                         Connection& connection) {
    const ChangeFileRead read = read_change_file(file);
    if (!read.file || read.file->header.device != device.device || read.file->header.seq != device.next_seq) {
        return std::nullopt;
    }
    const auto& changes = read.file->changes;
    if (changes.empty()) return std::nullopt;
    OutboxBatch head = outbox_head(connection, changes.size());
    if (head.changes.size() != changes.size()) return std::nullopt;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (head.changes[i].id != changes[i].id) return std::nullopt;
    }
    return head;
}

}  // namespace

std::int64_t outbox_end(Connection& connection) {
    auto statement = connection.prepare("SELECT coalesce(max(id), 0) FROM sync_outbox");
    statement.step();
    return statement.columnInt64(0);
}

void export_outbox(Connection& connection, DeviceRow& device, std::int64_t upTo, ExchangeOutcome& outcome) {
    const std::filesystem::path folder = synced_folder(device);
    // Files already at or past next_seq: ours from before a crash, or another database's under
    // this device's id.
    for (;;) {
        const auto found = own_files_from(device_folder(folder, device.device), device.next_seq);
        if (found.empty()) break;
        const auto at = found.equal_range(device.next_seq);
        std::optional<OutboxBatch> ours;
        if (std::distance(at.first, at.second) == 1 && at.first->second.filename() == change_file_name(device.next_seq)) {
            ours = written_by_us(at.first->second, device, connection);
        }
        if (ours) {
            note_own_file(connection, device.device, at.first->second);
            drop_exported(connection, ours->last_id);
            outcome.exported_changes += ours->changes.size();
            outcome.exported_files.push_back(change_file_name(device.next_seq));
            note_device(connection, device.device, device.name, device.next_seq, latest_stamp(ours->changes));
            ++device.next_seq;
            save_device_id(connection, device.device, device.next_seq);
            continue;
        }
        // This database is a copy of another (a database moved to a new machine, a backup put
        // back): it writes as a new device from now on, and the other's files stay as they are.
        device.device = UuidV7Generator().next();
        device.next_seq = 1;
        save_device_id(connection, device.device, device.next_seq);
    }
    for (;;) {
        OutboxBatch batch = outbox_head(connection, kChangesPerFile, upTo);
        if (batch.changes.empty()) break;
        const ChangeFileHeader header{kChangeFileFormatVersion, kSyncSchemaVersion, device.device, device.next_seq};
        note_own_file(connection, device.device, write_change_file(folder, header, batch.changes));
        drop_exported(connection, batch.last_id);
        outcome.exported_changes += batch.changes.size();
        outcome.exported_files.push_back(change_file_name(device.next_seq));
        note_device(connection, device.device, device.name, device.next_seq, latest_stamp(batch.changes));
        ++device.next_seq;
        save_device_id(connection, device.device, device.next_seq);
    }
    write_device_name(folder, device.device, device.name);
}

std::string read_device_name(const std::filesystem::path& deviceFolder) {
    const std::filesystem::path file = deviceFolder / "device.json";
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error))) return "";
    std::ifstream in(file, std::ios::binary);
    std::string text(kMaxDeviceJsonBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > kMaxDeviceJsonBytes) return "";
    text.resize(got);
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (!parsed.is_object()) return "";
    const auto name = parsed.find("name");
    if (name == parsed.end() || !name->is_string()) return "";
    return name->get<std::string>();
}

void write_device_name(const std::filesystem::path& folder, const Uuid& device, const std::string& name) {
    const std::filesystem::path deviceFolder = device_folder(folder, device);
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(deviceFolder / "device.json", error)) &&
        read_device_name(deviceFolder) == name) {
        return;
    }
    const std::string text = nlohmann::json{{"name", name}}.dump() + "\n";
    try {
        const files::Folder opened = files::Folder::open(deviceFolder, 0);
        files::AtomicFile out(opened, "device.json");
        out.write(text);
        out.commit();
    } catch (const Fatal& e) {
        throw Fatal("Error writing " + (deviceFolder / "device.json").string() + ": " + e.what());
    }
}

}  // namespace quenlark::sync
