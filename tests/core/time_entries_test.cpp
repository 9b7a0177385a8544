// Tracking the active task and the commands that list, correct and delete time entries.
#include "support.hpp"

#include <algorithm>

namespace qtest {
namespace {

// Times are handled as text in year-to-second order, so comparing the strings compares the times.
// Being a fixed past moment, this value can't be confused with one the command takes from the
// clock.
constexpr const char* kStart = "2024-02-03 08:00:00";
constexpr const char* kNote = "pairing";

// Sprint 1 (current) with tasks 5 and 7, as the page sees them.
class Tracking : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        addSprint();
        // The fixed ids let the tables below spell out whole output lines such as "previous task:
        // 5, new task: 7". Neither id equals the sprint's id 1, so a mix-up between sprint and
        // task ids would show.
        exec("INSERT INTO tasks (id, sprint_id, text) VALUES (5, 1, 'five'), (7, 1, 'seven')");
    }

    Json sprint(int id = 1) { return call("get_sprint", Json{{"sprintId", id}}).json(); }
    Json task(int id) { return call("get_task", Json{{"taskId", id}}).json(); }

    // Stores the tracking state and answers the sprint as the page would hold it.
    Json trackFive(const std::string& start = kStart) {
        // Written by SQL instead of through a toggle, because a toggle would store the current
        // time as the start. The start is spliced into the statement, so it must not contain a
        // single quote.
        exec("UPDATE sprints SET active_task_id = 5, active_task_started_at = '" + start +
             "', active_task_note = '" + kNote + "' WHERE id = 1");
        return sprint();
    }

    // A null previous or next stands for "no task"; both null is a valid call. On success the body
    // is an array of two: the sprint, then the entry that was closed, or null if none was.
    Call toggle(const Json& previous, const Json& next, const Json& sprintArg) {
        return call("js_toggle_active_task", Json{{"previousTask", previous}, {"newTask", next}, {"sprint", sprintArg}});
    }
};

// What a toggle does to the stored state: None leaves the sprint as it was, Start tracks task 7
// without recording an entry, Close records task 5's interval and clears the tracking, and Switch
// records task 5's interval and tracks 7.
enum class Effect { None, Start, Close, Switch };

// The page's copy may be behind the database (two quick presses, a stop that failed): the
// toggle decides on the tracking state as stored, whatever the sprint argument believes.
enum class Copy { Fresh, Stale };

// One row of the table: which tasks the press names, what the database tracks at that moment, and
// what must come out. The previous task is always 5 and the new one always 7, so two flags are
// enough.
struct ToggleCase {
    std::string name;
    bool previous;
    bool next;
    bool tracking;  // as stored: task 5 since kStart, with kNote
    // The exact lines the command prints, in order; an extra or missing line fails the row.
    std::vector<std::string> lines;
    Effect effect;
    // The default lets the rows leave this out; toggle_cases() sets it on each copy it makes.
    Copy copy = Copy::Fresh;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ToggleCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const ToggleCase& c, std::ostream* os) { *os << c.name; }

class ToggleTable : public Tracking, public testing::WithParamInterface<ToggleCase> {};

