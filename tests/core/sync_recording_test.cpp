// Recording this device's writes: what a write sends to the other machines, and what it must not.
#include "support.hpp"

#include <set>

#include <quenlark/sync.hpp>
#include <quenlark/sync/rank.hpp>
#include <quenlark/unit_of_work.hpp>

namespace qtest {
namespace {

namespace sync = quenlark::sync;

class SyncRecording : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        fs::create_directories(dir() / "synced");
    }

    void turnOn() {
        auto connection = open();
        quenlark::in_write(connection, "Turn on sync",
                           [&](quenlark::Connection& c) { sync::turn_on_sync(c, dir() / "synced", "desk"); });
    }

    // What waits to be exported, as "kind row column=value" with rows named a, b, c... in the
    // order they first appear, then emptied so the next step sees only its own.
    std::vector<std::string> takeOutbox() {
        std::vector<std::string> out;
        auto rows = column("SELECT kind || ' ' || hex(uuid) || ' ' || \"column\" || '=' || value FROM sync_outbox ORDER BY id");
        for (auto& line : rows) {
            auto first = line.find(' ');
            auto second = line.find(' ', first + 1);
            std::string hex = line.substr(first + 1, second - first - 1);
            if (!names_.contains(hex)) names_[hex] = std::string(1, static_cast<char>('a' + names_.size()));
            out.push_back(line.substr(0, first) + " " + names_[hex] + " " + line.substr(second + 1));
        }
        exec("DELETE FROM sync_outbox");
        return out;
    }

    void skipOutbox() { exec("DELETE FROM sync_outbox"); }

    int stamps() { return std::stoi(*scalar("SELECT count(DISTINCT millis || '.' || counter) FROM sync_outbox")); }

    // Writes with sqlite3's own hands, then a write unit records them, as the next write would.
    void recordNow() {
        auto connection = open();
        quenlark::in_write(connection, "Record", [](quenlark::Connection&) {});
    }

    // A row's uuid as the changes name it.
    std::string uuidText(int kind, int id) {
        return *scalar(
            "SELECT lower(substr(hex(uuid),1,8)||'-'||substr(hex(uuid),9,4)||'-'||substr(hex(uuid),13,4)||'-'||"
            "substr(hex(uuid),17,4)||'-'||substr(hex(uuid),21)) FROM sync_rows WHERE kind = " +
            std::to_string(kind) + " AND local_id = " + std::to_string(id));
    }

    std::map<std::string, std::string> names_;
};

using Lines = std::vector<std::string>;

TEST_F(SyncRecording, NothingIsRecordedOrMarkedWhileSyncIsOff) {
    int sprint = addSprint();
    addTask(sprint, "A", 0);
    call("rename_task", Json{{"taskId", 1}, {"text", "B"}});
    EXPECT_EQ(count("sync_dirty"), 0);
    EXPECT_EQ(count("sync_outbox"), 0);
    EXPECT_EQ(count("sync_rows"), 0);
}

TEST_F(SyncRecording, TurningOnRecordsEveryRowThereIsWithOneStamp) {
    int sprint = addSprint();
    int parent = addTask(sprint, "Parent", 0);
    int child = addTask(sprint, "Child", 0, parent);
    addEntry(child, "2024-01-01 09:00:00", "2024-01-01 10:00:00", "notes");
    turnOn();
    EXPECT_EQ(stamps(), 1);
    auto out = takeOutbox();
    EXPECT_EQ(out, (Lines{
                       "1 a deleted=false",
                       "1 a created_at=\"2024-01-02 03:04:05\"",
                       "1 a is_current=true",
                       "2 b deleted=false",
                       "2 b created_at=\"2024-01-02 03:04:05\"",
                       "2 b text=\"Parent\"",
                       "2 b is_completed=false",
                       "2 b is_blocked=false",
                       "2 b time_estimate_in_minutes=0",
                       "2 b sprint_id=\"" + uuidText(1, sprint) + "\"",
                       "2 b parent_task_id=null",
                       "2 c deleted=false",
                       "2 c created_at=\"2024-01-02 03:04:05\"",
                       "2 c text=\"Child\"",
                       "2 c is_completed=false",
                       "2 c is_blocked=false",
                       "2 c time_estimate_in_minutes=0",
                       "2 c sprint_id=\"" + uuidText(1, sprint) + "\"",
                       "2 c parent_task_id=\"" + uuidText(2, parent) + "\"",
                       "3 d deleted=false",
                       "3 d task_id=\"" + uuidText(2, child) + "\"",
                       "3 d note=\"notes\"",
                       "3 d created_at=\"2024-01-01 09:00:00\"",
                       "3 d ended_at=\"2024-01-01 10:00:00\"",
                       "2 b rank=\"a0\"",
                       "2 c rank=\"a0\"",
                   }));
}

