// Failures answered as failures, on real files and real threads: a write lock held by another
// connection past the busy timeout, a read-only database, and commands served from a thread
// other than the main one while an import runs.
#include "support.hpp"

#include <quenlark/sprints.hpp>
#include <quenlark/unit_of_work.hpp>

#include <quenlark/clipboard_import.hpp>
#include <quenlark/error.hpp>

#include <atomic>
#include <functional>
#include <thread>

namespace qtest {
namespace {

// Sprint 1 (current) with task 1 (which has an entry) and task 2.
class Failures : public DbTest {
protected:
    // The base set-up must run first, since it provides the database the helpers fill. Sprint 1
    // and tasks 1 and 2 get their ids from the order of insertion, and later tests rely on those
    // numbers.
    void SetUp() override {
        DbTest::SetUp();
        addSprint();
        addTask(1, "One", 0);
        addTask(1, "Two", 1);
        addEntry(1, "2024-01-01 09:00:00");
        // Page-side copies, read before anything is locked.
        sprint_ = call("get_sprint", Json{{"sprintId", 1}}).json();
        task_ = call("get_task", Json{{"taskId", 1}}).json();
        entry_ = call("get_time_entries_for_task", Json{{"selectedTaskId", 1}}).json()[0];
        // Taken last, so that it holds the finished starting state the tests compare with.
        snapshot_ = snapshot();
    }

    // Everything the commands below could change.
    std::vector<std::string> snapshot() {
        // In SQL, joining NULL to text gives NULL, so the nullable columns are replaced by "-" to
        // keep the rest of the row visible.
        auto rows = column("SELECT id || is_current || IFNULL(active_task_id, '-') || IFNULL(active_task_note, '-') FROM sprints");
        for (auto& row : column("SELECT id || text || `order` || IFNULL(parent_task_id, '-') FROM tasks")) rows.push_back(row);
        for (auto& row : column("SELECT id || task_id || created_at || ended_at || IFNULL(note, '-') FROM time_entries"))
            rows.push_back(row);
        return rows;
    }

    struct Write {
        const char* command;
        Json args;
        std::string context;  // what the rejection starts with, before ": " and SQLite's text
        // Members are initialised in order, so context is already set when it is copied here. Only
        // a row with a fourth value differs: js_toggle_active_task stops at "Error toggling active
        // task" under a lock, but gets as far as "Error starting task 1" on a read-only database.
        std::string readOnlyContext = context;  // where the write that fails is a later step
    };

    // Builds the commands from the copies read in SetUp and touches no database, so it can be
    // called while the file is locked. The edits go into local copies, which leaves task_, sprint_
    // and entry_ as they were read.
    std::vector<Write> writes() {
        Json edited = task_;
        edited["text"] = "edited";
        Json noted = sprint_;
        noted["active_task_note"] = "note";
        Json moved = entry_;
        moved["note"] = "moved";
        return {
            {"js_update_task", Json{{"task", edited}}, "Error updating task 1"},
            {"js_delete_task", Json{{"task", task_}}, "Error deleting task 1"},
            {"js_update_sprint", Json{{"sprint", noted}}, "Error updating sprint"},
            {"js_toggle_active_task", Json{{"previousTask", nullptr}, {"newTask", task_}, {"sprint", sprint_}},
             "Error toggling active task", "Error starting task 1"},
            {"js_create_task", Json{{"selectedSprintId", 1}}, "Error saving new task"},
            {"js_create_sub_task", Json{{"selectedSprintId", 1}, {"parentId", 1}}, "Error saving new task"},
            {"create_new_sprint", Json::object(), "Error saving new sprint"},
            {"update_time_entry", Json{{"timeEntry", moved}}, "Could not update entry"},
            {"delete_time_entry", Json{{"timeEntryId", entry_["id"]}}, "Could not delete entry"},
        };
    }

