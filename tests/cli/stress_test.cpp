// The terminal and the window writing one database together: several quenlark-cli processes
// loop start, stop with a note, note, done and estimate, while this process writes through the
// core as the window does (the toggle, the bar's stop with a note, the note, a rename naming the
// name it expects). Afterwards no two entries overlap, every stop note that was answered as
// stored is in exactly one entry of the task it named, at most one timer runs, and every task
// answered as done is still done. QUENLARK_STRESS_SECONDS sets how long they write (20: the
// end-to-end stress test writes for a minute through the real window; this one, without a
// window, keeps the test run short and can be set longer by hand).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include <quenlark/config.hpp>
#include <quenlark/db.hpp>
#include <quenlark/dispatch.hpp>
#include <quenlark/storage.hpp>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// A fresh database numbers its tasks from 1, so both kinds of writer draw ids from 1 to kTasks. A
// small count makes them meet on the same task often, which is where rules could break.
constexpr int kTasks = 6;
constexpr int kTerminals = 4;

// Shared by all the writer threads. The lock covers each field while they run; the test body reads
// the fields without it, which is right only after the threads are joined.
struct Acknowledged {
    std::mutex lock;
    // Notes are unique across the run: the prefix tells the writer apart (cli-2-, win-) and the
    // number is that writer's own loop counter. A note found twice in the database was therefore
    // stored twice.
    std::map<std::string, int> stopNotes;  // note -> the task the stop named
    std::set<int> done;
    int answered = 0;
    // A refusal is a normal outcome, since the writers race for one timer. It is printed at the
    // end but fails nothing.
    int refused = 0;

    void stopped(const std::string& note, int task) {
        std::lock_guard guard(lock);
        stopNotes[note] = task;
    }
    void count(bool ok) {
        std::lock_guard guard(lock);
        // The conditional yields the counter itself, not a copy of it, so the increment lands in
        // the chosen field.
        ++(ok ? answered : refused);
    }
};

