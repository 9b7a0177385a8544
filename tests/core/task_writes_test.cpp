// A write changes only what the user changed, judged against what is stored now; an undo names
// the value it takes back; restored rows pass the same rules as any other write.
#include "support.hpp"

#include <functional>

#include <quenlark/commands.hpp>
#include <quenlark/error.hpp>
#include <quenlark/tasks.hpp>
#include <quenlark/unit_of_work.hpp>

namespace qtest {
namespace {

namespace tasks = quenlark::tasks;
using quenlark::ErrorKind;

class TaskWrites : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        sprint_ = addSprint();
        a_ = addTask(sprint_, "A", 0);
        exec("UPDATE tasks SET time_estimate_in_minutes = 60, updated_at = '" + std::string(kStamp) + "'");
    }
    Json task(int id) { return call("get_task", Json{{"taskId", id}}).json(); }
    // Every stored field but updated_at, to see which ones a write changed.
    Json fields(int id) {
        Json t = task(id);
        t.erase("updated_at");
        return t;
    }

    int sprint_ = 0, a_ = 0;
};

// Each intent with the field it writes and its value after; every other field stays.
TEST_F(TaskWrites, EachIntentWritesItsOneFieldAndAnswersTheStoredTask) {
    struct Case {
        const char* command;
        Json args;
        const char* field;
        Json value;
    };
    const std::vector<Case> cases{
        {"rename_task", {{"text", "Plan"}}, "text", "Plan"},
        {"set_task_estimate", {{"minutes", 90}}, "time_estimate_in_minutes", 90},
        {"set_task_completed", {{"completed", true}}, "is_completed", true},
        {"set_task_blocked", {{"blocked", true}}, "is_blocked", true},
    };
    for (const auto& c : cases) {
        Json expected = fields(a_);
        expected[c.field] = c.value;
        Json args = c.args;
        args["taskId"] = a_;
        auto r = call(c.command, args);
        ASSERT_TRUE(r.ok) << c.command << ": " << r.body;
        Json answered = r.json();
        EXPECT_EQ(answered["updated_at"], task(a_)["updated_at"]) << c.command;
        answered.erase("updated_at");
        EXPECT_EQ(answered, expected) << c.command;
        EXPECT_EQ(fields(a_), expected) << c.command;
    }
}

// An undo names the value it takes back: it is applied while that value is stored, refused as a
// conflict (nothing written) once another window or the terminal changed it.
TEST_F(TaskWrites, AnExpectedOldValueThatChangedIsRefusedAsAConflict) {
    const auto config = quenlark::appConfig();
    struct Case {
        const char* what;
        std::function<void(std::optional<bool> matching)> write;
    };
    const std::vector<Case> cases{
        {"rename", [&](std::optional<bool> m) {
             quenlark::commands::rename_task(config, a_, "B", m ? std::optional<std::string>(*m ? "A" : "Z") : std::nullopt);
         }},
        {"estimate", [&](std::optional<bool> m) {
             quenlark::commands::set_task_estimate(config, a_, 30, m ? std::optional<std::int32_t>(*m ? 60 : 61) : std::nullopt);
         }},
        {"complete", [&](std::optional<bool> m) {
             quenlark::commands::set_task_completed(config, a_, true, m ? std::optional<bool>(!*m) : std::nullopt);
         }},
        {"block", [&](std::optional<bool> m) {
             quenlark::commands::set_task_blocked(config, a_, true, m ? std::optional<bool>(!*m) : std::nullopt);
         }},
    };
    for (const auto& c : cases) {
        const Json before = task(a_);
        try {
            c.write(false);
            ADD_FAILURE() << c.what << ": a stale expected value was applied";
        } catch (const quenlark::Fatal& e) {
            EXPECT_EQ(e.kind(), ErrorKind::conflict) << c.what;
            EXPECT_NE(std::string(e.what()).find("changed elsewhere"), std::string::npos) << e.what();
        }
        EXPECT_EQ(task(a_), before) << c.what;
        EXPECT_NO_THROW(c.write(true)) << c.what;
        EXPECT_NE(task(a_), before) << c.what;
        exec("UPDATE tasks SET text = 'A', time_estimate_in_minutes = 60, is_completed = 0, is_blocked = 0");
    }
    // A task that is gone is not found, whatever was expected.
    try {
        quenlark::commands::rename_task(config, 999, "B", std::nullopt);
        ADD_FAILURE() << "renamed a task that does not exist";
    } catch (const quenlark::Fatal& e) {
        EXPECT_EQ(e.kind(), ErrorKind::not_found);
    }
}

// The terminal marks the task done while the window's rename of it is on its way: the rename
// writes the name only, so the task stays done. (The window used to send its whole cached row,
// not done, and put the task back.)
TEST_F(TaskWrites, ARenameAfterAnOutsideDoneKeepsTheTaskDone) {
    const Json cachedByTheWindow = task(a_);
    quenlark::in_write(quenlark::appConfig(), "done", [&](quenlark::Connection& c) { tasks::complete(c, a_, true); });

    auto r = call("rename_task", Json{{"taskId", a_}, {"text", "Renamed"}, {"expectedText", nullptr}});
    ASSERT_TRUE(r.ok) << r.body;
    EXPECT_EQ(task(a_)["is_completed"], true);
    EXPECT_EQ(task(a_)["text"], "Renamed");
    EXPECT_EQ(cachedByTheWindow["is_completed"], false);
}

