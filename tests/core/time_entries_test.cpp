// Tracking the active task and the commands that list, correct and delete time entries.
#include "support.hpp"

#include <algorithm>

namespace qtest {
namespace {

constexpr const char* kStart = "2024-02-03 08:00:00";
constexpr const char* kNote = "pairing";

// Sprint 1 (current) with tasks 5 and 7, as the page sees them.
class Tracking : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        addSprint();
        exec("INSERT INTO tasks (id, sprint_id, text) VALUES (5, 1, 'five'), (7, 1, 'seven')");
    }

    Json sprint(int id = 1) { return call("get_sprint", Json{{"sprintId", id}}).json(); }
    Json task(int id) { return call("get_task", Json{{"taskId", id}}).json(); }

    // Stores the tracking state and answers the sprint as the page would hold it.
    Json trackFive(const std::string& start = kStart) {
        exec("UPDATE sprints SET active_task_id = 5, active_task_started_at = '" + start +
             "', active_task_note = '" + kNote + "' WHERE id = 1");
        return sprint();
    }

    Call toggle(const Json& previous, const Json& next, const Json& sprintArg) {
        return call("js_toggle_active_task", Json{{"previousTask", previous}, {"newTask", next}, {"sprint", sprintArg}});
    }
};

enum class Effect { None, Start, Close, Switch };

struct ToggleCase {
    const char* name;
    bool previous;
    bool next;
    bool tracking;  // judged on the sprint argument
    std::vector<std::string> lines;
    Effect effect;
};

void PrintTo(const ToggleCase& c, std::ostream* os) { *os << c.name; }

class ToggleTable : public Tracking, public testing::WithParamInterface<ToggleCase> {};

TEST_P(ToggleTable, WritesAndAnswersAsTheRowSays) {
    const auto& c = GetParam();
    // Idle still has a note: one typed before tracking starts.
    if (!c.tracking) exec(std::string("UPDATE sprints SET active_task_note = '") + kNote + "'");
    Json before = c.tracking ? trackFive() : sprint();

    std::string t0 = utc_now();
    auto r = toggle(c.previous ? task(5) : Json(nullptr), c.next ? task(7) : Json(nullptr), before);
    std::string t1 = utc_now();
    ASSERT_TRUE(r.ok) << r.body;
    EXPECT_EQ(r.commandLines(), c.lines);

    auto answer = r.json();
    ASSERT_TRUE(answer.is_array());
    ASSERT_EQ(answer.size(), 2u);
    Json after = sprint();
    EXPECT_EQ(answer[0], after) << "the answer carries the sprint as stored after the writes";

    const bool closes = c.effect == Effect::Close || c.effect == Effect::Switch;
    if (closes) {
        ASSERT_TRUE(answer[1].is_object()) << answer.dump();
        EXPECT_EQ(answer[1]["task_id"], 5);
        EXPECT_EQ(answer[1]["created_at"], kStart);
        EXPECT_EQ(answer[1]["note"], kNote);
        std::string ended = answer[1]["ended_at"];
        EXPECT_LE(t0, ended);
        EXPECT_GE(t1, ended);
        EXPECT_EQ(answer[1]["updated_at"], answer[1]["ended_at"]);
        EXPECT_EQ(call("get_time_entries_for_task", Json{{"selectedTaskId", 5}}).json(), Json::array({answer[1]}));
    } else {
        EXPECT_TRUE(answer[1].is_null());
        EXPECT_EQ(count("time_entries"), 0);
    }

    switch (c.effect) {
        case Effect::None:
            EXPECT_EQ(after, before);
            break;
        case Effect::Close:
            EXPECT_TRUE(after["active_task_id"].is_null());
            EXPECT_TRUE(after["active_task_started_at"].is_null());
            EXPECT_TRUE(after["active_task_note"].is_null());
            break;
        case Effect::Start:
        case Effect::Switch: {
            EXPECT_EQ(after["active_task_id"], 7);
            std::string started = after["active_task_started_at"];
            EXPECT_LE(t0, started);
            EXPECT_GE(t1, started);
            EXPECT_EQ(after["active_task_note"], kNote) << "the note is kept";
            break;
        }
    }
}

