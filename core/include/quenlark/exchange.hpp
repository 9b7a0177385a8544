#pragma once
// Data in and out: the versioned JSON export (docs/export-format.md), the time entries as CSV,
// and the two importers (that JSON, and what `timew export` writes). The operations take the
// connection and the transaction they run in; the front ends (the terminal, File ▸ Export data
// and Import data) call the forms that open one connection and one transaction for the action.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <quenlark/config.hpp>
#include <quenlark/db.hpp>

namespace quenlark::exchange {

// What an import stored.
struct ImportOutcome {
    std::vector<std::int32_t> sprintIds;  // the sprints stored, in the database's ids
    int taskCount = 0;
    int entryCount = 0;
    bool keptIds = false;  // an empty database takes the file's ids unchanged
};

// Which importer reads a file.
enum class Source { quenlark, timewarrior };

// What an import of a file would store, and which of its sprints are here already.
struct ImportPreview {
    int sprintCount = 0;
    int taskCount = 0;
    int entryCount = 0;
    bool keepsIds = false;  // the database holds no tasks and no entries: the file keeps its ids
    // Stored sprints with the same tasks and entries as one of the file's (names, times and
    // notes; ids, order and creation times aside), by id. Empty sprints are never counted.
    std::vector<std::int32_t> storedAlready;
};

// ---- on the caller's connection ---------------------------------------------------------------

// Everything (sprints, tasks, entries and their notes) in the versioned JSON form, read in the
// caller's read transaction so it is one consistent state. `application` names the writer.
std::string export_json(Connection& connection, const ReadTransaction& reading, std::string_view application);
// The time entries with their task and sub-task names, one row each, spreadsheet-safe.
std::string export_csv(Connection& connection, const ReadTransaction& reading);

// Reads the file and stores it in the caller's write transaction; throws Fatal (nothing of the
// file then stays in the transaction's work) when anything in it is refused.
ImportOutcome import_text(Connection& connection, Transaction& writing, Source source, std::string_view text);

// Reads and checks the file as an import would, and compares it with what is stored; writes
// nothing. Throws Fatal for a file the import would refuse.
ImportPreview preview_import(Connection& connection, const ReadTransaction& reading, Source source, std::string_view text);

// ---- an import seen from other writers -----------------------------------------------------

// Held by an import from before its write transaction begins until after it ends (an exclusive
// lock on "<database>.importing", beside the database), so that a write from another process
// that meets the import's lock can wait for it instead of failing.
class ImportInProgress {
public:
    explicit ImportInProgress(Connection& connection);
    ~ImportInProgress();
    ImportInProgress(const ImportInProgress&) = delete;
    ImportInProgress& operator=(const ImportInProgress&) = delete;

private:
    std::string path_;
    int fd_ = -1;
};

// Whether an import (of any process) holds the connection's database now.
bool import_running(Connection& connection);
// Waits while an import holds the database, at most `limit`. Answers whether one was running.
bool wait_for_import(Connection& connection, std::chrono::milliseconds limit);

// ---- for a front end: one connection, one transaction ---------------------------------------

std::string export_json(const AppConfig& config);
std::string export_csv(const AppConfig& config);
ImportOutcome import_text(const AppConfig& config, Source source, std::string_view text);
ImportPreview preview_import(const AppConfig& config, Source source, std::string_view text);

}  // namespace quenlark::exchange
