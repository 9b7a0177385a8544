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

// Throws Fatal for rows that refer to rows not imported with them, and stores nothing then.
ImportOutcome store_rows(Connection& connection, Transaction& writing, const ImportRows& rows);

}  // namespace quenlark::exchange
