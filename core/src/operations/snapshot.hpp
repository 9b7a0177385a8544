#pragma once
// Every stored row, read in one read transaction so the export is one consistent state.
#include <quenlark/config.hpp>

#include <vector>

#include "../models.hpp"

namespace quenlark::operations {

struct Snapshot {
    std::vector<Sprint> sprints;    // by id
    std::vector<Task> tasks;        // by sprint, order, id
    std::vector<TimeEntry> entries;  // by start, id

    std::vector<Task> tasks_of(std::int32_t sprintId) const;
    std::vector<TimeEntry> entries_of(std::int32_t taskId) const;
};

Snapshot read_snapshot(const AppConfig& config);

}  // namespace quenlark::operations
