/*
 * Drives replicas, each a real database with its own folder, through user actions and exchanges,
 * and checks that they end up holding the same data. An action writes through quenlark's calls,
 * records its changes with the replica's clock and notes the result in a Ledger that replicas can
 * share. exchange() trades those changes with the replica's folder, and a Courier carries the
 * change files between folders, some cut short or damaged. settle_all repeats both until a round
 * moves nothing; check_converged must come after it, as it compares the replicas with one another
 * and with a replay of the files.
 */
#include "sync_db_replica_driver.hpp"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include <nlohmann/json.hpp>

#include <quenlark/entry_rules.hpp>
#include <quenlark/error.hpp>
#include <quenlark/sprints.hpp>
#include <quenlark/storage.hpp>
#include <quenlark/sync/change_file.hpp>
#include <quenlark/tasks.hpp>
#include <quenlark/tracking.hpp>
#include <quenlark/unit_of_work.hpp>

#include "entries/entries.hpp"

namespace qdbsync {

namespace qs = quenlark::sync;
using quenlark::ErrorKind;
using quenlark::Fatal;

namespace {

// Gives 32 lower-case digits without dashes, the form that lower(hex(uuid)) has in the queries of
// local_id_of, cell and stamp; the dashed text would match no row there. The high half of a byte
// comes first: 0xA7 becomes "a7".
std::string hex_of(const Uuid& id) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (const std::uint8_t byte : id.bytes) {
        out += kDigits[byte >> 4U];
        out += kDigits[byte & 0xFU];
    }
    return out;
}

// Cells hold their values as JSON text, so a table's text is put in the same form before the two
// are compared. An absent text becomes null without quotes, which keeps it apart from a note that
// reads "null".
std::string quoted(const std::string& text) { return nlohmann::json(text).dump(); }
std::string quoted(const std::optional<std::string>& text) { return text ? quoted(*text) : "null"; }

// A file that cannot be opened reads as no bytes at all, with no error raised.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A query that yields no row counts as 0, which check_rules takes as nothing wrong.
std::int64_t scalar_int(Connection& connection, const std::string& sql) {
    auto statement = connection.prepare(sql);
    return statement.step() ? statement.columnInt64(0) : 0;
}

// Sorting takes out the order in which a query or a map gave the rows, so equal contents give
// equal text. Duplicates are kept: a row held twice shows as two lines.
std::string join_sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines) out += line + '\n';
    return out;
}

// The tables' form of a synced row, built from either side, so the two can be compared as text.
std::string sprint_line(const std::string& uuid, bool current, const std::string& createdJson, const std::string& timer) {
    return "sprint " + uuid + " current=" + (current ? "true" : "false") + " created=" + createdJson + " timer=" + timer;
}
std::string timer_text(const std::string& task, const std::string& startJson, const std::string& noteJson,
                       const std::string& entry) {
    return task + "," + startJson + "," + noteJson + "," + entry;
}
// The last argument is the place among the siblings counted from 0, not the stored order. Tables
// keep an order and cells keep a rank, and the place is what both can be brought down to.
std::string task_line(const std::string& uuid, const std::string& sprint, const std::string& parent,
                      const std::string& textJson, bool done, bool blocked, const std::string& estimate,
                      const std::string& createdJson, std::size_t at) {
    return "task " + uuid + " sprint=" + sprint + " parent=" + parent + " text=" + textJson + " done=" +
           (done ? "true" : "false") + " blocked=" + (blocked ? "true" : "false") + " estimate=" + estimate +
           " created=" + createdJson + " at=" + std::to_string(at);
}
std::string entry_line(const std::string& uuid, const std::string& task, const std::string& noteJson,
                       const std::string& startJson, const std::string& endJson) {
    return "entry " + uuid + " task=" + task + " note=" + noteJson + " " + startJson + ".." + endJson;
}

}  // namespace

