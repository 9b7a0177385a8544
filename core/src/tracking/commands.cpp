// The wire's tracking commands: each decodes nothing itself (dispatch did), opens the one write
// transaction of the user's action, calls the tracking area and answers what it stored.
#include <quenlark/error.hpp>
#include <quenlark/tracking.hpp>
#include <quenlark/unit_of_work.hpp>

#include <quenlark/connection.hpp>
#include "../shared_queries.hpp"

namespace quenlark::commands {

namespace {

// Names a running timer by task and start together, because the task id alone cannot tell one run
// of a task from a later one.
tracking::Expected expected(std::int32_t taskId, const std::string& startedAt) { return {taskId, startedAt}; }

}  // namespace

// Handles its transaction by hand, unlike the commands below that use in_write, because the call
// with neither task returns before any write begins. The Sprint it answers is the latest one,
// which need not be the sprint passed in.
std::pair<Sprint, std::optional<TimeEntry>> toggle_active_task(const AppConfig& config,
                                                               const std::optional<Task>& previousTask,
                                                               const std::optional<Task>& newTask,
                                                               const Sprint& sprint) {
    // Taken before connecting and before begin_write, so a wait for the database does not shift
    // the moment of the press.
    const std::string pressedAt = tracking::pressed_now();
    Connection connection = establish_connection(config);
    if (!previousTask && !newTask) {
        out_line(config, "no previous task, no new task");
        return {quenlark::get_latest_sprint(connection), std::nullopt};
    }
    out_line(config, std::string(previousTask ? "previous task: " + std::to_string(previousTask->id) : "no previous task") +
             (newTask ? ", new task: " + std::to_string(newTask->id) : ", no new task"));
    constexpr std::string_view kContext = "Error toggling active task";
    auto transaction = begin_write(connection, kContext);
    // Only the ids go on to the toggle; an absent task stays an empty optional and does not become
    // id 0.
    const auto id = [](const std::optional<Task>& task) {
        return task ? std::optional<std::int32_t>(task->id) : std::nullopt;
    };
    // What is closed and started is decided on the timer as stored, read under the write lock;
    // the page's copy may be behind it (two quick presses, a stop that failed, the terminal).
    auto entry = tracking::toggle(connection, id(previousTask), id(newTask), sprint, pressedAt);
    // Only a stop is logged here. A switch to another task can also return an entry, and that one
    // reaches the caller without a line.
    if (!newTask) {
        if (entry) out_line(config, "creating entry " + std::to_string(entry->task_id) + " - " + entry->created_at);
        else out_line(config, "doing nothing");
    }
    // Read before the commit, so the answer shows this toggle's own writes and not a change
    // another writer makes afterwards. A throw up to this point skips the commit.
    Sprint latest = quenlark::get_latest_sprint(connection);
    commit_write(transaction, kContext);
    return {latest, entry};
}

// The new timer state and the entries to remove and add travel in one call within one in_write, so
// the timer and its entries are not changed in separate steps. The line is printed first and
// therefore appears even when the change then fails.
Sprint set_tracking(const AppConfig& config, const Sprint& from, const Sprint& to,
                    const std::vector<TimeEntry>& removeTimeEntries, const std::vector<TimeEntry>& addTimeEntries) {
    out_line(config, "setting the timer of sprint " + std::to_string(to.id));
    return in_write(config, "Could not change the timer", [&](Connection& connection) {
        return tracking::set_timer(connection, from, to, removeTimeEntries, addTimeEntries);
    });
}

std::vector<TimerChange> start_task(const AppConfig& config, std::int32_t taskId) {
    // Read outside the lambda, which runs only once in_write calls it; inside, the start would
    // include the time spent getting there.
    const std::string pressedAt = tracking::pressed_now();
    return in_write(config, "The timer was not started",
                    [&](Connection& connection) { return tracking::start(connection, taskId, pressedAt); });
}

TimerChange stop_tracking(const AppConfig& config, std::int32_t taskId, const std::string& startedAt,
                          const std::optional<std::string>& note) {
    // As in start_task, the press is timed before the write begins, so a delay does not lengthen
    // the interval being stopped.
    const std::string pressedAt = tracking::pressed_now();
    return in_write(config, "The timer was not stopped", [&](Connection& connection) {
        return tracking::stop(connection, expected(taskId, startedAt), note, pressedAt);
    });
}

// Needs no press time of its own: the moment that matters is idleSince, which the caller supplies.
TimerChange discard_idle_time(const AppConfig& config, std::int32_t taskId, const std::string& startedAt,
                              const std::string& idleSince, bool carryOn) {
    return in_write(config, "The time away was not discarded", [&](Connection& connection) {
        return tracking::discard_idle(connection, expected(taskId, startedAt), idleSince, carryOn);
    });
}

Sprint set_tracking_note(const AppConfig& config, std::int32_t taskId, const std::string& startedAt,
                         const std::optional<std::string>& oldNote, const std::optional<std::string>& note) {
    // oldNote and note have the same type, so swapping them would still compile; the old one goes
    // first.
    return in_write(config, "The note was not saved", [&](Connection& connection) {
        return tracking::set_note(connection, expected(taskId, startedAt), oldNote, note);
    });
}

Sprint move_tracking_start(const AppConfig& config, std::int32_t taskId, const std::string& startedAt,
                           const std::string& newStart) {
    // startedAt identifies the timer and newStart is the value asked for. Once moved, the timer
    // has another start, so later calls should name it by the one in the returned Sprint.
    return in_write(config, "The start of the timer was not moved", [&](Connection& connection) {
        return tracking::move_start(connection, expected(taskId, startedAt), newStart);
    });
}

}  // namespace quenlark::commands
