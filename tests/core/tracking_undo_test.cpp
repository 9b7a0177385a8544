// A start or stop taken back and done again: the timer and the entry it closed change together.
#include "support.hpp"

namespace qtest {
namespace {

// Runs set_tracking against one sprint with two tasks. The tests read the timer and the entries
// straight from the tables, so a partly applied change would show in one of them.
class SetTracking : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        sprint_ = addSprint();
        a_ = addTask(sprint_, "A", 0);
        b_ = addTask(sprint_, "B", 1);
    }

    Json sprint() { return call("get_sprint", Json{{"sprintId", sprint_}}).json(); }
    // Takes the sprint by value, so the caller's copy stays as it was. An empty task or a null
    // pointer becomes a JSON null.
    static Json tracking(Json s, std::optional<int> task, const char* start, const char* note) {
        s["active_task_id"] = task ? Json(*task) : Json(nullptr);
        s["active_task_started_at"] = start ? Json(start) : Json(nullptr);
        s["active_task_note"] = note ? Json(note) : Json(nullptr);
        return s;
    }
    // The from argument is the state the caller believes is stored, and to is the one wanted. With
    // the default empty arrays only the timer changes.
    Call set(const Json& from, const Json& to, const Json& remove = Json::array(), const Json& add = Json::array()) {
        return call("set_tracking", Json{{"from", from}, {"to", to}, {"removeTimeEntries", remove}, {"addTimeEntries", add}});
    }
    // Gives task, start and note in one string, with "-" for a null, so an idle sprint reads
    // "-|-|-".
    std::string timer() {
        return scalar("SELECT IFNULL(active_task_id, '-') || '|' || IFNULL(active_task_started_at, '-') || '|' || "
                      "IFNULL(active_task_note, '-') FROM sprints WHERE id = " + std::to_string(sprint_))
            .value_or("?");
    }
    std::vector<std::string> entries() {
        return column("SELECT id || '|' || task_id || '|' || created_at || '|' || ended_at FROM time_entries ORDER BY id");
    }

    int sprint_ = 0, a_ = 0, b_ = 0;
};

TEST_F(SetTracking, AStopTakenBackTracksFromTheOldStartWithoutItsEntryAndComesBackWithTheSameEntry) {
    exec("UPDATE sprints SET active_task_id = " + std::to_string(a_) +
         ", active_task_started_at = '2024-03-01 09:00:00', active_task_note = 'n' WHERE id = " + std::to_string(sprint_));
    const Json running = sprint();
    const Json task = call("get_task", Json{{"taskId", a_}}).json();
    // A real stop supplies both the entry and the stopped sprint, so the undo below works on what
    // a page would hold.
    auto stop = call("js_toggle_active_task", Json{{"previousTask", task}, {"newTask", nullptr}, {"sprint", running}});
    ASSERT_TRUE(stop.ok) << stop.body;
    const Json entry = stop.json()[1];
    const Json stopped = sprint();

    // The undo: the timer returns to its old start and the entry is removed in the same call.
    auto back = set(stopped, running, Json::array({entry}));
    ASSERT_TRUE(back.ok) << back.body;
    EXPECT_EQ(back.json()["active_task_started_at"], "2024-03-01 09:00:00");
    EXPECT_EQ(timer(), std::to_string(a_) + "|2024-03-01 09:00:00|n");
    EXPECT_TRUE(entries().empty());

    // The redo swaps the two states and adds the entry back; the check on the row's first field
    // shows that it keeps its id.
    auto again = set(running, stopped, Json::array(), Json::array({entry}));
    ASSERT_TRUE(again.ok) << again.body;
    EXPECT_EQ(timer(), "-|-|-");
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0], std::to_string(entry["id"].get<int>()) + "|" + std::to_string(a_) + "|2024-03-01 09:00:00|" +
                                entry["ended_at"].get<std::string>());
}

TEST_F(SetTracking, RefusesAndStoresNothingWhenTheStoredStateIsNotTheOneLeft) {
    const Json idle = sprint();
    const Json running = tracking(idle, a_, "2024-03-01 09:00:00", nullptr);
    addEntry(b_, "2024-03-01 08:00:00", "2024-03-01 08:30:00");
    Json stale = call("get_time_entries_for_task", Json{{"selectedTaskId", b_}}).json()[0];

    struct Case {
        const char* name;
        Json from;
        Json remove;
        Json add;
        const char* says;
    };
    // Same id as the stored entry, but ending at 08:45 instead of 08:30, so it no longer matches
    // the row.
    Json moved = stale;
    moved["ended_at"] = "2024-03-01 08:45:00";
    Json gone = stale;
    gone["id"] = 999;
    // Each case has one mismatch. The first is in the timer, where from claims B was running while
    // the sprint is idle; the others use the true timer state and differ only in their entries.
    const std::vector<Case> cases = {
        {"timer changed since", tracking(idle, b_, "2024-03-01 07:00:00", nullptr), Json::array(), Json::array(),
         "the sprint's timer changed since"},
        {"entry changed since", idle, Json::array({moved}), Json::array(), "was changed since"},
        {"entry gone", idle, Json::array({gone}), Json::array(), "no longer exists"},
        {"entry id taken", idle, Json::array(), Json::array({stale}), "exists already"},
    };
    // Valid for all the cases, because a refused call must leave the entries unchanged.
    const auto before = entries();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = set(c.from, running, c.remove, c.add);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.body.find(c.says), std::string::npos) << r.body;
        EXPECT_EQ(timer(), "-|-|-");
        EXPECT_EQ(entries(), before);
    }
}

TEST_F(SetTracking, ATaskThatIsGoneCannotBeTrackedAgain) {
    const Json idle = sprint();
    // The from state is correct here, so the refusal is due to task 777, which doesn't exist.
    const Json running = tracking(idle, 777, "2024-03-01 09:00:00", nullptr);
    auto r = set(idle, running);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(timer(), "-|-|-");
}

}  // namespace
}  // namespace qtest