TEST_F(SyncRecording, EachWriteRecordsOnlyTheColumnsItChanged) {
    int sprint = addSprint();
    int a = addTask(sprint, "A", 0);
    turnOn();
    skipOutbox();
    struct Case {
        const char* command;
        Json args;
        Lines recorded;
    };
    const std::vector<Case> cases{
        {"rename_task", {{"taskId", a}, {"text", "Plan"}}, {"2 a text=\"Plan\""}},
        {"rename_task", {{"taskId", a}, {"text", "Plan"}}, {}},
        {"set_task_estimate", {{"taskId", a}, {"minutes", 90}}, {"2 a time_estimate_in_minutes=90"}},
        {"set_task_completed", {{"taskId", a}, {"completed", true}}, {"2 a is_completed=true"}},
        {"set_task_blocked", {{"taskId", a}, {"blocked", true}}, {"2 a is_blocked=true"}},
    };
    for (const auto& c : cases) {
        auto done = call(c.command, c.args);
        ASSERT_TRUE(done.ok) << c.command << ": " << done.body;
        EXPECT_EQ(takeOutbox(), c.recorded) << c.command << " " << c.args.dump();
    }
    EXPECT_EQ(count("sync_dirty"), 0);
}

// Ranks follow the local order; a move writes the rank of the task moved and nothing else, a
// renumbering writes nothing, and the ranks sort as the list stands.
TEST_F(SyncRecording, AMoveWritesOneRankAndTheRanksSortAsTheList) {
    int sprint = addSprint();
    for (int i = 0; i < 6; ++i) addTask(sprint, "T" + std::to_string(i), i);
    turnOn();
    skipOutbox();
    struct Case {
        const char* what;
        const char* sql;  // as the app renumbers: every order from 0
        std::size_t ranks;
    };
    const std::vector<Case> cases{
        {"last to first", "UPDATE tasks SET \"order\" = CASE id WHEN 6 THEN 0 ELSE id END", 1},
        {"all shifted by ten, same order", "UPDATE tasks SET \"order\" = \"order\" + 10", 0},
        {"second to the end", "UPDATE tasks SET \"order\" = CASE id WHEN 2 THEN 99 ELSE \"order\" END", 1},
        {"swap two neighbours", "UPDATE tasks SET \"order\" = CASE id WHEN 3 THEN 13 WHEN 4 THEN 12 ELSE \"order\" END", 1},
        {"reversed", "UPDATE tasks SET \"order\" = 100 - \"order\"", 5},
    };
    for (const auto& c : cases) {
        exec(c.sql);
        recordNow();
        auto out = takeOutbox();
        EXPECT_EQ(out.size(), c.ranks) << c.what;
        for (const auto& line : out) EXPECT_NE(line.find(" rank="), std::string::npos) << c.what << ": " << line;
        auto byOrder = column("SELECT id FROM tasks ORDER BY \"order\", id");
        auto byRank = column(
            "SELECT t.id FROM tasks AS t JOIN sync_rows AS r ON r.kind = 2 AND r.local_id = t.id "
            "JOIN sync_cells AS c ON c.kind = 2 AND c.uuid = r.uuid AND c.\"column\" = 'rank' "
            "ORDER BY json_extract(c.value, '$') COLLATE BINARY, r.uuid");
        EXPECT_EQ(byRank, byOrder) << c.what;
    }
}

