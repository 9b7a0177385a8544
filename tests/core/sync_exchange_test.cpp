// Databases that sync through one folder: what each machine does while apart, and what every
// one holds once they have all exchanged. After each scenario the databases' app tables are the
// same (compared by uuid, not by local id) and keep the app's rules: one running timer, two
// levels of nesting, one current sprint, integrity and foreign keys.
#include "support.hpp"

#include <algorithm>
#include <fstream>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>

#include <unistd.h>

#include <quenlark/db.hpp>
#include <quenlark/error.hpp>
#include <quenlark/london_clock.hpp>
#include <quenlark/sprints.hpp>
#include <quenlark/storage.hpp>
#include <quenlark/sync.hpp>
#include <quenlark/sync/change_file.hpp>
#include <quenlark/tasks.hpp>
#include <quenlark/tracking.hpp>
#include <quenlark/unit_of_work.hpp>

namespace qtest {
namespace {

namespace sync = quenlark::sync;
using quenlark::Connection;

// Takes the first column of each row, so a query that wants several values joins them into one
// text. A NULL comes back as the word NULL, which keeps the row count right and lets a comparison
// show it.
std::vector<std::string> rows_of(Connection& c, const std::string& sql) {
    auto statement = c.prepare(sql);
    std::vector<std::string> out;
    while (statement.step()) out.push_back(statement.columnOptionalText(0).value_or("NULL"));
    return out;
}

// Gives the first row only. No row at all gives an empty string while a row holding NULL gives
// "NULL", which is why callers can test empty() to learn whether something exists.
std::string one(Connection& c, const std::string& sql) {
    auto rows = rows_of(c, sql);
    return rows.empty() ? "" : rows.front();
}

// One machine: its own database, the shared folder, and a clock that may be set off.
class Machine {
public:
    // Also used on a database file that already syncs, such as a copy of another machine's:
    // opening and turning sync on again then leaves the device id it came with, which the tests of
    // copied databases count on. The migrations in open() run first, and sync is turned on
    // afterwards in a write unit of its own.
    Machine(fs::path db, const fs::path& folder, std::string name) : db_(std::move(db)), name_(std::move(name)) {
        open();
        quenlark::in_write(*connection_, "test", [&](Connection& c) { sync::turn_on_sync(c, folder, name_); });
    }

    void open() {
        connection_.emplace(Connection::open(db_.string()));
        connection_->setDiagnostics(quenlark::DiagnosticsSink::none);
        connection_->execScript("PRAGMA foreign_keys = ON;");
        quenlark::apply_migrations_at_startup(*connection_);
    }

    Connection& c() { return *connection_; }
    const std::string& name() const { return name_; }
    const fs::path& db() const { return db_; }

    // Each call is one write unit of the app, as one user action would be. Helpers that need an id
    // look it up before calling this, and the result of the callable is passed through as it is.
    template <typename F>
    decltype(auto) write(F&& f) {
        return quenlark::in_write(*connection_, "test", std::forward<F>(f));
    }

    // The lambda reads skew when it is called, not when it is made, so a test may change skew
    // between exchanges. It holds a pointer to this machine and must not outlive it. The clock
    // goes to exchange() alone; write() hands none to the operations.
    sync::MillisClock clock() {
        return [this] { return sync::system_millis() + skew; };
    }
    // The exchange runs inside a write unit, so its change files are already in the folder when
    // the transaction commits. The crash tests call sync::exchange in a bare transaction instead,
    // to stop between those two moments.
    sync::ExchangeOutcome exchange() {
        return write([&](Connection& c) { return sync::exchange(c, clock()); });
    }
    sync::SyncStatus status() { return sync::sync_status(c()); }

    int sprint() {
        return write([](Connection& c) { return quenlark::sprints::get_latest_sprint(c).id; });
    }
    // Finds a task by its text, because local ids may differ between machines. Texts must
    // therefore be unique within a scenario, and free of single quotes since they are pasted into
    // the SQL. A missing task records a failure and gives 0, so the scenario runs on instead of
    // throwing.
    int task(const std::string& text) {
        const std::string id = one(c(), "SELECT id FROM tasks WHERE text = '" + text + "'");
        EXPECT_FALSE(id.empty()) << name_ << " has no task " << text;
        return id.empty() ? 0 : std::stoi(id);
    }
    bool has(const std::string& text) { return !one(c(), "SELECT id FROM tasks WHERE text = '" + text + "'").empty(); }
    // The sprint and the parent are looked up before the write unit that adds the task, so the
    // parent's text must already be known on this machine. Without a parent the task is added at
    // the top level.
    int add(const std::string& text, std::optional<std::string> parent = std::nullopt) {
        const int sprintId = sprint();
        std::optional<std::int32_t> parentId;
        if (parent) parentId = task(*parent);
        return write([&](Connection& c) { return quenlark::tasks::add_task(c, {sprintId, parentId, text, 0}); }).id;
    }
    void rename(const std::string& from, const std::string& to) {
        const int id = task(from);
        write([&](Connection& c) { quenlark::tasks::rename(c, id, to); });
    }
    // The task lands at place 0 of its new parent, or of the top level when no parent is given.
    // The app may refuse the move, for instance for a third level; the exception then reaches the
    // caller.
    void move_under(const std::string& child, const std::optional<std::string>& parent) {
        const int id = task(child);
        std::optional<std::int32_t> parentId;
        if (parent) parentId = task(*parent);
        write([&](Connection& c) { quenlark::tasks::move(c, {quenlark::TaskPlace{id, parentId, 0}}); });
    }
    void remove(const std::string& text) {
        const int id = task(text);
        write([&](Connection& c) { quenlark::tasks::delete_task(c, id); });
    }
    void start(const std::string& text, const std::string& at) {
        const int id = task(text);
        write([&](Connection& c) { quenlark::tracking::start(c, id, at); });
    }
    // The running timer is read in the same write unit that stops it, so the task and start time
    // handed to stop() are those of the timer as it stands. The assertion leaves just the lambda
    // when no timer runs; the calling test goes on.
    void stop(const std::string& at) {
        write([&](Connection& c) {
            auto timer = quenlark::tracking::current(c);
            ASSERT_TRUE(timer.has_value());
            quenlark::tracking::stop(c, {timer->task_id, timer->started_at}, std::nullopt, at);
        });
    }

