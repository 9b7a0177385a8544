// Commands measured through dispatch, each beside its floor: the same statements and rows on a
// fresh connection with the bare SQLite C API and no JSON. Run:
//   build/bench/core/quenlark_core_bench
// The generated database lives in a temporary folder and is removed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <quenlark/dispatch.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include <quenlark/db.hpp>
#include <quenlark/migrations.hpp>

namespace fs = std::filesystem;
using namespace quenlark;

namespace {

// Other sprints hold 199 x 10 = 1,990 tasks beside the 2,000 measured ones. Of the entries, 60,000
// fall on the measured sprint, about 30 a task, and the other 40,000 on the rest, about 20 a task.
constexpr int kSprints = 200;
constexpr int kMeasuredTasks = 2000;
constexpr int kOtherTasksPerSprint = 10;
constexpr int kEntries = 100000;
constexpr int kMeasuredSprintEntries = 60000;

// Filled once by generate() and read by both sides of every comparison. Taking kSprints as the
// measured id relies on the sprints being inserted first, into an empty table, so that their ids
// run from 1 to 200.
struct Fixture {
    fs::path dir;
    std::string dbPath;
    int measuredSprint = kSprints;  // the last one, which is current
    int topTaskA = 0, topTaskB = 0;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Must run before any benchmark: it creates the database and sets the path, the environment
// variable and the two task ids they depend on.
void generate() {
    Fixture& f = fixture();
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/quenlark-bench-XXXXXX";
    f.dir = mkdtemp(tmpl);
    f.dbPath = (f.dir / "data.db").string();
    setenv("DATABASE_URL", f.dbPath.c_str(), 1);

    Connection c = Connection::open(f.dbPath);
    // SQLite keeps this setting per connection and ignores a change inside a transaction, so it
    // comes before BEGIN.
    c.execScript("PRAGMA foreign_keys = ON;");
    run_pending_migrations(c, embedded_migrations());
    // One transaction around all the inserts; otherwise each of the more than 100,000 rows would
    // be a commit of its own.
    c.execScript("BEGIN");
    // The fixed seed gives the same estimates, task choices and times on every run, so figures
    // from different runs compare the same data.
    std::mt19937 rng(42);
    for (int s = 1; s <= kSprints; ++s)
        c.prepare("INSERT INTO sprints (is_current, created_at, updated_at) VALUES (?, ?, ?)")
            .bind(1, s == kSprints).bind(2, "2026-01-01 08:00:00").bind(3, "2026-01-01 08:00:00").run();

    std::vector<int> measuredTasks, otherTasks;
    auto insertTask = [&](int sprint, std::optional<int> parent, int order) {
        c.prepare("INSERT INTO tasks (sprint_id, text, `order`, time_estimate_in_minutes, parent_task_id) "
                  "VALUES (?, ?, ?, ?, ?)")
            .bind(1, sprint).bind(2, "Write the quarterly planning notes for task " + std::to_string(order))
            .bind(3, order).bind(4, static_cast<int>(rng() % 480)).bind(5, std::optional<std::int32_t>(parent)).run();
        // The row id belongs to the connection's latest insert, so it is read before anything else
        // is inserted.
        return static_cast<int>(sqlite3_last_insert_rowid(c.handle()));
    };
    for (int s = 1; s < kSprints; ++s)
        for (int i = 0; i < kOtherTasksPerSprint; ++i) otherTasks.push_back(insertTask(s, std::nullopt, i));
    // Two thirds top-level, every third task a sub-task of the top-level task before it.
    std::vector<int> tops;
    // i = 0 and 1 are top-level and 2 is a sub-task of 1; then 3 and 4 are top-level and 5 is a
    // sub-task of 4. The first sub-task comes at i = 2, so tops is never empty when back() is
    // called. In all: 1,334 top-level tasks and 666 sub-tasks.
    for (int i = 0; i < kMeasuredTasks; ++i) {
        if (i % 3 == 2) measuredTasks.push_back(insertTask(f.measuredSprint, tops.back(), i));
        else {
            tops.push_back(insertTask(f.measuredSprint, std::nullopt, i));
            measuredTasks.push_back(tops.back());
        }
    }
    f.topTaskA = tops[0];
    f.topTaskB = tops[1];

    // Entries spread over 2026, one to three hours long.
    auto stamp = [](int dayOfYear, int minuteOfDay) {
        // Days count from 0 and must stay below 365, or the loop would walk past December. Day 59
        // loses 31, then 28, leaving 0 in month index 2: 2026-03-01.
        static const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        int month = 0;
        while (dayOfYear >= monthDays[month]) dayOfYear -= monthDays[month++];
        char buf[32];
        // Zero-padded fields make text order the same as time order, which the BETWEEN on
        // created_at in the report relies on.
        std::snprintf(buf, sizeof buf, "2026-%02d-%02d %02d:%02d:00", month + 1, dayOfYear + 1, minuteOfDay / 60,
                      minuteOfDay % 60);
        return std::string(buf);
    };
    for (int i = 0; i < kEntries; ++i) {
        int task = i < kMeasuredSprintEntries ? measuredTasks[rng() % measuredTasks.size()]
                                              : otherTasks[rng() % otherTasks.size()];
        // Starts lie between minute 480 and 959, 08:00 to 15:59. With 60 to 179 minutes added, the
        // latest end is minute 1138, or 18:58, so an entry stays within its day.
        int day = static_cast<int>(rng() % 365), start = 8 * 60 + static_cast<int>(rng() % 480);
        auto e = c.prepare("INSERT INTO time_entries (task_id, note, created_at, ended_at) VALUES (?, ?, ?, ?)");
        // Every fourth entry has a null note, so readers meet both text and NULL in that column.
        e.bind(1, task).bind(2, i % 4 ? std::optional<std::string>("Reviewed the pull request") : std::nullopt)
            .bind(3, stamp(day, start)).bind(4, stamp(day, std::min(start + 60 + static_cast<int>(rng() % 120), 1439))).run();
    }
    // The benchmarks open connections of their own, which see these rows only once they are
    // committed.
    c.execScript("COMMIT");
}

// Diagnostic lines go to standard output on every call; keep them out of the figures' way.
struct QuietStdout {
    QuietStdout() {
        // Whatever is already buffered goes to the real output first; after the switch it would
        // end up in /dev/null.
        std::fflush(stdout);
        saved = dup(1);
        std::freopen("/dev/null", "w", stdout);
    }
    ~QuietStdout() {
        // The order matters: leftover text is flushed while the stream still points at /dev/null,
        // then the saved descriptor is put back over 1 and the spare copy is closed.
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
    int saved;
};

// The dispatch side for commands whose arguments stay the same in every iteration. The output is
// restored when this returns, before the reporter prints the result.
void run(benchmark::State& state, std::string_view command, const std::string& args) {
    QuietStdout quiet;
    std::size_t bytes = 0;
    for (auto _ : state) {
        Reply reply = dispatch(appConfig(), command, args);
        if (!reply.ok) {
            // A failed run is marked as an error, and the loop has to be left by hand after that.
            // The collector in main skips such runs, so the command then has no line in the
            // closing table.
            state.SkipWithError(reply.body.c_str());
            break;
        }
        bytes = reply.body.size();
        benchmark::DoNotOptimize(reply);
    }
    // Shows the size of the last answer beside the time; it stays 0 if the first call fails.
    state.counters["answer_bytes"] = static_cast<double>(bytes);
}

// ---- floors -----------------------------------------------------------------------------

sqlite3* open_fresh() {
    // Called inside the timed loops, so each iteration also pays for opening the file and reading
    // the schema with an empty page cache. The caller closes the connection.
    sqlite3* db = nullptr;
    sqlite3_open_v2(fixture().dbPath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON;", nullptr, nullptr, nullptr);
    return db;
}

// Reads every column of every row, the way a record reader touches them.
std::size_t drain(sqlite3_stmt* st) {
    // Takes over the statement and finalizes it, so the caller must not use it afterwards. NULL
    // columns take the integer branch, where SQLite answers 0.
    std::size_t rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        int n = sqlite3_column_count(st);
        for (int i = 0; i < n; ++i) {
            if (sqlite3_column_type(st, i) == SQLITE_TEXT) benchmark::DoNotOptimize(sqlite3_column_text(st, i));
            else benchmark::DoNotOptimize(sqlite3_column_int(st, i));
        }
        ++rows;
    }
    sqlite3_finalize(st);
    return rows;
}

// Stops the whole program on SQL that does not compile, rather than timing a floor that does
// nothing. The caller finalizes the statement or hands it to drain().
sqlite3_stmt* prep(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        std::cerr << sqlite3_errmsg(db) << "\n";
        std::abort();
    }
    return st;
}

// The floors read these columns by position: 0 is the id, 2 the parent and 4 the order. Reordering
// the list means changing those indexes too.
const char* kTaskCols =
    "id, sprint_id, parent_task_id, text, `order`, is_completed, is_blocked, time_spent_in_minutes, "
    "time_estimate_in_minutes, created_at, updated_at";
const char* kEntryCols = "id, task_id, note, created_at, ended_at, updated_at";

// With parents, the measured sprint gives 2,000 ids followed by 666 parent ids that are already
// among them. The repeats do no harm in an IN list, which matches each row once, but each one
// takes a parameter.
std::vector<int> task_ids(sqlite3* db, int sprint, bool withParents) {
    sqlite3_stmt* st = prep(db, std::string("SELECT ") + kTaskCols + " FROM tasks WHERE sprint_id = ?");
    sqlite3_bind_int(st, 1, sprint);
    std::vector<int> ids, parents;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ids.push_back(sqlite3_column_int(st, 0));
        if (withParents && sqlite3_column_type(st, 2) != SQLITE_NULL) parents.push_back(sqlite3_column_int(st, 2));
    }
    sqlite3_finalize(st);
    ids.insert(ids.end(), parents.begin(), parents.end());
    return ids;
}

// 3 gives "?,?,?" and 0 gives an empty string, which SQLite accepts as an empty IN list. The count
// has to stay within SQLite's limit on bound parameters.
std::string placeholders(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += i ? ",?" : "?";
    return s;
}

void floor_get_tasks(benchmark::State& state) {
    for (auto _ : state) {
        sqlite3* db = open_fresh();
        sqlite3_stmt* st = prep(db, std::string("SELECT ") + kTaskCols + " FROM tasks WHERE sprint_id = ?");
        sqlite3_bind_int(st, 1, fixture().measuredSprint);
        // drain() finalizes the statement before the close below; sqlite3_close refuses a
        // connection that still has open statements.
        benchmark::DoNotOptimize(drain(st));
        sqlite3_close(db);
    }
}

void floor_entries_for_sprint(benchmark::State& state) {
    for (auto _ : state) {
        sqlite3* db = open_fresh();
        auto ids = task_ids(db, fixture().measuredSprint, false);
        sqlite3_stmt* st = prep(db, std::string("SELECT ") + kEntryCols + " FROM time_entries WHERE task_id IN (" +
                                        placeholders(ids.size()) + ")");
        // SQLite numbers parameters from 1 and the vector counts from 0, hence i + 1.
        for (std::size_t i = 0; i < ids.size(); ++i) sqlite3_bind_int(st, static_cast<int>(i + 1), ids[i]);
        benchmark::DoNotOptimize(drain(st));
        sqlite3_close(db);
    }
}

// Four queries in a row: the sprint's tasks with their parents, the month's entries on them, the
// tasks those entries name, and last those tasks again together with their parents.
void floor_report(benchmark::State& state) {
    for (auto _ : state) {
        sqlite3* db = open_fresh();
        auto ids = task_ids(db, fixture().measuredSprint, true);
        sqlite3_stmt* st = prep(db, std::string("SELECT ") + kEntryCols + " FROM time_entries WHERE task_id IN (" +
                                        placeholders(ids.size()) + ") AND created_at BETWEEN ? AND ?");
        // k carries on from the ids to the dates: after 2,666 ids the start of the month is
        // parameter 2,667 and the end 2,668. Both ends are included.
        int k = 1;
        for (int id : ids) sqlite3_bind_int(st, k++, id);
        sqlite3_bind_text(st, k++, "2026-03-01 00:00:00", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, k, "2026-03-31 23:59:59", -1, SQLITE_STATIC);
        // Used as a sorted set: many entries share a task, and each task id is to be asked for
        // once.
        std::map<int, bool> taskIds;
        while (sqlite3_step(st) == SQLITE_ROW) {
            taskIds[sqlite3_column_int(st, 1)] = true;
            for (int i = 0; i < 6; ++i) benchmark::DoNotOptimize(sqlite3_column_text(st, i));
        }
        sqlite3_finalize(st);
        std::vector<int> wanted;
        for (auto& [id, _] : taskIds) wanted.push_back(id);
        sqlite3_stmt* tasks = prep(db, std::string("SELECT ") + kTaskCols + " FROM tasks WHERE id IN (" +
                                           placeholders(wanted.size()) + ")");
        for (std::size_t i = 0; i < wanted.size(); ++i) sqlite3_bind_int(tasks, static_cast<int>(i + 1), wanted[i]);
        std::vector<int> parents;
        while (sqlite3_step(tasks) == SQLITE_ROW)
            if (sqlite3_column_type(tasks, 2) != SQLITE_NULL) parents.push_back(sqlite3_column_int(tasks, 2));
        sqlite3_finalize(tasks);
        // A parent may already be in the list when it has entries of its own; the IN below still
        // returns its row once.
        wanted.insert(wanted.end(), parents.begin(), parents.end());
        sqlite3_stmt* all = prep(db, std::string("SELECT ") + kTaskCols + " FROM tasks WHERE id IN (" +
                                         placeholders(wanted.size()) + ")");
        for (std::size_t i = 0; i < wanted.size(); ++i) sqlite3_bind_int(all, static_cast<int>(i + 1), wanted[i]);
        benchmark::DoNotOptimize(drain(all));
        sqlite3_close(db);
    }
}

void floor_toggle_switch(benchmark::State& state) {
    bool flip = false;
    for (auto _ : state) {
        // The first iteration goes from A to B and the second from B to A, so the active task
        // really changes each time.
        flip = !flip;
        int from = flip ? fixture().topTaskA : fixture().topTaskB;
        int to = flip ? fixture().topTaskB : fixture().topTaskA;
        sqlite3* db = open_fresh();
        sqlite3_stmt* ins = prep(db, "INSERT INTO time_entries (task_id, note, created_at) VALUES (?, ?, ?)");
        sqlite3_bind_int(ins, 1, from);
        sqlite3_bind_text(ins, 2, "Pairing", -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 3, "2026-12-01 09:00:00", -1, SQLITE_STATIC);
        // There is no BEGIN here, so this insert and the sprint update below are each committed
        // separately, and the time includes both commits.
        sqlite3_step(ins);
        sqlite3_finalize(ins);
        sqlite3_stmt* back = prep(db, std::string("SELECT ") + kEntryCols +
                                          " FROM time_entries WHERE task_id = ? ORDER BY id DESC LIMIT 1");
        // The highest id for the task is the row just inserted, so this reads back the new entry.
        sqlite3_bind_int(back, 1, from);
        drain(back);
        sqlite3_stmt* up = prep(db, "UPDATE sprints SET active_task_id = ?, active_task_started_at = CURRENT_TIMESTAMP WHERE id = ?");
        sqlite3_bind_int(up, 1, to);
        sqlite3_bind_int(up, 2, fixture().measuredSprint);
        sqlite3_step(up);
        sqlite3_finalize(up);
        sqlite3_stmt* latest = prep(db, "SELECT id, is_current, active_task_id, active_task_started_at, active_task_note, "
                                        "created_at, updated_at FROM sprints WHERE is_current = 1 ORDER BY id DESC LIMIT 1");
        drain(latest);
        sqlite3_close(db);
    }
}

void floor_create_task(benchmark::State& state) {
    const int sprint = 1;  // a small sprint, so the table keeps its shape over many iterations
    for (auto _ : state) {
        sqlite3* db = open_fresh();
        sqlite3_stmt* order = prep(db, std::string("SELECT ") + kTaskCols +
                                           " FROM tasks WHERE sprint_id = ? ORDER BY `order` DESC LIMIT 1");
        sqlite3_bind_int(order, 1, sprint);
        // Column 4 is the order. A sprint whose tasks run from 0 to 9 gets 10 next, and one
        // without tasks starts at 0.
        int next = sqlite3_step(order) == SQLITE_ROW ? sqlite3_column_int(order, 4) + 1 : 0;
        sqlite3_finalize(order);
        sqlite3_stmt* ins = prep(db, "INSERT INTO tasks (sprint_id, text, `order`, is_completed, is_blocked, "
                                     "time_spent_in_minutes, time_estimate_in_minutes) VALUES (?, 'New Index', ?, 0, 0, 0, 0)");
        sqlite3_bind_int(ins, 1, sprint);
        sqlite3_bind_int(ins, 2, next);
        sqlite3_step(ins);
        sqlite3_finalize(ins);
        sqlite3_stmt* back = prep(db, std::string("SELECT ") + kTaskCols +
                                          " FROM tasks WHERE sprint_id = ? ORDER BY id DESC LIMIT 1");
        sqlite3_bind_int(back, 1, sprint);
        drain(back);
        sqlite3_close(db);
    }
}

// The note goes into the JSON as it stands, so it must not contain quotes, backslashes or control
// characters.
std::string sprint_json(int active, const char* note) {
    return "{\"id\":" + std::to_string(fixture().measuredSprint) + ",\"is_current\":true,\"active_task_id\":" +
           std::to_string(active) + ",\"active_task_started_at\":\"2026-12-01 09:00:00\",\"active_task_note\":\"" +
           note + "\",\"created_at\":\"2026-01-01 08:00:00\",\"updated_at\":\"2026-01-01 08:00:00\"}";
}

// Only the task id and the sprint id vary; the other fields are fixed, whatever the stored row
// says.
std::string task_json(int id) {
    return "{\"id\":" + std::to_string(id) + ",\"sprint_id\":" + std::to_string(fixture().measuredSprint) +
           ",\"parent_task_id\":null,\"text\":\"t\",\"order\":0,\"is_completed\":false,\"is_blocked\":false,"
           "\"time_spent_in_minutes\":0,\"time_estimate_in_minutes\":0,\"created_at\":\"x\",\"updated_at\":\"x\","
           "\"children\":[]}";
}

// Separate from run() because the arguments swap the two tasks in every iteration, in the same A
// to B, B to A pattern as its floor.
void cmd_toggle_switch(benchmark::State& state) {
    QuietStdout quiet;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        int from = flip ? fixture().topTaskA : fixture().topTaskB;
        int to = flip ? fixture().topTaskB : fixture().topTaskA;
        // Building the argument text is kept out of the time, since the floor has no such step.
        state.PauseTiming();
        std::string args = "{\"previousTask\":" + task_json(from) + ",\"newTask\":" + task_json(to) +
                           ",\"sprint\":" + sprint_json(from, "Pairing") + "}";
        state.ResumeTiming();
        Reply reply = dispatch(appConfig(), "js_toggle_active_task", args);
        if (!reply.ok) {
            state.SkipWithError(reply.body.c_str());
            break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before the registrations, which put the measured sprint's id into their arguments.
    generate();
    const std::string sprint = std::to_string(fixture().measuredSprint);
    // The closing table finds its pairs by these names, so each command needs the same prefix
    // before "/dispatch" and "/floor".
    benchmark::RegisterBenchmark("js_get_tasks/dispatch", run, "js_get_tasks", "{\"sprintId\":" + sprint + "}");
    benchmark::RegisterBenchmark("js_get_tasks/floor", floor_get_tasks);
    benchmark::RegisterBenchmark("get_time_entries_for_sprint/dispatch", run, "get_time_entries_for_sprint",
                                 "{\"selectedSprintId\":" + sprint + "}");
    benchmark::RegisterBenchmark("get_time_entries_for_sprint/floor", floor_entries_for_sprint);
    // The month has to match the dates bound in floor_report, or the two sides would read
    // different entries.
    benchmark::RegisterBenchmark("get_report_month/dispatch", run, "get_report",
                                 "{\"sprintId\":" + sprint +
                                     ",\"startedAt\":\"2026-03-01 00:00:00\",\"endedAt\":\"2026-03-31 23:59:59\"}");
    benchmark::RegisterBenchmark("get_report_month/floor", floor_report);
    benchmark::RegisterBenchmark("js_toggle_active_task_switch/dispatch", cmd_toggle_switch);
    benchmark::RegisterBenchmark("js_toggle_active_task_switch/floor", floor_toggle_switch);
    benchmark::RegisterBenchmark("js_create_task/dispatch", run, "js_create_task", "{\"selectedSprintId\":1}");
    benchmark::RegisterBenchmark("js_create_task/floor", floor_create_task);

    benchmark::Initialize(&argc, argv);
    // Prints as the console reporter does and also keeps each time by benchmark name for the table
    // below. Times are in nanoseconds, the library's default unit, which no registration changes;
    // a later run of the same name replaces the earlier one.
    struct Collector : benchmark::ConsoleReporter {
        std::map<std::string, double> ns;
        void ReportRuns(const std::vector<Run>& runs) override {
            for (const auto& r : runs)
                if (!r.error_occurred) ns[r.benchmark_name()] = r.GetAdjustedRealTime();
            ConsoleReporter::ReportRuns(runs);
        }
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-32s %14s %14s %8s\n", "command", "dispatch", "floor", "ratio");
    for (const char* name : {"js_get_tasks", "get_time_entries_for_sprint", "get_report_month",
                             "js_toggle_active_task_switch", "js_create_task"}) {
        auto d = reporter.ns.find(std::string(name) + "/dispatch");
        auto f = reporter.ns.find(std::string(name) + "/floor");
        // A side is absent when it failed or a filter on the command line left it out; without
        // both there is no ratio to print.
        if (d == reporter.ns.end() || f == reporter.ns.end()) continue;
        // For example, 3,000,000 ns against 2,000,000 ns prints as 3.000 ms, 2.000 ms and 1.50x.
        std::printf("%-32s %11.3f ms %11.3f ms %7.2fx\n", name, d->second / 1e6, f->second / 1e6, d->second / f->second);
    }
    benchmark::Shutdown();
    fs::remove_all(fixture().dir);
    return 0;
}
