// The tracking area's rules, each as a table: one timer in the whole database, operations that
// name the timer they expect, the times set_tracking takes, and what the idle answer keeps.
#include "support.hpp"

#include <functional>

#include <quenlark/error.hpp>
#include <quenlark/tracking.hpp>

namespace qtest {
namespace {

using quenlark::ErrorKind;
using quenlark::Fatal;
namespace tracking = quenlark::tracking;

// Turns a sprint as the commands answer it into the domain's struct, so that a test can edit the
// JSON and hand the result to tracking::set_timer. A null leaves the optional field empty instead
// of storing a zero or an empty text.
quenlark::Sprint sprint_of(const Json& j) {
    quenlark::Sprint s;
    s.id = j["id"];
    s.is_current = j["is_current"];
    if (!j["active_task_id"].is_null()) s.active_task_id = j["active_task_id"].get<int>();
    if (!j["active_task_started_at"].is_null()) s.active_task_started_at = j["active_task_started_at"].get<std::string>();
    if (!j["active_task_note"].is_null()) s.active_task_note = j["active_task_note"].get<std::string>();
    s.created_at = j["created_at"];
    s.updated_at = j["updated_at"];
    return s;
}

// The same bridge for a time entry. Only the note may be null here; the two times are copied as
// text without a check, so an ill-formed one reaches the domain unchanged, which SetTrackingRules
// depends on.
quenlark::TimeEntry entry_of(const Json& j) {
    quenlark::TimeEntry e;
    e.id = j["id"];
    e.task_id = j["task_id"];
    if (!j["note"].is_null()) e.note = j["note"].get<std::string>();
    e.created_at = j["created_at"];
    e.ended_at = j["ended_at"];
    e.updated_at = j["updated_at"];
    return e;
}

struct Running {
    // Must agree with task: run() stores the pair as given, so task has to be 2 * sprint or 2 *
    // sprint + 1 for the timer to sit on a task of its own sprint.
    int sprint;  // index into the fixture's sprints
    int task;    // index into the fixture's tasks
    const char* start;
    const char* note;
};

// Shared ground for the rules below: three sprints with two tasks each, timers planted directly in
// the database, and readers that flatten the stored state into strings, so that a whole outcome is
// compared in one expectation.
class TrackingRules : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // Only the last sprint is added with true. The cases count on this order: sprint 2 with
        // tasks 4 and 5 is the one they call current, and sprints 0 and 1 are the older ones.
        sprints_ = {addSprint(false), addSprint(false), addSprint(true)};
        // Two tasks in each sprint: tasks_[2 * s] and tasks_[2 * s + 1] belong to sprints_[s].
        for (int s = 0; s < 3; ++s)
            for (int t = 0; t < 2; ++t) tasks_.push_back(addTask(sprints_[s], "T" + std::to_string(2 * s + t), t));
    }

    // Plants a timer by plain SQL, past the domain's rules. That is how a test gets states the
    // rules forbid, such as two sprints running at once. No entry is written and no other timer is
    // closed. Start and note go between single quotes as they are, so neither may contain one.
    void run(const Running& r) {
        exec("UPDATE sprints SET active_task_id = " + std::to_string(tasks_[r.task]) + ", active_task_started_at = '" +
             r.start + "', active_task_note = " + (r.note ? "'" + std::string(r.note) + "'" : "NULL") +
             " WHERE id = " + std::to_string(sprints_[r.sprint]));
    }

