// Does a command's cost follow the size of its answer or the size of the database? At 2,000
// tasks in the current sprint, one week's report and one task's entries, through dispatch, with
// 20,000 and with 200,000 entries. Each week holds about the same number of entries in both
// databases (the larger one covers ten times as many weeks), so equal times mean the cost does
// not grow with the table. Prints a table; no limits are checked. Run:
//   build/bench/core/quenlark_scale_bench [repetitions]
#include <quenlark/config.hpp>
#include <quenlark/dispatch.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <time.h>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

#include <quenlark/db.hpp>
#include <quenlark/migrations.hpp>
#include "task_fixture.hpp"

namespace fs = std::filesystem;
using namespace quenlark;

namespace {

constexpr int kTasks = 2000;
constexpr int kEntriesPerWeek = 2000;

std::string stamp(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

struct Database {
    std::string path;
    std::string weekStart, weekEnd;
    int task = 0;  // a task whose entries are asked for
};

// 2,000 tasks in sprint 1 (every third a sub-task), `entries` entries spread evenly over the
// weeks that ending on 2026-06-28, each on a random task.
Database generate(const fs::path& dir, int entries, bool withIndexes) {
    Database db;
    db.path = (dir / ("data-" + std::to_string(entries) + (withIndexes ? "" : "-noindex") + ".db")).string();
    Connection c = Connection::open(db.path);
    c.execScript("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;");
    auto migrations = embedded_migrations();
    if (!withIndexes) migrations.resize(4);
    if (!run_pending_migrations(c, migrations).ok) std::abort();
    const std::vector<int> ids = bench::begin_sprint_with_tasks(c, kTasks);
    std::mt19937 rng(7);
    const int weeks = entries / kEntriesPerWeek;
    const std::time_t end = 1782604800;  // 2026-06-28 00:00:00 UTC, a Sunday
    const std::time_t start = end - static_cast<std::time_t>(weeks) * 7 * 86400;
    const double step = static_cast<double>(end - start) / entries;
    // The task asked for has the same 50 entries in both databases; every other entry goes
    // to another task.
    const std::size_t measured = kTasks / 2;
    for (int i = 0; i < entries; ++i) {
        std::time_t t = start + static_cast<std::time_t>(i * step);
        std::size_t task = rng() % ids.size();
        if (i % (entries / 50) == 0) task = measured;
        else if (task == measured) task = 0;
        auto s = c.prepare("INSERT INTO time_entries (task_id, note, created_at, ended_at) VALUES (?, ?, ?, ?)");
        s.bind(1, ids[task]).bind(2, "worked on it").bind(3, stamp(t)).bind(4, stamp(t + 1500)).run();
    }
    c.execScript("COMMIT; PRAGMA wal_checkpoint(TRUNCATE);");
    db.weekStart = stamp(end - 7 * 86400);
    db.weekEnd = stamp(end - 1);
    db.task = ids[measured];
    return db;
}

double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Timing {
    double wall = 0, cpu = 0;
};

// The medians of the runs, in milliseconds, with standard output silenced while it runs. CPU
// time is shown beside wall time: on a shared machine the wall time also counts the waits for
// a processor.
Timing median_ms(const std::string& command, const std::string& args, int runs) {
    std::vector<double> times, cpu;
    std::fflush(stdout);
    int saved = dup(1);
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    for (int i = 0; i < runs; ++i) {
        double c0 = thread_cpu_ms();
        auto t0 = std::chrono::steady_clock::now();
        auto reply = dispatch(appConfig(), command, args);
        auto t1 = std::chrono::steady_clock::now();
        cpu.push_back(thread_cpu_ms() - c0);
        if (!reply.ok) {
            std::fprintf(stderr, "%s failed: %s\n", command.c_str(), reply.body.c_str());
            std::abort();
        }
        times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    return {times[times.size() / 2], cpu[cpu.size() / 2]};
}

// A year of entries in 2025, spread evenly over it and over the sprint's 2,000 tasks, as the
// window's benchmark seeds it (bench/app/responsiveness.mjs).
std::string generate_year(const fs::path& dir, int entries) {
    const std::string path = (dir / ("year-" + std::to_string(entries) + ".db")).string();
    Connection c = Connection::open(path);
    c.execScript("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;");
    if (!run_pending_migrations(c, embedded_migrations()).ok) std::abort();
    const std::vector<int> ids = bench::begin_sprint_with_tasks(c, kTasks);
    const std::time_t start = 1735689600;  // 2025-01-01 00:00:00 UTC
    const double step = 365.0 * 86400 / entries;
    for (int i = 0; i < entries; ++i) {
        const std::time_t t = start + static_cast<std::time_t>(i * step);
        c.prepare("INSERT INTO time_entries (task_id, note, created_at, ended_at) VALUES (?, NULL, ?, ?)")
            .bind(1, ids[static_cast<std::size_t>(i) % ids.size()]).bind(2, stamp(t)).bind(3, stamp(t + 120)).run();
    }
    c.execScript("COMMIT; PRAGMA wal_checkpoint(TRUNCATE);");
    return path;
}

std::size_t answer_bytes(const std::string& command, const std::string& args) {
    std::fflush(stdout);
    int saved = dup(1);
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    const auto reply = dispatch(appConfig(), command, args);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    return reply.body.size();
}

struct Row {
    const char* name;
    Timing small, large;
};

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    char tmpl[] = "/tmp/quenlark-scale-XXXXXX";
    fs::path dir = mkdtemp(tmpl);

    for (bool withIndexes : {true, false}) {
        Database small = generate(dir, 20000, withIndexes);
        Database large = generate(dir, 200000, withIndexes);
        Row report{"one week's get_report"}, entries{"one task's get_time_entries_for_task"};
        for (auto* db : {&small, &large}) {
            setenv("DATABASE_URL", db->path.c_str(), 1);
            Timing r = median_ms("get_report",
                                 R"({"sprintId":1,"startedAt":")" + db->weekStart + R"(","endedAt":")" + db->weekEnd + R"("})",
                                 runs);
            Timing e = median_ms("get_time_entries_for_task", R"({"selectedTaskId":)" + std::to_string(db->task) + "}", runs);
            (db == &small ? report.small : report.large) = r;
            (db == &small ? entries.small : entries.large) = e;
        }
        std::printf("\n%s (2,000 tasks, ~2,000 entries a week, median of %d calls through dispatch)\n",
                    withIndexes ? "With every migration" : "Without the lookup indexes (the first four migrations only)",
                    runs);
        std::printf("%-38s %-5s %15s %16s %8s\n", "command", "", "20,000 entries", "200,000 entries", "ratio");
        for (const Row& row : {report, entries}) {
            std::printf("%-38s %-5s %12.2f ms %13.2f ms %7.2fx\n", row.name, "wall", row.small.wall, row.large.wall,
                        row.large.wall / row.small.wall);
            std::printf("%-38s %-5s %12.2f ms %13.2f ms %7.2fx\n", "", "cpu", row.small.cpu, row.large.cpu,
                        row.large.cpu / row.small.cpu);
        }
    }

    // A year's report as the window asks for it: the cards, whatever the number of entries.
    {
        const std::string small = generate_year(dir, 20000), large = generate_year(dir, 200000);
        const std::string cardsArgs = R"({"sprintId":1,"fromDay":"2025-01-01","toDay":"2025-12-31"})";
        const std::string reportArgs = R"({"sprintId":1,"startedAt":"2025-01-01 00:00:00","endedAt":"2025-12-31 23:59:59"})";
        Row cards{"a year's get_report_cards"}, report{"a year's get_report"};
        std::size_t bytes[2][2] = {};
        for (const auto* path : {&small, &large}) {
            setenv("DATABASE_URL", path->c_str(), 1);
            const int i = path == &small ? 0 : 1;
            (i == 0 ? cards.small : cards.large) = median_ms("get_report_cards", cardsArgs, runs);
            (i == 0 ? report.small : report.large) = median_ms("get_report", reportArgs, std::max(3, runs / 3));
            bytes[0][i] = answer_bytes("get_report_cards", cardsArgs);
            bytes[1][i] = answer_bytes("get_report", reportArgs);
        }
        double load[3] = {0, 0, 0};
        getloadavg(load, 3);
        std::printf("\nA year's report (2,000 tasks, entries spread over 2025, through dispatch; load average %.2f %.2f %.2f)\n",
                    load[0], load[1], load[2]);
        std::printf("%-38s %-5s %15s %16s %8s\n", "command", "", "20,000 entries", "200,000 entries", "ratio");
        for (const Row& row : {cards, report}) {
            std::printf("%-38s %-5s %12.2f ms %13.2f ms %7.2fx\n", row.name, "wall", row.small.wall, row.large.wall,
                        row.large.wall / row.small.wall);
            std::printf("%-38s %-5s %12.2f ms %13.2f ms %7.2fx\n", "", "cpu", row.small.cpu, row.large.cpu,
                        row.large.cpu / row.small.cpu);
        }
        std::printf("%-38s %-5s %12.1f KB %13.1f KB\n", "answer of get_report_cards", "size", bytes[0][0] / 1024.0,
                    bytes[0][1] / 1024.0);
        std::printf("targets: get_report_cards at 200,000 entries at most 1.5x its time at 20,000 (%.2fx); "
                    "a year's cards under 1 MB (%.1f KB)\n",
                    cards.large.wall / cards.small.wall, bytes[0][1] / 1024.0);
        std::printf("%-38s %-5s %12.1f KB %13.1f KB\n", "answer of get_report", "size", bytes[1][0] / 1024.0,
                    bytes[1][1] / 1024.0);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
