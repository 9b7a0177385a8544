#pragma once
// Data in and out: the versioned JSON export (docs/export-format.md), the time entries as CSV,
// and the two importers (that JSON, and what `timew export` writes). The operations take the
// connection and the transaction they run in; the front ends (the terminal, File ▸ Export data
// and Import data) call the forms that open one connection and one transaction for the action.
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

// ---- on the caller's connection ---------------------------------------------------------------

// Everything (sprints, tasks, entries and their notes) in the versioned JSON form, read in the
// caller's read transaction so it is one consistent state. `application` names the writer.
std::string export_json(Connection& connection, const ReadTransaction& reading, std::string_view application);
// The time entries with their task and sub-task names, one row each, spreadsheet-safe.
std::string export_csv(Connection& connection, const ReadTransaction& reading);

// Reads the file and stores it in the caller's write transaction; throws Fatal (nothing of the
// file then stays in the transaction's work) when anything in it is refused.
ImportOutcome import_text(Connection& connection, Transaction& writing, Source source, std::string_view text);

// ---- for a front end: one connection, one transaction ---------------------------------------

std::string export_json(const AppConfig& config);
std::string export_csv(const AppConfig& config);
ImportOutcome import_text(const AppConfig& config, Source source, std::string_view text);

}  // namespace quenlark::exchange