std::string toggle_case_name(const testing::TestParamInfo<ToggleCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Rows, ToggleTable,
    testing::Values(
        ToggleCase{"NoTasksIdle", false, false, false, {"no previous task, no new task"}, Effect::None},
        ToggleCase{"NoTasksTracking", false, false, true, {"no previous task, no new task"}, Effect::None},
        ToggleCase{"StartFromIdle", false, true, false, {"no previous task, new task: 7"}, Effect::Start},
        // Time tracked so far is dropped, not recorded.
        ToggleCase{"StartWhileTracking", false, true, true, {"no previous task, new task: 7"}, Effect::Start},
        ToggleCase{"Stop",
                   true,
                   false,
                   true,
                   {"previous task: 5, no new task", "creating entry 5 - 2024-02-03 08:00:00"},
                   Effect::Close},
        ToggleCase{"StopWhileIdle", true, false, false, {"previous task: 5, no new task", "doing nothing"}, Effect::None},
        ToggleCase{"Switch", true, true, true, {"previous task: 5, new task: 7"}, Effect::Switch},
        ToggleCase{"SwitchWhileIdle", true, true, false, {"previous task: 5, new task: 7"}, Effect::None}),
    toggle_case_name);

TEST_F(Tracking, StopOpensOneConnectionForTheWholeCall) {
    Json s = trackFive();
    auto r = toggle(task(5), nullptr, s);
    std::string url = "DB URL " + dbPath().string();
    EXPECT_EQ(r.out, url + "\nprevious task: 5, no new task\ncreating entry 5 - 2024-02-03 08:00:00\n");
}

TEST_F(Tracking, TheEntryStartsAtTheArgumentsStartNotTheStoredOne) {
    Json s = trackFive();
    s["active_task_started_at"] = "2024-02-03 07:45:00";  // moved by the page, not yet stored
    s["active_task_note"] = "from the page";
    auto entry = toggle(task(5), nullptr, s).json()[1];
    EXPECT_EQ(entry["created_at"], "2024-02-03 07:45:00");
    EXPECT_EQ(entry["note"], "from the page");
}

TEST_F(Tracking, TheEntryIsForTheSprintsActiveTaskWhateverThePreviousTaskSays) {
    Json s = trackFive();
    auto r = toggle(task(7), nullptr, s);
    EXPECT_EQ(r.commandLines(),
              (std::vector<std::string>{"previous task: 7, no new task", "creating entry 5 - 2024-02-03 08:00:00"}));
    EXPECT_EQ(r.json()[1]["task_id"], 5);
}

TEST_F(Tracking, IdleIsJudgedOnTheArgumentNotOnTheStoredRow) {
    Json stored = trackFive();
    for (const char* dropped : {"active_task_started_at", "active_task_id"}) {
        Json s = stored;
        s[dropped] = nullptr;
        auto r = toggle(task(5), nullptr, s);
        EXPECT_EQ(r.commandLines(), (std::vector<std::string>{"previous task: 5, no new task", "doing nothing"}))
            << dropped;
        EXPECT_TRUE(r.json()[1].is_null());
        EXPECT_EQ(sprint(), stored);
    }
    EXPECT_EQ(count("time_entries"), 0);
}

TEST_F(Tracking, AnOlderSprintIsWrittenButTheCurrentOneAnswered) {
    Json old = sprint();
    addSprint();
    exec("UPDATE sprints SET is_current = 0 WHERE id = 1");
    auto answer = toggle(nullptr, task(7), old).json();
    EXPECT_EQ(answer[0]["id"], 2);
    EXPECT_TRUE(answer[0]["active_task_id"].is_null());
    EXPECT_EQ(sprint(1)["active_task_id"], 7);
}

TEST_F(Tracking, StartingATaskThatDoesNotExistIsRejected) {
    Json s = sprint();
    Json ghost = task(7);
    ghost["id"] = 99;
    auto r = toggle(nullptr, ghost, s);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, "Error starting task 99: FOREIGN KEY constraint failed");
    EXPECT_EQ(r.commandLines(), std::vector<std::string>{"no previous task, new task: 99"});
    EXPECT_EQ(sprint(), s);
}