    // "sprint:task:note" of every sprint whose timer runs, by sprint.
    std::vector<std::string> timers() {
        // A missing note reads as "-", so no case should use "-" as a real note. A sprint counts
        // as running only when both the task and the start are set.
        return column("SELECT id || ':' || active_task_id || ':' || IFNULL(active_task_note, '-') FROM sprints "
                      "WHERE active_task_id IS NOT NULL AND active_task_started_at IS NOT NULL ORDER BY id");
    }
    // Builds the string timers() should return, from indexes rather than ids. With s = 2, t = 4
    // and the note "n" it is the id of sprints_[2], the id of tasks_[4] and n, joined by colons.
    std::string timer(int s, int t, const char* note) {
        return std::to_string(sprints_[s]) + ":" + std::to_string(tasks_[t]) + ":" + note;
    }
    // "task|start|note" of every entry, by start.
    std::vector<std::string> entries() {
        // Ordering by start, then id, makes the result comparable with a fixed list, so expected
        // entries must be written in order of their start.
        return column("SELECT task_id || '|' || created_at || '|' || IFNULL(note, '-') FROM time_entries ORDER BY created_at, id");
    }
    std::string entry(int t, const char* start, const char* note) {
        return std::to_string(tasks_[t]) + "|" + start + "|" + note;
    }

    // Runs `work` on the domain in one write transaction, as the front ends do.
    template <typename Work>
    void inWrite(Work&& work) {
        // Each call opens its own connection and commits only if `work` returns. An exception
        // skips the commit. A failed ASSERT inside `work` merely returns from the lambda, so the
        // commit still follows.
        auto connection = open();
        quenlark::Transaction transaction(connection);
        work(connection);
        transaction.commit();
    }
    // The kind the domain refused `work` with, rolled back; nothing when it was done.
    template <typename Work>
    std::optional<ErrorKind> refusal(Work&& work, std::string* message = nullptr) {
        // Only Fatal counts as a refusal; any other exception passes through and fails the test.
        // The commit is inside the try as well, so a refusal raised there would be reported too.
        // `message` is left untouched when the work was accepted.
        try {
            inWrite(work);
        } catch (const Fatal& e) {
            if (message) *message = e.what();
            return e.kind();
        }
        return std::nullopt;
    }

    // Database ids, filled in by SetUp. Case tables hold indexes into these two vectors, because
    // the tables are built without a fixture and cannot know the ids.
    std::vector<int> sprints_;
    std::vector<int> tasks_;
};

// ---- one timer in the whole database -----------------------------------------------------------

struct StartCase {
    const char* name;
    // Timers planted before the start; more than one is allowed, to stand for a database that
    // already breaks the rule.
    std::vector<Running> before;
    int start;  // task index
    std::vector<std::pair<int, int>> runsAfter;  // (sprint, task)
    // Expected note of each timer in runsAfter, with "-" for none, as timers() writes it.
    const char* noteAfter;
    std::vector<std::tuple<int, const char*, const char*>> closed;  // (task, start, note)
};

// Every front end starts through the same rule; the window's two commands are checked here,
// the terminal's and the tray's in tests/cli and the end-to-end tests.
enum class Front { start_task, toggle };

// Pairs each start case with each front, so both commands must leave the same timers and entries
// behind.
class OneTimer : public TrackingRules, public testing::WithParamInterface<std::tuple<StartCase, Front>> {};

TEST_P(OneTimer, AStartAnywhereClosesEveryOtherRunningInterval) {
    const auto& [c, front] = GetParam();
    for (const auto& r : c.before) run(r);
    const int taskId = tasks_[c.start];
    // Two tasks per sprint, so halving the task index gives its sprint: 4 / 2 and 5 / 2 are both
    // 2, and 0 / 2 is 0.
    const int sprintId = sprints_[c.start / 2];
    Call r;
    if (front == Front::start_task) {
        r = call("start_task", Json{{"taskId", taskId}});
    } else {
        // This command takes whole objects instead of an id. They are fetched after the timers
        // were planted, so the sprint handed over shows the stored state. previousTask stays null
        // even where a timer runs, so the closing cannot depend on the caller naming the old task.
        const Json sprint = call("get_sprint", Json{{"sprintId", sprintId}}).json();
        const Json task = call("get_task", Json{{"taskId", taskId}}).json();
        r = call("js_toggle_active_task", Json{{"previousTask", nullptr}, {"newTask", task}, {"sprint", sprint}});
    }
    ASSERT_TRUE(r.ok) << r.body;
    std::vector<std::string> want;
    for (auto [s, t] : c.runsAfter) want.push_back(timer(s, t, c.noteAfter));
    EXPECT_EQ(timers(), want);
    std::vector<std::string> closed;
    for (auto [t, start, note] : c.closed) closed.push_back(entry(t, start, note));
    EXPECT_EQ(entries(), closed);
}