// Writes UTC in whole seconds, the form of the tables' time columns. What is left of a second is
// dropped: 1500 ms becomes 1970-01-01 00:00:01.
std::string stored_time(std::int64_t millis) {
    const auto seconds = static_cast<std::time_t>(millis / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // Nineteen characters and the closing null, which is just enough while the year has four
    // digits.
    char text[20];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

// SQLite's hex() answers in upper case without dashes; this makes the usual text of it, in groups
// of 8, 4, 4, 4 and 12: 00112233445566778899AABBCCDDEEFF becomes
// 00112233-4455-6677-8899-aabbccddeeff. Anything that is not 32 characters long comes back with a
// question mark in front, so that it stands out in a dump and is not cut at the wrong places.
std::string uuid_text_of_hex(const std::string& hex) {
    std::string lower;
    for (const char c : hex) lower += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    if (lower.size() != 32) return "?" + lower;
    return lower.substr(0, 8) + "-" + lower.substr(8, 4) + "-" + lower.substr(12, 4) + "-" + lower.substr(16, 4) + "-" +
           lower.substr(20);
}

// ---- the replica ------------------------------------------------------------------------------

namespace {

// Both constructors open through here, so an original and its copy run with the same settings.
std::unique_ptr<Connection> open_database(const fs::path& path) {
    auto connection = std::make_unique<Connection>(Connection::open(path.string()));
    connection->setDiagnostics(quenlark::DiagnosticsSink::none);
    // SQLite keeps this switch per connection, not in the file, so it has to be set at each
    // opening. Without it a reference to a missing row could be written unnoticed.
    connection->execScript("PRAGMA foreign_keys = ON;");
    // In this mode a commit goes to a side file first and reaches the main file at a checkpoint.
    // That is why the copying constructor checkpoints the original before it copies the main file
    // alone.
    connection->prepare("PRAGMA journal_mode = WAL").run();
    // Nothing here must survive a power cut, and every write unit would wait for the disk.
    connection->execScript("PRAGMA synchronous = OFF;");
    return connection;
}

}  // namespace

// Builds a replica from a database file that already has its tables, then turns sync on under the
// replica's own name. The members are used from here on, not the parameters: those have been moved
// from.
DbReplica::DbReplica(std::string name, const fs::path& migrated, fs::path database, fs::path folder, World& world,
                     Ledger& ledger, std::int64_t skewMillis)
    : name_(std::move(name)),
      database_(std::move(database)),
      folder_(std::move(folder)),
      world_(world),
      ledger_(ledger),
      skew_(skewMillis) {
    // The folder has to be there before turn_on_sync is given it.
    fs::create_directories(folder_);
    fs::create_directories(database_.parent_path());
    // A database left at this path by an earlier run is replaced, where a plain copy would fail.
    fs::copy_file(migrated, database_, fs::copy_options::overwrite_existing);
    connection_ = open_database(database_);
    quenlark::WriteUnit unit(*connection_, "Turning sync on");
    qs::turn_on_sync(*connection_, folder_, name_, clock());
    unit.commit();
}

// Makes a second machine out of a copy of the first one's database. Sync is not turned on again,
// so the copy starts with the device id and the cells of the original, as a copied file would.
// World and Ledger are shared with the original, and the deletes it could still undo come along,
// because their rows are gone from the database and live in deleted_ alone.
DbReplica::DbReplica(std::string name, DbReplica& original, fs::path database, fs::path folder, std::int64_t skewMillis)
    : name_(std::move(name)),
      database_(std::move(database)),
      folder_(std::move(folder)),
      world_(original.world_),
      ledger_(original.ledger_),
      skew_(skewMillis),
      deleted_(original.deleted_) {
    fs::create_directories(folder_);
    fs::create_directories(database_.parent_path());
    // The user copies the file of a closed app: everything is in the main file.
    original.connection_->prepare("PRAGMA wal_checkpoint(TRUNCATE)").step();
    fs::copy_file(original.database_, database_, fs::copy_options::overwrite_existing);
    connection_ = open_database(database_);
    // On the new machine the synced folder sits at the path the copy names (the same path on
    // both machines, another folder): here each machine has its own path, so the copy is told
    // its machine's one, and nothing else about it changes.
    connection_->prepare("UPDATE sync_device SET folder = ?").bind(1, folder_.string()).run();
}

// The clock asks for the time at each call, so it follows the world as that moves on. It holds a
// pointer to this replica and must not outlive it.
qs::MillisClock DbReplica::clock() const {
    return [this] { return physical_millis(); };
}

// Whether sync is on is read from the database each time: it is on when a folder is stored.
bool DbReplica::sync_on() { return qs::sync_folder(*connection_).has_value(); }

// Runs one user action in one write unit. True means it was written, false that the rules refused
// it, and both are counted in the ledger under the action's name. A failure of the database is
// thrown as a runtime_error that names the replica and the action, so a run stops there and does
// not count it as a refusal.
template <typename Action>
bool DbReplica::act(const std::string& what, Action&& action) {
    try {
        quenlark::WriteUnit unit(*connection_, what);
        action(*connection_);
        // Recorded with this replica's clock; the unit's own recording at commit finds nothing left.
        qs::record_local_changes(*connection_, clock());
        unit.commit();
    } catch (const Fatal& e) {
        // A refusal by the rules is the user's bad luck; a database failure is a fault.
        if (e.kind() == ErrorKind::database || e.kind() == ErrorKind::busy || e.kind() == ErrorKind::bad_request) {
            throw std::runtime_error(name_ + ", " + what + ": " + e.what());
        }
        // Random actions may well ask for something the rules forbid, so a refusal is an ordinary
        // result. after_write is skipped, as nothing was written.
        ++ledger_.refused[what];
        return false;
    } catch (const quenlark::DbError& e) {
        throw std::runtime_error(name_ + ", " + what + ": " + e.what());
    }
    ++ledger_.done[what];
    after_write();
    return true;
}

// Notes the uuid of each finished entry this replica holds now, for check_converged to look for at
// the end. It runs after an exchange as well as after local writes, so entries that came from
// another replica are noted too. The join leaves out entries that have no uuid yet.
void DbReplica::after_write() {
    // Counts exchanges too. random_action puts the number into its texts, which tells the texts of
    // different moments apart.
    ++actions_;
    auto statement = connection_->prepare(
        "SELECT hex(r.uuid) FROM time_entries e JOIN sync_rows r ON r.kind = 3 AND r.local_id = e.id");
    while (statement.step()) ledger_.entries_seen.insert(uuid_text_of_hex(statement.columnText(0)));
}

// The current sprint comes first; if none is marked current, the one with the highest id is taken.
// A database without sprints is an error in the test's setup, so it throws.
std::int32_t DbReplica::latest_sprint() {
    auto statement = connection_->prepare("SELECT id FROM sprints ORDER BY is_current DESC, id DESC LIMIT 1");
    if (!statement.step()) throw std::logic_error(name_ + " holds no sprint");
    return statement.columnInt(0);
}

std::vector<quenlark::Task> DbReplica::tasks_of(std::int32_t sprint) { return quenlark::tasks::tasks_of_sprint(*connection_, sprint); }

// Ties in the order are broken by id, as move() breaks them, so a position in this list means the
// same there.
std::vector<std::int32_t> DbReplica::top_level(std::int32_t sprint) {
    std::vector<std::int32_t> ids;
    auto statement = connection_->prepare(
        "SELECT id FROM tasks WHERE sprint_id = ? AND parent_task_id IS NULL ORDER BY `order`, id");
    statement.bind(1, sprint);
    while (statement.step()) ids.push_back(statement.columnInt(0));
    return ids;
}

std::vector<std::int32_t> DbReplica::children(std::int32_t parent) {
    std::vector<std::int32_t> ids;
    auto statement = connection_->prepare("SELECT id FROM tasks WHERE parent_task_id = ? ORDER BY `order`, id");
    statement.bind(1, parent);
    while (statement.step()) ids.push_back(statement.columnInt(0));
    return ids;
}

std::vector<std::int32_t> DbReplica::entry_ids() {
    std::vector<std::int32_t> ids;
    auto statement = connection_->prepare("SELECT id FROM time_entries ORDER BY id");
    while (statement.step()) ids.push_back(statement.columnInt(0));
    return ids;
}

std::optional<quenlark::tracking::Timer> DbReplica::timer() { return quenlark::tracking::current(*connection_); }

// Local ids differ between replicas, so whatever is compared or noted across them goes by uuid. A
// row that sync has not named yet gives nullopt.
std::optional<std::string> DbReplica::uuid_of(EntityKind kind, std::int32_t localId) {
    auto statement = connection_->prepare("SELECT hex(uuid) FROM sync_rows WHERE kind = ? AND local_id = ?");
    statement.bind(1, static_cast<std::int32_t>(kind)).bind(2, localId);
    if (!statement.step()) return std::nullopt;
    return uuid_text_of_hex(statement.columnText(0));
}

// The text is parsed first, so one that is no uuid gives nullopt and never reaches the query.
// Finding an id here does not show that the row still exists; holds() checks that.
std::optional<std::int32_t> DbReplica::local_id_of(EntityKind kind, const std::string& uuid) {
    const auto id = qs::parse_uuid(uuid);
    if (!id) return std::nullopt;
    auto statement = connection_->prepare("SELECT local_id FROM sync_rows WHERE kind = ? AND lower(hex(uuid)) = ?");
    statement.bind(1, static_cast<std::int32_t>(kind)).bind(2, hex_of(*id));
    if (!statement.step()) return std::nullopt;
    return statement.columnInt(0);
}

// True only if the uuid has a local id and the table has a row with that id. The name in sync_rows
// is not taken as proof of the row.
bool DbReplica::holds(EntityKind kind, const std::string& uuid) {
    const auto id = local_id_of(kind, uuid);
    if (!id) return false;
    // A placeholder cannot stand for a table's name, so the name is joined into the SQL; it comes
    // from these three literals, never from the caller.
    const char* table = kind == EntityKind::sprint ? "sprints" : kind == EntityKind::task ? "tasks" : "time_entries";
    auto statement = connection_->prepare(std::string("SELECT 1 FROM ") + table + " WHERE id = ?");
    statement.bind(1, *id);
    return statement.step();
}

// Gives the value as stored, which is JSON text: a string comes with its quotes, and an empty
// reference is the text null. Nullopt means something else, that there is no such cell.
std::optional<std::string> DbReplica::cell(EntityKind kind, const std::string& uuid, std::string_view column) {
    const auto id = qs::parse_uuid(uuid);
    if (!id) return std::nullopt;
    auto statement =
        connection_->prepare("SELECT value FROM sync_cells WHERE kind = ? AND lower(hex(uuid)) = ? AND \"column\" = ?");
    statement.bind(1, static_cast<std::int32_t>(kind)).bind(2, hex_of(*id)).bind(3, column);
    if (!statement.step()) return std::nullopt;
    return statement.columnText(0);
}

// The stamp decides which write of a cell is the later one: milliseconds, a counter within them,
// and the device.
std::optional<qs::Hlc> DbReplica::stamp(EntityKind kind, const std::string& uuid, std::string_view column) {
    const auto id = qs::parse_uuid(uuid);
    if (!id) return std::nullopt;
    auto statement = connection_->prepare(
        "SELECT millis, counter, hex(device) FROM sync_cells WHERE kind = ? AND lower(hex(uuid)) = ? AND \"column\" = ?");
    statement.bind(1, static_cast<std::int32_t>(kind)).bind(2, hex_of(*id)).bind(3, column);
    if (!statement.step()) return std::nullopt;
    qs::Hlc stamp;
    stamp.millis = statement.columnInt64(0);
    // Read as 64 bits and then narrowed, since the upper half of an unsigned 32-bit counter does
    // not fit a signed 32-bit column read.
    stamp.counter = static_cast<std::uint32_t>(statement.columnInt64(1));
    // This relies on the stored device being 16 bytes; any other length would not parse.
    stamp.device = *qs::parse_uuid(uuid_text_of_hex(statement.columnText(2)));
    return stamp;
}

// The uuid of a running entry is kept by sprint in sync_timers, apart from the finished entries.
// The join passes over a timer uuid whose sprint has no active task. With two timers running it
// would return whichever comes first; check_rules reports that state.
std::optional<std::string> DbReplica::running_timer() {
    auto statement = connection_->prepare(
        "SELECT hex(t.uuid) FROM sync_timers t JOIN sprints s ON s.id = t.sprint_id WHERE s.active_task_id IS NOT NULL");
    if (!statement.step()) return std::nullopt;
    return uuid_text_of_hex(statement.columnText(0));
}

std::string DbReplica::device() { return qs::sync_status(*connection_).device; }

std::optional<std::string> DbReplica::text_of(std::int32_t task) {
    const auto found = quenlark::tasks::find_task(*connection_, task);
    return found ? std::optional(found->text) : std::nullopt;
}

// Nullopt has two meanings here, a task at the top level and a task that does not exist.
std::optional<std::int32_t> DbReplica::parent_of(std::int32_t task) {
    const auto found = quenlark::tasks::find_task(*connection_, task);
    return found ? found->parent_task_id : std::nullopt;
}

// ---- user actions -------------------------------------------------------------------------------

std::optional<std::int32_t> DbReplica::add_task(std::optional<std::int32_t> parent, const std::string& text) {
    // Set inside the action, so a refusal thrown by add_task leaves it empty and the caller learns
    // that nothing was made.
    std::optional<std::int32_t> made;
    // A sub-task has to be in the sprint of its parent, which may be an older one; a task without
    // a parent goes to the latest sprint. This runs outside act(), so an error here is not counted
    // as a refusal.
    const std::int32_t sprint = parent ? quenlark::tasks::get_task(*connection_, *parent).sprint_id : latest_sprint();
    act(parent ? "add sub-task" : "add task", [&](Connection& c) {
        made = quenlark::tasks::add_task(c, {sprint, parent, text, 0}).id;
    });
    return made;
}

bool DbReplica::rename(std::int32_t task, const std::string& text) {
    return act("rename", [&](Connection& c) { quenlark::tasks::rename(c, task, text); });
}

bool DbReplica::set_estimate(std::int32_t task, std::int32_t minutes) {
    return act("estimate", [&](Connection& c) { quenlark::tasks::set_estimate(c, task, minutes); });
}

bool DbReplica::complete(std::int32_t task, bool done) {
    return act("complete", [&](Connection& c) { quenlark::tasks::complete(c, task, done); });
}

bool DbReplica::block(std::int32_t task, bool blocked) {
    return act("block", [&](Connection& c) { quenlark::tasks::block(c, task, blocked); });
}

// Drops a task at an index in the top-level list or in a parent's group, and writes only the rows
// whose place changes. The index counts the list without the task itself: with A, B, C at 0, 1, 2,
// moving A to 1 takes it out, leaves B, C, and gives B, A, C. B and A are written; C stays at 2
// and is not. False means the task is missing, nothing changed or the move was refused.
bool DbReplica::move(std::int32_t task, std::optional<std::int32_t> parent, std::size_t index) {
    const auto stored = quenlark::tasks::find_task(*connection_, task);
    if (!stored) return false;
    const std::int32_t sprint = stored->sprint_id;
    // The tree as the page holds it, the task taken out and put where it was dropped.
    std::vector<quenlark::Task> rows = tasks_of(sprint);
    auto byPlace = [](const quenlark::Task& x, const quenlark::Task& y) { return std::tie(x.order, x.id) < std::tie(y.order, y.id); };
    std::sort(rows.begin(), rows.end(), byPlace);
    std::vector<std::int32_t> tops;
    std::map<std::int32_t, std::vector<std::int32_t>> groups;
    std::map<std::int32_t, quenlark::Task> was;
    for (const auto& row : rows) {
        // Noted before the moved task is skipped on the next line, because place() needs its old
        // parent and order as well.
        was[row.id] = row;
        if (row.id == task) continue;
        if (row.parent_task_id) groups[*row.parent_task_id].push_back(row.id);
        else tops.push_back(row.id);
    }
    // A reference, so the insert below changes the list itself. For a parent without sub-tasks the
    // lookup makes an empty group, and the task becomes its first.
    std::vector<std::int32_t>& target = parent ? groups[*parent] : tops;
    // An index past the end means the end; a random drop can give one when the list it counted
    // still held the task.
    target.insert(target.begin() + static_cast<std::ptrdiff_t>(std::min(index, target.size())), task);
    std::vector<quenlark::TaskPlace> places;
    auto place = [&](std::int32_t id, std::optional<std::int32_t> under, std::int32_t order) {
        const auto& before = was[id];
        // Rows that already have this parent and order are left out, so that a move does not
        // record changes for tasks it did not touch.
        if (before.parent_task_id != under || before.order != order) places.push_back({id, under, order});
    };
    // The top level is renumbered from 0 in each case, which closes the gap when a task leaves it
    // for a group.
    for (std::size_t i = 0; i < tops.size(); ++i) place(tops[i], std::nullopt, static_cast<std::int32_t>(i));
    // Only the group that receives the task is renumbered. A group the task has left may keep a
    // gap in its orders, which does not change how its rows sort.
    if (parent) {
        for (std::size_t i = 0; i < target.size(); ++i) place(target[i], parent, static_cast<std::int32_t>(i));
    }
    // Dropping a task where it was is no action: the ledger counts neither a move nor a refusal.
    if (places.empty()) return false;
    return act(parent ? (stored->parent_task_id ? "move among sub-tasks" : "nest") : (stored->parent_task_id ? "un-nest" : "reorder"),
               [&](Connection& c) { quenlark::tasks::move(c, places); });
}

// What the delete takes is read first, since afterwards the rows are gone. The ledger and the undo
// list are touched only once the delete went through, so a refused one leaves no trace in either.
bool DbReplica::remove_task(std::int32_t task) {
    if (!quenlark::tasks::find_task(*connection_, task)) return false;
    // The page reads what the delete takes (for its undo) once the question is answered.
    const quenlark::TaskBundle bundle = quenlark::tasks::task_bundle(*connection_, task);
    std::vector<std::string> entries;
    for (const auto& entry : bundle.time_entries) {
        if (auto uuid = uuid_of(EntityKind::time_entry, entry.id)) entries.push_back(*uuid);
    }
    if (!act("delete", [&](Connection& c) { quenlark::tasks::delete_task(c, task); })) return false;
    // check_converged lets these entries be missing; an entry that goes away without being noted
    // here, or without its task being deleted, counts as lost.
    ledger_.entries_removed.insert(entries.begin(), entries.end());
    deleted_.push_back(bundle);
    return true;
}

// Undoes the latest delete first. The bundle is taken off the list before the attempt, so a
// restore that is refused is not tried again.
bool DbReplica::restore_latest() {
    if (deleted_.empty()) return false;
    const quenlark::TaskBundle bundle = deleted_.back();
    deleted_.pop_back();
    if (!act("restore", [&](Connection& c) { quenlark::tasks::restore(c, bundle.tasks, bundle.time_entries); })) return false;
    // The uuids are looked up after the restore, by the entry ids in the bundle. From here on
    // these entries have to survive again, so they no longer count as removed by a user.
    for (const auto& entry : bundle.time_entries) {
        if (auto uuid = uuid_of(EntityKind::time_entry, entry.id)) ledger_.entries_removed.erase(*uuid);
    }
    return true;
}

// The moment of pressing is this replica's own time, skew included, and is taken before the write
// begins.
bool DbReplica::start(std::int32_t task) {
    const std::string pressed = stored_time(physical_millis());
    return act("start", [&](Connection& c) { quenlark::tracking::start(c, task, pressed); });
}

// With no timer running there is nothing to ask for, so it returns false and the ledger does not
// count it.
bool DbReplica::stop(const std::optional<std::string>& note) {
    const auto running = timer();
    if (!running) return false;
    const std::string pressed = stored_time(physical_millis());
    return act("stop", [&](Connection& c) {
        // The timer is named by its task and its start as they were read above, which says which
        // run is to be stopped and not just that one is.
        quenlark::tracking::stop(c, {running->task_id, running->started_at}, note, pressed);
    });
}

namespace {

// The wire's entry writes run on a plain write transaction of their own.
template <typename Write>
bool entry_write(Connection& connection, const qs::MillisClock& clock, Write&& write) {
    quenlark::Transaction transaction(connection);
    write(connection, transaction);
    // Recorded before the commit, so an entry and its changes are stored together or not at all.
    qs::record_local_changes(connection, clock);
    transaction.commit();
    return true;
}

}  // namespace

// The edit is handed both the entry as it was read and the entry as wanted. Any note given
// replaces the old one, and nullopt clears it. A missing entry gives false and is not counted.
bool DbReplica::edit_entry(std::int32_t entry, const std::optional<std::string>& note, std::int64_t startEarlierSeconds) {
    auto statement = connection_->prepare("SELECT created_at, ended_at, note FROM time_entries WHERE id = ?");
    statement.bind(1, entry);
    if (!statement.step()) return false;
    const quenlark::entries::EntryFields expected{statement.columnText(0), statement.columnText(1), statement.columnOptionalText(2)};
    quenlark::entries::EntryFields wanted = expected;
    wanted.note = note;
    // The start can only move to an earlier time, so the edit cannot put it after the end. The
    // stored time is read as seconds and goes back as milliseconds: 90 seconds before 10:00:00
    // gives 09:58:30. A start that cannot be read stays as it is.
    if (const auto start = quenlark::entries::read_stored_time(expected.created_at); start && startEarlierSeconds > 0) {
        wanted.created_at = stored_time((*start - startEarlierSeconds) * 1000);
    }
    try {
        entry_write(*connection_, clock(), [&](Connection& c, quenlark::Transaction& t) {
            quenlark::entries::edit(c, t, entry, expected, wanted);
        });
    } catch (const Fatal& e) {
        // Here a bad_request counts as a refusal, while act() treats it as a fault.
        if (e.kind() == ErrorKind::database || e.kind() == ErrorKind::busy) throw std::runtime_error(name_ + ", edit entry: " + e.what());
        ++ledger_.refused["edit entry"];
        return false;
    }
    ++ledger_.done["edit entry"];
    after_write();
    return true;
}

// Both times come from one reading of the clock, so the length is exact. The end may lie ahead of
// that clock: 30 minutes ago with a length of 45 ends 15 minutes from now, and random_action can
// ask for that.
bool DbReplica::add_entry(std::int32_t task, std::int64_t minutesAgo, std::int64_t lengthMinutes) {
    const std::int64_t start = physical_millis() - minutesAgo * 60'000;
    const quenlark::entries::EntryFields fields{stored_time(start), stored_time(start + lengthMinutes * 60'000), std::nullopt};
    try {
        entry_write(*connection_, clock(), [&](Connection& c, quenlark::Transaction& t) { quenlark::entries::add(c, t, task, fields); });
    } catch (const Fatal& e) {
        if (e.kind() == ErrorKind::database || e.kind() == ErrorKind::busy) throw std::runtime_error(name_ + ", add entry: " + e.what());
        ++ledger_.refused["add entry"];
        return false;
    }
    ++ledger_.done["add entry"];
    after_write();
    return true;
}

// The uuid is read before the row goes, and noted as removed only after the write succeeded.
// Nothing is caught here, so a refusal ends the run; random_action passes an id it has just read.
bool DbReplica::remove_entry(std::int32_t entry) {
    const auto uuid = uuid_of(EntityKind::time_entry, entry);
    entry_write(*connection_, clock(), [&](Connection& c, quenlark::Transaction& t) { quenlark::entries::remove(c, t, entry); });
    if (uuid) ledger_.entries_removed.insert(*uuid);
    ++ledger_.done["remove entry"];
    after_write();
    return true;
}

bool DbReplica::new_sprint() {
    return act("new sprint", [&](Connection& c) { quenlark::sprints::create_new_sprint(c); });
}

// Does one random thing a user could do. The choice follows from the generator's state and from
// what the database holds, so a run can be repeated from its seed. Many rolls end in nothing, for
// want of a fitting row or by a second roll.
void DbReplica::random_action(std::mt19937_64& random, bool undoDeletes) {
    // n must not be 0, so the lists are checked for being empty before they are rolled on.
    const auto roll = [&](std::uint64_t n) { return static_cast<std::size_t>(random() % n); };
    const std::int32_t sprint = latest_sprint();
    // Mostly the current sprint, as people work; now and then an older one.
    std::int32_t inSprint = sprint;
    // One time in six any sprint may be taken, the latest included. New top-level tasks still go
    // to the latest sprint, and entries are picked from all sprints.
    if (roll(6) == 0) {
        auto statement = connection_->prepare("SELECT id FROM sprints ORDER BY id");
        std::vector<std::int32_t> sprints;
        while (statement.step()) sprints.push_back(statement.columnInt(0));
        inSprint = sprints[roll(sprints.size())];
    }
    std::vector<quenlark::Task> rows = tasks_of(inSprint);
    // Sorted by id, so that the same roll picks the same task whatever order the rows came in.
    std::sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) { return x.id < y.id; });
    const auto pick = [&]() -> std::optional<std::int32_t> {
        if (rows.empty()) return std::nullopt;
        return rows[roll(rows.size())].id;
    };
    const auto pickTop = [&]() -> std::optional<std::int32_t> {
        const auto tops = top_level(inSprint);
        if (tops.empty()) return std::nullopt;
        return tops[roll(tops.size())];
    };
    const std::string tag = name_ + std::to_string(actions_);
    // Each number has the same chance, and the cases that share a body make an action more
    // frequent. Starting a timer has three of 24, deleting a task one of 24 halved by its second
    // roll, and a new sprint one of 24 times one of four, so 1 in 96.
    switch (roll(24)) {
        case 0:
        case 1: add_task(std::nullopt, "Task " + tag); break;
        case 2:
            if (const auto parent = pickTop()) add_task(parent, "Sub-task " + tag);
            break;
        case 3:
        case 4:
            // One renaming in eight uses letters outside ASCII, so that such text passes through
            // the cells and files as well.
            if (const auto task = pick()) rename(*task, roll(8) == 0 ? "Überprüfung " + tag : "Renamed " + tag);
            break;
        case 5:
            if (const auto task = pick()) set_estimate(*task, static_cast<std::int32_t>(roll(40) * 15));
            break;
        case 6:
            if (const auto task = pick()) complete(*task, roll(3) != 0);
            break;
        case 7:
            if (const auto task = pick()) block(*task, roll(3) != 0);
            break;
        case 8:
        case 9:
        case 10:
            if (const auto task = pick()) {
                // Up and down a list, into a group, out of one.
                const std::optional<std::int32_t> parent = roll(3) == 0 ? pickTop() : std::nullopt;
                // The size plus one lets the roll reach the place after the last row. The task
                // itself may be counted in the size, and move() brings an index too large by one
                // back to the end.
                const std::size_t size = parent ? children(*parent).size() : top_level(inSprint).size();
                // A task cannot be dropped into itself. Other drops that break the rules, such as
                // a third level, are left for the move to refuse.
                if (parent != task) move(*task, parent, roll(size + 1));
            }
            break;
        case 11:
            if (const auto task = pick(); task && roll(2) == 0) remove_task(*task);
            break;
        case 12:
            // Without undo the case does nothing, though its roll has been used up.
            if (undoDeletes) restore_latest();
            break;
        case 13:
        case 14:
        case 15:
            if (const auto task = pick()) start(*task);
            break;
        case 16:
        case 17: stop(roll(3) == 0 ? std::optional<std::string>("Note " + tag) : std::nullopt); break;
        case 18:
        case 19: {
            const auto entries = entry_ids();
            if (!entries.empty()) {
                edit_entry(entries[roll(entries.size())], "Edited " + tag, roll(2) == 0 ? static_cast<std::int64_t>(roll(600)) : 0);
            }
            break;
        }
        case 20:
            if (const auto task = pick()) add_entry(*task, static_cast<std::int64_t>(30 + roll(300)), static_cast<std::int64_t>(1 + roll(60)));
            break;
        case 21: {
            const auto entries = entry_ids();
            if (!entries.empty() && roll(2) == 0) remove_entry(entries[roll(entries.size())]);
            break;
        }
        case 22:
            if (roll(4) == 0) new_sprint();
            break;
        default: break;  // a moment of nothing
    }
}

// Trades changes with the folder in one write unit. Unlike a user's action, an exchange has no
// refusal: any exception is thrown on with the replica's name.
qs::ExchangeOutcome DbReplica::exchange() {
    qs::ExchangeOutcome outcome;
    try {
        quenlark::WriteUnit unit(*connection_, "Exchanging changes");
        outcome = qs::exchange(*connection_, clock());
        // What the apply left for the recorder (a delete's cascades) is stamped by this clock too.
        outcome.recorded_changes += qs::record_local_changes(*connection_, clock());
        unit.commit();
    } catch (const std::exception& e) {
        throw std::runtime_error(name_ + ", exchanging: " + e.what());
    }
    // The exchange may have brought finished entries from other replicas, which must be noted as
    // seen.
    after_write();
    return outcome;
}

// ---- what the tables and the cells hold ----------------------------------------------------------

std::string DbReplica::tables_dump() {
    Connection& c = *connection_;
    // From kind and local id to uuid. The dump names rows by uuid throughout, since the same task
    // can have the id 5 in one replica and 9 in another.
    std::map<std::pair<int, std::int32_t>, std::string> uuids;
    {
        auto statement = c.prepare("SELECT kind, local_id, hex(uuid) FROM sync_rows");
        while (statement.step()) uuids[{statement.columnInt(0), statement.columnInt(1)}] = uuid_text_of_hex(statement.columnText(2));
    }
    // A null reference becomes a dash. A row that has no uuid is written with its kind and id in
    // angle brackets, such as <unnamed 2:17>, so it shows up as a difference and does not stop the
    // dump.
    const auto name = [&](int kind, std::optional<std::int32_t> id) -> std::string {
        if (!id) return "-";
        const auto found = uuids.find({kind, *id});
        return found == uuids.end() ? "<unnamed " + std::to_string(kind) + ":" + std::to_string(*id) + ">" : found->second;
    };
    std::map<std::int32_t, std::string> timers;
    {
        auto statement = c.prepare("SELECT sprint_id, hex(uuid) FROM sync_timers");
        while (statement.step()) timers[statement.columnInt(0)] = uuid_text_of_hex(statement.columnText(1));
    }
    std::vector<std::string> lines;
    {
        auto statement = c.prepare(
            "SELECT id, is_current, created_at, active_task_id, active_task_started_at, active_task_note FROM sprints");
        while (statement.step()) {
            const std::int32_t id = statement.columnInt(0);
            std::string timer = "-";
            // Either column being set is enough, so half a timer appears in the dump and is not
            // passed over.
            if (!statement.columnIsNull(3) || !statement.columnIsNull(4)) {
                const auto entry = timers.find(id);
                timer = timer_text(name(2, statement.columnOptionalInt(3)), quoted(statement.columnOptionalText(4)),
                                   quoted(statement.columnOptionalText(5)), entry == timers.end() ? "<no timer uuid>" : entry->second);
            }
            lines.push_back(sprint_line(name(1, id), statement.columnBool(1), quoted(statement.columnText(2)), timer));
        }
    }
    {
        auto statement = c.prepare(
            "SELECT id, sprint_id, parent_task_id, text, is_completed, is_blocked, time_estimate_in_minutes, created_at "
            "FROM tasks ORDER BY sprint_id, parent_task_id, `order`, id");
        // Numbers the siblings of each sprint and parent in the order the query gives them, so it
        // depends on the sorting above. Stored orders 0, 3 and 7 come out as places 0, 1 and 2,
        // which lets replicas with different gaps compare as equal.
        std::map<std::pair<std::int32_t, std::optional<std::int32_t>>, std::size_t> next;
        while (statement.step()) {
            const auto parent = statement.columnOptionalInt(2);
            const std::size_t at = next[{statement.columnInt(1), parent}]++;
            lines.push_back(task_line(name(2, statement.columnInt(0)), name(1, statement.columnInt(1)), name(2, parent),
                                      quoted(statement.columnText(3)), statement.columnBool(4), statement.columnBool(5),
                                      std::to_string(statement.columnInt(6)), quoted(statement.columnText(7)), at));
        }
    }
    {
        auto statement = c.prepare("SELECT id, task_id, note, created_at, ended_at FROM time_entries");
        while (statement.step()) {
            lines.push_back(entry_line(name(3, statement.columnInt(0)), name(2, statement.columnInt(1)),
                                       quoted(statement.columnOptionalText(2)), quoted(statement.columnText(3)),
                                       quoted(statement.columnText(4))));
        }
    }
    return join_sorted(std::move(lines));
}

namespace {

// The stamp and the change id are part of the line, so two replicas that hold the same value from
// different writes still count as different.
std::string cell_line(int kind, const std::string& uuid, const std::string& column, const std::string& value,
                      std::int64_t millis, std::int64_t counter, const std::string& device, const std::string& changeId) {
    return std::to_string(kind) + " " + uuid + " " + column + "=" + value + " @" + std::to_string(millis) + "." +
           std::to_string(counter) + "@" + device + " #" + changeId;
}

}  // namespace

// Covers the cells of deleted rows too, which the tables no longer show. Device and change id are
// put in lower case to match what hex_of writes for a ReplicaState.
std::string DbReplica::cells_dump() {
    std::vector<std::string> lines;
    auto statement = connection_->prepare(
        "SELECT kind, hex(uuid), \"column\", value, millis, counter, lower(hex(device)), lower(hex(change_id)) FROM sync_cells");
    while (statement.step()) {
        lines.push_back(cell_line(statement.columnInt(0), uuid_text_of_hex(statement.columnText(1)), statement.columnText(2),
                                  statement.columnText(3), statement.columnInt64(4), statement.columnInt64(5),
                                  statement.columnText(6), statement.columnText(7)));
    }
    return join_sorted(std::move(lines));
}

// The same text made from a state in memory; its fields have to keep the form and order of the
// member function above, or a replay could never match a database.
std::string cells_dump(const qs::ReplicaState& state) {
    std::vector<std::string> lines;
    for (const auto& [key, row] : state.rows()) {
        for (const auto& [column, c] : row) {
            lines.push_back(cell_line(static_cast<int>(key.kind), qs::format_uuid(key.row), column, c.value, c.hlc.millis,
                                      c.hlc.counter, hex_of(c.hlc.device), hex_of(c.change_id)));
        }
    }
    return join_sorted(std::move(lines));
}

// What the tables must hold for a merged state: every live, complete row whose references are
// live, a running entry as its sprint's timer, siblings in (rank, uuid) order.
std::string expected_tables(const qs::ReplicaState& state) {
    namespace col = qs::column;
    // A missing cell reads as a question mark, which is neither true, false nor null, so the
    // comparisons below take it as none of them.
    const auto value = [&](EntityKind kind, const Uuid& row, std::string_view column) -> std::string {
        const qs::Cell* c = state.cell(kind, row, column);
        return c == nullptr ? "?" : c->value;
    };
    // A row counts once all its parts have come and it is not marked deleted; a row of which only
    // some cells are known is left out.
    const auto live = [&](EntityKind kind, const Uuid& row) {
        return state.complete(kind, row) && value(kind, row, col::deleted) == "false";
    };
    const auto ref = [&](EntityKind kind, const Uuid& row, std::string_view column) -> std::optional<Uuid> {
        return qs::referenced_uuid(value(kind, row, column));
    };
    const auto name = [](const std::optional<Uuid>& id) { return id ? qs::format_uuid(*id) : std::string("-"); };
    std::vector<std::string> lines;
    std::map<Uuid, std::string> timers;  // sprint -> its running entry
    std::set<Uuid> liveTasks;
    for (const auto& [key, row] : state.rows()) {
        if (key.kind == EntityKind::task && live(EntityKind::task, key.row)) {
            const auto sprint = ref(EntityKind::task, key.row, col::sprint_id);
            const auto parent = ref(EntityKind::task, key.row, col::parent_task_id);
            // A task whose sprint or parent is deleted or incomplete cannot stand in the tables,
            // since its reference would point at nothing.
            if (sprint && live(EntityKind::sprint, *sprint) && (!parent || live(EntityKind::task, *parent))) liveTasks.insert(key.row);
        }
    }
    // Siblings: (sprint, parent) -> (rank, uuid).
    std::map<std::pair<Uuid, std::optional<Uuid>>, std::vector<std::pair<std::string, Uuid>>> lists;
    for (const Uuid& t : liveTasks) {
        // The rank is taken out of its JSON form before sorting, so that the characters of the
        // rank are compared and not their escapes. The sprint can be read without a test because
        // liveTasks took in only tasks that have one.
        lists[{*ref(EntityKind::task, t, col::sprint_id), ref(EntityKind::task, t, col::parent_task_id)}].emplace_back(
            *qs::json_string_value(value(EntityKind::task, t, col::rank)), t);
    }
    std::map<Uuid, std::size_t> at;
    for (auto& [list, members] : lists) {
        // Pairs sort by rank and then by uuid. Two machines may have given the same rank while
        // apart, and the uuid then puts the rows in the same order everywhere.
        std::sort(members.begin(), members.end());
        for (std::size_t i = 0; i < members.size(); ++i) at[members[i].second] = i;
    }
    lines.reserve(liveTasks.size());
    for (const Uuid& t : liveTasks) {
        lines.push_back(task_line(qs::format_uuid(t), name(ref(EntityKind::task, t, col::sprint_id)),
                                  name(ref(EntityKind::task, t, col::parent_task_id)), value(EntityKind::task, t, col::text),
                                  value(EntityKind::task, t, col::is_completed) == "true",
                                  value(EntityKind::task, t, col::is_blocked) == "true",
                                  value(EntityKind::task, t, col::time_estimate_in_minutes),
                                  value(EntityKind::task, t, col::created_at), at[t]));
    }
    for (const auto& [key, row] : state.rows()) {
        if (key.kind != EntityKind::time_entry || !live(EntityKind::time_entry, key.row)) continue;
        const auto task = ref(EntityKind::time_entry, key.row, col::task_id);
        // An entry goes with its task: if that is not in the tables, the entry is not either.
        if (!task || liveTasks.count(*task) == 0) continue;
        const std::string end = value(EntityKind::time_entry, key.row, col::ended_at);
        // An entry without an end is still running. The tables keep it in the columns of its
        // sprint, so it becomes part of the sprint's line and gets no entry line.
        if (end == "null") {
            const Uuid sprint = *ref(EntityKind::task, *task, col::sprint_id);
            timers[sprint] = timer_text(qs::format_uuid(*task), value(EntityKind::time_entry, key.row, col::created_at),
                                        value(EntityKind::time_entry, key.row, col::note), qs::format_uuid(key.row));
        } else {
            lines.push_back(entry_line(qs::format_uuid(key.row), qs::format_uuid(*task), value(EntityKind::time_entry, key.row, col::note),
                                       value(EntityKind::time_entry, key.row, col::created_at), end));
        }
    }
    // Sprints made on two machines while apart are both current in the cells; the tables hold
    // one, the same everywhere: the current one created last, then by uuid.
    std::optional<std::pair<std::string, Uuid>> current;
    for (const auto& [key, row] : state.rows()) {
        if (key.kind != EntityKind::sprint || !live(EntityKind::sprint, key.row)) continue;
        if (value(EntityKind::sprint, key.row, col::is_current) != "true") continue;
        // The stored times have a fixed width with the year first, so comparing them as text
        // compares them as times. Of two sprints made in the same second, the one with the greater
        // uuid wins.
        const std::pair<std::string, Uuid> made{value(EntityKind::sprint, key.row, col::created_at), key.row};
        if (!current || made > *current) current = made;
    }
    for (const auto& [key, row] : state.rows()) {
        if (key.kind != EntityKind::sprint || !live(EntityKind::sprint, key.row)) continue;
        const auto timer = timers.find(key.row);
        // Whether a sprint is current comes from the choice above and not from its cell, as
        // several cells can say true.
        lines.push_back(sprint_line(qs::format_uuid(key.row), current && current->second == key.row,
                                    value(EntityKind::sprint, key.row, col::created_at), timer == timers.end() ? "-" : timer->second));
    }
    return join_sorted(std::move(lines));
}

// Finds the first line where two dumps part and gives its number and both versions, which keeps a
// failure readable when the dumps are long. Equal texts give the word equal.
std::string first_difference(const std::string& left, const std::string& right) {
    std::istringstream l(left);
    std::istringstream r(right);
    std::string a;
    std::string b;
    for (int line = 1;; ++line) {
        const bool moreL = static_cast<bool>(std::getline(l, a));
        const bool moreR = static_cast<bool>(std::getline(r, b));
        if (!moreL && !moreR) return "equal";
        if (!moreL) a = "<end>";
        if (!moreR) b = "<end>";
        if (a != b || !moreL || !moreR) {
            std::string out = "line " + std::to_string(line);
            out += ":\n    " + a;
            out += "\n  against\n    " + b;
            return out;
        }
    }
}


// Rebuilds the merged state in memory by applying each stored cell as if it were a change that had
// just come in, with its own stamp and id.
qs::ReplicaState DbReplica::merged_state() {
    qs::ReplicaState state;
    auto statement = connection_->prepare(
        "SELECT kind, hex(uuid), \"column\", value, millis, counter, hex(device), hex(change_id) FROM sync_cells");
    // Reads from the row the statement stands on, so it may be called only after a step that found
    // one.
    const auto uuid = [&](int column) { return *qs::parse_uuid(uuid_text_of_hex(statement.columnText(column))); };
    while (statement.step()) {
        qs::Change change;
        change.kind = static_cast<EntityKind>(statement.columnInt(0));
        change.row = uuid(1);
        change.column = statement.columnText(2);
        change.value = statement.columnText(3);
        change.hlc = {statement.columnInt64(4), static_cast<std::uint32_t>(statement.columnInt64(5)), uuid(6)};
        change.id = uuid(7);
        state.apply(change);
    }
    return state;
}

// Checks one replica by itself and returns a sentence for each broken rule; an empty list means
// the rules hold. It is meant for a replica at rest, because changes still waiting for export
// count as broken.
std::vector<std::string> DbReplica::check_rules() {
    std::vector<std::string> broken;
    Connection& c = *connection_;
    // The SQL must count the wrong rows, so that 0 is the good answer.
    const auto expect_none = [&](const std::string& sql, const std::string& what) {
        if (const std::int64_t n = scalar_int(c, sql); n != 0) broken.push_back(std::to_string(n) + " " + what);
    };
    {
        auto statement = c.prepare("PRAGMA integrity_check");
        while (statement.step()) {
            // SQLite answers with a single row that says ok, or with one row for each problem it
            // found.
            if (statement.columnText(0) != "ok") broken.push_back("integrity_check: " + statement.columnText(0));
        }
    }
    {
        // Gives one row for each reference that leads nowhere: column 0 is the table that holds
        // it, column 2 the table it points to.
        auto statement = c.prepare("PRAGMA foreign_key_check");
        while (statement.step()) broken.push_back("foreign_key_check: a row of " + statement.columnText(0) + " names a missing " + statement.columnText(2));
    }
    if (const std::int64_t running = scalar_int(c, "SELECT count(*) FROM sprints WHERE active_task_id IS NOT NULL AND active_task_started_at IS NOT NULL");
        running > 1) {
        broken.push_back(std::to_string(running) + " timers run");
    }
    // IS NULL gives 0 or 1, so the two sides differ exactly when one column is set and the other
    // is not.
    expect_none("SELECT count(*) FROM sprints WHERE (active_task_id IS NULL) != (active_task_started_at IS NULL)",
                "sprints with half a timer");
    expect_none("SELECT count(*) FROM sprints s JOIN tasks t ON t.id = s.active_task_id WHERE t.sprint_id != s.id",
                "sprints timing another sprint's task");
    // A sub-task's parent must itself be at the top level; the query finds parents that have a
    // parent.
    expect_none("SELECT count(*) FROM tasks t JOIN tasks p ON p.id = t.parent_task_id WHERE p.parent_task_id IS NOT NULL",
                "tasks nested three levels");
    expect_none("SELECT count(*) FROM tasks t JOIN tasks p ON p.id = t.parent_task_id WHERE p.sprint_id != t.sprint_id",
                "sub-tasks of a parent in another sprint");
    expect_none("SELECT count(*) FROM time_entries WHERE ended_at < created_at", "entries ending before they start");
    // The kinds 1, 2 and 3 in sync_rows are sprints, tasks and entries. Once changes are recorded
    // each row must have its uuid, or it could not be named to another replica.
    expect_none("SELECT count(*) FROM sprints WHERE id NOT IN (SELECT local_id FROM sync_rows WHERE kind = 1)", "sprints without a uuid");
    expect_none("SELECT count(*) FROM tasks WHERE id NOT IN (SELECT local_id FROM sync_rows WHERE kind = 2)", "tasks without a uuid");
    expect_none("SELECT count(*) FROM time_entries WHERE id NOT IN (SELECT local_id FROM sync_rows WHERE kind = 3)",
                "entries without a uuid");
    // The left join also catches a timer uuid whose sprint is gone altogether, since its columns
    // then read as null.
    expect_none("SELECT count(*) FROM sync_timers t LEFT JOIN sprints s ON s.id = t.sprint_id "
                "WHERE s.active_task_id IS NULL",
                "timer uuids of sprints that run no timer");
    expect_none("SELECT count(*) FROM sync_outbox", "changes not exported");
    return broken;
}

// ---- the courier --------------------------------------------------------------------------------

Courier::Courier(std::vector<DbReplica*> replicas, std::uint64_t seed) : replicas_(std::move(replicas)), random_(seed) {}

// A replica that joins late is owed each file collected so far. Deliveries hold positions in
// replicas_ and files_, so both lists only grow, at the end.
void Courier::add(DbReplica* replica) {
    replicas_.push_back(replica);
    for (std::size_t f = 0; f < files_.size(); ++f) waiting_.push_back(Delivery{f, replicas_.size() - 1});
}

// Picks up the change files that replicas have written since the last call and queues each for all
// replicas but the one it came from: with three replicas, a file of the first waits for the second
// and the third. The bytes are read once, at first sight.
void Courier::collect() {
    for (std::size_t i = 0; i < replicas_.size(); ++i) {
        const fs::path root = replicas_[i]->folder() / std::string(qs::kSyncFolderName);
        if (!fs::exists(root)) continue;
        std::vector<fs::path> found;
        for (const auto& deviceDir : fs::directory_iterator(root)) {
            if (!deviceDir.is_directory()) continue;
            for (const auto& file : fs::directory_iterator(deviceDir.path())) {
                const fs::path& path = file.path();
                // Files the courier put there itself are passed over. Without that, a delivered
                // file would look like the receiver's own and be sent round again.
                if (!qs::parse_change_file_name(path.filename().string()) || put_.count(path) != 0) continue;
                if (seen_.insert(path).second) found.push_back(path);
            }
        }
        // A directory is listed in no fixed order. Sorting gives the files the same numbers in
        // each run, which the seeded choice of deliveries depends on.
        std::sort(found.begin(), found.end());
        for (const fs::path& path : found) {
            // The path is kept relative to the replica's folder, so the file lands in the same
            // device directory at the receiver.
            files_.push_back(Published{i, fs::relative(path, replicas_[i]->folder()), read_bytes(path)});
            for (std::size_t j = 0; j < replicas_.size(); ++j) {
                if (j != i) waiting_.push_back(Delivery{files_.size() - 1, j});
            }
        }
    }
}

// A machine that is cut off neither sends nor receives. Its deliveries stay in the queue until it
// is back.
bool Courier::blocked(const Delivery& d) const {
    return cutOff_.count(files_[d.file].from) > 0 || cutOff_.count(d.to) > 0;
}

// Writes bytes into the receiver's folder and remembers which file they belong to. A file put
// earlier from the same source is overwritten, which is how a whole version takes the place of a
// cut or damaged one. A file that came from elsewhere is left alone and the new one goes beside
// it.
void Courier::put(const Delivery& d, const std::vector<std::uint8_t>& bytes, const std::string& name) {
    const fs::path folder = replicas_[d.to]->folder() / files_[d.file].relative.parent_path();
    fs::path target = folder / name;
    if (fs::exists(target)) {
        const auto ours = put_.find(target);
        if (ours == put_.end() || ours->second != d.file) {
            // Another file of that name is there already (one the replica wrote itself, or
            // another's under the same name): the engine keeps both, the newcomer as a copy.
            if (read_bytes(target) == bytes) return;
            ++name_clashes;
            const std::string stem = name.substr(0, name.find('.'));
            std::string id = "CLASH";
            // Two letters are made from the file's number in base 26, the lowest digit first: 27
            // gives B and B, so CLASHBB. The name depends on the number alone, so sending the same
            // file again meets its own earlier copy and not a third one.
            for (std::size_t n = d.file; id.size() < 7; n /= 26) id += static_cast<char>('A' + n % 26);
            target = folder / (stem + ".sync-conflict-20270103-101112-" + id + ".qops");
        }
    }
    fs::create_directories(folder);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Noted for two readers: collect() skips this path, and a later put() of the same file may
    // overwrite it.
    put_[target] = d.file;
}

// Makes one random delivery among those that are not cut off; false means there is none. Cut and
// damaged deliveries stay in the queue, so the whole file still comes later.
bool Courier::deliver_one() {
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < waiting_.size(); ++i) {
        if (!blocked(waiting_[i])) open.push_back(i);
    }
    if (open.empty()) return false;
    const std::size_t pick = open[std::uniform_int_distribution<std::size_t>(0, open.size() - 1)(random_)];
    const Delivery d = waiting_[pick];
    const Published& file = files_[d.file];
    const std::string name = file.relative.filename().string();
    const std::string stem = name.substr(0, name.size() - qs::kChangeFileExtension.size());
    // Out of 100: 12 arrive cut short, 8 damaged, 15 whole with an extra copy beside them, and 65
    // whole and alone.
    const int roll = static_cast<int>(random_() % 100);
    if (roll < 12) {  // half synced: cut short, the rest comes later
        // The length is the remainder by the file's size, so it runs from 0 to one byte less than
        // the whole. The part may be empty but is never complete.
        const std::vector<std::uint8_t> part(file.bytes.begin(),
                                             file.bytes.begin() + static_cast<std::ptrdiff_t>(random_() % file.bytes.size()));
        put(d, part, name);
        ++cut_short;
        return true;
    }
    if (roll < 20) {  // damaged on the way, sent again later
        std::vector<std::uint8_t> bad = file.bytes;
        // Turns over exactly one bit, so the result always differs from the file that was sent.
        bad[random_() % bad.size()] ^= static_cast<std::uint8_t>(1U << (random_() % 8));
        put(d, bad, name);
        ++damaged;
        return true;
    }
    put(d, file.bytes, name);
    if (roll < 35) {  // two versions met: the engine keeps a copy under its own name
        // Three ways of naming a copy. The contents are the same as the file's, so taking in both
        // must change nothing beyond what one of them does.
        const std::vector<std::string> copies = {stem + ".sync-conflict-20270103-101112-ABCDEFG.qops",
                                                 stem + " (conflicted copy 2027-01-03 101112).qops",
                                                 stem + " (Jo's conflicted copy 2027-01-03).qops"};
        put(d, file.bytes, copies[random_() % copies.size()]);
        ++conflict_copies;
    }
    // Reached only after the whole file was put, so this is the one place in here where a delivery
    // is done with.
    waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(pick));
    return true;
}

