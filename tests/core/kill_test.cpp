// A process killed at any moment loses nothing it answered and leaves nothing half-written:
// a child serves a stream of writes and imports through the real entry points and is killed
// with SIGKILL at random moments, again and again, on one database file.
#include "support.hpp"

#include <quenlark/clipboard_import.hpp>
#include <quenlark/error.hpp>

#include <quenlark/db.hpp>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <random>
#include <set>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qtest {
namespace {

constexpr int kRounds = 100;
constexpr int kImportRows = 30;

// What the child writes after a call has answered ok; one write(2) per line, so a line is
// either in the log whole or not at all.
class AckLog {
public:
    explicit AckLog(const fs::path& file) : fd_(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644)) {}
    void write(const std::string& line) {
        std::string text = line + "\n";
        if (::write(fd_, text.data(), text.size()) < 0) ::_exit(3);
    }

private:
    int fd_;
};

std::optional<Json> answer(const char* command, const Json& args) {
    auto reply = quenlark::dispatch(quenlark::appConfig(), command, args.dump());
    if (!reply.ok) return std::nullopt;
    return Json::parse(reply.body);
}

// Runs until killed. Every start of tracking is given a text of its own ("tag-..."), so an
// interval recorded twice shows up as two entries with the same start.
[[noreturn]] void child(const fs::path& logFile, int round) {
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    AckLog log(logFile);
    std::optional<int> created;
    // Each round starts elsewhere in the cycle, so that short-lived rounds still reach imports.
    for (long n = round % 12;; ++n) {
        const std::string seq = std::to_string(round) + "-" + std::to_string(n);
        auto sprint = answer("js_get_latest_sprint", Json::object());
        if (!sprint) continue;
        const int sprintId = (*sprint)["id"];
        switch (n % 4) {
            case 0:
                if (auto task = answer("js_create_task", Json{{"selectedSprintId", sprintId}})) {
                    created = (*task)["id"];
                    log.write("task " + std::to_string(*created));
                }
                break;
            case 1: {
                auto tasks = answer("js_get_tasks", Json{{"sprintId", sprintId}});
                if (!tasks || tasks->size() < 2) break;
                const Json& next = (*tasks)[n % 8 == 1 ? 0 : 1];
                const bool tracking = !(*sprint)["active_task_started_at"].is_null() &&
                                      !(*sprint)["active_task_id"].is_null();
                Json previous = tracking ? (*tasks)[0] : Json(nullptr);
                auto toggled = answer("js_toggle_active_task",
                                      Json{{"previousTask", previous}, {"newTask", next}, {"sprint", *sprint}});
                if (!toggled) break;
                const Json& entry = (*toggled)[1];
                if (!entry.is_null())
                    log.write("entry " + std::to_string(entry["id"].get<int>()) + " " + entry["created_at"].get<std::string>());
                Json moved = (*toggled)[0];
                moved["active_task_started_at"] = "tag-" + seq;
                if (answer("js_update_sprint", Json{{"sprint", moved}})) log.write("tag " + seq);
                break;
            }
            case 2:
                if (created) {
                    auto task = answer("get_task", Json{{"taskId", *created}});
                    if (!task) break;
                    (*task)["text"] = "U" + std::to_string(n);
                    if (answer("js_update_task", Json{{"task", *task}}))
                        log.write("update " + std::to_string(*created) + " " + std::to_string(n));
                }
                break;
            case 3:
                if (n % 12 == 3) {
                    std::vector<quenlark::ImportedTsvRow> rows;
                    for (int r = 0; r < kImportRows; ++r) rows.push_back({r, "row " + std::to_string(r)});
                    try {
                        auto id = quenlark::import_sprint(quenlark::appConfig(), rows);
                        log.write("import " + std::to_string(id));
                    } catch (const quenlark::Fatal&) {
                    }
                }
                break;
        }
    }
}

class KillLoop : public DbTest {};

