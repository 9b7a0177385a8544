#pragma once
// Replicas of the whole core for tests: each one a real, migrated database file with sync on for
// its own folder and its own injected clock, written through the core's own operations (tasks,
// tracking, sprints, entries) one write unit per user action, exactly as the front ends call
// them, and exchanging through `sync::exchange`. And a courier that carries the change files
// between the replicas' folders as a sync engine does on a bad day. What must hold once
// everything has travelled is checked on the databases themselves.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <quenlark/db.hpp>
#include <quenlark/records.hpp>
#include <quenlark/sync.hpp>
#include <quenlark/sync/change.hpp>
#include <quenlark/sync/replica_state.hpp>
#include <quenlark/tracking.hpp>

namespace qdbsync {

namespace fs = std::filesystem;
using quenlark::Connection;
using quenlark::sync::EntityKind;
using quenlark::sync::Uuid;

// The one time every replica's clock is read against. Far ahead of any real clock the machine
// may have: the core stamps what it records at commit with the machine's own clock, and a reading
// behind every injected one only ever falls under the hybrid clock's last stamp.
struct World {
    std::int64_t millis = 1'893'456'000'000;  // 2030-01-01 00:00:00 UTC
};

// "yyyy-MM-dd HH:mm:ss" of a time in milliseconds, as the core stores times.
std::string stored_time(std::int64_t millis);
// Lower-case 8-4-4-4-12 of a 16-byte blob read as hex() from SQLite.
std::string uuid_text_of_hex(const std::string& hex);

// What the replicas did, all of them together, for the properties that span them.
struct Ledger {
    // Every finished time entry ever seen in any database, by uuid text.
    std::set<std::string> entries_seen;
    // Entries a user deleted (the entry itself, or with its task).
    std::set<std::string> entries_removed;
    // Actions refused by the core's own rules (a conflict, a rule), by what was tried.
    std::map<std::string, int> refused;
    std::map<std::string, int> done;
};

class DbReplica {
public:
    // A fresh database made from `migrated` (a migrated template), sync on for `folder`.
    DbReplica(std::string name, const fs::path& migrated, fs::path database, fs::path folder, World& world,
              Ledger& ledger, std::int64_t skewMillis);
    // A copy of `original`'s database file taken now (a database carried to a new machine),
    // syncing with the folder of that machine.
    DbReplica(std::string name, DbReplica& original, fs::path database, fs::path folder, std::int64_t skewMillis);
    DbReplica(const DbReplica&) = delete;
    DbReplica& operator=(const DbReplica&) = delete;

    const std::string& name() const { return name_; }
    const fs::path& folder() const { return folder_; }
    const fs::path& database() const { return database_; }
    Connection& connection() { return *connection_; }
    std::int64_t physical_millis() const { return world_.millis + skew_; }
    quenlark::sync::MillisClock clock() const;
    std::int64_t skew() const { return skew_; }
    void set_skew(std::int64_t skewMillis) { skew_ = skewMillis; }
    // Whether this build records and exchanges at all (placeholders read as off).
    bool sync_on();

    // ---- user actions, each one write unit; false when the core refused it ----
    std::optional<std::int32_t> add_task(std::optional<std::int32_t> parent, const std::string& text);
    bool rename(std::int32_t task, const std::string& text);
    bool set_estimate(std::int32_t task, std::int32_t minutes);
    bool complete(std::int32_t task, bool done);
    bool block(std::int32_t task, bool blocked);
    // Puts the task under `parent` (none: the top level) at `index` of that list, numbered as
    // the page numbers a drop: the top level 0, 1, 2 ..., the group it lands in 0, 1, 2 ....
    bool move(std::int32_t task, std::optional<std::int32_t> parent, std::size_t index);
    bool remove_task(std::int32_t task);
    // Puts back the latest task this replica deleted, with its sub-tasks and entries (an undo).
    bool restore_latest();
    bool start(std::int32_t task);
    bool stop(const std::optional<std::string>& note = std::nullopt);
    // The task window's corrections of a finished entry: its note, and its start a little earlier.
    bool edit_entry(std::int32_t entry, const std::optional<std::string>& note, std::int64_t startEarlierSeconds);
    bool add_entry(std::int32_t task, std::int64_t minutesAgo, std::int64_t lengthMinutes);
    bool remove_entry(std::int32_t entry);
    bool new_sprint();
    // One of the above at random, on what this database holds now; with `undoDeletes` false
    // never a restore.
    void random_action(std::mt19937_64& random, bool undoDeletes = true);

    // One exchange in its own write unit, as the database thread runs it.
    quenlark::sync::ExchangeOutcome exchange();