    // The app's tables with every local id replaced by the row's uuid, a task's order by its
    // place among its siblings as the app lists them (by order, then id), one line a row, sorted.
    std::string dump() {
        // Kinds are 1 for sprints, 2 for tasks and 3 for time entries. The first gap takes the
        // kind and the second a column of the outer query, so named(2, "t.id") becomes a
        // correlated subquery that finds the uuid of that row.
        const char* uuid = "(SELECT hex(uuid) FROM sync_rows WHERE kind = %d AND local_id = %s)";
        auto named = [&](int kind, const std::string& id) {
            char buffer[200];
            std::snprintf(buffer, sizeof buffer, uuid, kind, id.c_str());
            return std::string(buffer);
        };
        std::vector<std::string> lines;
        // Joining NULL with || makes the whole line NULL, so columns that may be empty go through
        // ifnull. A missing mapping shows as 'unmapped', which would differ from a machine that
        // has the uuid.
        for (auto& l : rows_of(c(), "SELECT 'sprint ' || ifnull(" + named(1, "s.id") + ", 'unmapped') || ' current=' || "
                                   "s.is_current || ' ' || s.created_at || ' timer=' || ifnull(" +
                                   named(2, "s.active_task_id") +
                                   ", '-') || ' ' || ifnull(s.active_task_started_at, '-') || ' ' || "
                                   "ifnull(s.active_task_note, '-') FROM sprints s"))
            lines.push_back(l);
        // The window function numbers siblings 1, 2, 3 whatever gaps their stored order has:
        // orders 0, 5, 9 and 0, 1, 2 give the same lines. PARTITION BY treats NULL parents as
        // equal, so the top-level tasks of a sprint form one list.
        for (auto& l : rows_of(c(), "SELECT 'task ' || ifnull(" + named(2, "t.id") + ", 'unmapped') || ' in ' || " +
                                   named(1, "t.sprint_id") + " || ' under ' || ifnull(" + named(2, "t.parent_task_id") +
                                   ", '-') || ' #' || (row_number() OVER (PARTITION BY t.sprint_id, t.parent_task_id "
                                   "ORDER BY t.\"order\", t.id)) || ' ' || t.text || ' done=' || "
                                   "t.is_completed || ' blocked=' || t.is_blocked || ' est=' || "
                                   "t.time_estimate_in_minutes || ' spent=' || t.time_spent_in_minutes || ' ' || "
                                   "t.created_at FROM tasks t"))
            lines.push_back(l);
        for (auto& l : rows_of(c(), "SELECT 'entry ' || ifnull(" + named(3, "e.id") + ", 'unmapped') || ' of ' || " +
                                   named(2, "e.task_id") + " || ' ' || e.created_at || ' to ' || e.ended_at || ' ' || "
                                   "ifnull(e.note, '-') FROM time_entries e"))
            lines.push_back(l);
        // Rows come out in each database's own local order, which depends on when they arrived
        // there. Sorting the finished lines, which begin with the kind and the uuid, makes two
        // dumps comparable as plain strings.
        std::sort(lines.begin(), lines.end());
        std::string out;
        for (auto& l : lines) out += l + "\n";
        return out;
    }

    // The rules every database keeps, whatever arrived.
    void check_rules() {
        // A timer counts as running when both its task and its start are set.
        EXPECT_LE(std::stoi(one(c(), "SELECT count(*) FROM sprints WHERE active_task_id IS NOT NULL AND "
                                     "active_task_started_at IS NOT NULL")),
                  1)
            << name_ << ": more than one running timer";
        // Looks for a task whose parent itself has a parent, which is enough to find nesting
        // deeper than two levels.
        EXPECT_EQ(one(c(), "SELECT count(*) FROM tasks c JOIN tasks p ON c.parent_task_id = p.id "
                           "WHERE p.parent_task_id IS NOT NULL"),
                  "0")
            << name_ << ": a third level of nesting";
        EXPECT_LE(std::stoi(one(c(), "SELECT count(*) FROM sprints WHERE is_current")), 1) << name_ << ": two current sprints";
        EXPECT_EQ(one(c(), "PRAGMA integrity_check"), "ok") << name_;
        EXPECT_TRUE(rows_of(c(), "PRAGMA foreign_key_check").empty()) << name_ << ": a foreign key fails";
        // Rows that merely wait for something to arrive pass here; those waiting with a problem
        // noted do not.
        EXPECT_EQ(one(c(), "SELECT count(*) FROM sync_waiting WHERE problem IS NOT NULL"), "0") << name_;
    }

    // Milliseconds added to the system clock for exchanges. A negative value puts this machine
    // behind the others, so their changes look dated ahead.
    std::int64_t skew = 0;

private:
    fs::path db_;
    std::string name_;
    std::optional<Connection> connection_;
};

// Keeps the machines of one test and their shared folder. A test makes machines, lets them write
// apart, calls settle() until the traffic stops, and then expect_converged(). Both walk over
// machines_, so a machine made by hand, such as a copied database, has to be added there to take
// part.
class SyncExchange : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        fs::create_directories(folder());
    }

    fs::path folder() const { return dir() / "synced"; }
    // No machine, an empty folder and no database files: the next case starts from nothing.
    void start_afresh() {
        // The machines go first, since that closes their connections before the files under them
        // are removed. The -wal and -shm files must go too, or a new database of the same name
        // would meet the old one's log. Removing a file that does not exist is no error, so cases
        // without a c.db pass through as well.
        machines_.clear();
        fs::remove_all(folder());
        fs::create_directories(folder());
        for (const char* db : {"a.db", "b.db", "c.db"}) {
            for (const char* end : {"", "-wal", "-shm"}) fs::remove(dir() / (std::string(db) + end));
        }
    }
    // Machines are held by pointer, so the reference returned here stays valid when later calls
    // make the vector grow. The name serves both as the database's file name and as the device
    // name; start_afresh() cleans up after a, b and c.
    Machine& machine(const std::string& name) {
        machines_.push_back(std::make_unique<Machine>(dir() / (name + ".db"), folder(), name));
        return *machines_.back();
    }