std::vector<StartCase> start_cases() {
    // The note follows a switch inside one sprint: going from task 4 to 5 leaves "n" on both the
    // closed entry and the new timer. A start in a different sprint begins without a note, and the
    // old note stays with the entry. Starting the task that already runs closes nothing.
    return {
        {"NothingRuns", {}, 4, {{2, 4}}, "-", {}},
        {"AnotherSprintsTimerIsClosedWithItsNote", {{0, 0, "2024-03-01 09:00:00", "n"}}, 4, {{2, 4}}, "-",
         {{0, "2024-03-01 09:00:00", "n"}}},
        {"ASwitchInOneSprintKeepsTheNote", {{2, 4, "2024-03-01 09:00:00", "n"}}, 5, {{2, 5}}, "n",
         {{4, "2024-03-01 09:00:00", "n"}}},
        {"TwoOldTimersAreBothClosed",
         {{0, 0, "2024-03-01 09:00:00", "a"}, {1, 2, "2024-03-01 10:00:00", nullptr}},
         4, {{2, 4}}, "-", {{0, "2024-03-01 09:00:00", "a"}, {2, "2024-03-01 10:00:00", "-"}}},
        {"TheTaskAlreadyRunningRunsOn", {{2, 4, "2024-03-01 09:00:00", "n"}}, 4, {{2, 4}}, "n", {}},
        {"AnOlderSprintsTaskClosesTheCurrentSprintsTimer", {{2, 4, "2024-03-01 09:00:00", nullptr}}, 0, {{0, 0}}, "-",
         {{4, "2024-03-01 09:00:00", "-"}}},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, OneTimer, testing::Combine(testing::ValuesIn(start_cases()),
                                                           testing::Values(Front::start_task, Front::toggle)),
                         [](const auto& info) {
                             // The front is part of the name because GoogleTest needs unique names
                             // within a suite, and each case appears once per front.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Front::start_task ? "_start_task" : "_toggle");
                         });

// Three timers run at once and sprint 1 is kept, so the call returns two closed intervals. Passing
// no sprint then closes the last one as well, which brings the entries from two to three.
TEST_F(TrackingRules, CloseAllButLeavesOnlyTheKeptSprintsTimer) {
    run({0, 0, "2024-03-01 09:00:00", "a"});
    run({1, 2, "2024-03-01 10:00:00", nullptr});
    run({2, 4, "2024-03-01 11:00:00", "c"});
    inWrite([&](quenlark::Connection& c) { EXPECT_EQ(tracking::close_all_but(c, sprints_[1]).size(), 2u); });
    EXPECT_EQ(timers(), std::vector<std::string>{timer(1, 2, "-")});
    EXPECT_EQ(entries(), (std::vector<std::string>{entry(0, "2024-03-01 09:00:00", "a"), entry(4, "2024-03-01 11:00:00", "c")}));
    inWrite([&](quenlark::Connection& c) { tracking::close_all_but(c, std::nullopt); });
    EXPECT_TRUE(timers().empty());
    EXPECT_EQ(entries().size(), 3u);
}

// Uses sprint 0, which is not the current one, so a lookup limited to the current sprint would
// fail here.
TEST_F(TrackingRules, TheCurrentTimerIsFoundInWhateverSprintRunsIt) {
    inWrite([&](quenlark::Connection& c) { EXPECT_FALSE(tracking::current(c)); });
    run({0, 1, "2024-03-01 09:00:00", "old sprint"});
    inWrite([&](quenlark::Connection& c) {
        auto t = tracking::current(c);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->sprint_id, sprints_[0]);
        EXPECT_EQ(t->task_id, tasks_[1]);
        EXPECT_EQ(t->note, "old sprint");
    });
}

// ---- an operation names the timer it expects ---------------------------------------------------