// Delivers whatever waits, whole and unharmed. It does not ask whether a machine is cut off, so a
// test that settles ends such a separation for the files already queued.
void Courier::deliver_all() {
    const std::vector<Delivery> all = std::move(waiting_);
    // A vector that was moved from may hold anything, so it is emptied before new deliveries are
    // queued.
    waiting_.clear();
    for (const Delivery& d : all) put(d, files_[d.file].bytes, files_[d.file].relative.filename().string());
}

std::vector<qs::Change> Courier::all_changes() const {
    std::vector<qs::Change> changes;
    for (const Published& file : files_) {
        // Decodes the bytes as the replica wrote them, not what lies in a receiver's folder, which
        // may be cut or damaged.
        const qs::ChangeFileRead read = qs::decode_change_file(file.bytes);
        if (!read.file) throw std::logic_error("a replica wrote a file it cannot read: " + read.problem);
        changes.insert(changes.end(), read.file->changes.begin(), read.file->changes.end());
    }
    return changes;
}

// ---- settling and the properties -----------------------------------------------------------------

Settled settle_all(World& world, const std::vector<DbReplica*>& replicas, Courier& courier) {
    Settled settled;
    // The limit ends a run in which the replicas keep answering one another; the result then comes
    // back without at_rest being set.
    for (int round = 1; round <= 60; ++round) {
        settled.rounds = round;
        // Problems of earlier rounds are forgotten. A half-delivered file is a problem until the
        // whole one arrives, so just the last round's count.
        settled.problems.clear();
        bool busy = false;
        for (DbReplica* r : replicas) {
            const qs::ExchangeOutcome outcome = r->exchange();
            // Anything recorded, exported, applied or repaired can give another replica work, so a
            // round with any of it cannot be the last.
            busy = busy || outcome.recorded_changes > 0 || outcome.exported_changes > 0 || !outcome.exported_files.empty() ||
                   outcome.applied_files > 0 || outcome.repairs > 0;
            for (const auto& p : outcome.problems) settled.problems.push_back(r->name() + ": " + p.device + "/" + p.file + ": " + p.problem);
            if (outcome.folder_problem) settled.problems.push_back(r->name() + ": the folder: " + *outcome.folder_problem);
        }
        courier.collect();
        // Asked before the deliveries go out, since the queue is empty afterwards. It also counts
        // what deliver_one left waiting.
        const bool carried = courier.waiting() > 0;
        courier.deliver_all();
        // Rest is shown by a full round in which nothing happened. A single new change needs three
        // at the least: exported and delivered in the first, applied in the second, and a quiet
        // third.
        if (!busy && !carried && settled.problems.empty()) {
            settled.at_rest = true;
            return settled;
        }
        // A clock ahead waits for the time to pass: let a minute go by.
        if (!settled.problems.empty()) world.millis += 60'000;
    }
    return settled;
}

