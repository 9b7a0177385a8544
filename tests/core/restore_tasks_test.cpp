// What goes with a task, and deleted tasks put back with their own ids.
#include "support.hpp"

namespace qtest {
namespace {

// Sprint 1 with task A (sub-tasks A.1 and A.2) and task B; entries on A, A.1 and B.
class Restore : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        sprint_ = addSprint();
        // A new database numbers its rows from 1, so this order gives A, A.1, A.2 and B the ids 1
        // to 4, and the entries 1 to 3. The refusal table relies on those numbers.
        a_ = addTask(sprint_, "A", 0);
        a1_ = addTask(sprint_, "A.1", 0, a_);
        a2_ = addTask(sprint_, "A.2", 1, a_);
        b_ = addTask(sprint_, "B", 1);
        // Values the restore has to carry over from the bundle: a row rebuilt from its text and
        // sprint alone would not match.
        exec("UPDATE tasks SET time_estimate_in_minutes = 90, is_completed = 1 WHERE id = " + std::to_string(a1_));
        addEntry(a_, "2024-02-01 09:00:00", "2024-02-01 10:00:00", "standup");
        addEntry(a1_, "2024-02-01 10:00:00", "2024-02-01 12:20:00");
        addEntry(b_, "2024-02-01 13:00:00", "2024-02-01 14:00:00");
    }

    Json bundle(int taskId) { return call("get_task_bundle", Json{{"taskId", taskId}}).json(); }
    Call restore(const Json& b) {
        return call("restore_tasks", Json{{"tasks", b["tasks"]}, {"timeEntries", b["time_entries"]}});
    }
    Call remove(int taskId) { return call("js_delete_task", Json{{"task", call("get_task", Json{{"taskId", taskId}}).json()}}); }
    // In SQLite, joining NULL with || makes the whole text NULL, so the parent and the note are
    // given a mark first. updated_at is included, so a restore that stamped new times would show.
    std::vector<std::string> rows() {
        auto tasks = column("SELECT id || '|' || sprint_id || '|' || IFNULL(parent_task_id, '-') || '|' || text || '|' || "
                            "`order` || '|' || is_completed || '|' || is_blocked || '|' || time_spent_in_minutes || '|' || "
                            "time_estimate_in_minutes || '|' || created_at || '|' || updated_at FROM tasks ORDER BY id");
        auto entries = column("SELECT id || '|' || task_id || '|' || IFNULL(note, '<null>') || '|' || created_at || '|' || "
                              "ended_at || '|' || updated_at FROM time_entries ORDER BY id");
        tasks.insert(tasks.end(), entries.begin(), entries.end());
        return tasks;
    }

    int sprint_ = 0, a_ = 0, a1_ = 0, a2_ = 0, b_ = 0;
};

TEST_F(Restore, BundleHoldsTheTaskItsSubTasksAndTheirEntriesOnly) {
    auto got = bundle(a_);
    std::vector<std::string> texts;
    for (const auto& task : got["tasks"]) texts.push_back(task["text"]);
    EXPECT_EQ(texts, (std::vector<std::string>{"A", "A.1", "A.2"}));
    ASSERT_EQ(got["time_entries"].size(), 2u);
    EXPECT_EQ(got["time_entries"][0]["note"], "standup");
    EXPECT_EQ(got["time_entries"][1]["task_id"], a1_);

    auto leaf = bundle(b_);
    EXPECT_EQ(leaf["tasks"].size(), 1u);
    EXPECT_EQ(leaf["time_entries"].size(), 1u);

    auto none = call("get_task_bundle", Json{{"taskId", 999}});
    EXPECT_FALSE(none.ok);
    EXPECT_NE(none.body.find("no task with id 999"), std::string::npos) << none.body;
}

TEST_F(Restore, DeleteThenRestoreGivesBackIdenticalRows) {
    const auto before = rows();
    // A takes its sub-tasks along, A.1 leaves its parent in place and B stands alone. Each round
    // ends with the starting rows, ready for the next id.
    for (int id : {a_, a1_, b_}) {
        SCOPED_TRACE(id);
        auto saved = bundle(id);
        ASSERT_TRUE(remove(id).ok);
        // Makes sure the delete changed something, so that equal rows at the end are the restore's
        // doing.
        ASSERT_NE(rows(), before);
        auto r = restore(saved);
        ASSERT_TRUE(r.ok) << r.body;
        EXPECT_EQ(r.body, "null");
        EXPECT_EQ(rows(), before);
    }
}

TEST_F(Restore, ADeletedEntryAloneComesBackUnderItsTask) {
    const auto before = rows();
    auto saved = bundle(b_);
    ASSERT_TRUE(call("delete_time_entry", Json{{"timeEntryId", saved["time_entries"][0]["id"]}}).ok);
    // The entry's task is still stored, so the task list can be empty.
    auto r = call("restore_tasks", Json{{"tasks", Json::array()}, {"timeEntries", saved["time_entries"]}});
    ASSERT_TRUE(r.ok) << r.body;
    EXPECT_EQ(rows(), before);
}

