#pragma once
// Sprints, for every front end: which sprint is the current one, a new sprint, and reading them.
// Each operation runs in the caller's connection and, for a write, the caller's write
// transaction (quenlark/db.hpp), so one user action is one transaction whatever it spans.
// Failures are thrown as Fatal (quenlark/error.hpp).
#include <cstdint>
#include <optional>
#include <vector>

#include <quenlark/config.hpp>
#include <quenlark/records.hpp>
#include <quenlark/tracking.hpp>

namespace quenlark {
class Connection;
}

namespace quenlark::sprints {

// The current sprint with the highest id. A query that fails is Fatal ("Error loading sprint");
// only a query that succeeds and finds none creates one, inside the caller's write transaction
// when there is one, else in a transaction of its own.
Sprint get_latest_sprint(Connection& connection);
// Makes every current sprint non-current and inserts a new current one, answering it. The caller
// holds the write transaction, so there is never a moment with two current sprints or none.
Sprint create_new_sprint(Connection& connection);
// The sprint with that id, or nothing; a query that fails throws DbError, for the caller to
// report in its own words.
std::optional<Sprint> find_sprint(Connection& connection, std::int32_t sprintId);
// The sprint with that id; Fatal (not_found) "Error loading sprint: no sprint with id N" when
// there is none.
Sprint get_sprint(Connection& connection, std::int32_t sprintId);
// Every sprint, newest first.
std::vector<Sprint> all_sprints(Connection& connection);

}  // namespace quenlark::sprints

// ---- for a front end: the sprints with their counts and timer ------------------------------

namespace quenlark::sprints {

struct SprintSummary {
    std::int32_t id = 0;
    bool isCurrent = false;
    std::string createdAt;
    int taskCount = 0;
    int doneCount = 0;
    std::optional<tracking::Tracking> tracking;
};

// The current sprint (created when there is none, as the window does) with its tracked task.
SprintSummary current_sprint(const AppConfig& config);
SprintSummary current_sprint(Connection& connection);
// Every sprint, newest first.
std::vector<SprintSummary> summaries(const AppConfig& config);

}  // namespace quenlark::sprints