// The close and the start are one write: switching to a task deleted meanwhile records
// nothing, so the sprint still tracks the old task and the next stop records its time once.
TEST_F(Tracking, SwitchingToATaskThatIsGoneRecordsNothing) {
    Json s = trackFive();
    Json seven = task(7);
    exec("DELETE FROM tasks WHERE id = 7");
    auto r = toggle(task(5), seven, s);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, "Error starting task 7: FOREIGN KEY constraint failed");
    EXPECT_EQ(count("time_entries"), 0);
    EXPECT_EQ(sprint(), s);

    auto stop = toggle(task(5), nullptr, s);
    ASSERT_TRUE(stop.ok) << stop.body;
    EXPECT_EQ(column("SELECT task_id || ' ' || created_at FROM time_entries"),
              std::vector<std::string>{"5 2024-02-03 08:00:00"});
}

TEST_F(Tracking, ClosingOnATaskThatIsGoneIsFatal) {
    Json s = trackFive();
    s["active_task_id"] = 99;
    auto r = toggle(task(5), nullptr, s);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(count("time_entries"), 0);
}

TEST_F(Tracking, SwitchThenStopGivesTwoEntriesWithTheSameNote) {
    Json s = trackFive();
    auto first = toggle(task(5), task(7), s).json();
    auto second = toggle(task(7), nullptr, first[0]).json();
    EXPECT_EQ(first[1]["task_id"], 5);
    EXPECT_EQ(second[1]["task_id"], 7);
    EXPECT_EQ(second[1]["note"], kNote);
    EXPECT_EQ(second[1]["created_at"], first[0]["active_task_started_at"]);
    EXPECT_TRUE(second[0]["active_task_id"].is_null());
}

// ---- listing, correcting and deleting entries --------------------------------------------

class Entries : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        addSprint();
        top_ = addTask(1, "Top", 0);
        sub_ = addTask(1, "Sub", 0, top_);
        other_ = addTask(addSprint(), "Other sprint", 0);
    }
    std::vector<std::string> entryStarts(const Call& r) {
        std::vector<std::string> starts;
        for (auto& e : r.json()) starts.push_back(e["created_at"]);
        std::sort(starts.begin(), starts.end());
        return starts;
    }
    int top_ = 0, sub_ = 0, other_ = 0;
};

TEST_F(Entries, ForATaskOnlyItsOwn) {
    addEntry(top_, "2024-03-05 09:00:00");
    addEntry(sub_, "2024-03-05 10:00:00");
    EXPECT_EQ(entryStarts(call("get_time_entries_for_task", Json{{"selectedTaskId", top_}})),
              std::vector<std::string>{"2024-03-05 09:00:00"});
    EXPECT_EQ(call("get_time_entries_for_task", Json{{"selectedTaskId", 99}}).body, "[]");
}

TEST_F(Entries, ForASprintEveryTaskOfItSubTasksIncluded) {
    addEntry(top_, "2024-03-05 09:00:00");
    addEntry(sub_, "2024-03-05 10:00:00");
    addEntry(other_, "2024-03-05 11:00:00");
    EXPECT_EQ(entryStarts(call("get_time_entries_for_sprint", Json{{"selectedSprintId", 1}})),
              (std::vector<std::string>{"2024-03-05 09:00:00", "2024-03-05 10:00:00"}));
}

TEST_F(Entries, ForASprintWithoutTasksAnEmptyArray) {
    int empty = addSprint();
    EXPECT_EQ(call("get_time_entries_for_sprint", Json{{"selectedSprintId", empty}}).body, "[]");
    EXPECT_EQ(call("get_time_entries_for_sprint_between_time",
                   Json{{"selectedSprintId", empty}, {"startDate", "0"}, {"endDate", "9"}})
                  .body,
              "[]");
}

struct RangeCase {
    const char* name;
    const char* start;
    const char* end;
    std::vector<std::string> expected;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.start << " .. " << c.end; }

class EntryRanges : public Entries, public testing::WithParamInterface<RangeCase> {};

