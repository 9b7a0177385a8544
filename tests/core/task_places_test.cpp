// Moving tasks: one call stores every changed place together, or refuses and stores nothing.
#include "support.hpp"

#include <quenlark/tasks.hpp>

namespace qtest {
namespace {

class TaskPlaces : public DbTest {
protected:
    void SetUp() override {
        // The base set-up runs first, since the rows below are added through what it prepares.
        DbTest::SetUp();
        sprint_ = addSprint();
        a_ = addTask(sprint_, "A", 0);
        b_ = addTask(sprint_, "B", 1);
        c_ = addTask(sprint_, "C", 2);
        // The third argument is the order among siblings, which starts again at 0 under A. The
        // last one is the parent, so A has to be stored before its sub-tasks.
        a1_ = addTask(sprint_, "A.1", 0, a_);
        a2_ = addTask(sprint_, "A.2", 1, a_);
        other_ = addSprint();
        elsewhere_ = addTask(other_, "elsewhere", 0);
    }

    static Json place(int id, std::optional<int> parent, int order) {
        // No parent becomes an explicit null in the JSON, not a missing key.
        return Json{{"id", id}, {"parent_task_id", parent ? Json(*parent) : Json(nullptr)}, {"order", order}};
    }
    Call move(const Json& places) { return call("update_task_places", Json{{"places", places}}); }

    // "id:parent:order" for every task, in id order: the whole stored arrangement at a glance.
    std::vector<std::string> places() {
        // In SQL, joining text with NULL gives NULL, so without IFNULL a top-level task would lose
        // its whole line. A sub-task with id 4 under task 1 at order 0 reads "4:1:0", a top-level
        // one "2:-:1". The backticks are needed because order is a keyword.
        return column("SELECT id || ':' || IFNULL(parent_task_id, '-') || ':' || `order` FROM tasks ORDER BY id");
    }