// Returns a sentence for each way in which the replicas fail to agree; an empty list means they
// converged. The list of replicas must not be empty, and settle_all should have come to rest, or
// files on their way would show up as differences.
std::vector<std::string> check_converged(const std::vector<DbReplica*>& replicas, const Courier& courier, const Ledger& ledger) {
    std::vector<std::string> broken;
    DbReplica& first = *replicas.front();
    const std::string tables = first.tables_dump();
    const std::string cells = first.cells_dump();
    for (DbReplica* r : replicas) {
        for (const std::string& rule : r->check_rules()) broken.push_back(r->name() + ": " + rule);
        // The first replica is the one the others are held against. It is skipped only here, after
        // its own rules were checked.
        if (r == &first) continue;
        if (const std::string t = r->tables_dump(); t != tables) {
            broken.push_back(r->name() + "'s tables differ from " + first.name() + "'s at " + first_difference(t, tables));
        }
        if (const std::string c = r->cells_dump(); c != cells) {
            broken.push_back(r->name() + "'s cells differ from " + first.name() + "'s at " + first_difference(c, cells));
        }
    }
    // Every change file, replayed in stamp order.
    std::vector<qs::Change> changes = courier.all_changes();
    // Equal stamps keep the order of the files, as the sort is stable, so the replay is the same
    // each time.
    std::stable_sort(changes.begin(), changes.end(), [](const qs::Change& x, const qs::Change& y) { return x.hlc < y.hlc; });
    qs::ReplicaState replay;
    for (const qs::Change& change : changes) replay.apply(change);
    // One comparison is enough: the others' cells have already been held against the first's.
    if (const std::string c = cells_dump(replay); c != cells) {
        broken.push_back(first.name() + "'s cells differ from a replay of every change file at " + first_difference(cells, c));
    }
    // The replicas repair what a merge leaves against the rules and export that as changes. The
    // replay includes those, so nothing may be left to repair.
    if (!qs::repairs(replay).empty()) broken.push_back("the replayed state still needs repairs");
    for (DbReplica* r : replicas) {
        // Agreement among replicas could still mean that they are wrong in the same way. Here the
        // tables are held against what the change files alone demand, the first replica's
        // included.
        if (const std::string t = r->tables_dump(), want = expected_tables(replay); t != want) {
            broken.push_back(r->name() + "'s tables do not hold the merged state at " + first_difference(t, want));
        }
    }
    // No time lost: an entry ever finished anywhere is there, unless a user deleted it or its task.
    for (const std::string& entry : ledger.entries_seen) {
        const auto id = qs::parse_uuid(entry);
        // An entry that was seen finished must be complete in the replay. The next checks read its
        // cells without testing for null, so an incomplete one ends here.
        if (!id || !replay.complete(EntityKind::time_entry, *id)) {
            broken.push_back("entry " + entry + " was never written to a change file whole");
            continue;
        }
        if (replay.cell(EntityKind::time_entry, *id, qs::column::deleted)->value == "false") continue;
        if (ledger.entries_removed.count(entry) != 0) continue;
        // A task may be deleted on one machine while another times it. The deleting user never saw
        // that entry, so entries_removed lacks it, and the deleted task is what accounts for its
        // going.
        const auto task = qs::referenced_uuid(replay.cell(EntityKind::time_entry, *id, qs::column::task_id)->value);
        const qs::Cell* taskDeleted = task ? replay.cell(EntityKind::task, *task, qs::column::deleted) : nullptr;
        if (taskDeleted != nullptr && taskDeleted->value == "true") continue;
        broken.push_back("entry " + entry + " is lost: deleted, though no user deleted it or its task");
    }
    return broken;
}

}  // namespace qdbsync