    // Every machine exchanges, round after round, until a whole round moves nothing.
    void settle() {
        // With changes on both a and b, a exports in round one, b then applies a's file and
        // exports its own, a applies that in round two, and round three is quiet and ends the
        // loop. The quiet round is needed as proof, so work that takes five rounds still fits in
        // six.
        for (int round = 0; round < 6; ++round) {
            bool moved = false;
            for (auto& m : machines_) {
                auto outcome = m->exchange();
                EXPECT_FALSE(outcome.folder_problem) << m->name() << ": " << outcome.folder_problem.value_or("");
                // The exchange has already run by this line, so the short circuit skips no
                // machine. Recorded changes are not looked at, since what counts is whether files
                // were written or read.
                moved = moved || outcome.exported_changes > 0 || outcome.applied_files > 0;
            }
            if (!moved) return;
        }
        ADD_FAILURE() << "the machines still exchange after six rounds";
    }

    // All the same, all within the rules.
    void expect_converged() {
        // front() on an empty vector is undefined, so an empty list has to stop here. Comparing
        // each machine with the first is enough for all to be equal to one another.
        ASSERT_FALSE(machines_.empty());
        for (auto& m : machines_) {
            EXPECT_EQ(m->dump(), machines_.front()->dump()) << m->name() << " differs from " << machines_.front()->name();
            m->check_rules();
        }
    }

    std::vector<fs::path> change_files() {
        std::vector<fs::path> out;
        // Throws when nothing was ever exported, because the Quenlark folder is then missing. The
        // test on the last extension takes in conflict copies, which end in .qops, and leaves out
        // unfinished files that end in .partial. Linked folders are not entered.
        for (const auto& entry : fs::recursive_directory_iterator(folder() / "Quenlark"))
            if (entry.path().extension() == ".qops") out.push_back(entry.path());
        // Sequence numbers in file names are padded with zeros, so sorting by path puts the files
        // of one device in the order they were written. Between devices the order is that of their
        // ids and says nothing about time.
        std::sort(out.begin(), out.end());
        return out;
    }

    std::vector<std::unique_ptr<Machine>> machines_;
};

// Two machines that share one sprint and its tasks, then go apart.
struct Pair {
    Machine& a;
    Machine& b;
};

// Stamps are milliseconds: a write on the other machine after this one is later.
void later() { std::this_thread::sleep_for(std::chrono::milliseconds(3)); }

TEST_F(SyncExchange, ATaskMadeOnOneShowsOnTheOther) {
    Machine& a = machine("a");
    Machine& b = machine("b");
    a.add("Plan the sprint");
    a.add("Write it up", "Plan the sprint");
    auto out = a.exchange();
    EXPECT_GT(out.exported_changes, 0U);
    EXPECT_EQ(out.exported_files.size(), 1U);
    auto in = b.exchange();
    EXPECT_EQ(in.applied_files, 1U);
    EXPECT_TRUE(in.tables_changed);
    EXPECT_TRUE(b.has("Plan the sprint"));
    // The parent is checked through b's own tables, so this also shows that the reference was
    // translated to b's local ids.
    EXPECT_EQ(one(b.c(), "SELECT p.text FROM tasks c JOIN tasks p ON c.parent_task_id = p.id WHERE c.text = 'Write it up'"),
              "Plan the sprint");
    // Nothing the materialiser wrote comes back as this machine's own change.
    EXPECT_EQ(in.exported_changes, 0U);
    // If applying a's file were recorded as b's own work, b would send it back and the two would
    // exchange without end.
    EXPECT_EQ(in.recorded_changes, 0U);
    // The file is still in the folder, so this shows that b remembers having read it.
    auto again = b.exchange();
    EXPECT_EQ(again.applied_files, 0U);
    EXPECT_FALSE(again.tables_changed);
    settle();
    expect_converged();
}

// onA runs first and onB a few milliseconds later, with no exchange between them, so where the two
// collide b's edit has the later stamp. The expectations are written for that order.
struct Concurrent {
    const char* name;
    std::function<void(Machine&)> onA;
    std::function<void(Machine&)> onB;
    std::function<void(Machine&)> expect;  // on every machine once settled
};