    // Filled in SetUp and only read afterwards, which is what lets a worker thread copy task_
    // without a lock.
    Json sprint_, task_, entry_;
    std::vector<std::string> snapshot_;
};

// Every call on a thread of its own, all at once, so that the busy timeout is waited out once
// for all of them. Standard output is captured for the whole run (it is one file descriptor).
std::vector<quenlark::Reply> call_concurrently(const std::vector<std::function<quenlark::Reply()>>& calls) {
    // Sized before the threads start, so that every thread writes to its own element and the
    // vector does not move under them.
    std::vector<quenlark::Reply> replies(calls.size());
    std::vector<std::thread> threads;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The index is captured by value because the loop goes on changing it while the threads run.
    // The other references stay valid since the threads are joined before the function returns.
    for (std::size_t i = 0; i < calls.size(); ++i) threads.emplace_back([&, i] { replies[i] = calls[i](); });
    for (auto& t : threads) t.join();
    // The captured text is thrown away, and only after the joins, when no call can still be
    // printing.
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return replies;
}

// Gives an import the same shape as a dispatched command: the new sprint's id as the body, or the
// message and kind of the error. The catch is also needed because an exception that leaves a
// thread's function ends the whole process.
quenlark::Reply import_reply(const std::vector<quenlark::ImportedTsvRow>& rows) {
    try {
        return {true, std::to_string(quenlark::import_sprint(quenlark::appConfig(), rows))};
    } catch (const quenlark::Fatal& e) {
        return {false, e.what(), quenlark::error_kind_name(e.kind())};
    }
}

TEST_F(Failures, AWriteLockHeldPastTheBusyTimeoutRejectsEveryWriteAndStoresNothing) {
    auto holder = open();
    // BEGIN IMMEDIATE takes the write lock at once. The update changes no value, and the
    // transaction stays open until the replies are in.
    holder.execScript("BEGIN IMMEDIATE; UPDATE tasks SET text = text WHERE id = 2;");

    // The lambdas keep references into this list, so it has to outlive the concurrent calls.
    const auto list = writes();
    std::vector<std::function<quenlark::Reply()>> calls;
    for (const auto& w : list)
        calls.push_back([&w] { return quenlark::dispatch(quenlark::appConfig(), w.command, w.args.dump()); });
    // The order of these additions fixes the indices checked below: after the listed writes come
    // the import, the menu's sprint, the latest sprint and the tasks.
    calls.push_back([] { return import_reply({{60, "a"}, {30, "b"}}); });
    // This path does not go through dispatch, so it turns the error into a reply itself.
    calls.push_back([] {
        try {
            // The menu's New sprint, as the shell runs it.
            return quenlark::Reply{true, std::to_string(quenlark::in_write(
                                             quenlark::appConfig(), "Error saving new sprint", [](quenlark::Connection& c) {
                                                 return quenlark::sprints::create_new_sprint(c).id;
                                             }))};
        } catch (const quenlark::Fatal& e) {
            return quenlark::Reply{false, e.what(), quenlark::error_kind_name(e.kind())};
        }
    });
    // Readers do not wait for the writer.
    calls.push_back([] { return quenlark::dispatch(quenlark::appConfig(), "js_get_latest_sprint", "{}"); });
    calls.push_back([] { return quenlark::dispatch(quenlark::appConfig(), "js_get_tasks", R"({"sprintId":1})"); });

    auto replies = call_concurrently(calls);
    // Released only after every call has returned; an earlier rollback would let waiting writers
    // through.
    holder.execScript("ROLLBACK");

    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_FALSE(replies[i].ok) << list[i].command;
        EXPECT_EQ(replies[i].body, list[i].context + ": database is locked") << list[i].command;
        EXPECT_EQ(replies[i].kind, "busy") << list[i].command;
    }
    // The import fails at its first write, the new sprint, so the message names the sprint and not
    // a task.
    EXPECT_EQ(replies[list.size()].body, "Error saving new sprint: database is locked") << "import";
    EXPECT_EQ(replies[list.size() + 1].body, "Error saving new sprint: database is locked") << "menu";
    EXPECT_EQ(replies[list.size()].kind, "busy") << "import";
    EXPECT_EQ(replies[list.size() + 1].kind, "busy") << "menu";
    ASSERT_TRUE(replies[list.size() + 2].ok) << replies[list.size() + 2].body;
    EXPECT_EQ(Json::parse(replies[list.size() + 2].body)["id"], 1) << "the current sprint, not a new one";
    ASSERT_TRUE(replies[list.size() + 3].ok) << replies[list.size() + 3].body;
    EXPECT_EQ(Json::parse(replies[list.size() + 3].body).size(), 2u);
    EXPECT_EQ(snapshot(), snapshot_);
}

TEST_F(Failures, AReadLockedDatabaseRejectsTheLatestSprintInsteadOfCreatingOne) {
    // An exclusive locking mode keeps even readers out, as a half-finished checkpoint by
    // another program might.
    auto holder = open();
    // In WAL mode BEGIN EXCLUSIVE alone would still let readers in; the exclusive locking mode is
    // what shuts them out.
    holder.execScript("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE tasks SET text = text WHERE id = 2;");
    auto replies = call_concurrently({[] { return quenlark::dispatch(quenlark::appConfig(), "js_get_latest_sprint", "{}"); }});
    // The rollback ends the transaction, but a connection in exclusive locking mode keeps its file
    // lock. It has to be replaced as well before the count below can read the table.
    holder.execScript("ROLLBACK");
    holder = quenlark::Connection::open(":memory:");  // lets the file go
    EXPECT_FALSE(replies[0].ok);
    // "Error loading sprint" shows that the command stopped at the read. Had it taken the failure
    // for an empty table, it would have gone on to save a new sprint.
    EXPECT_EQ(replies[0].body, "Error loading sprint: database is locked");
    EXPECT_EQ(replies[0].kind, "busy");
    EXPECT_EQ(count("sprints"), 1);
}

TEST_F(Failures, AReadOnlyDatabaseRejectsEveryWriteAndStillAnswersReads) {
    // The helpers use the same setting, so the database is read-only for the calls that follow
    // until the plain path is put back.
    env_.set("DATABASE_URL", "sqlite://" + dbPath().string() + "?mode=ro");
    for (const auto& w : writes()) {
        auto r = call(w.command, w.args);
        EXPECT_FALSE(r.ok) << w.command;
        EXPECT_EQ(r.body, w.readOnlyContext + ": attempt to write a readonly database") << w.command;
        // A read-only file is reported as "database" and not "busy", which is kept for a lock held
        // by someone else.
        EXPECT_EQ(r.kind, "database") << w.command;
        EXPECT_EQ(r.err, r.body + "\n");
    }
    testing::internal::CaptureStdout();
    EXPECT_THROW(quenlark::import_sprint(quenlark::appConfig(), {{60, "a"}}), quenlark::Fatal);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(call("js_get_tasks", Json{{"sprintId", 1}}).ok);
    EXPECT_TRUE(call("get_report", Json{{"sprintId", 1}, {"startedAt", "2024-01-01 00:00:00"},
                                        {"endedAt", "2024-01-01 23:59:59"}}).ok);
    // Back to the ordinary path before the contents are compared with the starting state.
    env_.set("DATABASE_URL", dbPath().string());
    EXPECT_EQ(snapshot(), snapshot_);
}

TEST_F(Failures, ALatestSprintOnAnEmptyReadOnlyDatabaseIsRejected) {
    // Must come before the switch to read-only, as it is a write itself. With no sprint left,
    // asking for the latest one turns into creating one, which is why the error below speaks of
    // saving.
    exec("DELETE FROM sprints");
    env_.set("DATABASE_URL", "sqlite://" + dbPath().string() + "?mode=ro");
    auto r = call("js_get_latest_sprint");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, "Error saving new sprint: attempt to write a readonly database");
}

