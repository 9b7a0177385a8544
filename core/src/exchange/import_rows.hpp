#pragma once
// Storing imported sprints, tasks and entries in the caller's write transaction: with their own
// ids into an empty database, else as new rows whose references follow the new ids.
#include <quenlark/exchange.hpp>

#include <vector>

#include "../models.hpp"

namespace quenlark::exchange {

struct ImportRows {
    std::vector<Sprint> sprints;
    std::vector<Task> tasks;
    std::vector<TimeEntry> entries;
    // An empty database takes the ids as they are (a lossless round trip).
    bool keepIdsWhenEmpty = false;
};

// The file's rows, read by the importer of its source; Fatal when the file does not read.
ImportRows read_rows(Source source, std::string_view text);

// Throws Fatal (ErrorKind::invalid) for rows that refer to rows not imported with them, or that
// break a rule every write keeps.
void check_rows(const ImportRows& rows);

// Checks the rows, then stores them; stores nothing when anything is refused.
ImportOutcome store_rows(Connection& connection, Transaction& writing, const ImportRows& rows);

}  // namespace quenlark::exchange