// Sets up the stored state, sends one toggle, then checks the printed lines, the answer, the
// entries table and the sprint against the row. The checks shared by several effects come first,
// and the switch at the end holds those that differ.
TEST_P(ToggleTable, WritesAndAnswersAsTheRowSays) {
    const auto& c = GetParam();
    // Idle still has a note: one typed before tracking starts.
    if (!c.tracking) exec(std::string("UPDATE sprints SET active_task_note = '") + kNote + "'");
    Json before = c.tracking ? trackFive() : sprint();
    // Kept apart from before, which must stay the true stored state for the None comparison at the
    // end.
    Json believed = before;
    // The stale copy claims the opposite of what is stored. With task 5 tracked it says idle; with
    // nothing tracked it says 7 has run since 06:00 with a different note. A toggle that trusted
    // the copy would record the wrong interval, or miss one, and fail the row.
    if (c.copy == Copy::Stale) {
        if (c.tracking) {
            believed["active_task_id"] = nullptr;
            believed["active_task_started_at"] = nullptr;
        } else {
            believed["active_task_id"] = 7;
            believed["active_task_started_at"] = "2024-02-03 06:00:00";
            believed["active_task_note"] = "the page's";
        }
    }

    // The two clock readings bracket the call, so a time the command writes must lie between them.
    // Equality is allowed because the whole call can finish before the clock text changes.
    std::string t0 = utc_now();
    auto r = toggle(c.previous ? task(5) : Json(nullptr), c.next ? task(7) : Json(nullptr), believed);
    std::string t1 = utc_now();
    // Stops here on a rejection, since its body is a plain message and the JSON checks below could
    // not use it.
    ASSERT_TRUE(r.ok) << r.body;
    EXPECT_EQ(r.commandLines(), c.lines);

    auto answer = r.json();
    ASSERT_TRUE(answer.is_array());
    ASSERT_EQ(answer.size(), 2u);
    Json after = sprint();
    EXPECT_EQ(answer[0], after) << "the answer carries the sprint as stored after the writes";

    // Both effects end task 5's interval, so both must answer an entry; Switch then starts 7 as
    // well.
    const bool closes = c.effect == Effect::Close || c.effect == Effect::Switch;
    if (closes) {
        ASSERT_TRUE(answer[1].is_object()) << answer.dump();
        EXPECT_EQ(answer[1]["task_id"], 5);
        EXPECT_EQ(answer[1]["created_at"], kStart);
        EXPECT_EQ(answer[1]["note"], kNote);
        std::string ended = answer[1]["ended_at"];
        EXPECT_LE(t0, ended);
        EXPECT_GE(t1, ended);
        // The entry is stamped with the same moment it ends at, not with a second clock reading.
        EXPECT_EQ(answer[1]["updated_at"], answer[1]["ended_at"]);
        // Comparing with a one-element array proves two things at once: the answered entry is
        // exactly what was stored, and task 5 got no second one.
        EXPECT_EQ(call("get_time_entries_for_task", Json{{"selectedTaskId", 5}}).json(), Json::array({answer[1]}));
    } else {
        EXPECT_TRUE(answer[1].is_null());
        EXPECT_EQ(count("time_entries"), 0);
    }

    switch (c.effect) {
        case Effect::None:
            // Compares the whole sprint, so a write to a field not named here would fail too.
            EXPECT_EQ(after, before);
            break;
        case Effect::Close:
            EXPECT_TRUE(after["active_task_id"].is_null());
            EXPECT_TRUE(after["active_task_started_at"].is_null());
            // A stop clears the note along with the task, while a start or switch carries it over
            // to task 7.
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

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique, which limits what a row may be called.
std::string toggle_case_name(const testing::TestParamInfo<ToggleCase>& info) { return info.param.name; }

// Every row once with the page's copy in step with the database and once with it behind:
// the outcome is the same.
std::vector<ToggleCase> toggle_cases() {
    const std::vector<ToggleCase> rows{
        {"NoTasksIdle", false, false, false, {"no previous task, no new task"}, Effect::None},
        {"NoTasksTracking", false, false, true, {"no previous task, no new task"}, Effect::None},
        {"StartFromIdle", false, true, false, {"no previous task, new task: 7"}, Effect::Start},
        // The running interval is recorded for the task that ran it, not dropped.
        {"StartWhileTracking", false, true, true, {"no previous task, new task: 7"}, Effect::Switch},
        {"Stop",
         true,
         false,
         true,
         {"previous task: 5, no new task", "creating entry 5 - 2024-02-03 08:00:00"},
         Effect::Close},
        {"StopWhileIdle", true, false, false, {"previous task: 5, no new task", "doing nothing"}, Effect::None},
        {"Switch", true, true, true, {"previous task: 5, new task: 7"}, Effect::Switch},
        // The page thought task 5 ran; it did not, and the press asks for task 7.
        {"SwitchWhileIdle", true, true, false, {"previous task: 5, new task: 7"}, Effect::Start},
    };
    // Eight rows times two copies give sixteen tests.
    std::vector<ToggleCase> cases;
    for (Copy copy : {Copy::Fresh, Copy::Stale})
        for (ToggleCase c : rows) {
            // The loop variable is a copy of the row, so the second pass starts again from the
            // unchanged name.
            c.copy = copy;
            // The suffix keeps the names unique: "Stop" runs once as it is and once as
            // "StopWithAStaleCopy".
            c.name += copy == Copy::Fresh ? "" : "WithAStaleCopy";
            cases.push_back(c);
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Rows, ToggleTable, testing::ValuesIn(toggle_cases()), toggle_case_name);

// ---- presses sent before the previous answer came back -----------------------------------

struct Press {
    // An empty value is sent as a null task.
    std::optional<int> previous;
    std::optional<int> next;
};

// A sequence of presses that all carry the same sprint copy, and the state the database must be in
// after the last one.
struct PressCase {
    const char* name;
    bool tracking;               // task 5 stored as tracked since kStart before the presses
    std::vector<Press> presses;  // each sent with the sprint as the page held it before the first
    // Empty means that nothing is tracked at the end.
    std::optional<int> trackedAfter;
    std::vector<int> entriesFor;  // the task of each entry recorded, in order
};

void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

class QuickPresses : public Tracking, public testing::WithParamInterface<PressCase> {};

// Sends the presses one after another and checks after each that the answer matches the stored
// sprint. The final state and the recorded entries are checked once the sequence is over.
TEST_P(QuickPresses, TheDatabaseAndEachAnswerAgree) {
    const auto& c = GetParam();
    // Read once and never refreshed, which is what makes every press after the first one late.
    const Json copy = c.tracking ? trackFive() : sprint();
    for (const auto& press : c.presses) {
        auto r = toggle(press.previous ? task(*press.previous) : Json(nullptr),
                        press.next ? task(*press.next) : Json(nullptr), copy);
        ASSERT_TRUE(r.ok) << r.body;
        EXPECT_EQ(r.json()[0], sprint()) << "the answer shows what is stored";
    }
    Json stored = sprint();
    if (c.trackedAfter) {
        EXPECT_EQ(stored["active_task_id"], *c.trackedAfter);
        EXPECT_FALSE(stored["active_task_started_at"].is_null());
    } else {
        EXPECT_TRUE(stored["active_task_id"].is_null());
        EXPECT_TRUE(stored["active_task_started_at"].is_null());
    }
    std::vector<std::string> expected;
    for (int id : c.entriesFor) expected.push_back(std::to_string(id));
    // The ids were turned into strings above because column() returns text. Ordering by id gives
    // the order in which the entries were recorded.
    EXPECT_EQ(column("SELECT task_id FROM time_entries ORDER BY id"), expected);
    // Each entry starts where the one before it ended: nothing counted twice, nothing lost.
    auto starts = column("SELECT created_at FROM time_entries ORDER BY id");
    auto ends = column("SELECT ended_at FROM time_entries ORDER BY id");
    // Only a sequence that began with tracking has a known first start; from idle it is a clock
    // reading. PlayOnTheRunningTask records no entry, hence the check for an empty list.
    if (c.tracking && !starts.empty()) {
        EXPECT_EQ(starts[0], kStart);
    }
    // Starts at 1 because each entry is compared with the one before it; with no entry or a single
    // one there is nothing to compare.
    for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_LE(ends[i - 1], starts[i]);
}

std::string press_case_name(const testing::TestParamInfo<PressCase>& info) { return info.param.name; }

// In a press, {} is the null task, so {{}, 5} plays 5 and {5, {}} stops it. PlayThenSwitchThenStop
// goes like this: the first press tracks 5, the second records 5 and tracks 7, and the third names
// 5 but closes what is stored, which is 7. That leaves entries for 5 and 7 and nothing tracked.
INSTANTIATE_TEST_SUITE_P(
    Sequences, QuickPresses,
    testing::Values(
        // Play on 5, then play on 7 before the first answer: the page still believes idle.
        PressCase{"PlayTwiceFromIdle", false, {{{}, 5}, {{}, 7}}, 7, {5}},
        // The second press already names 5 as running, as the page's store does at once.
        PressCase{"PlayThenSwitch", false, {{{}, 5}, {5, 7}}, 7, {5}},
        // ... and the bar's stop, sent with the same stale copy, records 7's time, not 5's.
        PressCase{"PlayThenSwitchThenStop", false, {{{}, 5}, {5, 7}, {5, {}}}, std::nullopt, {5, 7}},
        PressCase{"StopTwice", true, {{5, {}}, {5, {}}}, std::nullopt, {5}},
        PressCase{"SwitchTwiceToTheSameTask", true, {{5, 7}, {5, 7}}, 7, {5}},
        PressCase{"PlayOnTheRunningTask", true, {{{}, 5}}, 5, {}}),
    press_case_name);

// First shows that a stop whose entry can't be saved leaves the sprint as it was, then that the
// next start still records the interval from the stored start.
TEST_F(Tracking, AStartAfterAFailedStopRecordsTheStoredInterval) {
    Json s = trackFive();
    // A trigger stands in for any failure of the stop's entry (a full disk, a lock).
    exec("CREATE TRIGGER refuse_entries BEFORE INSERT ON time_entries BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    auto stop = toggle(task(5), nullptr, s);
    ASSERT_FALSE(stop.ok);
    EXPECT_EQ(stop.body, "Error saving time entry: disk full");
    EXPECT_EQ(sprint(), s) << "the failed stop changed nothing";
    // The starts below record an entry themselves, so they would be refused as well if the trigger
    // stayed.
    exec("DROP TRIGGER refuse_entries");

    // Whether the page believes the stop happened or shows the stored state again.
    Json idle = s;
    idle["active_task_id"] = nullptr;
    idle["active_task_started_at"] = nullptr;
    // The first pair is a page that believes it is idle and names no previous task; the second
    // still shows 5 running and names it. Both must record the same entry for 5.
    for (const auto& [previous, copy] : {std::pair{Json(nullptr), idle}, std::pair{task(5), s}}) {
        // Each round needs the entries emptied and task 5 tracked again, because the start in the
        // round before recorded an entry and moved the tracking to 7.
        exec("DELETE FROM time_entries");
        trackFive();
        auto start = toggle(previous, task(7), copy);
        ASSERT_TRUE(start.ok) << start.body;
        EXPECT_EQ(start.json()[1]["task_id"], 5);
        EXPECT_EQ(start.json()[1]["created_at"], kStart);
        EXPECT_EQ(start.json()[0]["active_task_id"], 7);
        EXPECT_EQ(column("SELECT task_id || ' ' || created_at FROM time_entries"),
                  std::vector<std::string>{"5 2024-02-03 08:00:00"});
    }
}

// Compares the raw output, including the database line that commandLines() leaves out. A second
// connection would print that line again and break the match.
TEST_F(Tracking, StopOpensOneConnectionForTheWholeCall) {
    Json s = trackFive();
    auto r = toggle(task(5), nullptr, s);
    std::string url = "DB URL " + dbPath().string();
    EXPECT_EQ(r.out, url + "\nprevious task: 5, no new task\ncreating entry 5 - 2024-02-03 08:00:00\n");
}

// The argument and the stored row name different tasks, 7 and 5, so nothing of the argument's
// tracking is used: task, start and note all come from the row.
TEST_F(Tracking, TheEntryIsTheStoredIntervalWhateverTheArgumentSays) {
    Json s = trackFive();
    s["active_task_id"] = 7;
    s["active_task_started_at"] = "2024-02-03 07:45:00";  // a move the page believed stored
    s["active_task_note"] = "from the page";
    auto r = toggle(task(7), nullptr, s);
    EXPECT_EQ(r.commandLines(),
              (std::vector<std::string>{"previous task: 7, no new task", "creating entry 5 - 2024-02-03 08:00:00"}));
    auto entry = r.json()[1];
    EXPECT_EQ(entry["task_id"], 5);
    EXPECT_EQ(entry["created_at"], kStart);
    EXPECT_EQ(entry["note"], kNote);
}

// The same tracking is the same task from the same start: only then is the page's note what
// the user last saw (a note typed) and kept. A copy with another start is stale (the terminal
// stopped and started the task again meanwhile): the stored interval is closed as stored, so no
// time is counted twice.
TEST_F(Tracking, ThePagesNoteIsKeptOnlyForTheSameTaskFromTheSameStart) {
    Json s = trackFive();
    s["active_task_note"] = "from the page";
    auto same = toggle(task(5), nullptr, s);
    EXPECT_EQ(same.json()[1]["created_at"], kStart);
    EXPECT_EQ(same.json()[1]["note"], "from the page");
    EXPECT_TRUE(sprint()["active_task_id"].is_null());

    exec("DELETE FROM time_entries");
    s = trackFive();
    s["active_task_started_at"] = "2024-02-03 07:45:00";
    s["active_task_note"] = "from the page";
    auto stale = toggle(task(5), nullptr, s);
    EXPECT_EQ(stale.commandLines(),
              (std::vector<std::string>{"previous task: 5, no new task", "creating entry 5 - 2024-02-03 08:00:00"}));
    EXPECT_EQ(stale.json()[1]["created_at"], kStart);
    EXPECT_EQ(stale.json()[1]["note"], kNote);
}

// Blanks one tracking field of the argument at a time. In both rounds the stop still closes the
// interval from 08:00:00, because the stored row says task 5 is running.
TEST_F(Tracking, TrackingIsJudgedOnTheStoredRowNotOnTheArgument) {
    Json stored = trackFive();
    for (const char* dropped : {"active_task_started_at", "active_task_id"}) {
        // The previous round's stop recorded an entry and cleared the tracking, so both are reset
        // before the next field is dropped.
        exec("DELETE FROM time_entries");
        trackFive();
        Json s = stored;
        s[dropped] = nullptr;
        auto r = toggle(task(5), nullptr, s);
        EXPECT_EQ(r.commandLines(),
                  (std::vector<std::string>{"previous task: 5, no new task", "creating entry 5 - 2024-02-03 08:00:00"}))
            << dropped;
        EXPECT_EQ(r.json()[1]["task_id"], 5) << dropped;
        EXPECT_TRUE(sprint()["active_task_id"].is_null()) << dropped;
    }
    // A row that lost its task but kept its start (an older version's delete) is idle.
    exec("UPDATE sprints SET active_task_id = NULL, active_task_started_at = '2024-02-03 08:00:00'");
    // Here the argument is the complete one, claiming 5 since 08:00:00, and still nothing is
    // recorded, since the stored row has no task.
    auto r = toggle(task(5), nullptr, stored);
    EXPECT_EQ(r.commandLines(), (std::vector<std::string>{"previous task: 5, no new task", "doing nothing"}));
    EXPECT_TRUE(r.json()[1].is_null());
}

TEST_F(Tracking, AToggleOnASprintThatIsGoneIsRejected) {
    Json s = sprint();
    // Only the id is changed, so the rejection can come from nothing but the missing sprint.
    s["id"] = 42;
    auto r = toggle(nullptr, task(7), s);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, "Error toggling active task: no sprint with id 42");
    EXPECT_TRUE(sprint()["active_task_id"].is_null());
}

TEST_F(Tracking, AnOlderSprintIsWrittenButTheCurrentOneAnswered) {
    Json old = sprint();
    addSprint();
    // Leaves sprint 2 as the current one while the page still holds sprint 1.
    exec("UPDATE sprints SET is_current = 0 WHERE id = 1");
    // The write goes to the sprint named by the argument's id, but the answer shows the current
    // sprint. Task 7 is therefore tracked on sprint 1, and the answer is sprint 2, which tracks
    // nothing.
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
    EXPECT_EQ(r.body, "Error starting task 99: there is no task with id 99.");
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
    EXPECT_EQ(r.body, "Error starting task 7: there is no task with id 7.");
    EXPECT_EQ(count("time_entries"), 0);
    EXPECT_EQ(sprint(), s);

    auto stop = toggle(task(5), nullptr, s);
    ASSERT_TRUE(stop.ok) << stop.body;
    EXPECT_EQ(column("SELECT task_id || ' ' || created_at FROM time_entries"),
              std::vector<std::string>{"5 2024-02-03 08:00:00"});
}

TEST_F(Tracking, SwitchThenStopGivesTwoEntriesWithTheSameNote) {
    Json s = trackFive();
    auto first = toggle(task(5), task(7), s).json();
    // Passes on the sprint from the first answer, as a page that is up to date would.
    auto second = toggle(task(7), nullptr, first[0]).json();
    EXPECT_EQ(first[1]["task_id"], 5);
    EXPECT_EQ(second[1]["task_id"], 7);
    EXPECT_EQ(second[1]["note"], kNote);
    // The second interval begins at the very moment the switch stored for task 7.
    EXPECT_EQ(second[1]["created_at"], first[0]["active_task_started_at"]);
    EXPECT_TRUE(second[0]["active_task_id"].is_null());
}

// ---- listing, correcting and deleting entries --------------------------------------------

class Entries : public DbTest {
protected:
    // Builds a task with a sub-task in the first sprint and a lone task in a second one, so a
    // query that reaches too far or not far enough gives a different list.
    void SetUp() override {
        DbTest::SetUp();
        addSprint();
        top_ = addTask(1, "Top", 0);
        sub_ = addTask(1, "Sub", 0, top_);
        other_ = addTask(addSprint(), "Other sprint", 0);
    }
    // Sorts the starts so that the tests don't depend on the order in which a command returns its
    // entries.
    std::vector<std::string> entryStarts(const Call& r) {
        std::vector<std::string> starts;
        for (auto& e : r.json()) starts.push_back(e["created_at"]);
        std::sort(starts.begin(), starts.end());
        return starts;
    }
    int top_ = 0, sub_ = 0, other_ = 0;
};

// The parent's list leaves out its sub-task's entry, and an unknown task id gives an empty array,
// not a rejection.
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
    // As text, every time beginning with "2" lies between "0" and "9", so the bounds exclude
    // nothing here and the empty result comes from the sprint having no tasks.
    EXPECT_EQ(call("get_time_entries_for_sprint_between_time",
                   Json{{"selectedSprintId", empty}, {"startDate", "0"}, {"endDate", "9"}})
                  .body,
              "[]");
}

// The bounds are sent exactly as written, and expected lists the starts in ascending order, as
// entryStarts() returns them.
struct RangeCase {
    const char* name;
    const char* start;
    const char* end;
    std::vector<std::string> expected;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.start << " .. " << c.end; }

class EntryRanges : public Entries, public testing::WithParamInterface<RangeCase> {};

// The five entries sit on and just outside the edges of 5 March, so a bound that is off by one
// second or wrongly exclusive changes the result.
TEST_P(EntryRanges, CompareStartsAsText) {
    const auto& c = GetParam();
    for (const char* start : {"2024-03-04 23:59:59", "2024-03-05 00:00:00", "2024-03-05 12:00:00",
                              "2024-03-05 23:59:59", "2024-03-06 00:00:00"})
        addEntry(sub_, start);
    // Belongs to the other sprint; if it leaked in, ranges that include noon would list 12:00:00
    // twice.
    addEntry(other_, "2024-03-05 12:00:00");
    auto r = call("get_time_entries_for_sprint_between_time",
                  Json{{"selectedSprintId", 1}, {"startDate", c.start}, {"endDate", c.end}});
    EXPECT_EQ(entryStarts(r), c.expected);
}

std::string range_case_name(const testing::TestParamInfo<RangeCase>& info) { return info.param.name; }

// With "2024-03-05T00:00:00" as the upper bound, the whole of 5 March is included: at the eleventh
// character the stored times have a space, which sorts before "T", so even 23:59:59 counts as
// smaller. A start after the end gives an empty list, not an error.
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
    // Tasks 1 and 2 come first, then the parent of 2, which is 1. Task 1 has no parent and adds
    // nothing, and the repeated 1 is not removed.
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
    // The row's own time of change is written, whatever the sent one said.
    EXPECT_NE(stored[0]["updated_at"], kStamp);
    EXPECT_NE(stored[0]["updated_at"], "1999-01-01 00:00:00");
}

TEST_F(Entries, UpdateOfAnUnknownEntryAnswersNull) {
    // The note key is left out and the times are not dates, yet the call is accepted.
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

    // Deleting an id that isn't there succeeds with the same answer and leaves the remaining entry
    // alone.
    auto unknown = call("delete_time_entry", Json{{"timeEntryId", 99}});
    EXPECT_TRUE(unknown.ok);
    EXPECT_EQ(unknown.body, "null");
    EXPECT_EQ(count("time_entries"), 1);
}

}  // namespace
}  // namespace qtest