// ---- the import: one transaction -------------------------------------------------------

TEST_F(Failures, AnImportIsStoredWholeAndBecomesTheOnlyCurrentSprint) {
    testing::internal::CaptureStdout();
    // The position in the list becomes the order, from 0. The text keeps its outer spaces, and an
    // estimate of 0 is stored as 0.
    auto id = quenlark::import_sprint(quenlark::appConfig(), {{120, "Write"}, {30, " Review "}, {0, "Ship"}});
    testing::internal::GetCapturedStdout();
    // The fixture already holds sprint 1.
    EXPECT_EQ(id, 2);
    EXPECT_EQ(column("SELECT id FROM sprints WHERE is_current"), std::vector<std::string>{"2"});
    EXPECT_EQ(column("SELECT text || '|' || `order` || '|' || time_estimate_in_minutes FROM tasks WHERE sprint_id = 2 ORDER BY id"),
              (std::vector<std::string>{"Write|0|120", " Review |1|30", "Ship|2|0"}));
}

TEST_F(Failures, AnImportThatFailsHalfWayLeavesNothingBehind) {
    // A trigger stands in for any failure on the 40th row (a full disk, a broken file).
    exec("CREATE TRIGGER fail_fortieth BEFORE INSERT ON tasks WHEN NEW.`order` = 39 "
         "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    // Orders count from 0, so the trigger's 39 is the 40th of these 60 rows. RAISE(ABORT) undoes
    // only the failing insert, so the new sprint and the 39 tasks before it disappear only if the
    // import rolls back its whole transaction.
    std::vector<quenlark::ImportedTsvRow> rows;
    for (int i = 0; i < 60; ++i) rows.push_back({i, "row " + std::to_string(i)});
    testing::internal::CaptureStdout();
    // Stays empty if nothing is thrown, so the comparison below also catches an import that
    // wrongly succeeds.
    std::string message;
    try {
        quenlark::import_sprint(quenlark::appConfig(), rows);
    } catch (const quenlark::Fatal& e) {
        message = e.what();
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(message, "Error saving new task: disk full");
    EXPECT_EQ(snapshot(), snapshot_) << "no new sprint, no tasks, sprint 1 still current";
}

TEST_F(Failures, ANewSprintNeverLeavesTwoCurrent) {
    // The reset of the other sprints fails: the new sprint must not be inserted either.
    exec("CREATE TRIGGER no_reset BEFORE UPDATE OF is_current ON sprints BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    auto r = call("create_new_sprint");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, "Error saving new sprint: refused");
    // Sprint 1 is still current and still the only one, so the insert and the reset stand or fall
    // together.
    EXPECT_EQ(column("SELECT id FROM sprints WHERE is_current"), std::vector<std::string>{"1"});
    EXPECT_EQ(count("sprints"), 1);
}

// ---- threads -----------------------------------------------------------------------------

// The shell serves commands on one database thread while imports run; nothing may be lost or
// refused for a lock, in any interleaving.
TEST_F(Failures, CommandsOnAWorkerThreadBesideImportsLoseNothing) {
    constexpr int kEdits = 80;
    constexpr int kImports = 5;
    std::atomic<int> failures{0};
    // One list per thread, so neither needs a lock; only the failure count is shared, and it is
    // atomic.
    std::vector<std::string> problems, workerProblems;
    testing::internal::CaptureStdout();
    std::thread worker([&] {
        for (int i = 0; i < kEdits; ++i) {
            // Each edit starts from the copy read in SetUp and replaces only the text, so the last
            // one, "edit 79", must be what remains.
            Json t = task_;
            t["text"] = "edit " + std::to_string(i);
            auto update = quenlark::dispatch(quenlark::appConfig(), "js_update_task", Json{{"task", t}}.dump());
            auto create = quenlark::dispatch(quenlark::appConfig(), "js_create_task", R"({"selectedSprintId":1})");
            if (!update.ok || !create.ok) {
                ++failures;
                workerProblems.push_back(update.body + " / " + create.body);
            }
        }
    });
    // The imports run on the main thread while the worker is busy, and each makes its own sprint
    // of 200 tasks. The worker writes to sprint 1 only, so the two sides compete for the write
    // lock but not for rows.
    for (int i = 0; i < kImports; ++i) {
        std::vector<quenlark::ImportedTsvRow> rows;
        for (int r = 0; r < 200; ++r) rows.push_back({r, "import " + std::to_string(i) + " row " + std::to_string(r)});
        try {
            quenlark::import_sprint(quenlark::appConfig(), rows);
        } catch (const quenlark::Fatal& e) {
            ++failures;
            problems.push_back(e.what());
        }
    }
    // The worker's list may be read only after this join.
    worker.join();
    testing::internal::GetCapturedStdout();
    problems.insert(problems.end(), workerProblems.begin(), workerProblems.end());
    EXPECT_EQ(failures, 0) << (problems.empty() ? "" : problems.front());
    EXPECT_EQ(scalar("SELECT text FROM tasks WHERE id = 1"), "edit " + std::to_string(kEdits - 1));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks WHERE sprint_id = 1 AND text = 'New Index'"), std::to_string(kEdits));
    // 80 created tasks and the fixture's two make 82 different orders. Two tasks given the same
    // position would lower the count.
    EXPECT_EQ(scalar("SELECT COUNT(DISTINCT `order`) FROM tasks WHERE sprint_id = 1"), std::to_string(kEdits + 2));
    // Five groups of exactly 200: a lost row would change a number, a lost import the length of
    // the list.
    EXPECT_EQ(column("SELECT COUNT(*) FROM tasks WHERE sprint_id > 1 GROUP BY sprint_id"),
              std::vector<std::string>(kImports, "200"));
    // The imports take ids 2 to 6 one after another, and each becomes the only current sprint, so
    // the last one, 6, is left.
    EXPECT_EQ(column("SELECT id FROM sprints WHERE is_current"), std::vector<std::string>{std::to_string(kImports + 1)});
}

}  // namespace
}  // namespace qtest