// Runs quenlark-cli with the words (none needs quoting); answers its exit status and output.
std::pair<int, std::string> cli(const std::string& words) {
    // The shell splits the words, so callers pass only letters, digits, dots, dashes and spaces.
    // Standard error joins the pipe, which keeps refusal messages out of the test's own output.
    const std::string command = std::string(QUENLARK_CLI) + " " + words + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    // Status -1 is not 0, so a process that could not be started counts as refused, like one
    // killed by a signal below.
    if (!pipe) return {-1, ""};
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    // The output has been read to its end by now, so the child cannot be stuck on a full pipe.
    // pclose waits for it to exit, so an answer is recorded only after the process is finished.
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// One thread runs one command at a time; the contention comes from the other threads. The deadline
// is checked between commands, so the last one runs to its end even past it.
void terminal(int worker, Clock::time_point until, Acknowledged& acks) {
    // A fixed seed for each worker (worker 0 gets 1, worker 1 gets 7920) makes the sequence of
    // choices repeat from run to run while differing between terminals. How the writes interleave
    // still varies.
    std::mt19937 rng(static_cast<unsigned>(worker) * 7919U + 1U);
    for (int n = 0; Clock::now() < until; ++n) {
        const int task = 1 + static_cast<int>(rng() % kTasks);
        const std::string note = "cli-" + std::to_string(worker) + "-" + std::to_string(n);
        // Start has two chances in six and the others one each, so that a timer is often running
        // for the stops and notes to act on.
        switch (rng() % 6) {
            case 0:
            case 1: acks.count(cli("start " + std::to_string(task)).first == 0); break;
            case 2: {
                // The command names no task: it stops whatever timer runs, perhaps one another
                // writer started. The task is therefore read from the answer: "Stopped #" is nine
                // characters, and stoi ends at the first character that is no digit, so "Stopped
                // #4 ..." gives 4.
                auto [status, out] = cli("stop --note " + note);
                acks.count(status == 0);
                // "Stopped #N ..." names the task whose entry took the note.
                if (status == 0 && out.rfind("Stopped #", 0) == 0) acks.stopped(note, std::stoi(out.substr(9)));
                break;
            }
            // Only the outcome is counted. Unlike a stop note, this one is not recorded for the
            // final check, as a later note or stop may replace it.
            case 3: acks.count(cli("note " + note).first == 0); break;
            case 4: {
                const bool ok = cli("done " + std::to_string(task)).first == 0;
                acks.count(ok);
                if (ok) {
                    // Taken after count() has returned and released the same mutex. std::mutex is
                    // not recursive, so holding it across that call would deadlock.
                    std::lock_guard guard(acks.lock);
                    acks.done.insert(task);
                }
                break;
            }
            default: acks.count(cli("estimate " + std::to_string(task) + " 1.5").first == 0); break;
        }
    }
}

// Arguments travel as JSON text, so the test also goes through the decoding of the call and not
// only through the command.
quenlark::Reply call(const quenlark::AppConfig& config, const std::string& name, const Json& args) {
    return quenlark::dispatch(config, name, args.dump());
}

// What the window's pages send, each on the stored state it last read.
void window(const quenlark::AppConfig& config, Clock::time_point until, Acknowledged& acks) {
    std::mt19937 rng(4242);
    for (int n = 0; Clock::now() < until; ++n) {
        const auto sprintReply = call(config, "js_get_latest_sprint", Json::object());
        // A failed read has nothing to act on; the loop goes round again, and the deadline is
        // still checked.
        if (!sprintReply.ok) continue;
        const Json sprint = Json::parse(sprintReply.body);
        // A timer counts as running only when both the task and its start are set, the same
        // condition the final query uses.
        const bool tracking = !sprint["active_task_id"].is_null() && !sprint["active_task_started_at"].is_null();
        const int task = 1 + static_cast<int>(rng() % kTasks);
        const std::string note = "win-" + std::to_string(n);
        switch (rng() % 4) {
            case 0: {
                const auto next = call(config, "get_task", {{"taskId", task}});
                if (!next.ok) break;
                Json previous = nullptr;
                // Stays null when no timer was seen or the running task could not be read. By the
                // time the toggle arrives another writer may have changed the timer, and that
                // stale state is what this case sends on purpose.
                if (tracking) {
                    const auto running = call(config, "get_task", {{"taskId", sprint["active_task_id"]}});
                    if (running.ok) previous = Json::parse(running.body);
                }
                acks.count(call(config, "js_toggle_active_task",
                                {{"previousTask", previous}, {"newTask", Json::parse(next.body)}, {"sprint", sprint}})
                               .ok);
                break;
            }
            case 1:
                if (tracking) {
                    // The stop names the task and the start it saw, so the note belongs to that
                    // task and no other. The task recorded below comes from this snapshot, whereas
                    // a terminal has to read it from the answer.
                    const bool ok = call(config, "stop_tracking",
                                         {{"taskId", sprint["active_task_id"]},
                                          {"startedAt", sprint["active_task_started_at"]},
                                          {"note", note}})
                                        .ok;
                    acks.count(ok);
                    if (ok) acks.stopped(note, sprint["active_task_id"].get<int>());
                }
                break;
            case 2:
                // The old note goes along as last read, so this write too rests on a state that
                // may have moved on since.
                if (tracking)
                    acks.count(call(config, "set_tracking_note",
                                    {{"taskId", sprint["active_task_id"]},
                                     {"startedAt", sprint["active_task_started_at"]},
                                     {"oldNote", sprint["active_task_note"]},
                                     {"note", note}})
                                   .ok);
                break;
            default: {
                const auto stored = call(config, "get_task", {{"taskId", task}});
                if (!stored.ok) break;
                const Json row = Json::parse(stored.body);
                // The new name carries the loop counter, as in "Task 3 (win-17)", so each rename
                // really changes the text. The name read just before goes along as the expected
                // one.
                acks.count(call(config, "rename_task",
                                {{"taskId", task}, {"text", "Task " + std::to_string(task) + " (" + note + ")"},
                                 {"expectedText", row["text"]}})
                               .ok);
                break;
            }
        }
    }
}

// Reads the first column of each row over a connection of its own. NULL becomes the text NULL, so
// that it shows up in a failed comparison instead of being lost.
std::vector<std::string> column(const std::string& file, const std::string& sql) {
    auto connection = quenlark::Connection::open(file);
    auto statement = connection.prepare(sql);
    std::vector<std::string> values;
    while (statement.step()) values.push_back(statement.columnOptionalText(0).value_or("NULL"));
    return values;
}

TEST(Stress, TerminalsAndTheWindowWritingTogetherKeepEveryRule) {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/quenlark-stress-XXXXXX";
    const fs::path dir = ::mkdtemp(pattern);
    // The variables set next must come before appConfig() and before the threads start: the core
    // reads its configuration under them, and the terminal processes inherit them. That is how
    // both sides reach this one file.
    const fs::path db = dir / "data.db";
    ::setenv("HOME", dir.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "share").c_str(), 1);
    ::setenv("DATABASE_URL", ("sqlite://" + db.string()).c_str(), 1);
    // Commands run from this directory from now on, so the path in QUENLARK_CLI has to be absolute
    // or found through PATH.
    fs::current_path(dir);
    quenlark::AppConfig config = quenlark::appConfig();
    // Otherwise the core would print progress lines for each of the many calls the window thread
    // makes.
    config.diagnostics = quenlark::DiagnosticsSink::none;
    // The schema has to be in place before the first writer starts.
    quenlark::apply_migrations_at_startup(config);
    ASSERT_TRUE(call(config, "js_get_latest_sprint", Json::object()).ok);  // sprint 1, current
    for (int i = 0; i < kTasks; ++i) ASSERT_TRUE(call(config, "js_create_task", {{"selectedSprintId", 1}}).ok);

    // Text that is not a number reads as 0 seconds. The deadline has then passed at once, nothing
    // is written, and the minimum count at the end fails the test.
    const char* seconds = std::getenv("QUENLARK_STRESS_SECONDS");
    const auto until = Clock::now() + std::chrono::seconds(seconds ? std::atoi(seconds) : 20);
    Acknowledged acks;
    std::vector<std::thread> writers;
    writers.reserve(kTerminals + 1);
    // std::thread copies its arguments, and a struct holding a mutex cannot be copied, so the
    // shared record is passed by reference. It outlives the threads because they are joined in
    // this scope.
    for (int w = 0; w < kTerminals; ++w) writers.emplace_back(terminal, w, until, std::ref(acks));
    writers.emplace_back(window, std::cref(config), until, std::ref(acks));
    // After this no thread and no child process is writing, so the checks below see a database at
    // rest.
    for (auto& writer : writers) writer.join();
    std::printf("stress: %d writes answered as stored, %d refused, %zu stop notes\n", acks.answered, acks.refused,
                acks.stopNotes.size());

    EXPECT_EQ(column(db.string(), "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    // a.id < b.id takes each pair once and keeps an entry from being paired with itself. The
    // comparisons are strict, so an entry that starts at the very moment another ends is no
    // overlap. Each row returned spells out both entries for the failure message.
    EXPECT_EQ(column(db.string(),
                     "SELECT a.id || ' ' || a.created_at || '-' || a.ended_at || ' and ' || b.id || ' ' || b.created_at "
                     "|| '-' || b.ended_at FROM time_entries a JOIN time_entries b ON a.id < b.id "
                     "AND a.created_at < b.ended_at AND b.created_at < a.ended_at"),
              std::vector<std::string>{})
        << "overlapping entries";
    // count(*) gives a row even when nothing matches, so front() is valid. Zero is as good as one,
    // since the run may end just after a stop.
    EXPECT_LE(std::stoi(column(db.string(), "SELECT count(*) FROM sprints WHERE active_task_id IS NOT NULL "
                                            "AND active_task_started_at IS NOT NULL")
                            .front()),
              1);
    // Comparing with a list of exactly one task covers three failures: a lost note gives an empty
    // list, a note stored twice gives two items, and a note on the wrong entry gives another id.
    for (const auto& [note, task] : acks.stopNotes)
        EXPECT_EQ(column(db.string(), "SELECT task_id FROM time_entries WHERE note = '" + note + "'"),
                  std::vector<std::string>{std::to_string(task)})
            << "the stop note " << note;
    // None of the writers asks for a task to be reopened. The window does send whole task records
    // read earlier, so a write that stored such a record as it came could bring back an old
    // is_completed.
    for (int task : acks.done)
        EXPECT_EQ(column(db.string(), "SELECT is_completed FROM tasks WHERE id = " + std::to_string(task)),
                  std::vector<std::string>{"1"})
            << "task " << task << " was answered as done";
    // The checks above would also hold if nearly nothing had been written, so a run with hardly
    // any stored writes must fail.
    EXPECT_GT(acks.answered, 100) << "too few writes to tell anything";
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
