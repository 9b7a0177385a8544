// What sync costs a write: the same commands through dispatch, as the window sends them, on one
// database with sync off and then on (every write recorded as changes in its own transaction).
// Prints the median per write and the ratio; no limits are checked. Run:
//   [TMPDIR=/dev/shm] build/bench/core/quenlark_sync_write_bench [writes] [runs]
#include <quenlark/config.hpp>
#include <quenlark/dispatch.hpp>
#include <quenlark/sync.hpp>
#include <quenlark/unit_of_work.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ctime>
#include <string>
#include <vector>

#include <unistd.h>

#include <quenlark/db.hpp>
#include <quenlark/migrations.hpp>

namespace fs = std::filesystem;
using namespace quenlark;

namespace {

constexpr int kTasks = 300;
constexpr int kEntries = 5000;

void must(const Reply& reply, const char* what) {
    if (!reply.ok) {
        std::fprintf(stderr, "%s failed: %s\n", what, reply.body.c_str());
        std::exit(1);
    }
}

// One sprint of 300 tasks (every third a sub-task) and 5,000 entries: a long sprint's list.
void fill(const fs::path& db) {
    Connection c = Connection::open(db.string());
    if (!run_pending_migrations(c, embedded_migrations()).ok) std::abort();
    c.execScript("BEGIN");
    c.execScript("INSERT INTO sprints (id, is_current, created_at, updated_at) VALUES (1, 1, '2026-12-01 08:00:00', "
                 "'2026-12-01 08:00:00')");
    for (int t = 1; t <= kTasks; ++t) {
        const bool sub = t % 3 == 0;
        c.execScript("INSERT INTO tasks (id, sprint_id, parent_task_id, text, \"order\", created_at, updated_at) "
                     "VALUES (" + std::to_string(t) + ", 1, " + (sub ? std::to_string(t - 1) : "NULL") + ", 'Task " +
                     std::to_string(t) + "', " + std::to_string(t) + ", '2026-12-01 08:00:00', '2026-12-01 08:00:00')");
    }
    for (int i = 0; i < kEntries; ++i) {
        char start[32], end[32];
        std::snprintf(start, sizeof start, "2026-12-%02d %02d:%02d:00", 1 + i / 200, 8 + (i / 20) % 10, (i % 20) * 3);
        std::snprintf(end, sizeof end, "2026-12-%02d %02d:%02d:30", 1 + i / 200, 8 + (i / 20) % 10, (i % 20) * 3);
        c.execScript("INSERT INTO time_entries (task_id, created_at, ended_at) VALUES (" +
                     std::to_string(1 + i % kTasks) + ", '" + start + "', '" + end + "')");
    }
    c.execScript("COMMIT");
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The process's processor time: what the write costs this process, less swayed than the wall
// clock by whatever else the machine runs.
double cpu_micros() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

using Write = std::function<void(const AppConfig&, const fs::path&, int)>;

struct Named {
    const char* name;
    Write write;
    int calls;  // dispatch calls per write
};

std::vector<Named> writes_measured() {
    return {
        {"rename_task",
         [](const AppConfig& config, const fs::path&, int i) {
             must(dispatch(config, "rename_task", "{\"taskId\":4,\"text\":\"Renamed " + std::to_string(i) + "\"}"),
                  "rename");
         },
         1},
        {"set_task_completed",
         [](const AppConfig& config, const fs::path&, int i) {
             must(dispatch(config, "set_task_completed",
                           std::string("{\"taskId\":7,\"completed\":") + (i % 2 ? "false" : "true") + "}"),
                  "tick");
         },
         1},
        {"start_task + stop_tracking",
         [](const AppConfig& config, const fs::path& db, int i) {
             const std::string task = std::to_string(10 + i % 50);
             must(dispatch(config, "start_task", "{\"taskId\":" + task + "}"), "start");
             // The stop names the start stored now, as the window does.
             std::string startedAt;
             {
                 Connection c = Connection::open(db.string());
                 auto select = c.prepare("SELECT active_task_started_at FROM sprints WHERE active_task_id IS NOT NULL");
                 if (select.step()) startedAt = select.columnText(0);
             }
             must(dispatch(config, "stop_tracking", "{\"taskId\":" + task + ",\"startedAt\":\"" + startedAt + "\"}"),
                  "stop");
         },
         2},
        {"update_task_places (a move)",
         [](const AppConfig& config, const fs::path&, int i) {
             // A top-level task to the other end of the list and back, as a drag sends it.
             must(dispatch(config, "update_task_places",
                           "{\"places\":[{\"id\":1,\"order\":" + std::to_string(i % 2 ? 0 : kTasks + 1) +
                               ",\"parent_task_id\":null}]}"),
                  "move");
         },
         1},
    };
}

}  // namespace

int main(int argc, char** argv) {
    const int writes = argc > 1 ? std::atoi(argv[1]) : 200;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    // TMPDIR=/dev/shm leaves out the disk's flush, which is most of a write's time on a laptop's
    // disk and the same with sync on or off.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quenlark-sync-write-XXXXXX";
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path dir = pattern;
    // Two databases alike, one with sync on; the runs alternate between them, so a load that
    // comes and goes weighs on both.
    const fs::path off = dir / "off.db", on = dir / "on.db";
    fill(off);
    fill(on);
    fs::create_directories(dir / "synced");

    {
        Connection c = Connection::open(on.string());
        in_write(c, "Turn on sync", [&](Connection& w) { sync::turn_on_sync(w, dir / "synced", "bench"); });
        // The seed is exported with the first exchange; the writes measured record on top of it.
        in_write(c, "Exchange", [&](Connection& w) { sync::exchange(w); });
    }
    AppConfig config = appConfig();
    config.diagnostics = DiagnosticsSink::none;

    std::printf("A write through dispatch, %d tasks and %d entries, in %s; median of %d runs of %d writes, "
                "alternating; processor time of this process, us per write\n",
                kTasks, kEntries, dir.parent_path().c_str(), runs, writes);
    std::printf("%-30s %10s %10s %7s\n", "write", "sync off", "sync on", "ratio");
    // QUENLARK_BENCH_ONLY=<name> measures one write (for a profiler).
    const char* only = std::getenv("QUENLARK_BENCH_ONLY");
    for (const auto& w : writes_measured()) {
        if (only && *only && std::string(w.name).find(only) == std::string::npos) continue;
        std::vector<double> offTimes, onTimes;
        for (int r = 0; r < runs; ++r) {
            for (const auto* db : {&off, &on}) {
                setenv("DATABASE_URL", db->c_str(), 1);
                const double t0 = cpu_micros();
                for (int i = 0; i < writes; ++i) w.write(config, *db, i);
                (db == &off ? offTimes : onTimes).push_back((cpu_micros() - t0) / writes);
            }
        }
        const double a = median(offTimes), b = median(onTimes);
        std::printf("%-30s %10.1f %10.1f %6.2fx\n", w.name, a, b, b / a);
    }
    fs::remove_all(dir);
    return 0;
}