TEST_F(SyncRecording, ADeleteIsATombstoneForTheTaskAndAllThatWentWithItAndAnUndoBringsItBack) {
    int sprint = addSprint();
    int parent = addTask(sprint, "Parent", 0);
    int child = addTask(sprint, "Child", 0, parent);
    addEntry(child, "2024-01-01 09:00:00", "2024-01-01 10:00:00");
    turnOn();
    skipOutbox();
    // As the app deletes: the sub-task and the entries go with it by the foreign keys' cascade.
    exec("DELETE FROM tasks WHERE id = " + std::to_string(parent));
    ASSERT_EQ(count("time_entries"), 0);
    recordNow();
    auto out = takeOutbox();
    std::sort(out.begin(), out.end());
    EXPECT_EQ(out, (Lines{"2 a deleted=true", "2 b deleted=true", "3 c deleted=true"}));

    // Put back with its ids, as undo does: the same rows come back everywhere.
    exec("INSERT INTO tasks (id, sprint_id, text, \"order\", created_at) VALUES (" + std::to_string(parent) + ", " +
         std::to_string(sprint) + ", 'Parent', 0, '" + kStamp + "')");
    recordNow();
    EXPECT_EQ(takeOutbox(), (Lines{"2 a deleted=false"}));
}

// Put back with its old order, a task may tie with one that took its place meanwhile and sit
// above it by id: it must be ranked where it now stands, or the other machines show it elsewhere.
TEST_F(SyncRecording, ATaskPutBackIsRankedWhereItComesBack) {
    int sprint = addSprint();
    int a = addTask(sprint, "A", 0);
    int x = addTask(sprint, "X", 1);
    turnOn();
    exec("DELETE FROM tasks WHERE id = " + std::to_string(x));
    recordNow();
    int y = addTask(sprint, "Y", 1);
    recordNow();
    // Y to the top, then A above it again: each move ranks the task moved.
    exec("UPDATE tasks SET \"order\" = CASE id WHEN " + std::to_string(y) + " THEN 0 ELSE 1 END");
    recordNow();
    exec("UPDATE tasks SET \"order\" = CASE id WHEN " + std::to_string(a) + " THEN 0 ELSE 1 END");
    recordNow();
    exec("INSERT INTO tasks (id, sprint_id, text, \"order\", created_at) VALUES (" + std::to_string(x) + ", " +
         std::to_string(sprint) + ", 'X', 1, '" + kStamp + "')");
    recordNow();
    auto byRank = column(
        "SELECT r.local_id FROM sync_rows AS r JOIN sync_cells AS c ON c.kind = 2 AND c.uuid = r.uuid "
        "AND c.\"column\" = 'rank' WHERE r.kind = 2 ORDER BY json_extract(c.value, '$') COLLATE BINARY, r.uuid");
    EXPECT_EQ(byRank, (std::vector<std::string>{std::to_string(a), std::to_string(x), std::to_string(y)}));
}

