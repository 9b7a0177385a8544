#pragma once
// Tracking time, the one place its rules live. Every front end (the windows' commands, the
// terminal, the tray, the importers) changes the timer through these operations and nothing else.
//
// - One timer runs in the whole database: a sprint runs it when its `active_task_id` and
//   `active_task_started_at` are both set. A start anywhere closes any other running interval,
//   in any sprint, in the same transaction; the closed interval becomes an entry for its task
//   with its note, so no time is lost.
// - An operation that depends on the timer as the caller saw it names what it expects (the task
//   and the start; for a note also its old value) and is refused with ErrorKind::conflict when
//   the stored timer is no longer that, never applied over it.
// - Times are plain UTC readings "yyyy-MM-dd HH:mm:ss" of a real calendar time; an entry never
//   ends before it starts (ErrorKind::invalid).
//
// Each operation runs on the caller's connection inside the write transaction the caller opened:
// one user action is one transaction, and a refusal thrown here rolls all of it back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <quenlark/config.hpp>
#include <quenlark/db.hpp>
#include <quenlark/records.hpp>

namespace quenlark::tracking {

// The running timer: the sprint that runs it, its task, its start and its note.
struct Timer {
    std::int32_t sprint_id = 0;
    std::int32_t task_id = 0;
    std::string started_at;
    std::optional<std::string> note;
};

// The timer an operation was asked about: its task and its start, as the caller last saw them.
struct Expected {
    std::int32_t task_id = 0;
    std::string started_at;
};

// The running timer wherever it runs; of several (a file written before the one-timer rule), the
// one started last.
std::optional<Timer> current(Connection& connection);

// The time of a press: read when the command arrives, before it may wait for the database (an
// import holds it for as long as its file takes), and handed to `start`, `stop` and `toggle` as
// `pressedAt`, so the time kept is the time the user pressed, not the time it was stored.
std::string pressed_now();

// Starts the task in its own sprint, closing every other running interval first. The task
// already running stays as it runs and nothing changes (an empty answer). A switch within one
// sprint keeps the sprint's note. Answers each sprint changed, the started one last. The
// intervals close and the timer starts at `pressedAt` (now when not given; never before a closed
// interval's own start).
std::vector<TimerChange> start(Connection& connection, std::int32_t taskId,
                               const std::optional<std::string>& pressedAt = std::nullopt);

// Stops the expected timer, closing its interval into an entry however short, with `note` when
// given, else the stored note; it ends at `pressedAt` (now when not given; never before its start).
TimerChange stop(Connection& connection, const Expected& expected, const std::optional<std::string>& note,
                 const std::optional<std::string>& pressedAt = std::nullopt);

// The time from `idleSince` on is not kept: the expected timer's entry ends there (none is made
// when nothing is left of the interval); with `carryOn` the timer starts again now for the same
// task with its note, else it stops.
TimerChange discard_idle(Connection& connection, const Expected& expected, const std::string& idleSince,
                         bool carryOn);

// Sets the running timer's note, refused unless the stored note is still `oldNote` (no note and
// an empty one are the same). Answers the sprint as stored.
Sprint set_note(Connection& connection, const Expected& expected, const std::optional<std::string>& oldNote,
                const std::optional<std::string>& note);

// Moves the running timer's start (the bar's "Add/Remove N minutes"); a start later than now is
// refused. Answers the sprint as stored.
Sprint move_start(Connection& connection, const Expected& expected, const std::string& newStart);

// Closes every running interval except the one of `keptSprintId` (none: every one), each into an
// entry ending now. Whatever writes timers in bulk (an import) calls it so one timer is left.
std::vector<TimerChange> close_all_but(Connection& connection, std::optional<std::int32_t> keptSprintId);
// The same, each entry ending at `closedAt` (or at its own start, when that is later): a bulk
// writer that knows when the kept timer started closes the others there, as that start would have.
std::vector<TimerChange> close_all_but(Connection& connection, std::optional<std::int32_t> keptSprintId,
                                       const std::string& closedAt);

// Takes a sprint's timer from `from` to `to` with the entries a start or stop closed taken away
// or put back (undo and redo). Refused, storing nothing: when the stored timer is not `from` or an
// entry is no longer as listed, or another sprint runs a timer while `to` runs one (conflict);
// when `to` times a task of another sprint, a time is no plain reading, or an entry ends before
// it starts (invalid). Answers the sprint as stored.
Sprint set_timer(Connection& connection, const Sprint& from, const Sprint& to, const std::vector<TimeEntry>& removeEntries,
                 const std::vector<TimeEntry>& addEntries);

// The Part's toggle of one sprint, on the timer as stored: a stop closes the stored interval
// (with the caller's note when its copy tracks the same task from the same start), a start is
// `start`. Answers the entry closed in that sprint.
std::optional<TimeEntry> toggle(Connection& connection, const std::optional<std::int32_t>& previousTaskId,
                                const std::optional<std::int32_t>& newTaskId, const Sprint& sprint,
                                const std::optional<std::string>& pressedAt = std::nullopt);

// A plain UTC reading "yyyy-MM-dd HH:mm:ss" of a real calendar time, nothing around it.
bool is_reading(std::string_view text);

}  // namespace quenlark::tracking

// ---- for a front end: one connection, one transaction ----------------------------------------
//
// The terminal's and the tray's forms of the operations above: each is one write transaction of
// its own (quenlark/unit_of_work.hpp), reads the time of the press before it may wait, and
// throws Fatal with a one-line message when it cannot do what it was asked.

namespace quenlark::tracking {

struct Tracking {
    std::int32_t sprintId = 0;
    std::int32_t taskId = 0;
    std::string taskText;
    std::string startedAt;  // stored UTC reading, "yyyy-MM-dd HH:mm:ss"
    std::optional<std::string> note;
};

// How `start` names its task: by id, or by its text in the current sprint.
struct TaskRef {
    std::optional<std::int32_t> id;
    std::string text;
    static TaskRef parse(const std::string& argument);  // all digits: an id
};

struct StartOutcome {
    Tracking tracking;
    bool createdTask = false;        // the text named no task of the sprint, so one was added
    std::optional<std::int32_t> stoppedTaskId;  // the task tracked before, now recorded
};

// The one running timer, in whatever sprint it runs.
std::optional<Tracking> current_timer(const AppConfig& config);
// Starts tracking the task, in one transaction. A text that names no task of the current sprint
// adds it; one that names several is refused with their ids. Whatever else runs, in any sprint,
// is recorded first.
StartOutcome start_tracking(const AppConfig& config, const TaskRef& task);
// Records the running timer's time as an entry (with the note, when given) and stops it; answers
// what was stopped.
Tracking stop_tracking(const AppConfig& config, const std::optional<std::string>& note);
// Sets the note the running timer's entry will carry; only the note is written.
Tracking set_tracking_note(const AppConfig& config, const std::string& note);

// The same on the caller's connection, with no transaction open on it (a terminal opens one
// connection for its whole run): each is still one transaction of its own.
std::optional<Tracking> current_timer(Connection& connection);
StartOutcome start_tracking(Connection& connection, const TaskRef& task);
Tracking stop_tracking(Connection& connection, const std::optional<std::string>& note);
Tracking set_tracking_note(Connection& connection, const std::string& note);

}  // namespace quenlark::tracking
