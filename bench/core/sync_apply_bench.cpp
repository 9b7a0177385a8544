// Sync over real databases: one device records its data and exports it, another applies it.
// Prints the time to apply about 10,000 changes from another device into a database (read,
// merge, repairs, written into the tables) and the change files' size per 1,000 entries; no
// limits are checked. Run:
//   [TMPDIR=/dev/shm] build/bench/core/quenlark_sync_apply_bench [entries] [runs]
#include <quenlark/sync.hpp>
#include <quenlark/unit_of_work.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <quenlark/db.hpp>
#include <quenlark/migrations.hpp>

namespace fs = std::filesystem;
using namespace quenlark;

namespace {

Connection migrated(const fs::path& db) {
    Connection c = Connection::open(db.string());
    c.execScript("PRAGMA foreign_keys = ON");
    if (!run_pending_migrations(c, embedded_migrations()).ok) std::abort();
    return c;
}

// One sprint, a task per 10 entries (every third a sub-task), entries of 25 minutes, a quarter
// with a note: five changes an entry, nine a task.
void fill(Connection& c, int entries) {
    const int tasks = std::max(1, entries / 10);
    c.execScript("BEGIN");
    c.execScript("INSERT INTO sprints (id, is_current, created_at, updated_at) VALUES (1, 1, '2026-12-01 08:00:00', "
                 "'2026-12-01 08:00:00')");
    for (int t = 1; t <= tasks; ++t) {
        const bool sub = t % 3 == 0;
        c.execScript("INSERT INTO tasks (id, sprint_id, parent_task_id, text, \"order\", time_estimate_in_minutes, "
                     "created_at, updated_at) VALUES (" +
                     std::to_string(t) + ", 1, " + (sub ? std::to_string(t - 1) : "NULL") + ", 'Task number " +
                     std::to_string(t) + "', " + std::to_string(t) +
                     ", 90, '2026-12-01 08:00:00', '2026-12-01 08:00:00')");
    }
    for (int i = 0; i < entries; ++i) {
        const long start = 1764576000L + static_cast<long>(i) * 1800;  // 2025-12-01 08:00 UTC, every 30 min
        char a[32], b[32];
        time_t s = start, e = start + 1500;
        std::strftime(a, sizeof a, "%Y-%m-%d %H:%M:%S", gmtime(&s));
        std::strftime(b, sizeof b, "%Y-%m-%d %H:%M:%S", gmtime(&e));
        c.execScript("INSERT INTO time_entries (task_id, note, created_at, ended_at) VALUES (" +
                     std::to_string(1 + i % tasks) + ", " + (i % 4 ? "NULL" : "'Call with the team'") + ", '" + a +
                     "', '" + b + "')");
    }
    c.execScript("COMMIT");
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::uintmax_t folder_bytes(const fs::path& folder) {
    std::uintmax_t total = 0;
    for (const auto& f : fs::recursive_directory_iterator(folder))
        if (f.is_regular_file() && f.path().extension() == ".qops") total += f.file_size();
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    // 1,640 entries and 164 tasks make about 10,000 changes.
    const int entries = argc > 1 ? std::atoi(argv[1]) : 1640;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quenlark-sync-apply-XXXXXX";
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path dir = pattern;
    const fs::path folder = dir / "synced";
    fs::create_directories(folder);

    std::size_t changes = 0;
    {
        Connection a = migrated(dir / "a.db");
        fill(a, entries);
        in_write(a, "Turn on sync", [&](Connection& c) { sync::turn_on_sync(c, folder, "desk"); });
        auto out = in_write(a, "Exchange", [&](Connection& c) { return sync::exchange(c); });
        changes = out.exported_changes;
    }
    const std::uintmax_t bytes = folder_bytes(folder);

    std::vector<double> apply;
    std::size_t applied = 0;
    for (int r = 0; r < runs; ++r) {
        const fs::path db = dir / ("b" + std::to_string(r) + ".db");
        Connection b = migrated(db);
        // An empty database: its first exchange exports nothing of its own and applies the other's.
        in_write(b, "Turn on sync", [&](Connection& c) { sync::turn_on_sync(c, folder, "laptop"); });
        const auto t0 = std::chrono::steady_clock::now();
        auto out = in_write(b, "Exchange", [&](Connection& c) { return sync::exchange(c); });
        apply.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        applied = out.applied_changes;
    }

    std::printf("Sync between two databases in %s: %d entries, %d tasks, one sprint\n", dir.parent_path().c_str(),
                entries, std::max(1, entries / 10));
    std::printf("changes exported                     %zu\n", changes);
    std::printf("change files                         %.1f KiB (%.1f KiB per 1,000 entries, %.0f bytes a change)\n",
                static_cast<double>(bytes) / 1024, static_cast<double>(bytes) / 1024 / entries * 1000,
                changes ? static_cast<double>(bytes) / static_cast<double>(changes) : 0.0);
    std::printf("apply on another device, median of %d  %.1f ms (%zu changes applied in the last run)\n", runs,
                median(apply), applied);
    fs::remove_all(dir);
    return 0;
}
