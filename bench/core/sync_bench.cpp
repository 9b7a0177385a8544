// The sync engine's cost on 100,000 changes from another device (one sprint, 2,000 tasks of
// which every third a sub-task, the rest time entries): writing them as one change file,
// reading it back, applying it to an empty replica and again (every change a repeat), and the
// repairs over the result. Also the change files' size per 1,000 entries. Prints the median of
// the runs; no limits are checked. Run:
//   build/bench/core/quenlark_sync_bench [changes] [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <quenlark/sync/change_file.hpp>
#include <quenlark/sync/rank.hpp>
#include <quenlark/sync/replica_state.hpp>

using namespace quenlark::sync;

namespace {

// 2,000 tasks for 100,000 changes (18,000 of them); fewer for a smaller run.
int task_count(std::size_t total) { return static_cast<int>(std::min<std::size_t>(2000, total / 50 + 1)); }

// The buffer holds exactly the 19 characters of a text such as 2027-01-01 09:00:00 and the closing
// null, so a longer pattern needs a larger one. The text is in UTC whatever the machine's time
// zone.
std::string stored_time(std::int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[20];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// The changes lie in the order sprint, tasks, entries, with five for each entry at the very end.
// main counts back from the end to pick out the entries, so nothing may be added after them.
struct Workload {
    std::vector<Change> changes;
    int tasks = 0;
    std::size_t entries = 0;
};

// Reads no clock and no random source, so the same total gives the same workload. Rows are added
// whole, which can leave the result just under the total: for 100,000 it is 3 sprint changes,
// 2,000 tasks of 9 and 16,399 entries of 5, together 99,998.
Workload make_workload(std::size_t total) {
    Workload w;
    const Uuid device = uuid_v8_from_name("bench device");
    std::int64_t ms = 1'798'761'600'000;
    std::uint16_t counter = 0;
    // ms is captured by reference, so an id carries the time of the row being built. The mask
    // keeps 12 bits of the counter, which come round after 4,096 ids; a task takes only ten within
    // its millisecond, so no pair of time and counter repeats.
    const auto id = [&] { return make_uuid_v7(ms, counter++ & 0xFFFU, static_cast<std::uint64_t>(w.changes.size()) * 2654435761ULL); };
    const auto add = [&](EntityKind kind, const Uuid& row, std::string_view name, std::string value, const Hlc& stamp) {
        w.changes.push_back(Change{kind, row, std::string(name), std::move(value), stamp, id()});
    };
    const Hlc first{ms, 0, device};
    const Uuid sprint = id();
    add(EntityKind::sprint, sprint, column::deleted, json_bool(false), first);
    add(EntityKind::sprint, sprint, column::created_at, json_text("2027-01-01 09:00:00"), first);
    add(EntityKind::sprint, sprint, column::is_current, json_bool(true), first);
    std::vector<Uuid> tasks;
    std::optional<std::string> rank;
    std::optional<Uuid> parent;
    w.tasks = task_count(total);
    // The 9 is the number of add calls in the body and must change with them, or the total could
    // be overshot.
    for (int i = 0; i < w.tasks && w.changes.size() + 9 <= total; ++i) {
        // Moving on a millisecond for each row makes its stamp later than those before it, though
        // the counter in the stamp stays 0.
        const Hlc stamp{++ms, 0, device};
        const Uuid task = id();
        // Tasks 0 and 1 are top-level and task 2 goes under task 1, then 5 under 4, and so on.
        const bool sub = i % 3 == 2 && parent;
        // With no upper bound, each rank falls after the previous task's, so rank order is
        // creation order.
        rank = rank_between(rank, std::nullopt);
        add(EntityKind::task, task, column::deleted, json_bool(false), stamp);
        add(EntityKind::task, task, column::created_at, json_text(stored_time(ms / 1000)), stamp);
        add(EntityKind::task, task, column::sprint_id, json_uuid(sprint), stamp);
        add(EntityKind::task, task, column::parent_task_id, sub ? json_uuid(*parent) : json_null(), stamp);
        add(EntityKind::task, task, column::text, json_text("Task number " + std::to_string(i) + " of the plan"), stamp);
        add(EntityKind::task, task, column::rank, json_text(*rank), stamp);
        add(EntityKind::task, task, column::is_completed, json_bool(i % 4 == 0), stamp);
        add(EntityKind::task, task, column::is_blocked, json_bool(false), stamp);
        add(EntityKind::task, task, column::time_estimate_in_minutes, json_int(60 * (i % 8)), stamp);
        // Only top-level tasks become parents, which keeps the nesting one level deep.
        if (!sub) parent = task;
        tasks.push_back(task);
    }
    std::int64_t start = 1'798'794'000;  // 2027-01-01 09:00:00
    while (w.changes.size() + 5 <= total) {
        const Hlc stamp{++ms, 0, device};
        const Uuid entry = id();
        // Scatters neighbouring entries over the tasks: with 2,000 of them the indexes run 0,
        // 1919, 1838. As 7919 shares no factor with 2,000, each task gets one entry before any
        // gets a second.
        const Uuid& task = tasks[w.entries * 7919 % tasks.size()];
        add(EntityKind::time_entry, entry, column::deleted, json_bool(false), stamp);
        add(EntityKind::time_entry, entry, column::task_id, json_uuid(task), stamp);
        add(EntityKind::time_entry, entry, column::note, w.entries % 3 == 0 ? json_text("Review with the team") : json_null(), stamp);
        add(EntityKind::time_entry, entry, column::created_at, json_text(stored_time(start)), stamp);
        add(EntityKind::time_entry, entry, column::ended_at, json_text(stored_time(start + 1500)), stamp);
        start += 1800;
        ++w.entries;
    }
    return w;
}

// What f assigns through its captures outlives the timing, so later steps use the last run's
// result. For an even number of runs this takes the upper of the two middle times.
template <typename F>
double median_ms(int runs, F&& f) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t total = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100'000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const Workload w = make_workload(total);
    const ChangeFileHeader header{kChangeFileFormatVersion, kSyncSchemaVersion, uuid_v8_from_name("bench device"), 1};

    std::vector<std::uint8_t> bytes;
    const double encode = median_ms(runs, [&] { bytes = encode_change_file(header, w.changes); });
    ChangeFileRead read;
    const double decode = median_ms(runs, [&] { read = decode_change_file(bytes); });
    // The steps below read the decoded changes, so a refused file has to end the run here.
    if (!read.file) {
        std::fprintf(stderr, "the bench's own file is refused: %s\n", read.problem.c_str());
        return 1;
    }
    ReplicaState state;
    // The reset belongs inside the timed function: without it, runs after the first would measure
    // repeats. Its time therefore includes discarding the previous run's state.
    const double apply = median_ms(runs, [&] {
        state = ReplicaState();
        for (const Change& c : read.file->changes) state.apply(c);
    });
    // There is no reset here on purpose: the state still holds the last run above, so each change
    // has been applied before.
    const double again = median_ms(runs, [&] {
        for (const Change& c : read.file->changes) state.apply(c);
    });
    std::size_t fixes = 0;
    const double repair = median_ms(runs, [&] { fixes = repairs(state).size(); });

    // Cuts off the sprint and task changes, so the size per 1,000 entries counts entries alone.
    // The 5 must match the add calls for an entry in make_workload.
    const std::vector<Change> entryChanges(w.changes.end() - static_cast<std::ptrdiff_t>(w.entries * 5), w.changes.end());
    const double perThousandEntries =
        w.entries == 0 ? 0.0
                       : static_cast<double>(encode_change_file(header, entryChanges).size()) /
                             static_cast<double>(w.entries) * 1000.0;

    std::printf("sync engine, %zu changes (%d tasks, %zu entries), median of %d runs\n", w.changes.size(), w.tasks,
                w.entries, runs);
    std::printf("  change file: %.2f MiB, %.1f bytes a change\n", static_cast<double>(bytes.size()) / (1024.0 * 1024.0),
                static_cast<double>(bytes.size()) / static_cast<double>(w.changes.size()));
    std::printf("  change files per 1,000 time entries: %.1f KiB\n", perThousandEntries / 1024.0);
    std::printf("  write (encode):              %8.1f ms\n", encode);
    std::printf("  read (decode, check):        %8.1f ms\n", decode);
    std::printf("  apply to an empty replica:   %8.1f ms  (%.0f changes/s)\n", apply,
                static_cast<double>(w.changes.size()) / apply * 1000.0);
    std::printf("  apply again (all repeats):   %8.1f ms\n", again);
    std::printf("  repairs over the result:     %8.1f ms  (%zu repairs due)\n", repair, fixes);
    // This adds three separate medians; the steps were not timed together.
    std::printf("  read + apply + repairs:      %8.1f ms\n", decode + apply + repair);
    return 0;
}
