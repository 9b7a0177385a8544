// libFuzzer target for the command bridge: an input is a command name, a line feed, and the
// arguments text as a page would send it. Every input runs on a fresh copy of one small
// database (a sprint, tasks with a sub-task, entries, tracking), so a crash replays alone.
//
// Besides the sanitizers' findings, it stops on an answer that breaks the bridge's contract:
// an ok answer that is not JSON, or a rejection without a text.
#include <quenlark/config.hpp>
#include <quenlark/dispatch.hpp>
#include <quenlark/storage.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <quenlark/db.hpp>

namespace fs = std::filesystem;

namespace {

fs::path g_template;
fs::path g_database;

// One arguments object that holds every key any command asks for, valid for each of them:
// keys a command does not ask for are ignored, so name + this is a good call to every command.
const char* kEveryArgument = R"({"sprintId":1,"taskId":1,"selectedSprintId":1,"parentId":1,"selectedTaskId":1,)"
    R"("timeEntryId":1,"startDate":"2024-01-01 00:00:00","endDate":"2024-01-01 23:59:59",)"
    R"("startedAt":"2024-01-01 00:00:00","endedAt":"2024-01-01 23:59:59",)"
    R"("sprint":{"id":1,"is_current":true,"active_task_id":1,"active_task_started_at":"2024-01-01 08:00:00",)"
    R"("active_task_note":"n","created_at":"2024-01-01 00:00:00","updated_at":"2024-01-01 00:00:00"},)"
    R"("task":{"id":2,"sprint_id":1,"parent_task_id":1,"text":"t","order":3,"is_completed":false,)"
    R"("is_blocked":false,"time_spent_in_minutes":0,"time_estimate_in_minutes":30,)"
    R"("created_at":"2024-01-01 00:00:00","updated_at":"2024-01-01 00:00:00","children":[]},)"
    R"("previousTask":{"id":1,"sprint_id":1,"parent_task_id":null,"text":"t","order":0,"is_completed":false,)"
    R"("is_blocked":false,"time_spent_in_minutes":0,"time_estimate_in_minutes":0,)"
    R"("created_at":"2024-01-01 00:00:00","updated_at":"2024-01-01 00:00:00"},)"
    R"("newTask":{"id":3,"sprint_id":1,"parent_task_id":null,"text":"t","order":1,"is_completed":false,)"
    R"("is_blocked":false,"time_spent_in_minutes":0,"time_estimate_in_minutes":0,)"
    R"("created_at":"2024-01-01 00:00:00","updated_at":"2024-01-01 00:00:00"},)"
    R"("timeEntry":{"id":1,"task_id":1,"note":null,"created_at":"2024-01-01 09:00:00",)"
    R"("ended_at":"2024-01-01 10:00:00","updated_at":"2024-01-01 10:00:00"}})";

void build_template() {
    setenv("DATABASE_URL", g_template.c_str(), 1);
    quenlark::apply_migrations_at_startup(quenlark::appConfig());
    auto c = quenlark::Connection::open(g_template.string());
    c.execScript(
        "PRAGMA foreign_keys = ON;"
        "INSERT INTO sprints (id, is_current) VALUES (1, 1), (2, 0);"
        "INSERT INTO tasks (id, sprint_id, text, `order`) VALUES (1, 1, 'one', 0), (3, 1, 'three', 1), (4, 2, 'old', 0);"
        "INSERT INTO tasks (id, sprint_id, text, `order`, parent_task_id) VALUES (2, 1, 'sub', 0, 1);"
        "INSERT INTO time_entries (task_id, created_at, ended_at) VALUES (1, '2024-01-01 09:00:00', '2024-01-01 10:00:00'),"
        " (2, '2024-01-01 11:00:00', '2024-01-01 12:00:00'), (4, '2023-12-01 09:00:00', '2023-12-01 10:00:00');"
        "UPDATE sprints SET active_task_id = 1, active_task_started_at = '2024-01-01 13:00:00' WHERE id = 1;"
        "PRAGMA wal_checkpoint(TRUNCATE);");
}

// Writes one seed per command into an empty corpus folder given on the command line.
void write_seeds(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') continue;
        fs::path dir = argv[i];
        std::error_code ec;
        if (!fs::is_directory(dir, ec) || !fs::is_empty(dir, ec)) return;
        for (auto name : quenlark::command_names()) {
            std::ofstream(dir / std::string(name)) << name << '\n' << kEveryArgument;
            std::ofstream(dir / (std::string(name) + "-empty")) << name << '\n' << "{}";
        }
        return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Under /dev/shm when there is one: every input copies the database and commits.
    write_seeds(*argc, *argv);  // before the working directory changes
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "quenlark-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    fs::path dir = pattern;
    g_template = dir / "template.db";
    g_database = dir / "data.db";
    fs::current_path(dir);  // no .env of the caller's is read
    // The commands' diagnostic lines would drown the fuzzer's own output.
    int devnull = open("/dev/null", O_WRONLY);
    int savedOut = dup(1);
    dup2(devnull, 1);
    build_template();
    dup2(savedOut, 1);
    setenv("DATABASE_URL", g_database.c_str(), 1);
    dup2(devnull, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto newline = input.find('\n');
    std::string_view command = input.substr(0, newline);
    std::string_view args = newline == std::string_view::npos ? std::string_view{} : input.substr(newline + 1);

    std::error_code ec;
    fs::remove(g_database.string() + "-wal", ec);
    fs::remove(g_database.string() + "-shm", ec);
    // libFuzzer's timer signal can interrupt the copy; that is the harness's problem, not a
    // finding.
    for (int attempt = 0;; ++attempt) {
        if (fs::copy_file(g_template, g_database, fs::copy_options::overwrite_existing, ec)) break;
        if (attempt == 100) std::abort();
    }

    auto reply = quenlark::dispatch(quenlark::appConfig(), command, args);
    if (reply.ok) {
        if (nlohmann::json::parse(reply.body, nullptr, false).is_discarded()) {
            std::fprintf(stderr, "ok answer that is not JSON: %s\n", reply.body.c_str());
            std::abort();
        }
    } else if (reply.body.empty()) {
        std::fprintf(stderr, "rejection without a text\n");
        std::abort();
    }
    return 0;
}
