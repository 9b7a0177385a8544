// How long an import of 100,000 entries takes, in its one transaction: a Quenlark export (one
// sprint, 2,000 tasks of which every third a sub-task, entries spread over about 3.4 years) and
// a Timewarrior export of 100,000 intervals over 200 tag sets, each into a fresh database
// (empty: the file keeps its ids) and into one holding another sprint already (new ids). Prints
// the median of the runs; no limits are checked. Run:
//   build-core/bench/core/quenlark_import_bench [entries] [runs]
#include <quenlark/config.hpp>
#include <quenlark/exchange.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <quenlark/db.hpp>
#include <quenlark/migrations.hpp>
#include "intervals.hpp"

namespace fs = std::filesystem;
using namespace quenlark;

namespace {

using bench::kTasks;
constexpr int kTagSets = 200;
const auto format = bench::utc_text;
const auto start_of = bench::interval_start;

std::string quenlark_export(int entries) {
    const std::string stamp = "\"2022-01-03 08:00:00\"";
    std::string out = "{\"format\":\"quenlark-export\",\"version\":1,\"application\":\"bench\",\"exported_at\":" + stamp +
                      ",\n\"sprints\":[{\"id\":1,\"is_current\":true,\"active_task_id\":null,\"active_task_started_at\":null,"
                      "\"active_task_note\":null,\"created_at\":" + stamp + ",\"updated_at\":" + stamp + "}],\n\"tasks\":[";
    for (int t = 1; t <= kTasks; ++t) {
        const bool sub = t % 3 == 0;
        out += (t > 1 ? ",\n" : "\n");
        out += "{\"id\":" + std::to_string(t) + ",\"sprint_id\":1,\"parent_task_id\":" +
               (sub ? std::to_string(t - 1) : std::string("null")) + ",\"text\":\"Task " + std::to_string(t) +
               "\",\"order\":" + std::to_string(t) + ",\"is_completed\":false,\"is_blocked\":false,"
               "\"time_spent_in_minutes\":0,\"time_estimate_in_minutes\":60,\"created_at\":" + stamp +
               ",\"updated_at\":" + stamp + "}";
    }
    out += "],\n\"time_entries\":[";
    std::mt19937 rng(7);
    for (int i = 0; i < entries; ++i) {
        const std::time_t start = start_of(i);
        out += (i ? ",\n" : "\n");
        out += "{\"id\":" + std::to_string(i + 1) + ",\"task_id\":" + std::to_string(1 + rng() % kTasks) +
               ",\"note\":" + (i % 4 ? std::string("null") : "\"note " + std::to_string(i) + "\"") +
               ",\"created_at\":\"" + format(start, "%Y-%m-%d %H:%M:%S") + "\",\"ended_at\":\"" +
               format(start + bench::kIntervalLength, "%Y-%m-%d %H:%M:%S") + "\",\"updated_at\":\"" +
               format(start + bench::kIntervalLength, "%Y-%m-%d %H:%M:%S") + "\"}";
    }
    return out + "]}\n";
}

std::string timewarrior_export(int intervals) {
    std::string out = "[";
    std::mt19937 rng(11);
    for (int i = 0; i < intervals; ++i) {
        const std::time_t start = start_of(i);
        const int set = static_cast<int>(rng() % kTagSets);
        out += (i ? ",\n" : "\n");
        out += "{\"id\":" + std::to_string(intervals - i) + ",\"start\":\"" + format(start, "%Y%m%dT%H%M%SZ") +
               "\",\"end\":\"" + format(start + bench::kIntervalLength, "%Y%m%dT%H%M%SZ") + "\",\"tags\":[\"project " +
               std::to_string(set % 20) + "\",\"kind " + std::to_string(set / 20) + "\"]" +
               (i % 4 ? "" : ",\"annotation\":\"note " + std::to_string(i) + "\"") + "}";
    }
    return out + "\n]\n";
}

// A migrated database; `opened` adds what any command leaves behind: an empty current sprint,
// and here also a sprint with a task and an entry, so the import takes new ids.
void fresh_database(const fs::path& path, bool withData) {
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path.string() + suffix);
    Connection c = Connection::open(path.string());
    c.execScript("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;");
    if (!run_pending_migrations(c, embedded_migrations()).ok) std::abort();
    if (withData)
        c.execScript(
            "INSERT INTO sprints (is_current) VALUES (1);"
            "INSERT INTO tasks (sprint_id, text) VALUES (1, 'Before');"
            "INSERT INTO time_entries (task_id, created_at, ended_at) VALUES (1, '2021-12-01 09:00:00', '2021-12-01 10:00:00');");
}

// Processor time of this process so far (user + system): on a shared machine the wall time also
// counts the waits for a processor.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int entries = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    char pattern[] = "/tmp/quenlark-import-bench-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    const fs::path db = dir / "data.db";
    setenv("DATABASE_URL", db.c_str(), 1);

    const std::string quenlark = quenlark_export(entries);
    const std::string timewarrior = timewarrior_export(entries);
    std::printf("import of %d entries (median of %d runs, seconds: wall, then processor)\n", entries, runs);
    struct Case {
        const char* name;
        exchange::Source source;
        const std::string* text;
        bool withData;
    };
    const Case cases[] = {
        {"quenlark export, into an empty database", exchange::Source::quenlark, &quenlark, false},
        {"quenlark export, into a database with data", exchange::Source::quenlark, &quenlark, true},
        {"timew export, into an empty database", exchange::Source::timewarrior, &timewarrior, false},
        {"timew export, into a database with data", exchange::Source::timewarrior, &timewarrior, true},
    };
    for (const auto& c : cases) {
        std::vector<double> seconds, cpu;
        for (int run = 0; run < runs; ++run) {
            fresh_database(db, c.withData);
            const auto begin = std::chrono::steady_clock::now();
            const double cpuBegin = cpu_seconds();
            const auto outcome = exchange::import_text(appConfig(), c.source, *c.text);
            seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
            cpu.push_back(cpu_seconds() - cpuBegin);
            if (outcome.entryCount != entries) std::abort();
        }
        std::printf("  %-46s %7.2f s %7.2f s\n", c.name, median(seconds), median(cpu));
    }
    fs::remove_all(dir);
    return 0;
}