TEST_F(SyncExchange, EditsMadeApartConverge) {
    // Each case starts with X, Y and Z as top-level tasks known to both machines.
    const std::vector<Concurrent> cases{
        {"rename against rename: the later one",
         [](Machine& m) { m.rename("X", "X from a"); }, [](Machine& m) { m.rename("X", "X from b"); },
         [](Machine& m) { EXPECT_TRUE(m.has("X from b")) << m.name(); }},
        {"rename against move: both",
         [](Machine& m) { m.rename("X", "X renamed"); }, [](Machine& m) { m.move_under("X", "Y"); },
         [](Machine& m) {
             // The text and the parent are separate values of the row, so neither edit replaces
             // the other although both touch the same task.
             EXPECT_EQ(one(m.c(), "SELECT p.text FROM tasks c JOIN tasks p ON c.parent_task_id = p.id "
                                  "WHERE c.text = 'X renamed'"),
                       "Y")
                 << m.name();
         }},
        {"move against delete: the parent takes the task moved under it",
         [](Machine& m) { m.move_under("X", "Y"); }, [](Machine& m) { m.remove("Y"); },
         [](Machine& m) {
             // When b deletes Y, X is still at the top level there. X goes as well once a's move
             // arrives, while Z, which neither side touched, shows that nothing more was taken.
             EXPECT_FALSE(m.has("X")) << m.name();
             EXPECT_FALSE(m.has("Y")) << m.name();
             EXPECT_TRUE(m.has("Z")) << m.name();
         }},
        {"tasks made on both: both, in one order",
         [](Machine& m) { m.add("made on a"); }, [](Machine& m) { m.add("made on b"); },
         [](Machine& m) {
             EXPECT_TRUE(m.has("made on a")) << m.name();
             EXPECT_TRUE(m.has("made on b")) << m.name();
         }},
        {"a parent made a sub-task here, a task moved under it there: the later move stands",
         [](Machine& m) { m.move_under("Y", "Z"); }, [](Machine& m) { m.move_under("X", "Y"); },
         [](Machine& m) {
             // Applying both moves would put X under Y under Z, three levels deep. The later one,
             // X under Y, is kept, and Y returns to the top level, which the next check looks for.
             EXPECT_EQ(one(m.c(), "SELECT p.text FROM tasks c JOIN tasks p ON c.parent_task_id = p.id WHERE c.text = 'X'"),
                       "Y")
                 << m.name();
             EXPECT_EQ(one(m.c(), "SELECT parent_task_id IS NULL FROM tasks WHERE text = 'Y'"), "1") << m.name();
         }},
        {"a task tracked here and deleted there: gone, and no timer left running for it",
         [](Machine& m) { m.start("X", "2027-01-03 06:00:00"); }, [](Machine& m) { m.remove("X"); },
         [](Machine& m) {
             EXPECT_FALSE(m.has("X")) << m.name();
             // The timer lives in the sprint's row and not in the task's, so it has to be cleared
             // separately from the task. The count after it reads the start column directly, in
             // case a start stayed behind without its task.
             EXPECT_FALSE(quenlark::tracking::current(m.c()).has_value()) << m.name();
             EXPECT_EQ(one(m.c(), "SELECT count(*) FROM sprints WHERE active_task_started_at IS NOT NULL"), "0") << m.name();
         }},
        {"a task moved here and ticked there: both",
         [](Machine& m) { m.move_under("Z", "X"); },
         [](Machine& m) { m.write([&](Connection& c) { quenlark::tasks::complete(c, m.task("Z"), true); }); },
         [](Machine& m) {
             // Gives the completed flag and the parent's text as one string, so "1 X" needs both
             // edits to have survived.
             EXPECT_EQ(one(m.c(), "SELECT c.is_completed || ' ' || p.text FROM tasks c JOIN tasks p ON "
                                  "c.parent_task_id = p.id WHERE c.text = 'Z'"),
                       "1 X")
                 << m.name();
         }},
        {"a new sprint on both: one current, the same everywhere",
         [](Machine& m) { m.write([](Connection& c) { quenlark::sprints::create_new_sprint(c); }); },
         [](Machine& m) { m.write([](Connection& c) { quenlark::sprints::create_new_sprint(c); }); },
         [](Machine& m) {
             // Three are the shared sprint and one made on each machine. Neither new sprint is
             // dropped; only the current mark is settled between them, and the dumps compared
             // earlier already show that it sits on the same sprint everywhere.
             EXPECT_EQ(one(m.c(), "SELECT count(*) FROM sprints"), "3") << m.name();
             EXPECT_EQ(one(m.c(), "SELECT count(*) FROM sprints WHERE is_current"), "1") << m.name();
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // References to machines of the case before are dead after this call, so a and b are made
        // anew inside the loop.
        start_afresh();
        Machine& a = machine("a");
        Machine& b = machine("b");
        for (const char* text : {"X", "Y", "Z"}) a.add(text);
        settle();
        // Without the shared start the edits on b would fail on missing tasks and hide the real
        // cause.
        ASSERT_TRUE(b.has("X"));
        testCase.onA(a);
        // Without this pause both edits could get the same millisecond, and which one wins would
        // no longer be known to the case.
        later();
        testCase.onB(b);
        settle();
        expect_converged();
        for (auto& m : machines_) testCase.expect(*m);
    }
}

// The times are given as text and are independent of the real clock. The timer from 09:00 is
// closed at 09:20 and becomes an entry of 20 minutes; the one from 09:20 runs on until b stops it
// at 09:50, which makes a second entry of 30 minutes.
TEST_F(SyncExchange, TimersStartedOnBothLeaveOneRunningAndLoseNoTime) {
    Machine& a = machine("a");
    Machine& b = machine("b");
    a.add("on a");
    a.add("on b");
    settle();
    a.start("on a", "2027-01-03 09:00:00");
    b.start("on b", "2027-01-03 09:20:00");
    settle();
    expect_converged();
    for (Machine* m : {&a, &b}) {
        auto timer = quenlark::tracking::current(m->c());
        ASSERT_TRUE(timer.has_value()) << m->name();
        EXPECT_EQ(timer->started_at, "2027-01-03 09:20:00") << m->name();
        // The id is looked up on each machine, as the same task may have another local id there.
        EXPECT_EQ(timer->task_id, m->task("on b")) << m->name();
        // The earlier one ends where the later one starts: no time lost, none counted twice.
        EXPECT_EQ(one(m->c(), "SELECT created_at || ' ' || ended_at FROM time_entries"),
                  "2027-01-03 09:00:00 2027-01-03 09:20:00")
            << m->name();
    }
    // A stop on one ends the same row on the other.
    b.stop("2027-01-03 09:50:00");
    // The stop happened on b, so a's timer has to end through the exchange, and the checks after
    // this look at a.
    settle();
    expect_converged();
    EXPECT_FALSE(quenlark::tracking::current(a.c()).has_value());
    EXPECT_EQ(one(a.c(), "SELECT count(*) FROM time_entries"), "2");
}

TEST_F(SyncExchange, ADeletedTaskComesBackWithItsEntriesWhenTheDeleteIsUndone) {
    Machine& a = machine("a");
    Machine& b = machine("b");
    a.add("kept");
    a.start("kept", "2027-01-03 08:00:00");
    a.stop("2027-01-03 08:30:00");
    settle();
    const int id = a.task("kept");
    // The bundle must be taken before the delete, since it holds the task and entry rows that
    // restore() writes back. Settling between the delete and the restore makes sure b has really
    // dropped them and gets them back through the exchange, not by never having seen the delete.
    const auto bundle = a.write([&](Connection& c) { return quenlark::tasks::task_bundle(c, id); });
    a.remove("kept");
    settle();
    EXPECT_FALSE(b.has("kept"));
    EXPECT_EQ(one(b.c(), "SELECT count(*) FROM time_entries"), "0");
    a.write([&](Connection& c) { quenlark::tasks::restore(c, bundle.tasks, bundle.time_entries); });
    settle();
    expect_converged();
    EXPECT_TRUE(b.has("kept"));
    EXPECT_EQ(one(b.c(), "SELECT created_at || ' ' || ended_at FROM time_entries"), "2027-01-03 08:00:00 2027-01-03 08:30:00");
}

TEST_F(SyncExchange, AFileWrittenBeforeACrashTookTheCommitIsTakenAsExported) {
    Machine& a = machine("a");
    Machine& b = machine("b");
    a.add("before the crash");
    {
        // The file is renamed into place, then the transaction never commits.
        quenlark::Transaction lost(a.c());
        auto out = sync::exchange(a.c(), a.clock());
        EXPECT_EQ(out.exported_files.size(), 1U);
    }
    ASSERT_EQ(change_files().size(), 1U);
    // The rollback brings the outbox back, so the database believes nothing was sent although its
    // file lies in the folder.
    EXPECT_NE(one(a.c(), "SELECT count(*) FROM sync_outbox"), "0");
    const std::string device = a.status().device;
    auto again = a.exchange();
    // The exchange finds a file under the very number it is about to use. It must recognise its
    // own changes in it and move on; taking the file for another database's work would give this
    // one a new device id.
    EXPECT_EQ(a.status().device, device) << "its own file made it think it is a copy";
    EXPECT_EQ(change_files().size(), 1U) << "the same changes were written twice";
    EXPECT_EQ(one(a.c(), "SELECT count(*) FROM sync_outbox"), "0");
    // File 1 now counts as written, so the next number is 2.
    EXPECT_EQ(one(a.c(), "SELECT next_seq FROM sync_device"), "2");

    // A write made outside the app is recorded by the exchange itself; a crash before that
    // exchange commits leaves no file that the next one could take for another database's.
    a.c().execScript("UPDATE tasks SET text = 'renamed with sqlite3' WHERE text = 'before the crash'");
    {
        quenlark::Transaction lost(a.c());
        sync::exchange(a.c(), a.clock());
    }
    // The interrupted attempt and these two exchanges together may leave just one more file, as
    // b's count of two files below confirms.
    a.exchange();
    a.exchange();
    EXPECT_EQ(a.status().device, device) << "a write made with sqlite3 made it think it is a copy";
    EXPECT_EQ(one(a.c(), "SELECT count(*) FROM sync_outbox"), "0");

    // An apply that never commits is read again at the next exchange.
    {
        quenlark::Transaction lost(b.c());
        // The note of what b has read is rolled back along with the rows it applied, which is why
        // the next exchange reads the same two files again. If the note survived alone, their
        // changes would be lost to b.
        EXPECT_EQ(sync::exchange(b.c(), b.clock()).applied_files, 2U);
    }
    EXPECT_FALSE(b.has("renamed with sqlite3"));
    EXPECT_EQ(b.exchange().applied_files, 2U);
    EXPECT_TRUE(b.has("renamed with sqlite3"));
    settle();
    expect_converged();
}

TEST_F(SyncExchange, ACopiedDatabaseTakesANewDeviceIdAndOverwritesNothing) {
    struct Case {
        const char* name;
        // Decides whether the last change before the copy is already in a file or still in the
        // outbox. In the second case both databases carry the same unsent change, and it must
        // still end up as one task.
        bool exportedBeforeTheCopy;
        bool copyWritesFirst;
    };
    const std::vector<Case> cases{
        {"the copy writes first", true, true},
        {"the original writes first", true, false},
        {"copied with changes not yet exported", false, true},
        {"copied with changes not yet exported, the original first", false, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        start_afresh();
        Machine& a = machine("a");
        machine("b");
        a.add("before the copy");
        settle();
        a.add("just before the copy");
        if (testCase.exportedBeforeTheCopy) a.exchange();
        // VACUUM INTO refuses a target that already holds data. It writes a complete database into
        // one file, including what is still in the write-ahead log, which a plain file copy would
        // miss.
        fs::remove(dir() / "c.db");
        a.c().execScript("VACUUM INTO '" + (dir() / "c.db").string() + "'");
        // The copy is opened with the original's name, as it would be when carried to another
        // machine. It still holds the original's device id, and the check after this makes sure
        // the clash is really set up.
        machines_.push_back(std::make_unique<Machine>(dir() / "c.db", folder(), "a"));
        Machine& c = *machines_.back();
        EXPECT_EQ(c.status().device, a.status().device);
        c.add("made on the copy");
        a.add("made on the original");
        Machine& first = testCase.copyWritesFirst ? c : a;
        Machine& second = testCase.copyWritesFirst ? a : c;
        first.exchange();
        std::map<fs::path, std::string> before;
        // The bytes are kept after the first database wrote and before the second does, so a file
        // the second one replaced would show up below.
        for (const auto& file : change_files()) before[file] = read_file(file);
        // The second database meets a file under its own id and next number that it did not write.
        // It has to take a new id here and leave that file as it is.
        second.exchange();
        EXPECT_NE(a.status().device, c.status().device) << "two databases write as one device";
        EXPECT_EQ(first.status().device, before.empty() ? "" : first.status().device);
        for (const auto& [file, bytes] : before) EXPECT_EQ(read_file(file), bytes) << file << " was rewritten";
        settle();
        expect_converged();
        for (auto& m : machines_) {
            EXPECT_TRUE(m->has("made on the copy")) << m->name();
            EXPECT_TRUE(m->has("made on the original")) << m->name();
            EXPECT_TRUE(m->has("just before the copy")) << m->name();
        }
    }
}

// Two databases under one id wrote the same file before either saw the other's, and the sync
// engine kept one under its name and the other as a conflict copy: both take new ids, and each
// reads the other's changes from the old id's folder.
TEST_F(SyncExchange, AConflictCopyInItsOwnFolderMakesADatabaseACopy) {
    Machine& a = machine("a");
    machine("b");
    a.add("before the copy");
    settle();
    a.c().execScript("VACUUM INTO '" + (dir() / "c.db").string() + "'");
    machines_.push_back(std::make_unique<Machine>(dir() / "c.db", folder(), "a"));
    Machine& c = *machines_.back();
    const std::string shared = a.status().device;
    c.add("made on the copy");
    c.exchange();
    // Read from a before it exports again, so this is the number the copy has just used: a wrote
    // file 1 while settling, both databases then held 2 as the next number, and the copy's file is
    // 000000000002.qops.
    const std::string seq = one(a.c(), "SELECT printf('%012d', next_seq) FROM sync_device");
    const fs::path own = folder() / "Quenlark" / shared;
    // Puts the copy's file where a sync engine would leave the loser of a name clash. The plain
    // name is free again, so a can be warned only by the conflict copy.
    fs::rename(own / (seq + ".qops"), own / (seq + ".sync-conflict-20270103-120000-ABCDEFG.qops"));
    a.add("made on the original");
    a.exchange();
    settle();
    expect_converged();
    EXPECT_NE(a.status().device, shared);
    EXPECT_NE(c.status().device, shared);
    EXPECT_NE(a.status().device, c.status().device);
    for (auto& m : machines_) {
        EXPECT_TRUE(m->has("made on the copy")) << m->name();
        EXPECT_TRUE(m->has("made on the original")) << m->name();
    }
}

TEST_F(SyncExchange, AFileFromAClockTooFarAheadWaitsUntilTheClocksAgree) {
    Machine& a = machine("a");
    Machine& b = machine("b");
    b.add("from the future");
    b.exchange();
    // The file is dated by b's clock, which is not shifted, so from here it seems to come from
    // seven minutes ahead, past the five allowed.
    a.skew = -7 * 60 * 1000;  // this machine's clock is seven minutes behind
    auto out = a.exchange();
    EXPECT_EQ(out.applied_files, 0U);
    ASSERT_EQ(out.problems.size(), 1U);
    EXPECT_EQ(out.problems[0].problem, "Changes from device " + b.status().device +
                                           " are dated 7 minutes ahead of this machine's clock, more than the 5 allowed; "
                                           "they wait until the clocks agree. Check the date and time on both machines.");
    EXPECT_FALSE(a.has("from the future"));
    // The problem is stored with the database and not just returned by the exchange, so it can
    // still be shown later; it disappears once the file has been applied.
    EXPECT_EQ(a.status().problems.size(), 1U);
    a.skew = -3 * 60 * 1000;  // within the five minutes
    EXPECT_EQ(a.exchange().applied_files, 1U);
    EXPECT_TRUE(a.has("from the future"));
    EXPECT_TRUE(a.status().problems.empty());
    // Set back before settling, so that the last rounds run with clocks that agree.
    a.skew = 0;
    settle();
    expect_converged();
}

TEST_F(SyncExchange, ADamagedFileAppliesNothingAndIsReadAgainOnceWhole) {
    Machine& a = machine("a");
    Machine& b = machine("b");
    b.add("first");
    b.add("second");
    b.exchange();
    ASSERT_EQ(change_files().size(), 1U);
    const fs::path file = change_files().front();
    const std::string whole = read_file(file);
    struct Damage {
        const char* name;
        std::string bytes;
        const char* problem;
    };
    std::string flipped = whole;
    // Flips a single bit ten bytes before the end. The length stays right, so the damage has to be
    // found by the checksum and not by the size.
    flipped[flipped.size() - 10] = static_cast<char>(flipped[flipped.size() - 10] ^ 0x20);
    const std::vector<Damage> damages{
        {"cut short", whole.substr(0, whole.size() / 2), "cut short"},
        {"a byte changed", flipped, "is damaged (checksum)"},
        {"bytes after the end", whole + "xx", "bytes follow the last change"},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        // Each kind of damage overwrites the same file, and the status must still hold exactly one
        // problem: the message of the round before is replaced, not added to.
        write_file(file, damage.bytes);
        auto out = a.exchange();
        // Even the half of the file that is still intact may not be used. A partly applied file
        // would leave "first" in the tables without "second".
        EXPECT_EQ(out.applied_files, 0U);
        EXPECT_FALSE(out.tables_changed);
        EXPECT_FALSE(a.has("first"));
        auto status = a.status();
        ASSERT_EQ(status.problems.size(), 1U);
        EXPECT_EQ(status.problems[0].file, file.filename().string());
        EXPECT_NE(status.problems[0].problem.find(damage.problem), std::string::npos) << status.problems[0].problem;
    }
    // The name is the same as before, so a must not have marked the file as read while it was
    // damaged.
    write_file(file, whole);
    EXPECT_EQ(a.exchange().applied_files, 1U);
    EXPECT_TRUE(a.has("first"));
    EXPECT_TRUE(a.status().problems.empty());
    settle();
    expect_converged();
}

TEST_F(SyncExchange, AConflictCopyOfAFileChangesNothing) {
    Machine& a = machine("a");
    Machine& b = machine("b");
    b.add("once");
    settle();
    const std::string before = a.dump();
    const fs::path file = change_files().front();
    for (const char* copy : {".sync-conflict-20270103-101010-ABCDEFG.qops", " (conflicted copy 2027-01-03 101010).qops"}) {
        // The stem drops the extension and the copy's ending brings it back, giving names such as
        // 000000000001.sync-conflict-20270103-101010-ABCDEFG.qops. The two endings follow
        // different naming styles of sync engines.
        fs::copy_file(file, file.parent_path() / (file.stem().string() + copy));
        auto out = a.exchange();
        // The copy is read and counted as a file, but it holds changes already known under the
        // same stamps, so the tables stay as they are.
        EXPECT_EQ(out.applied_files, 1U) << copy;
        EXPECT_FALSE(out.tables_changed) << copy;
        EXPECT_EQ(a.dump(), before) << copy;
    }
    EXPECT_EQ(one(a.c(), "SELECT count(*) FROM tasks WHERE text = 'once'"), "1");
    settle();
    expect_converged();
}

TEST_F(SyncExchange, ASubTaskWaitsForItsParentAndAnEntryForItsTask) {
    Machine& a = machine("a");
    Machine& b = machine("b");
    a.add("parent");
    // Exchanging twice splits the work over two files: the parent is in the first, the child with
    // its timer and entry in the second.
    a.exchange();
    a.add("child", "parent");
    a.start("child", "2027-01-03 07:00:00");
    a.stop("2027-01-03 07:10:00");
    a.exchange();
    // The first file (the parent's creation) is held back: the rest waits for it.
    const fs::path first = change_files().front();
    const fs::path aside = dir() / "aside.qops";
    // Only a has exported so far, so the first file in the sorted list is its number 1. Moving it
    // out of the folder is what b would see if the files arrived in the wrong order.
    fs::rename(first, aside);
    b.exchange();
    EXPECT_FALSE(b.has("child"));
    EXPECT_EQ(one(b.c(), "SELECT count(*) FROM time_entries"), "0");
    // What cannot be placed yet is kept aside and counted, not dropped. The second file need not
    // be sent again once the first arrives.
    EXPECT_GT(b.status().waiting_rows, 0U);
    fs::rename(aside, first);
    b.exchange();
    EXPECT_TRUE(b.has("child"));
    EXPECT_EQ(one(b.c(), "SELECT count(*) FROM time_entries"), "1");
    EXPECT_EQ(b.status().waiting_rows, 0U);
    settle();
    expect_converged();
}

TEST_F(SyncExchange, WhatTheFolderHoldsBesideTheDevicesIsSkippedOrSaid) {
    Machine& a = machine("a");
    Machine& b = machine("b");
    b.add("kept");
    b.exchange();
    fs::create_directories(folder() / "Quenlark" / "not-a-device");
    write_file(folder() / "Quenlark" / "not-a-device" / "000000000001.qops", "anything");
    write_file(folder() / "Quenlark" / b.status().device / "notes.txt", "stray");
    write_file(folder() / "Quenlark" / b.status().device / "000000000002.qops.abcdef.partial", "half");
    // A link that looks like a device's folder leads outside the synced folder: not followed.
    fs::create_directories(dir() / "outside");
    fs::copy_file(change_files().front(), dir() / "outside" / "000000000001.qops");
    // Shaped like a device id and different from b's, so the name alone gives no reason to skip
    // it; the link itself has to be noticed.
    const std::string linked = "01a2dc00-0000-7000-8000-000000000001";
    fs::create_directory_symlink(dir() / "outside", folder() / "Quenlark" / linked);
    auto out = a.exchange();
    // One file is b's real one. The copy behind the link and the file in the oddly named folder
    // are not counted.
    EXPECT_EQ(out.applied_files, 1U);
    // The link and the odd folder are reported, sorted by name, so the digit comes before the
    // letter. The stray note and the unfinished file in b's folder are passed over without a word,
    // since such leftovers are normal in a synced folder.
    ASSERT_EQ(out.problems.size(), 2U);
    EXPECT_EQ(out.problems[0].device, linked);
    EXPECT_NE(out.problems[0].problem.find("link"), std::string::npos);
    EXPECT_EQ(out.problems[1].device, "not-a-device");
    EXPECT_TRUE(a.has("kept"));
    // Each device's name, from its own folder.
    auto status = a.status();
    // This device comes first, then b. Neither the link nor the odd folder is listed as a device.
    ASSERT_EQ(status.devices.size(), 2U);
    EXPECT_TRUE(status.devices[0].this_device);
    EXPECT_EQ(status.devices[0].name, "a");
    EXPECT_EQ(status.devices[1].name, "b");
    EXPECT_EQ(status.devices[1].last_seq, 1U);
    ASSERT_TRUE(status.devices[1].last_change_at.has_value());
    // Nineteen characters is the length of a stored reading such as 2027-01-03 09:00:00.
    EXPECT_EQ(status.devices[1].last_change_at->size(), 19U);
}

TEST_F(SyncExchange, AFolderThatCannotBeUsedExchangesNothingAndLosesNothing) {
    struct Case {
        const char* name;
        // spoil and mend are a pair: mend has to undo exactly what spoil did, since the next case
        // uses the same folder and the same two machines.
        std::function<void(const fs::path&)> spoil;
        std::function<void(const fs::path&)> mend;
        const char* problem;
    };
    const fs::path aside = dir() / "unplugged";
    const std::vector<Case> cases{
        {"gone", [&](const fs::path& f) { fs::rename(f, aside); }, [&](const fs::path& f) { fs::rename(aside, f); },
         "is gone"},
        {"a file in its place",
         [&](const fs::path& f) {
             fs::rename(f, aside);
             write_file(f, "not a folder");
         },
         [&](const fs::path& f) {
             fs::remove(f);
             fs::rename(aside, f);
         },
         "is not a folder"},
        {"not writable", [](const fs::path& f) { fs::permissions(f, fs::perms::owner_read | fs::perms::owner_exec); },
         [](const fs::path& f) { fs::permissions(f, fs::perms::owner_all); }, "cannot be written to"},
    };
    Machine& a = machine("a");
    Machine& b = machine("b");
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Skipped before either machine adds anything, so no unsent work is left over for the
        // checks after the loop.
        if (std::string(testCase.name) == "not writable" && ::geteuid() == 0) continue;  // root writes anyway
        b.add(std::string("from b while ") + testCase.name);
        // b's file is in the folder before it is spoiled, so a has one file to read and one change
        // to send when the folder returns. Both directions are then checked by a single exchange.
        b.exchange();
        a.add(std::string("from a while ") + testCase.name);
        testCase.spoil(folder());
        auto out = a.exchange();
        ASSERT_TRUE(out.folder_problem.has_value());
        EXPECT_NE(out.folder_problem->find(testCase.problem), std::string::npos) << *out.folder_problem;
        EXPECT_EQ(out.exported_changes, 0U);
        EXPECT_EQ(out.applied_files, 0U);
        // The change must still be in the outbox; clearing it without a file written would lose it
        // for the other machines.
        EXPECT_GT(a.status().unexported_changes, 0U);
        EXPECT_TRUE(a.status().folder_problem.has_value());
        testCase.mend(folder());
        auto back = a.exchange();
        EXPECT_FALSE(back.folder_problem.has_value());
        EXPECT_GT(back.exported_changes, 0U);
        EXPECT_EQ(back.applied_files, 1U);
        EXPECT_EQ(a.status().unexported_changes, 0U);
    }
    settle();
    expect_converged();
}

TEST_F(SyncExchange, ALargeOutboxGoesOutAsSeveralFiles) {
    Machine& a = machine("a");
    // 120,000 changes straight into the outbox, as a seed of a big database records them.
    a.write([](Connection& c) {
        // The stamps share one millisecond and differ by their counter, from 1 to 120000, so they
        // are distinct and ordered. Inserting the rows directly spares 120000 separate operations.
        c.execScript(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120000) "
            "INSERT INTO sync_outbox (kind, uuid, \"column\", value, millis, counter, device, change_id) "
            "SELECT 1, randomblob(16), 'is_current', 'false', 1000, i, (SELECT device FROM sync_device), "
            "randomblob(16) FROM n");
    });
    auto out = a.exchange();
    // A file takes up to 100000 changes, so 120000 go out as 100000 in the first and the rest in
    // the second, all within one exchange.
    EXPECT_EQ(out.exported_files.size(), 2U);
    EXPECT_EQ(one(a.c(), "SELECT count(*) FROM sync_outbox"), "0");
    const auto files = change_files();
    ASSERT_EQ(files.size(), 2U);
    EXPECT_EQ(sync::read_change_file(files[0]).file->changes.size(), 100000U);
}

// Three machines doing whatever the app lets them (a new sprint now and then), exchanging at
// random moments, some of which crash before their commit: once they have
// all exchanged they hold the same tables, within the rules. 16 seeds in the test command;
// QUENLARK_SYNC_SEEDS asks for more on a long run.
TEST_F(SyncExchange, RandomWorkOnThreeMachinesConverges) {
    const char* asked = std::getenv("QUENLARK_SYNC_SEEDS");
    // atoi gives 0 for text that is not a number, so a wrong value falls back to 16 seeds, as zero
    // and negative values do.
    const std::uint64_t seeds = asked != nullptr && std::atoi(asked) > 0 ? static_cast<std::uint64_t>(std::atoi(asked)) : 16;
    for (std::uint64_t seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        start_afresh();
        Machine& a = machine("a");
        machine("b");
        machine("c");
        a.add("T0");
        settle();
        std::vector<std::string> devices;
        // Noted after the shared start. None of these databases is a copy, so the ids must be the
        // same at the end whatever crashed in between.
        for (auto& m : machines_) devices.push_back(m->status().device);
        // All choices of a run come from this generator in a fixed order. Adding or removing a
        // single draw shifts each later one, so a seed that failed before would then play other
        // work.
        std::mt19937_64 r(seed);
        // One clock for the three machines, moving on by 0 to 599 a step, so a timer is never
        // stopped before it was started even when another machine started it.
        std::int64_t clock = *quenlark::parse_stored_reading("2027-01-03 00:00:00");
        // Numbers the texts across all machines, for new tasks and renames alike, so that looking
        // a task up by its text finds one task and not two.
        int made = 1;
        for (int step = 0; step < 60; ++step) {
            Machine& m = *machines_[r() % machines_.size()];
            // Sorted by local id, because the draws pick by position and would otherwise depend on
            // the order in which SQLite happens to return the rows.
            const auto names = rows_of(m.c(), "SELECT text FROM tasks ORDER BY id");
            auto any = [&]() { return names.empty() ? std::string() : names[r() % names.size()]; };
            clock += static_cast<std::int64_t>(r() % 600);
            const std::string at = quenlark::stored_reading(clock);
            try {
                switch (r() % 11) {
                    case 9: {
                        // A crash after the exchange wrote its files, before it committed.
                        quenlark::Transaction lost(m.c());
                        sync::exchange(m.c(), m.clock());
                        break;
                    }
                    case 10:
                        // Comes up in about one step of 44, since a new sprint draws one in eleven
                        // and then one in four. That is one or two in the 60 steps of a seed.
                        if (r() % 4 == 0) m.write([](Connection& c) { quenlark::sprints::create_new_sprint(c); });
                        break;
                    case 0:
                    case 1: {
                        const std::string parent = r() % 3 == 0 ? any() : std::string();
                        m.add("T" + std::to_string(made++), parent.empty() ? std::nullopt : std::optional(parent));
                        break;
                    }
                    case 2:
                        if (!names.empty()) m.rename(any(), "T" + std::to_string(made++));
                        break;
                    case 3:
                        if (!names.empty()) {
                            // The parent and the task are drawn independently, so they may be the
                            // same task or make a third level. Such moves are wanted here: the app
                            // refuses them and the step ends in the catch below.
                            const std::string parent = r() % 2 == 0 ? any() : std::string();
                            m.move_under(any(), parent.empty() ? std::nullopt : std::optional(parent));
                        }
                        break;
                    case 4:
                        if (!names.empty() && r() % 2 == 0) m.remove(any());
                        break;
                    case 5:
                        if (!names.empty()) m.start(any(), at);
                        break;
                    case 6:
                        // Asked first, because stop() treats a missing timer as a test failure and
                        // not as a refused action.
                        if (quenlark::tracking::current(m.c())) m.stop(at);
                        break;
                    case 7:
                        m.exchange();
                        break;
                    default:
                        if (!names.empty()) {
                            const int id = m.task(any());
                            m.write([&](Connection& c) { quenlark::tasks::complete(c, id, r() % 2 == 0); });
                        }
                        break;
                }
            } catch (const quenlark::Fatal&) {
                // A move the app refuses (a third level, a task under itself): nothing was written.
            }
        }
        settle();
        expect_converged();
        // A crash's own file is taken as exported, never as the sign of a copy.
        for (std::size_t i = 0; i < machines_.size(); ++i) EXPECT_EQ(machines_[i]->status().device, devices[i]);
        // Ends the run at the first seed that failed; the trace set at the top of the loop names
        // it in the message.
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace qtest