    int sprint_ = 0, other_ = 0, a_ = 0, b_ = 0, c_ = 0, a1_ = 0, a2_ = 0, elsewhere_ = 0;
};

TEST_F(TaskPlaces, StoresEveryPlaceAndAnswersTheStoredRowsInTheOrderSent) {
    // C to the top, A.2 lifted out after A, B into A as its first sub-task.
    auto reply = move(Json::array({place(c_, std::nullopt, 0), place(a_, std::nullopt, 1),
                                   place(a2_, std::nullopt, 2), place(b_, a_, 0), place(a1_, a_, 1)}));
    ASSERT_TRUE(reply.ok) << reply.body;
    auto rows = reply.json();
    ASSERT_EQ(rows.size(), 5u);
    std::vector<int> ids;
    for (const auto& row : rows) ids.push_back(row["id"]);
    // The order of the request, not that of the ids: C was added third but was sent first.
    EXPECT_EQ(ids, (std::vector<int>{c_, a_, a2_, b_, a1_}));
    EXPECT_EQ(rows[3]["parent_task_id"], a_);
    EXPECT_EQ(rows[3]["text"], "B");  // whole records, as stored
    EXPECT_EQ(rows[3]["sprint_id"], sprint_);
    // Traced from the start: C goes from 2 to 0, A from 0 to 1, A.2 leaves A for the top at 2, B
    // enters A at 0, and A.1 steps from 0 to 1. The task in the other sprint keeps its place.
    EXPECT_EQ(places(), (std::vector<std::string>{
                            std::to_string(a_) + ":-:1", std::to_string(b_) + ":" + std::to_string(a_) + ":0",
                            std::to_string(c_) + ":-:0", std::to_string(a1_) + ":" + std::to_string(a_) + ":1",
                            std::to_string(a2_) + ":-:2", std::to_string(elsewhere_) + ":-:0"}));
    EXPECT_EQ(reply.commandLines(), std::vector<std::string>{"Moving 5 tasks of sprint " + std::to_string(sprint_)});
}

TEST_F(TaskPlaces, OnlyTheNamedFieldsChange) {
    // Values unlike those of a new task are written first, so a move that stored a whole fresh row
    // would show up.
    exec("UPDATE tasks SET text = 'kept', is_completed = 1, time_estimate_in_minutes = 90 WHERE id = " +
         std::to_string(b_));
    ASSERT_TRUE(move(Json::array({place(b_, std::nullopt, 7)})).ok);
    // The four columns run together: "kept", 1, 90 and the new order 7. An order of 7 with no
    // neighbours at 3 to 6 is accepted, so orders may have gaps.
    EXPECT_EQ(scalar("SELECT text || is_completed || time_estimate_in_minutes || `order` FROM tasks WHERE id = " +
                     std::to_string(b_)),
              "kept1907");
}

TEST_F(TaskPlaces, NoPlacesStoresNothingAndAnswersAnEmptyList) {
    auto reply = move(Json::array());
    ASSERT_TRUE(reply.ok) << reply.body;
    // With no places there is no task to take a sprint from, and still the answer is an empty
    // list, not a refusal.
    EXPECT_EQ(reply.body, "[]");
}

TEST_F(TaskPlaces, AGroupMayTakeNewMembersAndLoseOldOnesInOneMove) {
    // B becomes a sub-task of C while A.1 and A.2 leave A, which then joins C too.
    auto reply = move(Json::array({place(a1_, std::nullopt, 0), place(a2_, std::nullopt, 1), place(c_, std::nullopt, 2),
                                   place(b_, c_, 0), place(a_, c_, 1)}));
    // Judged by the stored rows alone, A could not become a sub-task, as it has two of its own. It
    // passes because both leave in the same call: the nesting rules look at the arrangement after
    // the move.
    EXPECT_TRUE(reply.ok) << reply.body;
}

TEST_F(TaskPlaces, RefusedMovesStoreNothing) {
    const auto before = places();
    const std::string prefix = "Error moving tasks: ";
    struct Case {
        const char* name;
        Json places;
        std::string text;
    };
    // Several cases list a valid place before the faulty one, so a version that stored places as
    // it went would be caught. In the case of a parent made a sub-task, B goes under C and C under
    // A, three levels that neither place shows alone. In the group case A still has A.1 and A.2,
    // which are not in the move.
    const std::vector<Case> cases{
        {"unknown task", Json::array({place(b_, std::nullopt, 0), place(999, std::nullopt, 1)}),
         prefix + "no task with id 999"},
        {"task named twice", Json::array({place(b_, std::nullopt, 0), place(b_, std::nullopt, 1)}),
         prefix + "task " + std::to_string(b_) + " is listed twice"},
        {"tasks of two sprints", Json::array({place(b_, std::nullopt, 5), place(elsewhere_, std::nullopt, 0)}),
         prefix + "task " + std::to_string(elsewhere_) + " belongs to sprint " + std::to_string(other_) +
             ", the others to sprint " + std::to_string(sprint_)},
        // The nesting rules, with the one message each has wherever a task is written.
        {"own parent", Json::array({place(b_, b_, 0)}), std::string(quenlark::tasks::kOwnParentRefusal)},
        {"parent in another sprint", Json::array({place(b_, elsewhere_, 0)}),
         std::string(quenlark::tasks::kOtherSprintRefusal)},
        {"missing parent", Json::array({place(b_, 999, 0)}), std::string(quenlark::tasks::kMissingParentRefusal)},
        {"third level", Json::array({place(b_, a1_, 0)}), std::string(quenlark::tasks::kThirdLevelRefusal)},
        {"parent made a sub-task in the same move", Json::array({place(b_, c_, 0), place(c_, a_, 2)}),
         std::string(quenlark::tasks::kThirdLevelRefusal)},
        {"group moved into a group", Json::array({place(c_, std::nullopt, 0), place(a_, b_, 0)}),
         std::string(quenlark::tasks::kParentWithSubTasksRefusal)},
        {"parents in a loop", Json::array({place(b_, c_, 0), place(c_, b_, 0)}),
         std::string(quenlark::tasks::kParentCycleRefusal)},
    };
    for (const auto& c : cases) {
        auto reply = move(c.places);
        EXPECT_FALSE(reply.ok) << c.name;
        EXPECT_EQ(reply.body, c.text) << c.name;
        // The cases share one database. Each starts from the same arrangement only because the
        // refusals before it stored nothing, so this is checked after each case and not once at
        // the end.
        EXPECT_EQ(places(), before) << c.name << ": a refused move must leave every place as it was";
    }
}

TEST_F(TaskPlaces, MalformedArgumentsAreRejectedBeforeAnythingIsStored) {
    const auto before = places();
    // Elements count from 0 in the messages, so the fault in the second place of the last case is
    // reported at element 1. The first place there leaves out parent_task_id and is not the one
    // complained of.
    for (const auto& [args, text] : std::vector<std::pair<std::string, std::string>>{
             {R"({})", "invalid args `places` for command `update_task_places`: command update_task_places missing required key places"},
             {R"({"places": {"id": 1}})", "invalid args `places` for command `update_task_places`: invalid type: a map, expected a sequence of task places"},
             {R"({"places": [{"id": 1, "parent_task_id": null}]})", "invalid args `places` for command `update_task_places`: missing field `order` at element 0"},
             {R"({"places": [{"id": 1, "order": 0}, {"id": "2", "order": 1}]})", "invalid args `places` for command `update_task_places`: invalid type: string \"2\", expected a whole number between -2147483648 and 2147483647 at field `id` of TaskPlace at element 1"},
         }) {
        // Sent as raw text, because the place helper can only build well-formed places.
        auto reply = callRaw("update_task_places", args);
        EXPECT_FALSE(reply.ok) << args;
        EXPECT_EQ(reply.body, text) << args;
    }
    EXPECT_EQ(places(), before);
}

}  // namespace
}  // namespace qtest
