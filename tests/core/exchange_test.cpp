// Export and both importers: what a round trip keeps, what a file is refused for, how
// Timewarrior's tag sets become tasks, and a write that meets a running import.
#include "support.hpp"

#include <quenlark/error.hpp>
#include <quenlark/exchange.hpp>
#include <quenlark/london_clock.hpp>
#include <quenlark/tracking.hpp>
#include <quenlark/storage.hpp>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace qtest {
namespace {

namespace ex = quenlark::exchange;
using ex::Source;

// What an operation wrote on standard output (the connection's lines) is dropped; a failure
// comes through as it was thrown.
template <typename F>
auto quietly(F run) {
    testing::internal::CaptureStdout();
    try {
        auto result = run();
        testing::internal::GetCapturedStdout();
        return result;
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
}

class Exchange : public DbTest {
protected:
    std::string exportJson() {
        return quietly([] { return ex::export_json(quenlark::appConfig()); });
    }
    ex::ImportOutcome import(Source source, const std::string& text) {
        return quietly([&] { return ex::import_text(quenlark::appConfig(), source, text); });
    }
    // Every row of the three tables, as text.
    std::vector<std::string> rows() {
        std::vector<std::string> all;
        for (const char* sql :
             {"SELECT 's', id, is_current, active_task_id, active_task_started_at, active_task_note, created_at, updated_at "
              "FROM sprints ORDER BY id",
              "SELECT 't', id, sprint_id, parent_task_id, text, `order`, is_completed, is_blocked, "
              "time_spent_in_minutes, time_estimate_in_minutes, created_at, updated_at FROM tasks ORDER BY id",
              "SELECT 'e', id, task_id, note, created_at, ended_at, updated_at FROM time_entries ORDER BY id"}) {
            auto connection = open();
            auto statement = connection.prepare(sql);
            while (statement.step()) {
                std::string row;
                for (int i = 0; i < 12; ++i) row += statement.columnOptionalText(i).value_or("NULL") + "|";
                all.push_back(row);
            }
        }
        return all;
    }
    // Another database file from here on, migrated.
    void useDatabase(const std::string& name) {
        env_.set("DATABASE_URL", (dir() / name).string());
        quietly([] {
            quenlark::apply_migrations_at_startup(quenlark::appConfig());
            return 0;
        });
    }
    fs::path currentDb() const { return fs::path(std::getenv("DATABASE_URL")); }
    // The test's own database with no rows again, ids counted from 1.
    void emptyTables() {
        exec("DELETE FROM time_entries; DELETE FROM tasks; DELETE FROM sprints; "
             "DELETE FROM sqlite_sequence WHERE name IN ('sprints', 'tasks', 'time_entries')");
    }

    // Two sprints, a parent with its sub-task, notes, the current sprint tracking a task, and
    // ids with gaps.
    void seed() {
        addSprint(false);
        addSprint(true);
        exec("INSERT INTO tasks (id, sprint_id, parent_task_id, text, `order`, is_completed, is_blocked, "
             "time_estimate_in_minutes, created_at, updated_at) VALUES "
             "(3, 1, NULL, 'Parent', 0, 1, 0, 120, '2024-01-02 03:04:05', '2024-01-02 03:04:06'),"
             "(4, 1, 3, 'Child, with a comma', 0, 0, 1, 0, '2024-01-02 03:04:05', '2024-01-02 03:04:05'),"
             "(9, 2, NULL, 'Other \"quoted\"', 1, 0, 0, 30, '2024-01-03 03:04:05', '2024-01-03 03:04:05')");
        exec("INSERT INTO time_entries (id, task_id, note, created_at, ended_at, updated_at) VALUES "
             "(5, 4, 'line one', '2024-01-02 09:00:00', '2024-01-02 09:30:00', '2024-01-02 09:30:00'),"
             "(8, 9, NULL, '2024-01-03 10:00:00', '2024-01-03 11:00:05', '2024-01-03 11:00:05');"
             "UPDATE sprints SET active_task_id = 9, active_task_started_at = '2024-01-03 12:00:00', "
             "active_task_note = 'running' WHERE id = 2");
    }
};

std::string without_exported_at(const std::string& text) {
    std::string out;
    for (const auto& line : lines_of(text))
        if (line.find("\"exported_at\"") == std::string::npos) out += line + "\n";
    return out;
}

// ---- JSON round trips -------------------------------------------------------------------------

struct RoundTripCase {
    std::string name;
    std::string before;  // what the receiving database went through: SQL, or a command's name
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class JsonRoundTrip : public Exchange, public testing::WithParamInterface<RoundTripCase> {};

// Into a database without tasks and entries, the file's rows come back exactly, ids and times
// included, whether or not a command has opened that database (and left its empty sprint).
TEST_P(JsonRoundTrip, AnEmptyDatabaseTakesTheFileAsItIs) {
    seed();
    const std::string first = exportJson();
    const auto stored = rows();

    useDatabase("second.db");
    const auto& c = GetParam();
    if (!c.before.empty()) {
        ASSERT_TRUE(call("js_get_latest_sprint").ok);
        if (c.before == "create_new_sprint") {
            ASSERT_TRUE(call("create_new_sprint").ok);
        }
    }

    const auto outcome = import(Source::quenlark, first);
    EXPECT_TRUE(outcome.keptIds);
    EXPECT_EQ(outcome.sprintIds, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(outcome.taskCount, 3);
    EXPECT_EQ(outcome.entryCount, 2);
    EXPECT_EQ(rows(), stored);
    EXPECT_EQ(without_exported_at(exportJson()), without_exported_at(first));
}

INSTANTIATE_TEST_SUITE_P(Receivers, JsonRoundTrip,
                         testing::Values(RoundTripCase{"NeverOpened", ""},
                                         RoundTripCase{"OpenedByACommand", "js_get_latest_sprint"},
                                         RoundTripCase{"TwoEmptySprints", "create_new_sprint"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Exchange, IntoADatabaseWithDataTheFileComesAsNewPastSprints) {
    seed();
    const std::string file = exportJson();
    const auto outcome = import(Source::quenlark, file);
    EXPECT_FALSE(outcome.keptIds);
    EXPECT_EQ(outcome.sprintIds, (std::vector<std::int32_t>{3, 4}));
    EXPECT_EQ(column("SELECT id FROM sprints WHERE is_current"), (std::vector<std::string>{"2"}));
    EXPECT_EQ(column("SELECT t.text || ' < ' || p.text FROM tasks t JOIN tasks p ON p.id = t.parent_task_id "
                     "WHERE t.sprint_id = 3"),
              (std::vector<std::string>{"Child, with a comma < Parent"}));
    EXPECT_EQ(column("SELECT count(*) FROM time_entries e JOIN tasks t ON t.id = e.task_id WHERE t.sprint_id IN (3, 4)"),
              (std::vector<std::string>{"2"}));
}

// ---- refusals ---------------------------------------------------------------------------------

struct RefusalCase {
    std::string name;
    Source source;
    std::string text;
    std::string message;  // a part of the refusal
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusals : public Exchange, public testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, StoreNothingAndSayWhy) {
    seed();
    const auto before = rows();
    const auto& c = GetParam();
    try {
        import(c.source, c.text);
        ADD_FAILURE() << "the file was imported";
    } catch (const quenlark::Fatal& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        EXPECT_EQ(e.kind(), quenlark::ErrorKind::invalid) << e.what();
    }
    EXPECT_EQ(rows(), before);
}

std::string sprint_json(int id, bool current = false, const std::string& activeTask = "null",
                        const std::string& startedAt = "null") {
    return "{\"id\":" + std::to_string(id) + ",\"is_current\":" + (current ? "true" : "false") +
           ",\"active_task_id\":" + activeTask + ",\"active_task_started_at\":" + startedAt +
           ",\"active_task_note\":null,\"created_at\":\"2024-01-02 03:04:05\",\"updated_at\":\"2024-01-02 03:04:05\"}";
}

std::string task_json(int id, int sprint, const std::string& parent = "null", const std::string& text = "\"t\"",
                      const std::string& estimate = "0") {
    return "{\"id\":" + std::to_string(id) + ",\"sprint_id\":" + std::to_string(sprint) + ",\"parent_task_id\":" + parent +
           ",\"text\":" + text + ",\"order\":0,\"is_completed\":false,\"is_blocked\":false,\"time_spent_in_minutes\":0,"
           "\"time_estimate_in_minutes\":" + estimate + ",\"created_at\":\"2024-01-02 03:04:05\","
           "\"updated_at\":\"2024-01-02 03:04:05\"}";
}

std::string entry_json(int id, int task, const std::string& start = "2024-01-02 09:00:00",
                       const std::string& end = "2024-01-02 10:00:00") {
    return "{\"id\":" + std::to_string(id) + ",\"task_id\":" + std::to_string(task) +
           ",\"note\":null,\"created_at\":\"" + start + "\",\"ended_at\":\"" + end + "\",\"updated_at\":\"" + end + "\"}";
}

std::string export_of(const std::vector<std::string>& sprints, const std::vector<std::string>& tasks,
                      const std::vector<std::string>& entries) {
    auto list = [](const std::vector<std::string>& items) {
        std::string out;
        for (const auto& item : items) out += (out.empty() ? "" : ",") + item;
        return "[" + out + "]";
    };
    return "{\"format\":\"quenlark-export\",\"version\":1,\"sprints\":" + list(sprints) + ",\"tasks\":" + list(tasks) +
           ",\"time_entries\":" + list(entries) + "}";
}

std::string interval(const std::string& start, const std::string& end, const std::string& tags = "[\"a\"]") {
    return "{\"id\":1,\"start\":\"" + start + "\"" + (end.empty() ? "" : ",\"end\":\"" + end + "\"") + ",\"tags\":" + tags + "}";
}

INSTANTIATE_TEST_SUITE_P(
    Files, Refusals,
    testing::Values(
        RefusalCase{"NotJson", Source::quenlark, "not json", "The file is not JSON"},
        RefusalCase{"OtherFormat", Source::quenlark, "{\"format\":\"other\"}", "not a Quenlark export"},
        RefusalCase{"OtherVersion", Source::quenlark,
                    "{\"format\":\"quenlark-export\",\"version\":2,\"sprints\":[],\"tasks\":[],\"time_entries\":[]}",
                    "this Quenlark reads version 1"},
        RefusalCase{"RecordThatDoesNotDecode", Source::quenlark,
                    export_of({sprint_json(1)}, {"{\"id\":\"x\"}"}, {}), "tasks[0] in the file is not valid"},
        RefusalCase{"TaskOfAMissingSprint", Source::quenlark, export_of({sprint_json(1)}, {task_json(1, 9)}, {}),
                    "belongs to sprint 9, which is not in the file"},
        RefusalCase{"TaskListedTwice", Source::quenlark,
                    export_of({sprint_json(1)}, {task_json(1, 1), task_json(1, 1)}, {}), "Task 1 is listed twice"},
        RefusalCase{"EntryOfAMissingTask", Source::quenlark,
                    export_of({sprint_json(1)}, {task_json(1, 1)}, {entry_json(1, 4)}),
                    "belongs to task 4, which is not in the file"},
        RefusalCase{"TwoCurrentSprints", Source::quenlark, export_of({sprint_json(1, true), sprint_json(2, true)}, {}, {}),
                    "More than one sprint is marked current"},
        // The rules of every write: times are plain UTC readings, an entry ends after it starts.
        RefusalCase{"EntryEndingBeforeItStarts", Source::quenlark,
                    export_of({sprint_json(1)}, {task_json(1, 1)}, {entry_json(1, 1, "2024-01-02 10:00:00", "2024-01-02 09:00:00")}),
                    "Time entry 1 of the file: The entry was not saved: it ends before it starts."},
        RefusalCase{"NoSuchTime", Source::quenlark,
                    export_of({sprint_json(1)}, {task_json(1, 1)}, {entry_json(1, 1, "2026-02-30 25:61:00")}),
                    "Time entry 1 of the file: The time was not saved"},
        RefusalCase{"AWordForATime", Source::quenlark,
                    export_of({sprint_json(1)}, {task_json(1, 1)}, {entry_json(1, 1, "yesterday")}),
                    "Time entry 1 of the file: The time was not saved"},
        RefusalCase{"AnIsoTime", Source::quenlark,
                    export_of({sprint_json(1)}, {task_json(1, 1)}, {entry_json(1, 1, "2024-01-02T09:00:00Z")}),
                    "Time entry 1 of the file: The time was not saved"},
        RefusalCase{"TrackingSinceNoTime", Source::quenlark,
                    export_of({sprint_json(1, true, "1", "\"soon\"")}, {task_json(1, 1)}, {}),
                    "Sprint 1 of the file: The time was not saved"},
        // The rules of every task row, in the words every front end uses, with the row named.
        RefusalCase{"TaskItsOwnParent", Source::quenlark, export_of({sprint_json(1)}, {task_json(1, 1, "1")}, {}),
                    "a task cannot be its own parent"},
        RefusalCase{"ParentsInALoop", Source::quenlark,
                    export_of({sprint_json(1)}, {task_json(1, 1, "2"), task_json(2, 1, "1")}, {}),
                    "their parents form a loop"},
        RefusalCase{"ThirdLevel", Source::quenlark,
                    export_of({sprint_json(1)}, {task_json(1, 1), task_json(2, 1, "1"), task_json(3, 1, "2")}, {}),
                    "tasks nest two levels only"},
        RefusalCase{"SubTaskUnderAnotherSprintsTask", Source::quenlark,
                    export_of({sprint_json(1), sprint_json(2)}, {task_json(1, 1), task_json(2, 2, "1")}, {}),
                    "its parent task belongs to another sprint"},
        RefusalCase{"TaskIdAtTheLimit", Source::quenlark, export_of({sprint_json(1)}, {task_json(2147483647, 1)}, {}),
                    "Task 2147483647 of the file: The row was not stored: an id must be a whole number"},
        RefusalCase{"TaskIdPastWhatTheCounterCanFollow", Source::quenlark,
                    export_of({sprint_json(1)}, {task_json(1000000001, 1)}, {}), "an id must be a whole number"},
        RefusalCase{"NegativeTaskId", Source::quenlark, export_of({sprint_json(1)}, {task_json(-4, 1)}, {}),
                    "an id must be a whole number"},
        RefusalCase{"SprintIdAtTheLimit", Source::quenlark, export_of({sprint_json(2147483647)}, {}, {}),
                    "Sprint 2147483647 of the file: The row was not stored"},
        RefusalCase{"EntryIdAtTheLimit", Source::quenlark,
                    export_of({sprint_json(1)}, {task_json(1, 1)}, {entry_json(2147483647, 1)}),
                    "Time entry 2147483647 of the file: The row was not stored"},
        RefusalCase{"NegativeEstimate", Source::quenlark, export_of({sprint_json(1)}, {task_json(1, 1, "null", "\"t\"", "-1")}, {}),
                    "Task 1 of the file: The estimate was not stored"},
        RefusalCase{"EstimateOverTenThousandHours", Source::quenlark,
                    export_of({sprint_json(1)}, {task_json(1, 1, "null", "\"t\"", "600001")}, {}),
                    "The estimate was not stored: it must be from 0 to 10,000 hours."},
        RefusalCase{"NameTooLong", Source::quenlark,
                    export_of({sprint_json(1)}, {task_json(1, 1, "null", "\"" + std::string(501, 'x') + "\"")}, {}),
                    "a task's name can be at most 500 characters long"},
        RefusalCase{"TimerOnAnotherSprintsTask", Source::quenlark,
                    export_of({sprint_json(1, false, "2", "\"2024-01-02 09:00:00\""), sprint_json(2)},
                              {task_json(1, 1), task_json(2, 2)}, {}),
                    "Sprint 1 tracks task 2, which belongs to sprint 2"},
        RefusalCase{"TimewarriorEndingBeforeItStarts", Source::timewarrior,
                    "[" + interval("20261104T080000Z", "20261104T070000Z") + "]",
                    "Time entry 1 of the file: The entry was not saved: it ends before it starts."},
        RefusalCase{"TimewarriorNotAList", Source::timewarrior, "{\"a\":1}", "is not what `timew export` writes"},
        RefusalCase{"TimewarriorOpenInterval", Source::timewarrior, "[" + interval("20261104T080000Z", "") + "]",
                    "is still open"},
        RefusalCase{"TimewarriorNoTime", Source::timewarrior, "[" + interval("20260230T080000Z", "20260301T080000Z") + "]",
                    "has no start time that reads as yyyyMMddTHHmmssZ"}),
    [](const auto& info) { return info.param.name; });

// What the rules let through: the bounds themselves, a sub-task listed before its parent.
TEST_F(Exchange, RowsAtTheBoundsAreImported) {
    struct Accepted {
        std::string name;
        std::string file;
    };
    const std::vector<Accepted> cases{
        {"the highest id", export_of({sprint_json(1000000000)}, {task_json(1000000000, 1000000000)},
                                     {entry_json(1000000000, 1000000000)})},
        {"a sub-task before its parent", export_of({sprint_json(1)}, {task_json(1, 1, "2"), task_json(2, 1)}, {})},
        {"10,000 hours and 500 characters",
         export_of({sprint_json(1)}, {task_json(1, 1, "null", "\"" + std::string(500, 'x') + "\"", "600000")}, {})},
    };
    for (const auto& c : cases) {
        emptyTables();
        EXPECT_NO_THROW(import(Source::quenlark, c.file)) << c.name;
    }
}

// An empty database keeps the file's ids; the next task added after the highest one allowed is
// numbered after it, never wrapped to a negative id.
TEST_F(Exchange, TheNextTaskFollowsTheHighestImportedId) {
    const auto outcome = import(Source::quenlark, export_of({sprint_json(1, true)}, {task_json(1000000000, 1)}, {}));
    ASSERT_TRUE(outcome.keptIds);
    const auto added = call("js_create_task", Json{{"selectedSprintId", 1}});
    ASSERT_TRUE(added.ok) << added.body;
    EXPECT_EQ(added.json()["id"], 1000000001);
}

// An import never leaves a second timer: the one started last runs on, the other is closed into
// an entry where the later one started, as starting it would have done. In both directions.
TEST_F(Exchange, AnImportLeavesOneTimer) {
    struct TimerCase {
        std::string name;
        std::string storedStart;
        std::string fileStart;
        std::string runs;         // the task whose timer runs afterwards
        std::string closedEntry;  // the entry the other timer became: task|start|end|note
    };
    const std::vector<TimerCase> cases{
        {"the file's timer is older", "2024-01-03 12:00:00", "2024-01-03 10:00:00", "Stored",
         "File|2024-01-03 10:00:00|2024-01-03 12:00:00|file note"},
        {"the file's timer is newer", "2024-01-03 12:00:00", "2024-01-03 13:30:00", "File",
         "Stored|2024-01-03 12:00:00|2024-01-03 13:30:00|stored note"},
    };
    for (const auto& c : cases) {
        emptyTables();
        addSprint(true);
        exec("INSERT INTO tasks (id, sprint_id, text) VALUES (1, 1, 'Stored');"
             "UPDATE sprints SET active_task_id = 1, active_task_started_at = '" + c.storedStart +
             "', active_task_note = 'stored note' WHERE id = 1");
        std::string sprint = sprint_json(1, true, "1", "\"" + c.fileStart + "\"");
        const std::string noNote = "\"active_task_note\":null";
        sprint.replace(sprint.find(noNote), noNote.size(), "\"active_task_note\":\"file note\"");
        import(Source::quenlark, export_of({sprint}, {task_json(1, 1, "null", "\"File\"")}, {}));
        EXPECT_EQ(column("SELECT t.text FROM sprints s JOIN tasks t ON t.id = s.active_task_id "
                         "WHERE s.active_task_started_at IS NOT NULL"),
                  (std::vector<std::string>{c.runs}))
            << c.name;
        EXPECT_EQ(column("SELECT t.text || '|' || e.created_at || '|' || e.ended_at || '|' || e.note "
                         "FROM time_entries e JOIN tasks t ON t.id = e.task_id"),
                  (std::vector<std::string>{c.closedEntry}))
            << c.name;
    }
}

// ---- Timewarrior ------------------------------------------------------------------------------

// A task per set of tags; the task's name lists the tags, a tag that could be read as two (a
// comma) or as a quoted one (a quote) in double quotes, so two sets never share a name.
TEST_F(Exchange, EveryTagSetIsATaskOfItsOwnName) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"[\"a, b\"]", "\"a, b\""},
        {"[\"a\", \"b\"]", "a, b"},
        {"[\"b\", \"a\", \"a\"]", "a, b"},
        {"[\"say \\\"hi\\\"\"]", "\"say \"\"hi\"\"\""},
        {"[]", "(no tags)"},
        {"[\"(no tags)\"]", "\"(no tags)\""},
        {"[\"x,y\", \"z\"]", "\"x,y\", z"},
    };
    std::string file = "[";
    int hour = 10;
    for (const auto& [tags, name] : cases) {
        const std::string start = "20261102T" + std::to_string(hour) + "0000Z";
        const std::string end = "20261102T" + std::to_string(hour) + "3000Z";
        file += (file.size() > 1 ? "," : "") + interval(start, end, tags);
        ++hour;
    }
    file += "]";
    const auto outcome = import(Source::timewarrior, file);
    EXPECT_EQ(outcome.taskCount, static_cast<int>(cases.size()) - 1) << "[b, a, a] is the set [a, b]";
    std::vector<std::string> names;
    for (const auto& [tags, name] : cases)
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    EXPECT_EQ(column("SELECT text FROM tasks ORDER BY `order`"), names);
}

// ---- a write that meets a running import -----------------------------------------------------

// An import of another process holds the database; the window's stop waits for it and is
// stored once it ends, never dropped as "database is locked".
TEST_F(Exchange, AStopDuringAnImportWaitsAndIsStored) {
    addSprint(true);
    exec("INSERT INTO tasks (id, sprint_id, text) VALUES (1, 1, 'Tracked');"
         "UPDATE sprints SET active_task_id = 1, active_task_started_at = '2024-01-02 09:00:00' WHERE id = 1");
    const std::string sprint = call("get_sprint", Json{{"sprintId", 1}}).body;
    const std::string task = call("get_task", Json{{"taskId", 1}}).body;

    auto importing = open();
    auto held = std::make_unique<ex::ImportInProgress>(importing);
    auto writing = std::make_unique<quenlark::Transaction>(importing);
    importing.execScript("INSERT INTO sprints (is_current) VALUES (0)");

    auto stop = std::async(std::launch::async, [&] {
        return quenlark::dispatch(quenlark::appConfig(), "js_toggle_active_task",
                                  "{\"previousTask\":" + task + ",\"newTask\":null,\"sprint\":" + sprint + "}");
    });
    // Past the database's own busy wait, so only the import's lock can still hold the stop back.
    EXPECT_EQ(stop.wait_for(std::chrono::seconds(6)), std::future_status::timeout) << "the stop did not wait";
    writing->commit();
    writing.reset();
    held.reset();
    const auto reply = stop.get();
    EXPECT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(count("time_entries"), 1);
    EXPECT_EQ(count("sprints"), 2) << "the import's sprint is stored too";
}

// Every write waits for a running import, not only the timer's: a task added, renamed or done
// from the window or the terminal while a file is imported is stored once the import ends.
TEST_F(Exchange, TaskWritesDuringAnImportWaitAndAreStored) {
    struct WriteCase {
        std::string command;
        std::string args;
        std::string check;  // SQL answering "1" when the write is stored
    };
    const std::vector<WriteCase> cases{
        {"js_create_task", "{\"selectedSprintId\":1}", "SELECT count(*) = 2 FROM tasks"},
        {"rename_task", "{\"taskId\":1,\"text\":\"Renamed\",\"expectedText\":null}",
         "SELECT count(*) FROM tasks WHERE text = 'Renamed'"},
        {"set_task_completed", "{\"taskId\":1,\"completed\":true,\"expectedCompleted\":null}",
         "SELECT is_completed FROM tasks WHERE id = 1"},
    };
    for (const auto& c : cases) {
        emptyTables();
        addSprint(true);
        exec("INSERT INTO tasks (id, sprint_id, text) VALUES (1, 1, 'Task')");
        auto importing = open();
        auto held = std::make_unique<ex::ImportInProgress>(importing);
        auto writing = std::make_unique<quenlark::Transaction>(importing);
        importing.execScript("INSERT INTO sprints (is_current) VALUES (0)");
        auto write = std::async(std::launch::async,
                                [&] { return quenlark::dispatch(quenlark::appConfig(), c.command, c.args); });
        EXPECT_EQ(write.wait_for(std::chrono::seconds(6)), std::future_status::timeout) << c.command << " did not wait";
        writing->commit();
        writing.reset();
        held.reset();
        const auto reply = write.get();
        EXPECT_TRUE(reply.ok) << c.command << ": " << reply.body;
        EXPECT_EQ(scalar(c.check), "1") << c.command;
    }
}

// A press that meets an import keeps the time it was pressed at, not the time it was stored,
// from every front end: the window's toggle and stop, the terminal's stop, and a start (which
// closes the running timer there and starts the next from that moment).
TEST_F(Exchange, APressDuringAnImportKeepsTheTimeItWasPressed) {
    struct PressCase {
        std::string name;
        std::function<bool()> press;  // answers whether it was stored
        std::string runsAfter;        // the task tracked afterwards, empty for none
    };
    const std::string sprintRow = "{\"id\":1,\"is_current\":true,\"active_task_id\":1,"
                                  "\"active_task_started_at\":\"2024-01-02 09:00:00\",\"active_task_note\":null,"
                                  "\"created_at\":\"2024-01-02 03:04:05\",\"updated_at\":\"2024-01-02 03:04:05\"}";
    const auto wire = [](const std::string& name, const std::string& args) {
        return [name, args] {
            const auto reply = quenlark::dispatch(quenlark::appConfig(), name, args);
            EXPECT_TRUE(reply.ok) << name << ": " << reply.body;
            return reply.ok;
        };
    };
    const std::vector<PressCase> cases{
        {"the window's toggle",
         wire("js_toggle_active_task",
              "{\"previousTask\":" + task_json(1, 1) + ",\"newTask\":null,\"sprint\":" + sprintRow + "}"),
         ""},
        {"the window's stop", wire("stop_tracking", "{\"taskId\":1,\"startedAt\":\"2024-01-02 09:00:00\",\"note\":null}"), ""},
        {"the terminal's stop",
         [] {
             quietly([] { return quenlark::tracking::stop_tracking(quenlark::appConfig(), std::nullopt); });
             return true;
         },
         ""},
        {"the window's start of another task", wire("start_task", "{\"taskId\":2}"), "Next"},
    };
    for (const auto& c : cases) {
        emptyTables();
        addSprint(true);
        exec("INSERT INTO tasks (id, sprint_id, text) VALUES (1, 1, 'Tracked'), (2, 1, 'Next');"
             "UPDATE sprints SET active_task_id = 1, active_task_started_at = '2024-01-02 09:00:00' WHERE id = 1");
        auto importing = open();
        auto held = std::make_unique<ex::ImportInProgress>(importing);
        auto writing = std::make_unique<quenlark::Transaction>(importing);
        importing.execScript("INSERT INTO sprints (is_current) VALUES (0)");

        const std::string pressed = utc_now();
        auto press = std::async(std::launch::async, c.press);
        // Past the database's own busy wait: the press waits for the import.
        EXPECT_EQ(press.wait_for(std::chrono::seconds(6)), std::future_status::timeout) << c.name << " did not wait";
        writing->commit();
        writing.reset();
        held.reset();
        ASSERT_TRUE(press.get()) << c.name;
        const auto ended = scalar("SELECT ended_at FROM time_entries WHERE task_id = 1");
        ASSERT_TRUE(ended) << c.name;
        // Slack for the clock turning and a loaded machine starting the press late; the import held
        // the database for six seconds, so a time taken when stored would be past it.
        EXPECT_LE(*ended, quenlark::stored_reading(*quenlark::parse_stored_reading(pressed) + 3)) << c.name;
        EXPECT_GE(*ended, pressed) << c.name;
        if (c.runsAfter.empty()) {
            EXPECT_EQ(scalar("SELECT active_task_id FROM sprints WHERE id = 1"), std::nullopt) << c.name;
        } else {
            EXPECT_EQ(scalar("SELECT t.text FROM sprints s JOIN tasks t ON t.id = s.active_task_id WHERE s.id = 1"),
                      c.runsAfter)
                << c.name;
            EXPECT_EQ(scalar("SELECT active_task_started_at FROM sprints WHERE id = 1"), ended) << c.name;
        }
    }
}

// A start pressed while another writer held the database, whose stop was stored first: the new
// timer begins where that stop's entry ended, not at the press, so no two intervals overlap.
TEST_F(Exchange, AStartThatWaitedBeginsAfterAStopStoredFirst) {
    addSprint(true);
    exec("INSERT INTO tasks (id, sprint_id, text) VALUES (1, 1, 'Running'), (2, 1, 'Next');"
         "UPDATE sprints SET active_task_id = 1, active_task_started_at = '2024-01-02 09:00:00' WHERE id = 1");
    auto other = open();
    auto held = std::make_unique<ex::ImportInProgress>(other);
    auto writing = std::make_unique<quenlark::Transaction>(other);
    const std::string stoppedAt = quenlark::stored_reading(*quenlark::parse_stored_reading(utc_now()) + 2);
    other.execScript("INSERT INTO time_entries (task_id, created_at, ended_at) VALUES (1, '2024-01-02 09:00:00', '" +
                     stoppedAt + "'); UPDATE sprints SET active_task_id = NULL, active_task_started_at = NULL");
    auto start = std::async(std::launch::async,
                            [] { return quenlark::dispatch(quenlark::appConfig(), "start_task", "{\"taskId\":2}"); });
    EXPECT_EQ(start.wait_for(std::chrono::seconds(6)), std::future_status::timeout) << "the start did not wait";
    writing->commit();
    writing.reset();
    held.reset();
    const auto reply = start.get();
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(scalar("SELECT active_task_started_at FROM sprints WHERE id = 1"), stoppedAt);
}

}  // namespace
}  // namespace qtest
