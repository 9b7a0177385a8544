// Task commands: numbering of new tasks, updates, and what deleting a task takes with it.
#include "support.hpp"

#include <tuple>

#include <quenlark/tasks.hpp>

namespace qtest {
namespace {

// Starts each test with one sprint and no tasks. addTask sets up rows with an order the test
// picks, so gaps and limits can be arranged, while the helpers below go through the commands and
// parse their answers. They do not check that the call succeeded, so tests expecting a refusal use
// call directly.
class Tasks : public DbTest {
protected:
    void SetUp() override {
        // The base set-up has to run first, because addSprint needs the database to be ready.
        DbTest::SetUp();
        sprint_ = addSprint();
    }
    Json createTask(int sprintId) { return call("js_create_task", Json{{"selectedSprintId", sprintId}}).json(); }
    Json createSubTask(int sprintId, int parentId) {
        return call("js_create_sub_task", Json{{"selectedSprintId", sprintId}, {"parentId", parentId}}).json();
    }
    Json task(int id) { return call("get_task", Json{{"taskId", id}}).json(); }

    int sprint_ = 0;
};

TEST_F(Tasks, FirstNewTaskOfASprintStartsAtZero) {
    // Two clock readings enclose the creation. The stamps are compared as text, which sorts by
    // time in this format, and equal values are allowed because all three can fall within the same
    // second.
    std::string before = utc_now();
    auto first = createTask(sprint_);
    std::string after = utc_now();
    EXPECT_EQ(first["order"], 0);
    EXPECT_EQ(first["text"], "New Index");
    EXPECT_TRUE(first["parent_task_id"].is_null());
    EXPECT_EQ(first["sprint_id"], sprint_);
    EXPECT_EQ(first["is_completed"], false);
    EXPECT_EQ(first["is_blocked"], false);
    EXPECT_EQ(first["time_spent_in_minutes"], 0);
    EXPECT_EQ(first["time_estimate_in_minutes"], 0);
    EXPECT_LE(before, first["created_at"].get<std::string>());
    EXPECT_GE(after, first["created_at"].get<std::string>());
    EXPECT_EQ(first["created_at"], first["updated_at"]);

    // The highest order so far is 0, so the next task gets 1.
    EXPECT_EQ(createTask(sprint_)["order"], 1);
}

TEST_F(Tasks, NewTaskIsNumberedAfterEveryTaskOfTheSprintSubTasksIncluded) {
    addTask(sprint_, "A", 0);
    int b = addTask(sprint_, "B", 1);
    // This sub-task holds the sprint's highest order. The next number is 7 + 1 = 8; looking at
    // top-level tasks alone would give 2.
    addTask(sprint_, "B.1", 7, b);
    int other = addSprint();
    addTask(other, "elsewhere", 50);  // another sprint's numbers do not count
    auto created = createTask(sprint_);
    EXPECT_EQ(created["order"], 8);
    EXPECT_TRUE(created["parent_task_id"].is_null());
}

TEST_F(Tasks, NewSubTaskIsNumberedAfterItsSiblingsOnly) {
    int a = addTask(sprint_, "A", 0);
    int b = addTask(sprint_, "B", 5);
    addTask(sprint_, "A.1", 0, a);
    // The gap between 0 and 3 tells the highest order plus one (4) from a count of the siblings
    // (2). The 9 under B would lead to 10 if the whole sprint were looked at.
    addTask(sprint_, "A.2", 3, a);
    addTask(sprint_, "noise", 9, b);

    auto underA = createSubTask(sprint_, a);
    EXPECT_EQ(underA["order"], 4);
    EXPECT_EQ(underA["parent_task_id"], a);
    EXPECT_EQ(underA["text"], "New Index");

    int c = addTask(sprint_, "C", 6);
    // C has no sub-tasks yet, so numbering starts at 0 although the sprint already holds orders up
    // to 9.
    auto underC = createSubTask(sprint_, c);
    EXPECT_EQ(underC["order"], 0);
    EXPECT_EQ(underC["parent_task_id"], c);
}

TEST_F(Tasks, ASubTaskIsRefusedUnderAnotherSprintsTaskOrUnderASubTask) {
    int parent = addTask(sprint_, "A", 0);
    int sub = addTask(sprint_, "A.1", 0, parent);
    int other = addSprint();
    // Each row breaks one rule only: a top-level parent from the wrong sprint, a parent in the
    // right sprint that is itself a sub-task, and an id that no task has. That way each refusal
    // text can be tied to its own cause.
    for (auto [sprintId, parentId, text] : {std::tuple{other, parent, quenlark::tasks::kOtherSprintRefusal},
                                            std::tuple{sprint_, sub, quenlark::tasks::kThirdLevelRefusal},
                                            std::tuple{sprint_, 99, quenlark::tasks::kMissingParentRefusal}}) {
        auto r = call("js_create_sub_task", Json{{"selectedSprintId", sprintId}, {"parentId", parentId}});
        EXPECT_FALSE(r.ok) << parentId;
        EXPECT_EQ(r.body, text) << parentId;
    }
    // Only the two tasks set up above remain, so none of the refused calls left a row behind.
    EXPECT_EQ(count("tasks"), 2);
}

TEST_F(Tasks, CreatingUnderRowsThatDoNotExistFails) {
    for (auto [command, args] : {std::pair{"js_create_task", Json{{"selectedSprintId", 99}}}}) {
        auto r = call(command, args);
        EXPECT_FALSE(r.ok) << command;
        // rfind with position 0 can match only at the start, so this checks the prefix and leaves
        // the rest of the message open.
        EXPECT_EQ(r.body.rfind("Error saving new task: ", 0), 0u) << r.body;
    }
    EXPECT_EQ(count("tasks"), 0);
}

TEST_F(Tasks, GetTasksListsSubTasksFlatWithTheirParent) {
    int a = addTask(sprint_, "A", 0);
    addTask(sprint_, "A.1", 0, a);
    addTask(addSprint(), "other sprint", 0);
    auto r = call("js_get_tasks", Json{{"sprintId", sprint_}});
    // The 1 is the fixture's sprint, the first one added to a fresh database.
    EXPECT_EQ(r.commandLines(), std::vector<std::string>{"Getting tasks for sprint id 1"});
    auto list = r.json();
    ASSERT_EQ(list.size(), 2u);
    // Keyed by name so that the checks do not depend on the order in which the tasks are listed.
    std::map<std::string, Json> byText;
    for (auto& t : list) byText[t["text"]] = t["parent_task_id"];
    EXPECT_TRUE(byText["A"].is_null());
    EXPECT_EQ(byText["A.1"], a);
}

TEST_F(Tasks, GetTasksOfAnEmptySprintIsAnEmptyArray) {
    // The raw body is compared, since the page must get an empty array here and not null.
    EXPECT_EQ(call("js_get_tasks", Json{{"sprintId", sprint_}}).body, "[]");
}

TEST_F(Tasks, GetTaskOfUnknownIdIsFatal) {
    auto r = call("get_task", Json{{"taskId", 3}});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.err.empty());
}

TEST_F(Tasks, UpdateWritesTheEditableFieldsOnly) {
    int a = addTask(sprint_, "A", 0);
    // B starts out as a sub-task of A, so that sending a null parent below is a real change.
    int b = addTask(sprint_, "B", 1, a);
    int other = addSprint();
    // Starting from the stored row keeps the argument complete. The fields from text to
    // parent_task_id must be stored as sent; sprint_id, time_spent_in_minutes and both stamps are
    // sent with wrong values and must be ignored.
    Json t = task(b);
    t["text"] = "B renamed";
    t["is_completed"] = true;
    t["is_blocked"] = true;
    t["time_estimate_in_minutes"] = 45;
    t["order"] = 3;
    t["parent_task_id"] = nullptr;  // made top-level
    t["sprint_id"] = other;
    t["time_spent_in_minutes"] = 500;
    t["created_at"] = "1999-01-01 00:00:00";
    t["updated_at"] = "1999-01-01 00:00:00";

    auto r = call("js_update_task", Json{{"task", t}});
    EXPECT_EQ(r.body, "null");
    EXPECT_EQ(r.commandLines(), std::vector<std::string>{"Updating task 2 - true"});

    auto stored = task(b);
    EXPECT_EQ(stored["text"], "B renamed");
    EXPECT_EQ(stored["is_completed"], true);
    EXPECT_EQ(stored["is_blocked"], true);
    EXPECT_EQ(stored["time_estimate_in_minutes"], 45);
    EXPECT_EQ(stored["order"], 3);
    EXPECT_TRUE(stored["parent_task_id"].is_null());
    EXPECT_EQ(stored["sprint_id"], sprint_);
    EXPECT_EQ(stored["time_spent_in_minutes"], 0);
    EXPECT_EQ(stored["created_at"], kStamp);
    // The update writes its own time of change. The sent 1999 stamp sorts before kStamp and would
    // fail here, as would a stamp left untouched.
    EXPECT_GT(stored["updated_at"].get<std::string>(), std::string(kStamp));
}

TEST_F(Tasks, UpdateCanNestATask) {
    int a = addTask(sprint_, "A", 0);
    int b = addTask(sprint_, "B", 1);
    Json t = task(b);
    t["parent_task_id"] = a;
    t["order"] = 0;
    auto r = call("js_update_task", Json{{"task", t}});
    EXPECT_EQ(r.commandLines(), std::vector<std::string>{"Updating task 2 - false"});
    EXPECT_EQ(task(b)["parent_task_id"], a);
}

TEST_F(Tasks, UpdateAndDeleteOfUnknownOrInvalidTasksAnswerNull) {
    int a = addTask(sprint_, "A", 0);
    // A copy of a real row with only the id changed, so nothing but the unknown id can decide the
    // outcome.
    Json ghost = task(a);
    ghost["id"] = 99;
    for (const char* command : {"js_update_task", "js_delete_task"}) {
        auto r = call(command, Json{{"task", ghost}});
        EXPECT_TRUE(r.ok) << command;
        // A write that matches no row answers just like one that did, so a caller cannot tell from
        // the body whether anything changed.
        EXPECT_EQ(r.body, "null");
    }
}

TEST_F(Tasks, AnUpdateNamingAParentThatDoesNotExistIsRejectedAndStoresNothing) {
    int a = addTask(sprint_, "A", 0);
    Json broken = task(a);
    broken["parent_task_id"] = 42;
    // A valid change sent along with the bad parent. The name must still be "A" afterwards, which
    // shows that the update is refused as a whole and not field by field.
    broken["text"] = "renamed";
    auto r = call("js_update_task", Json{{"task", broken}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, quenlark::tasks::kMissingParentRefusal);
    EXPECT_EQ(r.err, r.body + "\n");
    EXPECT_TRUE(task(a)["parent_task_id"].is_null());
    EXPECT_EQ(task(a)["text"], "A");
}

TEST_F(Tasks, AnOrderThatNoLongerFits32BitsIsRejectedNotWrapped) {
    // 2147483647 is the largest signed 32-bit value, so the order after it cannot be stored.
    addTask(sprint_, "Last", 2147483647);
    int parent = addTask(sprint_, "Parent", 0);
    // Sub-tasks are numbered among their siblings only, so the parent needs a child of its own at
    // the limit for the second command to be refused too.
    addTask(sprint_, "Last sub", 2147483647, parent);
    for (auto [command, args] : {std::pair{"js_create_task", Json{{"selectedSprintId", sprint_}}},
                                 std::pair{"js_create_sub_task", Json{{"selectedSprintId", sprint_}, {"parentId", parent}}}}) {
        auto r = call(command, args);
        EXPECT_FALSE(r.ok) << command;
        // The message gives the true sum, 2147483648, where 32-bit arithmetic would have wrapped
        // to a negative number.
        EXPECT_EQ(r.body, "Error saving new task: the next order, 2147483648, does not fit a 32-bit integer");
    }
    EXPECT_EQ(count("tasks"), 3);
    // One below the limit still gets the largest order there is.
    exec("UPDATE tasks SET `order` = 2147483646 WHERE `order` = 2147483647");
    // The statement above lowered both rows at the limit. Had the sub-task kept its order, this
    // call would still be refused, because a new top-level task is numbered after sub-tasks as
    // well.
    EXPECT_EQ(call("js_create_task", Json{{"selectedSprintId", sprint_}}).json()["order"], 2147483647);
}

TEST_F(Tasks, DeleteTakesSubTasksAndAllTheirEntries) {
    int parent = addTask(sprint_, "Parent", 0);
    int sub1 = addTask(sprint_, "Sub 1", 0, parent);
    int sub2 = addTask(sprint_, "Sub 2", 1, parent);
    int keep = addTask(sprint_, "Keep", 1);
    // Parent and Sub 1 get two entries each, so removing just one entry per task would show up
    // below.
    for (int id : {parent, parent, sub1, sub1, sub2}) addEntry(id, "2024-01-01 09:00:00");
    addEntry(keep, "2024-01-01 09:00:00");

    Json victim = task(parent);
    // The task is sent with its sub-tasks nested inside it, a key the command has to accept next
    // to the row's own fields.
    victim["children"] = Json::array({task(sub1), task(sub2)});
    ASSERT_EQ(call("js_delete_task", Json{{"task", victim}}).body, "null");

    // Comparing whole columns catches both a row left behind and one deleted too many: only Keep
    // and its single entry may remain.
    EXPECT_EQ(column("SELECT id FROM tasks"), std::vector<std::string>{std::to_string(keep)});
    EXPECT_EQ(column("SELECT task_id FROM time_entries"), std::vector<std::string>{std::to_string(keep)});
}

// Deleting what is tracked stops the tracking as a stop would (no sprint is left counting
// time for a task that is gone); deleting anything else leaves the tracking alone.
TEST_F(Tasks, DeletingTheTrackedTaskOrItsParentStopsTheTracking) {
    struct Case {
        const char* tracked;  // which task the sprint tracks
        const char* deleted;
        bool stops;
    };
    // Deleting a task stops the tracking of that task and of whatever lies below it, at either
    // depth. The last two rows are the opposite: a task beside the deleted one, and the parent of
    // the deleted one, stay tracked.
    for (const auto& c : std::vector<Case>{{"parent", "parent", true},
                                          {"sub", "parent", true},
                                          {"subsub", "parent", true},
                                          {"sub", "sub", true},
                                          {"other", "parent", false},
                                          {"parent", "sub", false}}) {
        SCOPED_TRACE(std::string(c.tracked) + " tracked, " + c.deleted + " deleted");
        // Each case builds its tasks anew. The ids are looked up by name because they need not be
        // the same from one round to the next, and the update below overwrites the tracking state
        // left by the previous case.
        exec("DELETE FROM tasks");
        std::map<std::string, int> ids;
        ids["parent"] = addTask(sprint_, "Parent", 0);
        ids["sub"] = addTask(sprint_, "Sub", 0, ids["parent"]);
        // Nothing in the core keeps a third level out; its tracking goes with it too.
        ids["subsub"] = addTask(sprint_, "Sub of sub", 0, ids["sub"]);
        ids["other"] = addTask(sprint_, "Other", 1);
        addEntry(ids["sub"], "2024-01-01 09:00:00");
        exec("UPDATE sprints SET active_task_id = " + std::to_string(ids[c.tracked]) +
             ", active_task_started_at = '2024-01-01 10:00:00', active_task_note = 'N'");
        auto before = call("get_sprint", Json{{"sprintId", sprint_}}).json();

        ASSERT_EQ(call("js_delete_task", Json{{"task", task(ids[c.deleted])}}).body, "null");

        auto sprint = call("get_sprint", Json{{"sprintId", sprint_}}).json();
        if (c.stops) {
            EXPECT_TRUE(sprint["active_task_id"].is_null());
            EXPECT_TRUE(sprint["active_task_started_at"].is_null());
            EXPECT_TRUE(sprint["active_task_note"].is_null());
        } else {
            // The whole sprint is compared, so a delete that does not concern the tracking may not
            // alter any other answered field either.
            EXPECT_EQ(sprint, before);
        }
    }
}

TEST_F(Tasks, AFailedDeleteLeavesTheTrackingAsItWas) {
    int tracked = addTask(sprint_, "Tracked", 0);
    exec("UPDATE sprints SET active_task_id = " + std::to_string(tracked) +
         ", active_task_started_at = '2024-01-01 10:00:00', active_task_note = 'N'");
    auto before = call("get_sprint", Json{{"sprintId", sprint_}}).json();
    // The trigger makes the removal of the task row fail. ABORT undoes only the failing statement,
    // so if the tracking had been cleared by an earlier one, that change would survive unless both
    // belong to one transaction.
    exec("CREATE TRIGGER keep_tasks BEFORE DELETE ON tasks BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    auto r = call("js_delete_task", Json{{"task", task(tracked)}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, "Error deleting task " + std::to_string(tracked) + ": disk full");
    EXPECT_EQ(call("get_sprint", Json{{"sprintId", sprint_}}).json(), before);
}

TEST_F(Tasks, DeleteUsesOnlyTheId) {
    int a = addTask(sprint_, "A", 0);
    int b = addTask(sprint_, "B", 1);
    Json t = task(a);
    // The sent name is that of B and sprint 77 does not exist, so a delete that matched on either
    // field would take the wrong task or none.
    t["text"] = "B";
    t["sprint_id"] = 77;
    ASSERT_TRUE(call("js_delete_task", Json{{"task", t}}).ok);
    EXPECT_EQ(column("SELECT id FROM tasks"), std::vector<std::string>{std::to_string(b)});
}

}  // namespace
}  // namespace qtest