TEST_F(KillLoop, EveryAnsweredWriteIsStoredOnceAndNothingHalfExists) {
    addSprint();
    addTask(1, "First", 0);
    addTask(1, "Second", 1);
    const fs::path logFile = dir() / "acks.log";
    std::mt19937 rng(std::random_device{}());
    // A call takes some milliseconds: long enough rounds to get through a few, short enough
    // that kills land anywhere in them.
    std::uniform_int_distribution<int> pause(5000, 250000);  // microseconds

    std::fflush(stdout);
    std::fflush(stderr);
    for (int round = 0; round < kRounds; ++round) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) child(logFile, round);
        std::this_thread::sleep_for(std::chrono::microseconds(pause(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own, status " << status;
    }

    EXPECT_EQ(scalar("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(column("PRAGMA foreign_key_check"), std::vector<std::string>{});

    std::map<std::string, int> acks;
    std::map<int, long> lastUpdate;
    std::istringstream in(read_file(logFile));
    for (std::string kind; in >> kind;) {
        ++acks[kind];
        if (kind == "task") {
            int id;
            in >> id;
            EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks WHERE id = " + std::to_string(id)), "1") << "task " << id;
        } else if (kind == "entry") {
            int id;
            std::string start;
            in >> id >> std::ws;
            std::getline(in, start);
            EXPECT_EQ(scalar("SELECT created_at FROM time_entries WHERE id = " + std::to_string(id)), start)
                << "entry " << id;
        } else if (kind == "update") {
            int id;
            long n;
            in >> id >> n;
            lastUpdate[id] = n;
        } else if (kind == "import") {
            int id;
            in >> id;
            EXPECT_EQ(scalar("SELECT COUNT(*) FROM tasks WHERE text LIKE 'row %' AND sprint_id = " + std::to_string(id)),
                      std::to_string(kImportRows))
                << "imported sprint " << id;
        } else {
            std::string rest;
            std::getline(in, rest);
        }
    }
    // An acknowledged update is there, or a later one that was stored but not acknowledged.
    for (auto [id, n] : lastUpdate) {
        auto text = scalar("SELECT text FROM tasks WHERE id = " + std::to_string(id)).value_or("?");
        ASSERT_EQ(text.front(), 'U') << id;
        EXPECT_GE(std::stol(text.substr(1)), n) << "task " << id;
    }

    // No import is ever partly there: each sprint made by an import has all its rows in order.
    EXPECT_EQ(column("SELECT sprint_id FROM tasks WHERE text LIKE 'row %' GROUP BY sprint_id "
                     "HAVING COUNT(*) <> " + std::to_string(kImportRows) +
                     " OR COUNT(DISTINCT `order`) <> " + std::to_string(kImportRows)),
              std::vector<std::string>{});
    EXPECT_EQ(column("SELECT id FROM sprints WHERE id > 1 AND id NOT IN (SELECT sprint_id FROM tasks WHERE text LIKE 'row %')"),
              std::vector<std::string>{}) << "a sprint without its imported rows";
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sprints WHERE is_current"), "1");
    // No interval is recorded twice.
    EXPECT_EQ(column("SELECT created_at FROM time_entries WHERE created_at LIKE 'tag-%' "
                     "GROUP BY created_at HAVING COUNT(*) > 1"),
              std::vector<std::string>{});

    // The loop must have done real work for the checks above to mean anything.
    EXPECT_GT(acks["task"], 0);
    EXPECT_GT(acks["entry"], 0);
    EXPECT_GT(acks["import"], 0);
    std::printf("kill loop: %d kills; acknowledged %d tasks, %d entries, %d tags, %d updates, %d imports\n", kRounds,
                acks["task"], acks["entry"], acks["tag"], acks["update"], acks["import"]);
}

// A move that renumbers a whole sprint, killed at any moment, leaves the order of before the move
// or of after it: never some tasks renumbered and others not. Each move shifts every task's
// order by one (the last task goes to the top), so the stored orders must always be one shift of
// the first arrangement, and at least the last acknowledged one.
[[noreturn]] void mover(const fs::path& logFile, int sprintId, int size) {
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    AckLog log(logFile);
    for (;;) {
        auto tasks = answer("js_get_tasks", Json{{"sprintId", sprintId}});
        if (!tasks) continue;
        Json places = Json::array();
        int firstOrder = 0;
        for (const auto& task : *tasks) {
            const int order = (task["order"].get<int>() + 1) % size;
            if (task["text"] == "t0") firstOrder = order;
            places.push_back(Json{{"id", task["id"]}, {"parent_task_id", nullptr}, {"order", order}});
        }
        if (answer("update_task_places", Json{{"places", places}})) log.write("move " + std::to_string(firstOrder));
    }
}

TEST_F(KillLoop, AMoveIsStoredWholeOrNotAtAll) {
    constexpr int kTasks = 600;
    constexpr int kMoveRounds = 40;
    const int sprintId = addSprint();
    {
        auto connection = open();
        quenlark::Transaction transaction(connection);
        auto insert = connection.prepare("INSERT INTO tasks (sprint_id, text, `order`) VALUES (?, ?, ?)");
        for (int i = 0; i < kTasks; ++i) {
            insert.reset();
            insert.bind(1, sprintId).bind(2, "t" + std::to_string(i)).bind(3, i).run();
        }
        transaction.commit();
    }
    const fs::path logFile = dir() / "moves.log";
    std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> pause(5000, 150000);  // microseconds

    std::fflush(stdout);
    std::fflush(stderr);
    int acknowledged = 0;
    std::set<int> shiftsSeen;
    for (int round = 0; round < kMoveRounds; ++round) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) mover(logFile, sprintId, kTasks);
        std::this_thread::sleep_for(std::chrono::microseconds(pause(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the mover ended on its own, status " << status;

        // Tasks were inserted in order, so the task inserted i-th holds (i + shift) mod N.
        auto orders = column("SELECT `order` FROM tasks WHERE sprint_id = " + std::to_string(sprintId) + " ORDER BY id");
        ASSERT_EQ(orders.size(), static_cast<std::size_t>(kTasks));
        const int shift = std::stoi(orders[0]);
        for (int i = 0; i < kTasks; ++i)
            ASSERT_EQ(std::stoi(orders[i]), (i + shift) % kTasks)
                << "round " << round << ": task " << i << " does not belong to the arrangement of task 0";
        shiftsSeen.insert(shift);

        std::istringstream in(read_file(logFile));
        std::optional<int> last;
        for (std::string kind; in >> kind;) {
            int value;
            in >> value;
            last = value;
            ++acknowledged;
        }
        // The last acknowledged move is stored; at most one more, unacknowledged, may follow it.
        if (last) {
            EXPECT_TRUE(shift == *last || shift == (*last + 1) % kTasks) << "stored " << shift << ", acknowledged " << *last;
        }
        std::filesystem::remove(logFile);
    }
    EXPECT_EQ(scalar("PRAGMA integrity_check"), "ok");
    EXPECT_GT(acknowledged, 0);
    std::printf("kill loop of moves: %d kills; %d moves of %d tasks acknowledged, %zu arrangements seen\n",
                kMoveRounds, acknowledged, kTasks, shiftsSeen.size());
}

}  // namespace
}  // namespace qtest
