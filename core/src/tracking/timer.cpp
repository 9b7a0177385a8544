// The one running timer: starting, stopping, its note and its start, each on the caller's write
// transaction and judged against what is stored now.
#include <quenlark/entry_rules.hpp>
#include <quenlark/error.hpp>
#include <quenlark/tracking.hpp>

#include <algorithm>
#include <ctime>

#include <quenlark/london_clock.hpp>

#include "../shared_queries.hpp"
#include "tracking_store.hpp"

namespace quenlark::tracking {

bool is_reading(std::string_view text) { return entries::read_stored_time(text).has_value(); }

std::string pressed_now() { return stored_reading(std::time(nullptr)); }

namespace {

bool same_note(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a.value_or("") == b.value_or("");
}

std::string timer_text(const Sprint& sprint) {
    return "task #" + std::to_string(*sprint.active_task_id) + " since " + *sprint.active_task_started_at;
}

// The running sprint whose timer is the expected one, refused as a conflict otherwise.
Sprint expected_sprint(Connection& connection, const Expected& expected, std::string_view notDone) {
    const auto running = running_sprints(connection);
    for (const auto& sprint : running)
        if (*sprint.active_task_id == expected.task_id && *sprint.active_task_started_at == expected.started_at)
            return sprint;
    const std::string now = running.empty() ? "no task is being tracked"
                                            : "the timer now runs for " + timer_text(running.front());
    throw Fatal(ErrorKind::conflict, std::string(notDone) + ": the timer changed since (" + now + ").");
}

// Where an interval closed by a press ends: at the press, or at its own start when it began after
// the press (a timer started by another writer while this press waited); now when not given.
// (A start that is no reading, written by an older whole-row command, is not compared with.)
std::optional<std::string> end_at(const std::optional<std::string>& pressedAt, const Sprint& sprint) {
    if (!pressedAt) return std::nullopt;
    const std::string& start = *sprint.active_task_started_at;
    return is_reading(start) ? std::max(*pressedAt, start) : *pressedAt;
}

void require_reading(std::string_view text, std::string_view notDone, std::string_view what) {
    if (!is_reading(text))
        throw Fatal(ErrorKind::invalid, std::string(notDone) + ": " + std::string(what) + " \"" + std::string(text) +
                                            "\" is not a UTC time written yyyy-MM-dd HH:mm:ss.");
}

}  // namespace

std::optional<Timer> current(Connection& connection) {
    const auto running = running_sprints(connection);
    if (running.empty()) return std::nullopt;
    const Sprint& sprint = running.front();
    return Timer{sprint.id, *sprint.active_task_id, *sprint.active_task_started_at, sprint.active_task_note};
}

std::vector<TimerChange> start(Connection& connection, std::int32_t taskId,
                               const std::optional<std::string>& pressedAt) {
    const auto sprintId = sprint_of_task(connection, taskId);
    if (!sprintId)
        throw Fatal(ErrorKind::not_found, "The timer was not started: there is no task with id " + std::to_string(taskId) + ".");
    auto running = running_sprints(connection);
    // A timer started by another writer after the press (the press waited) is closed where it
    // began, and the new one starts there too: no two intervals overlap.
    std::optional<std::string> at = pressedAt;
    for (const auto& sprint : running)
        if (at) at = end_at(at, sprint);
    // An interval another writer closed while this press waited (its stop was stored first)
    // ended after the press: the new timer starts where it ended. Looked for only when the press
    // is in the past, so a start that did not wait reads no entries.
    if (at && *at < now_reading(connection))
        if (auto ended = latest_end_after(connection, *at)) at = std::max(*at, *ended);
    const bool alreadyRunning = std::any_of(running.begin(), running.end(), [&](const Sprint& s) {
        return s.id == *sprintId && *s.active_task_id == taskId;
    });
    std::vector<TimerChange> changes;
    // Every other interval is closed where it runs: one timer in the whole database.
    for (const auto& sprint : running) {
        if (sprint.id == *sprintId) continue;
        changes.push_back(close_timer(connection, sprint, sprint.active_task_note, end_at(at, sprint), Then::clear));
    }
    if (alreadyRunning) return changes;
    const Sprint before = stored_sprint(connection, *sprintId);
    const bool switching = before.active_task_id && before.active_task_started_at;
    if (!switching) {
        changes.push_back(begin_timer(connection, before, taskId, at));
        return changes;
    }
    const auto end = end_at(at, before);
    changes.push_back(close_timer(connection, before, before.active_task_note, end, Then::start_again, taskId,
                                  /*keepEntry=*/true, end));
    return changes;
}

TimerChange stop(Connection& connection, const Expected& expected, const std::optional<std::string>& note,
                 const std::optional<std::string>& pressedAt) {
    const Sprint sprint = expected_sprint(connection, expected, "The timer was not stopped");
    return close_timer(connection, sprint, note ? note : sprint.active_task_note, end_at(pressedAt, sprint), Then::clear);
}

TimerChange discard_idle(Connection& connection, const Expected& expected, const std::string& idleSince, bool carryOn) {
    constexpr std::string_view kNotDone = "The time away was not discarded";
    require_reading(idleSince, kNotDone, "the start of the absence");
    const Sprint sprint = expected_sprint(connection, expected, kNotDone);
    const std::string now = now_reading(connection);
    // What the user discards is not stored: the entry keeps only the time before the absence,
    // and an absence that began with the interval leaves no entry at all.
    const std::string end = std::min(idleSince, now);
    const std::optional<std::string> kept =
        end > *sprint.active_task_started_at ? std::optional<std::string>(end) : std::nullopt;
    return close_timer(connection, sprint, sprint.active_task_note, kept, carryOn ? Then::start_again : Then::clear,
                       *sprint.active_task_id, /*keepEntry=*/kept.has_value());
}

Sprint set_note(Connection& connection, const Expected& expected, const std::optional<std::string>& oldNote,
                const std::optional<std::string>& note) {
    constexpr std::string_view kNotDone = "The note was not saved";
    const Sprint sprint = expected_sprint(connection, expected, kNotDone);
    if (!same_note(sprint.active_task_note, oldNote))
        throw Fatal(ErrorKind::conflict, std::string(kNotDone) + ": the note was changed meanwhile to \"" +
                                             sprint.active_task_note.value_or("") + "\".");
    write_timer(connection, sprint.id, sprint.active_task_id, sprint.active_task_started_at, note);
    return stored_sprint(connection, sprint.id);
}

Sprint move_start(Connection& connection, const Expected& expected, const std::string& newStart) {
    constexpr std::string_view kNotDone = "The start of the timer was not moved";
    require_reading(newStart, kNotDone, "the new start");
    const Sprint sprint = expected_sprint(connection, expected, kNotDone);
    if (newStart > now_reading(connection))
        throw Fatal(ErrorKind::invalid, std::string(kNotDone) + ": the new start " + newStart + " is later than now.");
    write_timer(connection, sprint.id, sprint.active_task_id, newStart, sprint.active_task_note);
    return stored_sprint(connection, sprint.id);
}

namespace {

// Closes every running interval but the kept sprint's, at `closedAt` (now when not given).
std::vector<TimerChange> close_others(Connection& connection, std::optional<std::int32_t> keptSprintId,
                                      const std::optional<std::string>& closedAt) {
    std::vector<TimerChange> changes;
    for (const auto& sprint : running_sprints(connection)) {
        if (sprint.id == keptSprintId) continue;
        changes.push_back(close_timer(connection, sprint, sprint.active_task_note, end_at(closedAt, sprint), Then::clear));
    }
    return changes;
}

}  // namespace

std::vector<TimerChange> close_all_but(Connection& connection, std::optional<std::int32_t> keptSprintId) {
    return close_others(connection, keptSprintId, std::nullopt);
}

std::vector<TimerChange> close_all_but(Connection& connection, std::optional<std::int32_t> keptSprintId,
                                       const std::string& closedAt) {
    return close_others(connection, keptSprintId, closedAt);
}

std::optional<TimeEntry> toggle(Connection& connection, const std::optional<std::int32_t>& previousTaskId,
                                const std::optional<std::int32_t>& newTaskId, const Sprint& sprint,
                                const std::optional<std::string>& pressedAt) {
    (void)previousTaskId;  // the stored timer decides what is closed, not what the caller believed
    const auto found = [&] {
        try {
            return find_sprint(connection, sprint.id);
        } catch (const DbError& e) {
            throw Fatal(ErrorKind::database, std::string("Error toggling active task: ") + e.what());
        }
    }();
    if (!found)
        throw Fatal(ErrorKind::not_found, "Error toggling active task: no sprint with id " + std::to_string(sprint.id));
    const Sprint& stored = *found;
    const bool tracking = stored.active_task_id && stored.active_task_started_at;
    // The caller's copy speaks for the note only while it is the stored timer itself, the same
    // task from the same start; any other copy is stale and the interval is closed as stored.
    const bool sameTracking = tracking && sprint.active_task_id == stored.active_task_id &&
                              sprint.active_task_started_at == stored.active_task_started_at;
    const std::optional<std::string> note = sameTracking ? sprint.active_task_note : stored.active_task_note;
    if (!newTaskId) {
        if (!tracking) return std::nullopt;
        return close_timer(connection, stored, note, end_at(pressedAt, stored), Then::clear).closed;
    }
    if (tracking && *stored.active_task_id == *newTaskId) return std::nullopt;
    const auto taskSprint = sprint_of_task(connection, *newTaskId);
    if (taskSprint && *taskSprint != sprint.id)
        throw Fatal(ErrorKind::invalid, "The timer was not started: task #" + std::to_string(*newTaskId) +
                                            " belongs to sprint " + std::to_string(*taskSprint) + ", not to sprint " +
                                            std::to_string(sprint.id) + ".");
    if (!taskSprint)
        throw Fatal(ErrorKind::not_found, "Error starting task " + std::to_string(*newTaskId) +
                                              ": there is no task with id " + std::to_string(*newTaskId) + ".");
    if (sameTracking && !same_note(note, stored.active_task_note))
        write_timer(connection, stored.id, stored.active_task_id, stored.active_task_started_at, note);
    std::optional<TimeEntry> closed;
    for (const auto& change : start(connection, *newTaskId, pressedAt))
        if (change.after.id == sprint.id && change.closed) closed = change.closed;
    return closed;
}

}  // namespace quenlark::tracking
