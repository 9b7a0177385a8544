// One month's report as a whole process, Quenlark beside Timewarrior, over the same 100,000
// intervals written into both stores from one generator. Prints the median wall time of each
// and the ratio; no limits are checked. Run through bench/core/timew_compare.sh, which installs
// Timewarrior first:
//   quenlark_timew_bench <path of quenlark_report_once> [repetitions]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <quenlark/db.hpp>
#include <quenlark/migrations.hpp>
#include "intervals.hpp"
#include "task_fixture.hpp"

extern char** environ;
namespace fs = std::filesystem;
using namespace quenlark;

namespace {

constexpr int kIntervals = 100000;
using bench::kTasks;
const auto format = bench::utc_text;

// Back-to-back intervals of 25 minutes every 30 minutes from 2022-01-03 08:00 UTC (about
// 3.4 years), each on one of 2,000 tasks; in Timewarrior the task's title is the tag.
void generate(const fs::path& dbPath, const fs::path& timewDir) {
    Connection c = Connection::open(dbPath.string());
    c.execScript("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;");
    if (!run_pending_migrations(c, embedded_migrations()).ok) std::abort();
    const std::vector<int> ids = bench::begin_sprint_with_tasks(c, kTasks);
    fs::create_directories(timewDir / "data");
    std::ofstream(timewDir / "timewarrior.cfg") << "verbose = no\n";
    std::map<std::string, std::ofstream> months;
    std::mt19937 rng(11);
    for (int i = 0; i < kIntervals; ++i) {
        const std::time_t start = bench::interval_start(i);
        const std::time_t end = bench::interval_end(i);
        int task = static_cast<int>(rng() % ids.size());
        c.prepare("INSERT INTO time_entries (task_id, note, created_at, ended_at) VALUES (?, NULL, ?, ?)")
            .bind(1, ids[task]).bind(2, format(start, "%Y-%m-%d %H:%M:%S")).bind(3, format(end, "%Y-%m-%d %H:%M:%S")).run();
        auto& file = months[format(start, "%Y-%m")];
        if (!file.is_open()) file.open(timewDir / "data" / (format(start, "%Y-%m") + ".data"));
        file << "inc " << format(start, "%Y%m%dT%H%M%SZ") << " - " << format(end, "%Y%m%dT%H%M%SZ") << " # \"Task "
             << task << "\"\n";
    }
    c.execScript("COMMIT; PRAGMA wal_checkpoint(TRUNCATE);");
}

struct Timing {
    double wall = 0, cpu = 0;
};

// Median wall time, and median processor time (user + system) of the child, of running the
// program to its end, its output thrown away. On a shared machine the wall time also counts
// the waits for a processor.
Timing median_ms(const std::vector<std::string>& argv, int runs) {
    std::vector<double> times, cpu;
    for (int r = 0; r < runs; ++r) {
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        auto t0 = std::chrono::steady_clock::now();
        pid_t pid;
        if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
            std::fprintf(stderr, "cannot run %s\n", args[0]);
            std::exit(1);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        cpu.push_back((usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                      (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
        auto t1 = std::chrono::steady_clock::now();
        posix_spawn_file_actions_destroy(&actions);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "%s failed with status %d\n", args[0], status);
            std::exit(1);
        }
        times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    return {times[times.size() / 2], cpu[cpu.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <quenlark_report_once> [repetitions]\n", argv[0]);
        return 2;
    }
    const std::string driver = fs::absolute(argv[1]).string();
    const int runs = argc > 2 ? std::atoi(argv[2]) : 11;
    char tmpl[] = "/tmp/quenlark-timew-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    fs::path dbPath = dir / "data.db";
    fs::path timewDir = dir / "timewarrior";
    generate(dbPath, timewDir);
    fs::current_path(dir);
    setenv("DATABASE_URL", dbPath.c_str(), 1);
    setenv("TIMEWARRIORDB", timewDir.c_str(), 1);

    // June 2023, in the middle of the range: about 1,440 intervals. The window asks for the cards
    // (the core adds up); get_report, every entry for the page to add up, is kept beside it.
    Timing cards = median_ms({driver, "cards", "1", "2023-06-01", "2023-06-30"}, runs);
    Timing quenlark = median_ms({driver, "1", "2023-06-01 00:00:00", "2023-06-30 23:59:59"}, runs);
    Timing timew = median_ms({"timew", "summary", "2023-06-01", "-", "2023-07-01"}, runs);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("One month's report over %d intervals, whole process, median of %d runs (load average %.2f %.2f %.2f)\n",
                kIntervals, runs, load[0], load[1], load[2]);
    std::printf("  %-44s %12s %12s %14s\n", "", "wall", "cpu", "timew / this");
    std::printf("  %-44s %9.2f ms %9.2f ms %13.1fx\n", "quenlark get_report_cards (the window's call)", cards.wall,
                cards.cpu, timew.wall / cards.wall);
    std::printf("  %-44s %9.2f ms %9.2f ms %13.1fx\n", "quenlark get_report (every entry)", quenlark.wall,
                quenlark.cpu, timew.wall / quenlark.wall);
    std::printf("  %-44s %9.2f ms %9.2f ms\n", "timew summary", timew.wall, timew.cpu);
    std::printf("  %-44s %11.1fx %11.1fx   (target: 15x)\n", "get_report_cards faster than timew by",
                timew.wall / cards.wall, timew.cpu / cards.cpu);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