struct ExpectCase {
    const char* name;
    std::optional<Running> stored;  // the timer as stored when the operation arrives
    // Receives the task ids when it is called, since the table exists before the fixture has
    // created any task.
    std::function<void(quenlark::Connection&, const std::vector<int>& tasks)> operation;
    // Empty when the operation must be accepted.
    std::optional<ErrorKind> refusedAs;
};

class ExpectedTimer : public TrackingRules, public testing::WithParamInterface<ExpectCase> {};

TEST_P(ExpectedTimer, IsRefusedWhenTheStoredTimerChangedAndStoresNothing) {
    const auto& c = GetParam();
    // Without a stored timer the database stays idle, which is itself a case: stopping when
    // nothing runs is a conflict.
    if (c.stored) run(*c.stored);
    const auto timersBefore = column("SELECT * FROM sprints ORDER BY id");
    std::string message;
    const auto kind = refusal([&](quenlark::Connection& conn) { c.operation(conn, tasks_); }, &message);
    EXPECT_EQ(kind, c.refusedAs) << message;
    if (kind) {
        EXPECT_EQ(column("SELECT * FROM sprints ORDER BY id"), timersBefore);
        // run() adds no entries, so any row here would have come from the refused operation.
        EXPECT_EQ(count("time_entries"), 0);
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(message.back(), '.') << message;
    }
}

// Start shared by most planted timers. An operation that names this start and the right task
// matches the stored timer; one that names 08:00 instead is out of date.
const char* const kStart = "2024-03-01 09:00:00";