struct Refusal {
    const char* name;
    const char* setup;  // SQL run after the delete, before the restore
    int deleted;        // 0: A, 1: A.1
    const char* text;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class RestoreRefusal : public Restore, public testing::WithParamInterface<Refusal> {};

TEST_P(RestoreRefusal, StoresNothingAndSaysWhy) {
    const auto& c = GetParam();
    int id = c.deleted == 0 ? a_ : a1_;
    auto saved = bundle(id);
    ASSERT_TRUE(remove(id).ok);
    if (*c.setup) exec(c.setup);
    // Taken after the setup SQL, so its changes are part of the expected state and only something
    // left by the refused restore would differ.
    const auto before = rows();
    auto r = restore(saved);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.body.find(c.text), std::string::npos) << r.body;
    EXPECT_EQ(rows(), before) << "all or nothing";
}

// Deleting A frees tasks 1 to 3 and entries 1 and 2. TaskIdTaken then reuses A.2's id 3, and
// EntryIdTaken reuses A.1's entry 2 under B, which is still there. SprintGone turns foreign keys
// off so that the sprint can go without its tasks. ParentGone removes A.1 and then A, leaving task
// 2 without its parent 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreRefusal,
    testing::Values(
        Refusal{"TaskIdTaken", "INSERT INTO tasks (id, sprint_id, text) VALUES (3, 1, 'newcomer')", 0,
                "task 3 exists already"},
        Refusal{"EntryIdTaken", "INSERT INTO time_entries (id, task_id, created_at) VALUES (2, 4, '2024-03-01 00:00:00')",
                0, "time entry 2 exists already"},
        Refusal{"SprintGone", "PRAGMA foreign_keys = OFF; DELETE FROM sprints WHERE id = 1", 0,
                "task 1's sprint 1 no longer exists"},
        Refusal{"ParentGone", "DELETE FROM tasks WHERE id = 1", 1, "The task was not stored: its parent task does not exist."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Restore, RefusesABundleThatNamesATaskTwiceOrWhoseEntryHasNoTask) {
    auto saved = bundle(b_);
    ASSERT_TRUE(remove(b_).ok);
    Json twice = saved["tasks"];
    twice.push_back(saved["tasks"][0]);
    auto r = call("restore_tasks", Json{{"tasks", twice}, {"timeEntries", Json::array()}});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.body.find("listed twice"), std::string::npos) << r.body;

    // The refused call above stored nothing, so B is still gone and its entry has no task in the
    // database or in the list.
    auto orphan = call("restore_tasks", Json{{"tasks", Json::array()}, {"timeEntries", saved["time_entries"]}});
    EXPECT_FALSE(orphan.ok);
    EXPECT_NE(orphan.body.find("'s task " + std::to_string(b_) + " no longer exists"), std::string::npos)
        << orphan.body;
    EXPECT_EQ(count("tasks"), 3);
}

TEST_F(Restore, ChildrenListedBeforeTheirParentAreStillStoredAfterIt) {
    auto saved = bundle(a_);
    ASSERT_TRUE(remove(a_).ok);
    Json reversed = Json::array();
    // Turns A, A.1, A.2 into A.2, A.1, A, so both children name a parent that comes later in the
    // list.
    for (auto it = saved["tasks"].rbegin(); it != saved["tasks"].rend(); ++it) reversed.push_back(*it);
    auto r = call("restore_tasks", Json{{"tasks", reversed}, {"timeEntries", saved["time_entries"]}});
    ASSERT_TRUE(r.ok) << r.body;
    EXPECT_EQ(count("tasks"), 4);
}

}  // namespace
}  // namespace qtest

namespace qtest {
namespace {

TEST_F(Restore, RecentTasksAreTheSprintsTrackedOnesLatestFirst) {
    int other = addSprint();
    int elsewhere = addTask(other, "elsewhere", 0);
    // The latest entry of all, but in another sprint: it must neither appear nor use up a place in
    // the limit.
    addEntry(elsewhere, "2024-02-02 09:00:00", "2024-02-02 18:00:00");
    // Added last but dated earliest, so A.2 ends the list only if the order goes by the entries'
    // times and not by their ids.
    addEntry(a2_, "2024-01-01 09:00:00", "2024-01-01 09:30:00");
    auto texts = [&](int limit) {
        std::vector<std::string> out;
        for (const auto& task : call("get_recent_tasks", Json{{"sprintId", sprint_}, {"limit", limit}}).json())
            out.push_back(task["text"]);
        return out;
    };
    // On 1 February B's entry starts at 13:00, A.1's at 10:00 and A's at 09:00. The limit of 2 has
    // to cut after this ordering, leaving the two latest.
    EXPECT_EQ(texts(5), (std::vector<std::string>{"B", "A.1", "A", "A.2"}));
    EXPECT_EQ(texts(2), (std::vector<std::string>{"B", "A.1"}));
}

}  // namespace
}  // namespace qtest