TEST_P(EntryRanges, CompareStartsAsText) {
    const auto& c = GetParam();
    for (const char* start : {"2024-03-04 23:59:59", "2024-03-05 00:00:00", "2024-03-05 12:00:00",
                              "2024-03-05 23:59:59", "2024-03-06 00:00:00"})
        addEntry(sub_, start);
    addEntry(other_, "2024-03-05 12:00:00");
    auto r = call("get_time_entries_for_sprint_between_time",
                  Json{{"selectedSprintId", 1}, {"startDate", c.start}, {"endDate", c.end}});
    EXPECT_EQ(entryStarts(r), c.expected);
}

std::string range_case_name(const testing::TestParamInfo<RangeCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Bounds, EntryRanges,
    testing::Values(
        RangeCase{"OneDayBothEndsIncluded", "2024-03-05 00:00:00", "2024-03-05 23:59:59",
                  {"2024-03-05 00:00:00", "2024-03-05 12:00:00", "2024-03-05 23:59:59"}},
        // A space sorts before "T": the lower bound's own day falls outside.
        RangeCase{"LowerBoundWithT", "2024-03-05T00:00:00", "2024-03-06T23:59:59", {"2024-03-06 00:00:00"}},
        RangeCase{"UpperBoundWithT", "2024-03-05 00:00:00", "2024-03-05T00:00:00",
                  {"2024-03-05 00:00:00", "2024-03-05 12:00:00", "2024-03-05 23:59:59"}},
        RangeCase{"StartAfterEnd", "2024-03-06 00:00:00", "2024-03-05 00:00:00", {}}),
    range_case_name);

TEST_F(Entries, RangeQueryShowsTheTaskIdsFollowedByTheParentIds) {
    auto r = call("get_time_entries_for_sprint_between_time",
                  Json{{"selectedSprintId", 1}, {"startDate", "a"}, {"endDate", "b"}});
    EXPECT_EQ(r.commandLines(), std::vector<std::string>{"filter map [1, 2, 1]"});
}

TEST_F(Entries, UpdateStoresStartEndAndNoteAsSent) {
    int id = addEntry(top_, "2024-03-05 09:00:00", "2024-03-05 10:00:00", "old");
    Json entry = call("get_time_entries_for_task", Json{{"selectedTaskId", top_}}).json()[0];
    entry["created_at"] = "2024-03-05 11:00:00";
    entry["ended_at"] = "2024-03-05 10:30:00";  // before the start: stored all the same
    entry["note"] = nullptr;
    entry["task_id"] = sub_;
    entry["updated_at"] = "1999-01-01 00:00:00";
    auto r = call("update_time_entry", Json{{"timeEntry", entry}});
    EXPECT_EQ(r.body, "null");

    auto stored = call("get_time_entries_for_task", Json{{"selectedTaskId", top_}}).json();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["id"], id);
    EXPECT_EQ(stored[0]["created_at"], "2024-03-05 11:00:00");
    EXPECT_EQ(stored[0]["ended_at"], "2024-03-05 10:30:00");
    EXPECT_TRUE(stored[0]["note"].is_null());
    EXPECT_EQ(stored[0]["updated_at"], kStamp);
}

TEST_F(Entries, UpdateOfAnUnknownEntryAnswersNull) {
    Json entry{{"id", 99}, {"task_id", top_}, {"created_at", "a"}, {"ended_at", "b"}, {"updated_at", "c"}};
    auto r = call("update_time_entry", Json{{"timeEntry", entry}});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.body, "null");
    EXPECT_EQ(count("time_entries"), 0);
}

TEST_F(Entries, DeleteRemovesOneEntryAndSaysSo) {
    int gone = addEntry(top_, "2024-03-05 09:00:00");
    int kept = addEntry(top_, "2024-03-05 10:00:00");
    auto r = call("delete_time_entry", Json{{"timeEntryId", gone}});
    EXPECT_EQ(r.body, "null");
    EXPECT_EQ(r.commandLines(), std::vector<std::string>{"deleting time entry " + std::to_string(gone)});
    EXPECT_EQ(column("SELECT id FROM time_entries"), std::vector<std::string>{std::to_string(kept)});

    auto unknown = call("delete_time_entry", Json{{"timeEntryId", 99}});
    EXPECT_TRUE(unknown.ok);
    EXPECT_EQ(unknown.body, "null");
    EXPECT_EQ(count("time_entries"), 1);
}

}  // namespace
}  // namespace qtest