TEST_F(TaskWrites, EveryChangingUpdateWritesUpdatedAtAndAnUnchangedRowKeepsIt) {
    addEntry(a_, "2024-02-01 09:00:00", "2024-02-01 10:00:00");
    exec("UPDATE time_entries SET updated_at = '" + std::string(kStamp) + "'");
    struct Case {
        const char* what;
        std::string sql;
        std::string table;
        bool changes;
    };
    const std::vector<Case> cases{
        {"a task's name", "UPDATE tasks SET text = 'New'", "tasks", true},
        {"a task as it was", "UPDATE tasks SET text = text", "tasks", false},
        {"a sprint's note", "UPDATE sprints SET active_task_note = 'n'", "sprints", true},
        {"an entry's end", "UPDATE time_entries SET ended_at = '2024-02-01 11:00:00'", "time_entries", true},
        {"an entry as it was", "UPDATE time_entries SET note = note", "time_entries", false},
        {"a write naming its own updated_at", "UPDATE tasks SET text = 'x', updated_at = '2000-01-01 00:00:00'", "tasks",
         false},
    };
    for (const auto& c : cases) {
        exec("UPDATE " + c.table + " SET updated_at = '" + kStamp + "'");
        exec(c.sql);
        const auto stamp = scalar("SELECT updated_at FROM " + c.table);
        if (c.changes) EXPECT_GT(*stamp, std::string(kStamp)) << c.what;
        else EXPECT_LE(*stamp, std::string(kStamp)) << c.what;
    }
}

// restore_tasks takes back a delete; a bundle it is handed that breaks a rule is refused whole.
TEST_F(TaskWrites, RestoreRefusesRowsThatBreakTheRules) {
    const int b = addTask(sprint_, "B", 1);
    const int b1 = addTask(sprint_, "B.1", 0, b);
    const int other = addSprint();
    const int elsewhere = addTask(other, "Elsewhere", 0);
    auto row = [&](int id, std::optional<int> parent, int sprint = 1) {
        Json t{{"id", id},
               {"sprint_id", sprint},
               {"parent_task_id", parent ? Json(*parent) : Json(nullptr)},
               {"text", "Back"},
               {"order", 0},
               {"is_completed", false},
               {"is_blocked", false},
               {"time_spent_in_minutes", 0},
               {"time_estimate_in_minutes", 0},
               {"created_at", kStamp},
               {"updated_at", kStamp}};
        return t;
    };
    auto with = [](Json t, const char* field, Json value) {
        t[field] = std::move(value);
        return t;
    };
    struct Case {
        const char* what;
        Json tasks;
        std::string_view refusal;
    };
    const std::vector<Case> cases{
        {"its own parent", Json::array({row(50, 50)}), tasks::kOwnParentRefusal},
        {"parents in a loop", Json::array({row(50, 51), row(51, 50)}), tasks::kParentCycleRefusal},
        {"a third level", Json::array({row(50, b1)}), tasks::kThirdLevelRefusal},
        {"a parent of another sprint", Json::array({row(50, elsewhere)}), tasks::kOtherSprintRefusal},
        {"a negative id", Json::array({row(-4, std::nullopt)}), tasks::kIdRefusal},
        {"an id the next task cannot follow", Json::array({row(2147483647, std::nullopt)}), tasks::kIdRefusal},
        {"a negative estimate", Json::array({with(row(50, std::nullopt), "time_estimate_in_minutes", -30)}),
         tasks::kEstimateRefusal},
        {"a name too long to show", Json::array({with(row(50, std::nullopt), "text", std::string(501, 'n'))}),
         tasks::kNameRefusal},
    };
    const auto before = count("tasks");
    for (const auto& c : cases) {
        auto r = call("restore_tasks", Json{{"tasks", c.tasks}, {"timeEntries", Json::array()}});
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.body, c.refusal) << c.what;
        EXPECT_EQ(count("tasks"), before) << c.what;
    }
    // A good bundle still comes back, a sub-task listed before its parent included.
    auto r = call("restore_tasks", Json{{"tasks", Json::array({row(61, 60), row(60, std::nullopt)})},
                                        {"timeEntries", Json::array()}});
    EXPECT_TRUE(r.ok) << r.body;
    EXPECT_EQ(count("tasks"), before + 2);
}

// An id the next insert cannot follow never reaches a record: the insert is refused rather than
// read back as a negative id.
TEST_F(TaskWrites, ANewTaskPastTheLargestIdIsRefusedNotWrapped) {
    exec("INSERT INTO tasks (id, sprint_id, text) VALUES (2147483647, 1, 'Top')");
    auto r = call("js_create_task", Json{{"selectedSprintId", sprint_}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(count("tasks"), 2);
    EXPECT_EQ(scalar("SELECT MIN(id) FROM tasks"), std::to_string(a_));
}

}  // namespace
}  // namespace qtest