std::vector<ExpectCase> expect_cases() {
    // The builders below return operations that run long after this function has ended, so they
    // capture by value. The task is kept as an index and looked up in `tasks` only when the
    // operation runs.
    auto stop = [](int t, const char* start) {
        return [t, start](quenlark::Connection& c, const std::vector<int>& tasks) {
            tracking::stop(c, {tasks[t], start}, std::nullopt);
        };
    };
    // `old` is the note the caller believes is stored. The new note is the same in all cases, as
    // only the comparison with the old one decides the outcome.
    auto note = [](int t, const char* start, std::optional<std::string> old) {
        return [t, start, old](quenlark::Connection& c, const std::vector<int>& tasks) {
            tracking::set_note(c, {tasks[t], start}, old, std::string("new"));
        };
    };
    auto move = [](int t, const char* start, std::string to) {
        return [t, start, to](quenlark::Connection& c, const std::vector<int>& tasks) {
            tracking::move_start(c, {tasks[t], start}, to);
        };
    };
    // The absence begins at 09:30, after kStart, so the time itself gives no ground for refusal
    // and only the named timer matters.
    auto discard = [](int t, const char* start) {
        return [t, start](quenlark::Connection& c, const std::vector<int>& tasks) {
            tracking::discard_idle(c, {tasks[t], start}, "2024-03-01 09:30:00", false);
        };
    };
    const Running running{2, 4, kStart, "n"};
    // Two kinds of refusal are kept apart. A wrong task, start or old note means the timer changed
    // and is a conflict. A new start that lies in the future or is no real time is invalid,
    // although the timer was named correctly. Moving the start back from 09:00 to 08:45 is
    // accepted.
    return {
        {"StopOfTheStoredTimer", running, stop(4, kStart), std::nullopt},
        {"StopOfAnotherTask", running, stop(5, kStart), ErrorKind::conflict},
        {"StopOfAnEarlierStartOfTheSameTask", running, stop(4, "2024-03-01 08:00:00"), ErrorKind::conflict},
        {"StopWhenNothingRuns", std::nullopt, stop(4, kStart), ErrorKind::conflict},
        {"StopOfATimerInAnotherSprint", Running{0, 0, kStart, nullptr}, stop(0, kStart), std::nullopt},
        {"NoteOverTheOldNote", running, note(4, kStart, "n"), std::nullopt},
        {"NoteOverANoteChangedMeanwhile", running, note(4, kStart, "other"), ErrorKind::conflict},
        {"NoteAfterTheTaskWasStartedAgain", running, note(4, "2024-03-01 08:00:00", "n"), ErrorKind::conflict},
        {"NoteWhereNoNoteWasAndNoneIs", Running{2, 4, kStart, nullptr}, note(4, kStart, ""), std::nullopt},
        {"MoveTheStart", running, move(4, kStart, "2024-03-01 08:45:00"), std::nullopt},
        {"MoveTheStartOfAStaleTimer", running, move(5, kStart, "2024-03-01 08:45:00"), ErrorKind::conflict},
        {"MoveTheStartIntoTheFuture", running, move(4, kStart, "2999-01-01 00:00:00"), ErrorKind::invalid},
        {"MoveTheStartToNoTime", running, move(4, kStart, "2024-02-30 25:61:00"), ErrorKind::invalid},
        {"DiscardOfAStaleTimer", running, discard(5, kStart), ErrorKind::conflict},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, ExpectedTimer, testing::ValuesIn(expect_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrackingRules, AStopKeepsTheNoteItWasGivenAndStopsTheTimerWhereverItRuns) {
    // The timer runs in sprint 0 and the call below names no sprint, so the stop has to find it by
    // task and start alone. The given note must replace "stored" in the entry.
    run({0, 1, kStart, "stored"});
    auto r = call("stop_tracking", Json{{"taskId", tasks_[1]}, {"startedAt", kStart}, {"note", "given"}});
    ASSERT_TRUE(r.ok) << r.body;
    EXPECT_EQ(r.json()["closed"]["note"], "given");
    EXPECT_EQ(r.json()["before"]["active_task_id"], tasks_[1]);
    EXPECT_TRUE(r.json()["after"]["active_task_id"].is_null());
    EXPECT_EQ(entries(), std::vector<std::string>{entry(1, kStart, "given")});
    EXPECT_TRUE(timers().empty());
}

TEST_F(TrackingRules, AStopPressedAtOnceStillRecordsItsEntry) {
    auto started = call("start_task", Json{{"taskId", tasks_[4]}});
    ASSERT_TRUE(started.ok) << started.body;
    // The stop must name the start exactly as stored, so it is taken from the answer and not
    // guessed from the clock. The last element of that answer holds the started sprint.
    const Json after = started.json().back()["after"];
    auto r = call("stop_tracking", Json{{"taskId", tasks_[4]}, {"startedAt", after["active_task_started_at"]}, {"note", nullptr}});
    ASSERT_TRUE(r.ok) << r.body;
    // Start and stop can fall in the same second, and the entry must exist even then. The idle
    // answer differs: with no time left before the absence it stores no entry.
    EXPECT_EQ(count("time_entries"), 1);
}

// The bar's note, undone after the terminal stopped and started the task again, would put the
// old start back and have the next stop count that time twice: the undo names the timer it
// expects and is refused.
TEST_F(TrackingRules, AnUndoOfTheBarsNoteAfterAnOutsideRestartIsRefused) {
    run({2, 4, kStart, nullptr});
    auto typed = call("set_tracking_note", Json{{"taskId", tasks_[4]}, {"startedAt", kStart}, {"oldNote", nullptr}, {"note", "typed"}});
    ASSERT_TRUE(typed.ok) << typed.body;
    // The terminal stops it and starts it again.
    ASSERT_TRUE(call("stop_tracking", Json{{"taskId", tasks_[4]}, {"startedAt", kStart}, {"note", nullptr}}).ok);
    // Written by SQL to get a fixed start that surely differs from kStart; the task is the same,
    // so only the start tells the two timers apart.
    exec("UPDATE sprints SET active_task_id = " + std::to_string(tasks_[4]) +
         ", active_task_started_at = '2024-03-01 10:00:00' WHERE id = " + std::to_string(sprints_[2]));
    // Names the start from before the restart. Accepting it would mean treating the new timer as
    // the old one because the task matches.
    auto undo = call("set_tracking_note", Json{{"taskId", tasks_[4]}, {"startedAt", kStart}, {"oldNote", "typed"}, {"note", nullptr}});
    EXPECT_FALSE(undo.ok);
    EXPECT_NE(undo.body.find("changed since"), std::string::npos) << undo.body;
    EXPECT_EQ(scalar("SELECT active_task_started_at FROM sprints WHERE id = " + std::to_string(sprints_[2])),
              "2024-03-01 10:00:00");
    // The null note given to the stop kept the stored "typed" on the entry, and the refused undo
    // neither changed nor added one.
    EXPECT_EQ(entries(), std::vector<std::string>{entry(4, kStart, "typed")});
}

// ---- the idle answer keeps what the user keeps ---------------------------------------------------

struct IdleCase {
    const char* name;
    const char* idleSince;
    bool carryOn;
    std::optional<const char*> entryEnd;  // nothing: no entry
};

class IdleAnswer : public TrackingRules, public testing::WithParamInterface<IdleCase> {};

// The entry runs from the timer's start to idleSince, never to the moment of the answer. carryOn
// decides only whether a timer runs afterwards, not what is stored.
TEST_P(IdleAnswer, StoresOnlyTheTimeBeforeTheAbsence) {
    const auto& c = GetParam();
    run({2, 4, kStart, "n"});
    auto r = call("discard_idle_time", Json{{"taskId", tasks_[4]}, {"startedAt", kStart}, {"idleSince", c.idleSince},
                                            {"carryOn", c.carryOn}});
    ASSERT_TRUE(r.ok) << r.body;
    const auto ends = column("SELECT ended_at FROM time_entries");
    if (c.entryEnd) {
        EXPECT_EQ(ends, std::vector<std::string>{*c.entryEnd});
        EXPECT_EQ(entries(), std::vector<std::string>{entry(4, kStart, "n")});
    } else {
        EXPECT_TRUE(ends.empty());
        EXPECT_TRUE(r.json()["closed"].is_null());
    }
    if (c.carryOn) {
        EXPECT_EQ(timers(), std::vector<std::string>{timer(2, 4, "n")});
        // Carrying on keeps task and note but begins a new interval. With the old start left in
        // place, the next stop would count the stored time and the absence again.
        EXPECT_NE(scalar("SELECT active_task_started_at FROM sprints WHERE id = " + std::to_string(sprints_[2])), kStart);
    } else {
        EXPECT_TRUE(timers().empty());
    }
}

// The timer starts at 09:00. An absence from 09:20 leaves an entry that ends at 09:20. One from
// 09:00 or from 08:00 leaves nothing to store, so no entry is expected, rather than one of zero or
// negative length.
INSTANTIATE_TEST_SUITE_P(Cases, IdleAnswer,
                         testing::Values(IdleCase{"StopAfterSomeWork", "2024-03-01 09:20:00", false, "2024-03-01 09:20:00"},
                                         IdleCase{"StopWhenTheAbsenceBeganWithTheStart", kStart, false, std::nullopt},
                                         IdleCase{"StopWhenTheAbsenceBeganBeforeTheStart", "2024-03-01 08:00:00", false,
                                                  std::nullopt},
                                         IdleCase{"CarryOnAfterSomeWork", "2024-03-01 09:20:00", true, "2024-03-01 09:20:00"},
                                         IdleCase{"CarryOnWhenNothingIsLeft", kStart, true, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- what set_tracking takes ---------------------------------------------------------------------

struct SetCase {
    const char* name;
    // Spoils one detail of a request that is otherwise acceptable. Edits to an entry must go to
    // add[0], the only element passed on.
    std::function<void(Json& to, Json& add, const std::vector<int>& tasks)> change;
    // A timer planted in another sprint before the request is built.
    std::optional<Running> elsewhere;
    ErrorKind refusedAs;
};

class SetTrackingRules : public TrackingRules, public testing::WithParamInterface<SetCase> {};

TEST_P(SetTrackingRules, RefusesWhatNoTimerOrEntryCanBe) {
    const auto& c = GetParam();
    if (c.elsewhere) run(*c.elsewhere);
    // Read after `elsewhere` was planted, so the state handed over as the old one matches the
    // database. Sprint 2 itself is idle in each case.
    const Json idle = call("get_sprint", Json{{"sprintId", sprints_[2]}}).json();
    Json to = idle;
    to["active_task_id"] = tasks_[4];
    to["active_task_started_at"] = kStart;
    Json add = Json::array({Json{{"id", 50}, {"task_id", tasks_[4]}, {"note", nullptr}, {"created_at", "2024-03-01 08:00:00"},
                                 {"ended_at", "2024-03-01 08:30:00"}, {"updated_at", "2024-03-01 08:30:00"}}});
    // Up to here the request is sound: task 4 belongs to sprint 2, and the entry runs from 08:00
    // to 08:30, before the timer's start at 09:00. The refusal must therefore come from this
    // change or from the timer elsewhere.
    c.change(to, add, tasks_);
    std::string message;
    const auto kind = refusal(
        [&](quenlark::Connection& conn) {
            tracking::set_timer(conn, sprint_of(idle), sprint_of(to), {}, {entry_of(add[0])});
        },
        &message);
    EXPECT_EQ(kind, c.refusedAs) << message;
    // The entry travels in the same request as the timer, so a refusal of either one must leave no
    // entry behind.
    EXPECT_EQ(count("time_entries"), 0);
}

// The last case changes nothing: the request is sound, and only the timer in sprint 0 stands in
// its way, hence conflict instead of invalid. In the first case t[0] belongs to sprint 0 while the
// request is for sprint 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetTrackingRules,
    testing::Values(
        SetCase{"ATimerOnAnotherSprintsTask", [](Json& to, Json&, const auto& t) { to["active_task_id"] = t[0]; },
                std::nullopt, ErrorKind::invalid},
        SetCase{"AStartThatIsNoCalendarTime", [](Json& to, Json&, const auto&) { to["active_task_started_at"] = "2026-02-30 25:61:00"; },
                std::nullopt, ErrorKind::invalid},
        SetCase{"AStartWrittenInWords", [](Json& to, Json&, const auto&) { to["active_task_started_at"] = "yesterday"; },
                std::nullopt, ErrorKind::invalid},
        SetCase{"AnIsoStart", [](Json& to, Json&, const auto&) { to["active_task_started_at"] = "2024-03-01T09:00:00Z"; },
                std::nullopt, ErrorKind::invalid},
        SetCase{"AnEntryThatEndsBeforeItStarts", [](Json&, Json& add, const auto&) { add[0]["ended_at"] = "2024-03-01 07:00:00"; },
                std::nullopt, ErrorKind::invalid},
        SetCase{"AnEntryWithAFractionOfASecond",
                [](Json&, Json& add, const auto&) { add[0]["created_at"] = "2024-03-01 08:00:00.5"; }, std::nullopt,
                ErrorKind::invalid},
        SetCase{"ASecondTimerWhileAnotherSprintRunsOne", [](Json&, Json&, const auto&) {}, Running{0, 0, kStart, nullptr},
                ErrorKind::conflict}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Readings, OnlyAPlainUtcReadingOfARealTimeIsOne) {
    // 2024 is a leap year, so 29 February is a real day; the same day in 2023 is refused below.
    for (const char* yes : {"2024-03-01 09:00:00", "2024-02-29 23:59:59", "2000-01-01 00:00:00"})
        EXPECT_TRUE(tracking::is_reading(yes)) << yes;
    // Near misses, most of them a valid time in the wrong form: hour 24, a T as separator, a
    // trailing Z, a leading space, missing seconds, a fraction. The form must match exactly, with
    // nothing before or after it.
    for (const char* no : {"2023-02-29 10:00:00", "2024-03-01 24:00:00", "2024-03-01T09:00:00", "2024-03-01 09:00:00Z",
                           " 2024-03-01 09:00:00", "2024-03-01 09:00", "2024-03-01 09:00:00.000", "yesterday", ""})
        EXPECT_FALSE(tracking::is_reading(no)) << no;
}

}  // namespace
}  // namespace qtest
