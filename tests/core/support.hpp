#pragma once
// Shared fixtures: every test gets its own temporary folder as working directory and its own
// database file, and gets the environment it changed back when it ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <quenlark/config.hpp>
#include <quenlark/dispatch.hpp>

#include <quenlark/db.hpp>

namespace qtest {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// A fresh folder under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Remembers the variables it touches and puts them back (or unsets them) when it goes.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);
    // Only remember the current value, for variables that code under test may set.
    void keep(const std::string& name);

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

class ScopedCwd {
public:
    explicit ScopedCwd(const fs::path& dir);
    ~ScopedCwd();

private:
    fs::path previous_;
};

// A command call with what it wrote on both streams.
struct Call {
    bool ok = false;
    std::string body;
    std::string kind;  // the refusal's kind on the wire; empty when ok
    std::string out;
    std::string err;

    Json json() const;
    // Standard output without the lines that opening a connection writes.
    std::vector<std::string> commandLines() const;
};

std::vector<std::string> lines_of(const std::string& text);
std::string read_file(const fs::path& file);
void write_file(const fs::path& file, const std::string& text);

// The current UTC time in the stored timestamp form.
std::string utc_now();

// Every test: a temporary working directory, DATABASE_URL pointing at "data.db" inside it, and
// HOME / XDG_DATA_HOME restored afterwards.
class CoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const fs::path& dir() const { return temp_->path(); }
    fs::path dbPath() const { return dir() / "data.db"; }

    Call call(const std::string& command, const Json& args = Json::object());
    Call callRaw(const std::string& command, const std::string& argsJson);

    std::unique_ptr<TempDir> temp_;
    std::unique_ptr<ScopedCwd> cwd_;
    ScopedEnv env_;
};

// CoreTest with the schema migrated, plus direct access to the file for setting up rows and
// looking at what the commands stored.
class DbTest : public CoreTest {
protected:
    void SetUp() override;

    void exec(const std::string& sql);
    // The first column of the first row, as text; nullopt for NULL or no row.
    std::optional<std::string> scalar(const std::string& sql);
    int count(const std::string& table);
    std::vector<std::string> column(const std::string& sql);

    // Rows with fixed timestamps, so that whole JSON texts can be compared.
    int addSprint(bool current = true);
    int addTask(int sprintId, const std::string& text, int order,
                std::optional<int> parentId = std::nullopt);
    int addEntry(int taskId, const std::string& start, const std::string& end = "2024-01-01 00:00:00",
                 std::optional<std::string> note = std::nullopt);

    quenlark::Connection open();
};

inline constexpr const char* kStamp = "2024-01-02 03:04:05";

}  // namespace qtest
