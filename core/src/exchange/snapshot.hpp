#pragma once
// Every stored row, read on the caller's connection inside its read transaction, so an export
// is one consistent state.
#include <quenlark/db.hpp>

#include <vector>

#include "../models.hpp"

namespace quenlark::exchange {

struct Snapshot {
    std::vector<Sprint> sprints;     // by id
    std::vector<Task> tasks;         // by sprint, order, id
    std::vector<TimeEntry> entries;  // by start, id
};

Snapshot read_snapshot(Connection& connection, const ReadTransaction& reading);

}  // namespace quenlark::exchange
