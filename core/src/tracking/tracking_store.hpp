#pragma once
// The statements of the tracking area, on the caller's connection and transaction. A database
// failure is thrown as Fatal (ErrorKind::database) naming what was not done.
#include <quenlark/tracking.hpp>

#include <optional>
#include <string>
#include <vector>

namespace quenlark::tracking {

// Every sprint that runs a timer (task and start both set), the one started last first.
std::vector<Sprint> running_sprints(Connection& connection);
// The sprint the task belongs to; nothing when there is no such task.
std::optional<std::int32_t> sprint_of_task(Connection& connection, std::int32_t taskId);
// The sprint with that id, refused with ErrorKind::not_found when there is none.
Sprint stored_sprint(Connection& connection, std::int32_t sprintId);
// The database's clock as a stored reading.
std::string now_reading(Connection& connection);
// The latest end of an entry after `after` and not after now; nothing when there is none.
std::optional<std::string> latest_end_after(Connection& connection, const std::string& after);
// Stores the sprint's timer fields as given, and when they were written.
void write_timer(Connection& connection, std::int32_t sprintId, const std::optional<std::int32_t>& taskId,
                 const std::optional<std::string>& startedAt, const std::optional<std::string>& note,
                 std::string_view notDone = "The timer was not changed");

// What becomes of a sprint's timer once its interval is closed.
enum class Then { clear, start_again };

// Closes the sprint's running interval: an entry for its task from its start to `end` (now when
// not given) with `note`, unless `keepEntry` is false; then the timer is cleared, or starts again
// at `restartAt` (now when not given) for `nextTaskId` (the same task when not given) keeping the
// sprint's note.
TimerChange close_timer(Connection& connection, const Sprint& sprint, const std::optional<std::string>& note,
                        const std::optional<std::string>& end, Then then,
                        std::optional<std::int32_t> nextTaskId = std::nullopt, bool keepEntry = true,
                        const std::optional<std::string>& restartAt = std::nullopt);
// Starts the task's timer at `at` (now when not given) on an idle sprint, its note untouched.
TimerChange begin_timer(Connection& connection, const Sprint& sprint, std::int32_t taskId,
                        const std::optional<std::string>& at = std::nullopt);

}  // namespace quenlark::tracking
