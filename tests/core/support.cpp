/*
 * Gives a test an isolated place to run, sends commands through quenlark::dispatch with their
 * output captured, and seeds or inspects the database file they work on. CoreTest::SetUp builds
 * the folder, the working directory and DATABASE_URL in that order, and DbTest::SetUp migrates the
 * schema on top. The row helpers open connections of their own, so they share nothing with the
 * commands but the file. TearDown undoes the directory and the folder, while the environment comes
 * back when the fixture itself is destroyed.
 */
#include "support.hpp"

#include <quenlark/storage.hpp>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace qtest {

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quenlark-core-XXXXXX").string();
    // mkdtemp replaces the six X's inside pattern itself, so the string must be writable, and
    // afterwards it holds the name of the folder created.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    // Resolved, so that paths compare equal to what the code under test builds from it.
    path_ = fs::canonical(pattern);
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of a destructor, which
    // would end the whole test run.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

ScopedEnv::~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
        // An empty optional means the variable was not set before, which differs from being set to
        // an empty string.
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
}

void ScopedEnv::keep(const std::string& name) {
    // The first value seen wins: after set("A", "1") and set("A", "2") the destructor still
    // restores what A held before both.
    if (saved_.contains(name)) return;
    const char* value = std::getenv(name.c_str());
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
}

void ScopedEnv::set(const std::string& name, const std::string& value) {
    keep(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::unset(const std::string& name) {
    keep(name);
    ::unsetenv(name.c_str());
}

ScopedCwd::ScopedCwd(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }

ScopedCwd::~ScopedCwd() {
    std::error_code ec;
    fs::current_path(previous_, ec);
}

Json Call::json() const {
    // EXPECT_TRUE does not stop the test, so a refused call reports its body first and parsing is
    // still tried; a body that is not JSON then throws.
    EXPECT_TRUE(ok) << body;
    return Json::parse(body);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // "a\n\nb\n" gives "a", "" and "b": blank lines stay, and the final newline adds no extra
    // entry.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> Call::commandLines() const {
    std::vector<std::string> lines;
    for (auto& line : lines_of(out))
        if (line.rfind("DB URL ", 0) != 0) lines.push_back(line);
    return lines;
}

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    // A file that cannot be opened gives an empty string, just as an empty file does.
    buffer << in.rdbuf();
    return buffer.str();
}

void write_file(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

std::string utc_now() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

void CoreTest::SetUp() {
    temp_ = std::make_unique<TempDir>();
    // The .env loader looks at the working directory and every ancestor: one left lying above
    // the temporary folder would change what these tests see.
    for (auto d = temp_->path().parent_path();; d = d.parent_path()) {
        ASSERT_FALSE(fs::exists(d / ".env")) << "stray " << (d / ".env") << " would be loaded";
        // The root is its own parent, so the loop must stop after checking it. For
        // /tmp/quenlark-core-ab12cd the folders checked are /tmp and then /.
        if (d == d.root_path()) break;
    }
    cwd_ = std::make_unique<ScopedCwd>(temp_->path());
    env_.keep("HOME");
    env_.keep("XDG_DATA_HOME");
    env_.set("DATABASE_URL", dbPath().string());
}

void CoreTest::TearDown() {
    // The working directory has to leave the folder before the folder is deleted. If SetUp stopped
    // at a stray .env, cwd_ is still null and this does nothing.
    cwd_.reset();
    temp_.reset();
}

Call CoreTest::call(const std::string& command, const Json& args) { return callRaw(command, args.dump()); }

Call CoreTest::callRaw(const std::string& command, const std::string& argsJson) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto reply = quenlark::dispatch(quenlark::appConfig(), command, argsJson);
    Call result;
    // GoogleTest allows one capture per stream at a time, so both are ended here before another
    // call can start its own.
    result.out = testing::internal::GetCapturedStdout();
    result.err = testing::internal::GetCapturedStderr();
    result.ok = reply.ok;
    result.body = reply.body;
    result.kind = reply.kind;
    return result;
}

void DbTest::SetUp() {
    CoreTest::SetUp();
    // A fatal assertion returns from CoreTest::SetUp alone, so without this check the migrations
    // would run with DATABASE_URL not yet pointing into the temporary folder.
    if (HasFatalFailure()) return;
    testing::internal::CaptureStdout();
    quenlark::apply_migrations_at_startup(quenlark::appConfig());
    testing::internal::GetCapturedStdout();
}

quenlark::Connection DbTest::open() {
    auto connection = quenlark::Connection::open(dbPath().string());
    // SQLite keeps this setting per connection, so it is repeated at each open; rows that break a
    // foreign key then fail on insertion.
    connection.execScript("PRAGMA foreign_keys = ON;");
    return connection;
}

void DbTest::exec(const std::string& sql) { open().execScript(sql); }

std::optional<std::string> DbTest::scalar(const std::string& sql) {
    auto connection = open();
    auto statement = connection.prepare(sql);
    if (!statement.step()) return std::nullopt;
    return statement.columnOptionalText(0);
}

int DbTest::count(const std::string& table) {
    // COUNT(*) yields a row even for an empty table, so value() has something to return. A table
    // name cannot be bound as a parameter, hence the concatenation.
    return std::stoi(scalar("SELECT COUNT(*) FROM " + table).value());
}

std::vector<std::string> DbTest::column(const std::string& sql) {
    auto connection = open();
    auto statement = connection.prepare(sql);
    std::vector<std::string> values;
    while (statement.step()) values.push_back(statement.columnOptionalText(0).value_or("NULL"));
    return values;
}

int DbTest::addSprint(bool current) {
    auto connection = open();
    connection.prepare("INSERT INTO sprints (is_current, created_at, updated_at) VALUES (?, ?, ?)")
        .bind(1, current)
        .bind(2, kStamp)
        .bind(3, kStamp)
        .run();
    // scalar opens a second connection, which sees the row because the insert ran outside a
    // transaction and is already committed.
    return std::stoi(scalar("SELECT MAX(id) FROM sprints").value());
}

int DbTest::addTask(int sprintId, const std::string& text, int order, std::optional<int> parentId) {
    auto connection = open();
    // `order` is an SQL keyword and needs the quotes to be read as a column name.
    connection
        .prepare("INSERT INTO tasks (sprint_id, text, `order`, parent_task_id, created_at, updated_at) "
                 "VALUES (?, ?, ?, ?, ?, ?)")
        .bind(1, sprintId)
        .bind(2, text)
        .bind(3, order)
        .bind(4, parentId)
        .bind(5, kStamp)
        .bind(6, kStamp)
        .run();
    return std::stoi(scalar("SELECT MAX(id) FROM tasks").value());
}

// The start time is stored in created_at and the end in ended_at; updated_at keeps the fixed stamp
// whatever times are passed.
int DbTest::addEntry(int taskId, const std::string& start, const std::string& end, std::optional<std::string> note) {
    auto connection = open();
    connection
        .prepare("INSERT INTO time_entries (task_id, note, created_at, ended_at, updated_at) VALUES (?, ?, ?, ?, ?)")
        .bind(1, taskId)
        .bind(2, note)
        .bind(3, start)
        .bind(4, end)
        .bind(5, kStamp)
        .run();
    return std::stoi(scalar("SELECT MAX(id) FROM time_entries").value());
}

}  // namespace qtest