    // ---- reading ----
    std::int32_t latest_sprint();
    std::vector<quenlark::Task> tasks_of(std::int32_t sprint);
    std::vector<std::int32_t> top_level(std::int32_t sprint);  // by order, then id
    std::vector<std::int32_t> children(std::int32_t parent);   // by order, then id
    std::vector<std::int32_t> entry_ids();
    std::optional<quenlark::tracking::Timer> timer();
    std::optional<std::string> uuid_of(EntityKind kind, std::int32_t localId);
    std::optional<std::int32_t> local_id_of(EntityKind kind, const std::string& uuid);
    // Whether the tables hold that row now (sync_rows keeps a uuid after its row is gone).
    bool holds(EntityKind kind, const std::string& uuid);
    std::optional<std::string> cell(EntityKind kind, const std::string& uuid, std::string_view column);
    std::optional<quenlark::sync::Hlc> stamp(EntityKind kind, const std::string& uuid, std::string_view column);
    // The uuid of the timer a sprint of this database runs now.
    std::optional<std::string> running_timer();
    std::string device();
    std::optional<std::string> text_of(std::int32_t task);
    std::optional<std::int32_t> parent_of(std::int32_t task);

    // The app's tables with rows named by their uuid and sibling order as a position: equal on
    // two replicas exactly when a user sees the same data on both.
    std::string tables_dump();
    // sync_cells, one line a cell with its value, stamp and change id.
    std::string cells_dump();
    // sync_cells as a merged state.
    quenlark::sync::ReplicaState merged_state();
    // What must hold on one database whatever else happened; empty when all does.
    std::vector<std::string> check_rules();

private:
    template <typename Action>
    bool act(const std::string& what, Action&& action);
    void after_write();

    std::string name_;
    fs::path database_;
    fs::path folder_;
    World& world_;
    Ledger& ledger_;
    std::int64_t skew_;
    std::unique_ptr<Connection> connection_;
    std::vector<quenlark::TaskBundle> deleted_;
    int actions_ = 0;
};

// The cells of a merged state in the form of DbReplica::cells_dump.
std::string cells_dump(const quenlark::sync::ReplicaState& state);
// What the tables must hold for a merged state, in the form of DbReplica::tables_dump: every
// live, complete row whose references are live, a running entry as its sprint's timer, siblings
// in (rank, uuid) order.
std::string expected_tables(const quenlark::sync::ReplicaState& state);
// Where two dumps first part, for a message a person can read ("equal" when they do not).
std::string first_difference(const std::string& left, const std::string& right);

// Carries the change files each replica writes to the others' folders: out of order, twice (also
// under the sync engines' conflict-copy names), cut short or damaged first and sent whole later,
// or held back by a partition. A file that meets another of the same name at its destination is
// kept beside it under a conflict-copy name, as the engines do.
class Courier {
public:
    Courier(std::vector<DbReplica*> replicas, std::uint64_t seed);

    // A replica that joins (a database copied to a new machine): everything published so far is
    // on its way to it.
    void add(DbReplica* replica);
    // Finds the files the replicas wrote since the last look.
    void collect();
    bool deliver_one();
    // Everything waiting, intact, partitions or not.
    void deliver_all();
    // Each replica named is cut off on its own, from every other; the rest still reach each other.
    void partition(std::set<std::size_t> cutOff) { cutOff_ = std::move(cutOff); }
    void heal() { cutOff_.clear(); }
    std::size_t waiting() const { return waiting_.size(); }
    // Every change of every file written, in the order the files were found.
    std::vector<quenlark::sync::Change> all_changes() const;
    std::size_t files() const { return files_.size(); }
    std::mt19937_64& random() { return random_; }
    // Files a replica wrote outside its own device folder, or wrote twice: a fault of the writer.
    std::vector<std::string> misplaced;
    int cut_short = 0;
    int damaged = 0;
    int conflict_copies = 0;
    int name_clashes = 0;

private:
    struct Published {
        std::size_t from;
        fs::path relative;  // Quenlark/<device>/<name>
        std::vector<std::uint8_t> bytes;
    };
    struct Delivery {
        std::size_t file;
        std::size_t to;
    };
    void put(const Delivery& d, const std::vector<std::uint8_t>& bytes, const std::string& name);
    bool blocked(const Delivery& d) const;

    std::vector<DbReplica*> replicas_;
    std::mt19937_64 random_;
    std::vector<Published> files_;
    std::set<fs::path> seen_;
    // What the courier itself wrote into a folder, and from which published file.
    std::map<fs::path, std::size_t> put_;
    std::vector<Delivery> waiting_;
    std::set<std::size_t> cutOff_;
};

// Exchanges, carries and exchanges again until nothing new travels and no file waits; a file
// refused (a clock ahead) lets a minute pass before the next round. Answers the rounds it took,
// and the problems of the last round when it never came to rest.
struct Settled {
    int rounds = 0;
    bool at_rest = false;
    std::vector<std::string> problems;
};
Settled settle_all(World& world, const std::vector<DbReplica*>& replicas, Courier& courier);

// Everything that must hold once all changes have travelled: every replica's tables and cells
// equal, the cells a replay of every change file in stamp order, the rules on every database, no
// time entry lost. Empty when all holds.
std::vector<std::string> check_converged(const std::vector<DbReplica*>& replicas, const Courier& courier,
                                         const Ledger& ledger);

}  // namespace qdbsync
