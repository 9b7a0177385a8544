#pragma once
// Storing imported sprints, tasks and entries in one write transaction: with their own ids into
// an empty database, else as new rows whose references follow the new ids.
#include <quenlark/operations.hpp>

#include <vector>

#include "../models.hpp"

namespace quenlark::operations {

struct ImportRows {
    std::vector<Sprint> sprints;
    std::vector<Task> tasks;
    std::vector<TimeEntry> entries;
};

// Throws Fatal for rows that refer to rows not imported with them, and stores nothing then.
// keepIdsWhenEmpty: an empty database takes the ids as they are (a lossless round trip).
ImportOutcome store_rows(const AppConfig& config, const ImportRows& rows, bool keepIdsWhenEmpty = true);

}  // namespace quenlark::operations