TEST_F(SyncRecording, ATimerIsOneRowFromItsStartToItsStop) {
    int sprint = addSprint();
    int a = addTask(sprint, "A", 0);
    int b = addTask(sprint, "B", 1);
    turnOn();
    skipOutbox();

    ASSERT_TRUE(call("start_task", Json{{"taskId", a}}).ok);
    auto started = *scalar("SELECT active_task_started_at FROM sprints");
    EXPECT_EQ(takeOutbox(), (Lines{"3 a deleted=false", "3 a task_id=\"" + uuidText(2, a) + "\"", "3 a note=null",
                                   "3 a created_at=\"" + started + "\"", "3 a ended_at=null"}));

    ASSERT_TRUE(call("set_tracking_note", Json{{"taskId", a}, {"startedAt", started}, {"note", "call"}}).ok);
    EXPECT_EQ(takeOutbox(), (Lines{"3 a note=\"call\""}));

    // Starting another task stops this one: its row ends, and the new timer is a new row.
    ASSERT_TRUE(call("start_task", Json{{"taskId", b}}).ok);
    auto ended = *scalar("SELECT ended_at FROM time_entries");
    auto restarted = *scalar("SELECT active_task_started_at FROM sprints");
    auto carried = scalar("SELECT json_quote(active_task_note) FROM sprints").value_or("null");
    EXPECT_EQ(takeOutbox(), (Lines{"3 a ended_at=\"" + ended + "\"", "3 b deleted=false",
                                   "3 b task_id=\"" + uuidText(2, b) + "\"", "3 b note=" + carried,
                                   "3 b created_at=\"" + restarted + "\"", "3 b ended_at=null"}));
    EXPECT_EQ(count("sync_timers"), 1);

    ASSERT_TRUE(call("stop_tracking", Json{{"taskId", b}, {"startedAt", restarted}}).ok);
    auto stopped = *scalar("SELECT ended_at FROM time_entries WHERE task_id = " + std::to_string(b));
    EXPECT_EQ(takeOutbox(), (Lines{"3 b ended_at=\"" + stopped + "\""}));
    EXPECT_EQ(count("sync_timers"), 0);
    EXPECT_EQ(count("time_entries"), 2);
}

TEST_F(SyncRecording, ATimerThrownAwayIsDeleted) {
    int sprint = addSprint();
    int a = addTask(sprint, "A", 0);
    turnOn();
    exec("UPDATE sprints SET active_task_id = " + std::to_string(a) + ", active_task_started_at = '2024-01-01 09:00:00'");
    recordNow();
    skipOutbox();
    exec("UPDATE sprints SET active_task_id = NULL, active_task_started_at = NULL");
    recordNow();
    EXPECT_EQ(takeOutbox(), (Lines{"3 a deleted=true"}));
}

// A change from another machine the tables could not take yet stays in the merged state: the
// next local write of another column must not send the old value back over it.
TEST_F(SyncRecording, ARemoteValueNotYetInTheTablesIsNotWrittenBackByTheNextLocalWrite) {
    int sprint = addSprint();
    int a = addTask(sprint, "A", 0);
    turnOn();
    skipOutbox();
    exec("UPDATE sync_cells SET value = '\"From elsewhere\"', millis = millis + 1 WHERE kind = 2 AND \"column\" = 'text'");
    ASSERT_TRUE(call("set_task_completed", Json{{"taskId", a}, {"completed", true}}).ok);
    EXPECT_EQ(takeOutbox(), (Lines{"2 a is_completed=true"}));
}

TEST_F(SyncRecording, AValueNoReaderWouldTakeStaysHereAndTheRestTravels) {
    int sprint = addSprint();
    int a = addTask(sprint, "A", 0);
    exec("UPDATE tasks SET created_at = 'yesterday' WHERE id = " + std::to_string(a));
    turnOn();
    auto out = takeOutbox();
    for (const auto& line : out) EXPECT_EQ(line.find("2 b created_at"), std::string::npos) << line;
    EXPECT_NE(std::find(out.begin(), out.end(), "2 b text=\"A\""), out.end());
}

TEST_F(SyncRecording, TurnedOffNothingIsRecordedAndTurnedOnAgainWhatChangedMeanwhileIs) {
    int sprint = addSprint();
    int a = addTask(sprint, "A", 0);
    int b = addTask(sprint, "B", 1);
    turnOn();
    skipOutbox();
    {
        auto connection = open();
        quenlark::in_write(connection, "Off", [](quenlark::Connection& c) { sync::turn_off_sync(c); });
    }
    call("rename_task", Json{{"taskId", a}, {"text", "A2"}});
    exec("DELETE FROM tasks WHERE id = " + std::to_string(b));
    EXPECT_EQ(count("sync_outbox"), 0);
    turnOn();
    auto out = takeOutbox();
    std::sort(out.begin(), out.end());
    EXPECT_EQ(out, (Lines{"2 a text=\"A2\"", "2 b deleted=true"}));
}

}  // namespace
}  // namespace qtest
