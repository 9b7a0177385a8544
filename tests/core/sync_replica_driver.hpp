#pragma once
// A headless replica of the sync engine for tests: one device with its own injected clock, its
// own copy of the synced folder, its merged state and the intent-level writes a user makes (each
// one transaction: one clock stamp, every changed column a change), judged by the same local
// rules the app keeps (two levels of nesting, one running timer). And a courier that carries
// the change files between the replicas' folders as a sync engine would on a bad day.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <quenlark/sync/change_file.hpp>
#include <quenlark/sync/hlc.hpp>
#include <quenlark/sync/replica_state.hpp>

namespace qsync {

namespace fs = std::filesystem;
using namespace quenlark::sync;

// The one time every replica's clock is read against, in milliseconds.
struct World {
    std::int64_t millis = 1'798'761'600'000;  // 2027-01-01 00:00:00 UTC
    std::mt19937_64 ids{1};                   // the random bits of every id made, seeded per run
};

// "yyyy-MM-dd HH:mm:ss" of a time in milliseconds, as the core stores times.
std::string stored_time(std::int64_t millis);

class Replica {
public:
    Replica(std::string name, fs::path folder, World& world, std::int64_t skewMillis = 0);

    const std::string& name() const { return name_; }
    const Uuid& device() const { return device_; }
    const fs::path& folder() const { return folder_; }
    const ReplicaState& state() const { return state_; }
    std::int64_t physical_millis() const { return world_.millis + skew_; }
    void set_skew(std::int64_t skewMillis) { skew_ = skewMillis; }

    // ---- writes (each answers false, writing nothing, when the local rules refuse it) ----
    Uuid create_sprint();
    Uuid add_task(const Uuid& sprint, std::optional<Uuid> parent, const std::string& text);
    bool rename(const Uuid& task, const std::string& text);
    // Puts the task under `parent` (none: the top level), just after `after` (none: first).
    bool move(const Uuid& task, std::optional<Uuid> parent, std::optional<Uuid> after);
    // The task with its sub-tasks and every entry of them; a timer of theirs stops with them.
    bool remove_task(const Uuid& task);
    // Starts the task; a running timer closes into its entry now. Answers the new entry.
    std::optional<Uuid> start(const Uuid& task);
    bool stop();

    // ---- reading ----
    bool live(EntityKind kind, const Uuid& row) const;
    std::optional<std::string> text_of(EntityKind kind, const Uuid& row, std::string_view column) const;
    std::optional<Uuid> ref_of(EntityKind kind, const Uuid& row, std::string_view column) const;
    std::vector<Uuid> live_rows(EntityKind kind) const;
    // Children in rank order (none: the sprint's top level).
    std::vector<Uuid> children(const Uuid& sprint, std::optional<Uuid> parent) const;
    std::optional<Uuid> running_entry() const;

    // ---- syncing ----
    // Writes what is not yet exported into this device's next change file; none when nothing is.
    std::optional<fs::path> export_changes();
    // Reads every change file of the other devices' folders not yet applied; each is applied
    // whole, with its repairs, or not at all and tried again next time. Answers the problems.
    std::vector<std::string> pick_up();
    std::size_t files_applied() const { return applied_.size(); }
    std::size_t pending_changes() const { return outbox_.size(); }

private:
    Uuid new_id();
    std::string end_now(const Uuid& entry) const;
    void write(std::vector<Change> changes);
    void settle();

    std::string name_;
    fs::path folder_;
    World& world_;
    std::int64_t skew_;
    Uuid device_;
    HybridClock clock_;
    ReplicaState state_;
    std::vector<Change> outbox_;
    std::uint64_t nextSeq_ = 1;
    std::set<fs::path> applied_;
};

// Carries change files from each replica's own device folder to the others' folders. On a bad
// day (seeded): out of order, twice (also under the sync engines' conflict-copy names), cut short
// or damaged first and sent whole later, or held back by a partition.
class Courier {
public:
    Courier(std::vector<Replica*> replicas, std::uint64_t seed);

    // Finds the files the replicas wrote since the last look.
    void collect();
    // One delivery, chosen at random among those waiting, with a fault or none.
    bool deliver_one();
    // Delivers everything waiting, intact, partitions or not.
    void deliver_all();
    // Each replica listed is cut off from every other: nothing it wrote leaves, nothing reaches it.
    void partition(std::set<std::size_t> cutOff) { cutOff_ = std::move(cutOff); }
    void heal() { cutOff_.clear(); }
    std::size_t waiting() const { return waiting_.size(); }
    // Every change of every file written, in the order the files were found.
    std::vector<Change> all_changes() const;
    // Faults dealt so far: files cut short, damaged, copied under a conflict name.
    int cut_short = 0;
    int damaged = 0;
    int conflict_copies = 0;
    std::mt19937_64& random() { return random_; }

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

    std::vector<Replica*> replicas_;
    std::mt19937_64 random_;
    std::vector<Published> files_;
    std::set<fs::path> seen_;
    std::vector<Delivery> waiting_;
    std::set<std::size_t> cutOff_;
};

// Exports, carries and picks up until nothing new travels; a file refused (a clock ahead) lets a
// minute pass before the next round. Answers the rounds it took.
int settle_all(World& world, const std::vector<Replica*>& replicas, Courier& courier);

// What must hold on a settled replica; empty when all does, else what broke.
std::vector<std::string> check_rules(const Replica& replica);

}  // namespace qsync
