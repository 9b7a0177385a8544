#pragma once
// The rules a task must keep wherever it is written from: the window, the terminal, the tray, a
// restore after an undo, either importer. Each rule is checked here and only here, and each has
// one message, so every front end refuses the same row with the same words.
//
// Every check throws Fatal with ErrorKind::invalid (ErrorKind::not_found for a parent that does
// not exist) and a sentence that says what was not stored. The checks work on one value about to
// be written as well as on a whole set of rows about to be stored together.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <quenlark/records.hpp>

namespace quenlark {
class Connection;
}

namespace quenlark::tasks {

// ---- estimate ------------------------------------------------------------------------------

// 10,000 hours: beyond it a typing slip is far likelier than a real plan, and every figure built
// on an estimate (percentages, hours text) stays well inside 32 bits.
inline constexpr std::int32_t kMaxEstimateMinutes = 10'000 * 60;
inline constexpr std::string_view kEstimateRefusal =
    "The estimate was not stored: it must be from 0 to 10,000 hours.";

// A stored estimate in minutes: 0 to kMaxEstimateMinutes.
void check_estimate(std::int64_t minutes);
// Hours as typed (1.5, 0.25) as whole minutes, rounded up as the window rounds them (to a
// millionth of a minute first, so 1.1 hours is 66 minutes, not 67). Not finite (inf, nan),
// negative or over 10,000 hours is refused with the estimate's message.
std::int32_t estimate_minutes_from_hours(double hours);

// ---- name ----------------------------------------------------------------------------------

// 500 characters: longer than any title a person types (issue trackers stop at 255), short enough
// for every place a name is shown whole or cut: the row, the task window's title (an X11 window
// property: a name of millions of characters breaks the display connection), the tray's menu,
// a desktop notification, the terminal's table.
inline constexpr std::size_t kMaxNameCharacters = 500;
inline constexpr std::string_view kNameRefusal =
    "The name was not stored: a task's name can be at most 500 characters long.";

// Characters as a person counts them (Unicode code points, read from UTF-8); an empty name is
// allowed, as the window saves a name as typed.
std::size_t name_characters(std::string_view name);
void check_name(std::string_view name);

// ---- ids -----------------------------------------------------------------------------------

// Ids come from the database's own counter, which only ever goes up from the highest id ever
// stored. A row that brings its own id (a restore, an import keeping the file's ids) must leave
// that counter room to go on: an id near the 32-bit limit would make the next task's id wrap to
// a negative number. A thousand million leaves over a thousand million more rows.
inline constexpr std::int64_t kMaxId = 1'000'000'000;
inline constexpr std::string_view kIdRefusal =
    "The row was not stored: an id must be a whole number from 1 to 1,000,000,000.";

// For tasks, sprints and time entries alike.
void check_id(std::int64_t id);
// A new row's id as the database gave it (sqlite3_last_insert_rowid), refused when a 32-bit
// record cannot carry it, so no row is ever read back under a wrapped id.
std::int32_t checked_new_id(std::int64_t rowid);

// ---- nesting -------------------------------------------------------------------------------

inline constexpr std::string_view kOwnParentRefusal = "The task was not stored: a task cannot be its own parent.";
inline constexpr std::string_view kParentCycleRefusal =
    "The tasks were not stored: their parents form a loop.";
inline constexpr std::string_view kMissingParentRefusal = "The task was not stored: its parent task does not exist.";
inline constexpr std::string_view kOtherSprintRefusal =
    "The task was not stored: its parent task belongs to another sprint.";
inline constexpr std::string_view kThirdLevelRefusal =
    "The task was not stored: its parent is a sub-task, and tasks nest two levels only.";
inline constexpr std::string_view kParentWithSubTasksRefusal =
    "The task was not stored: it has sub-tasks of its own, and tasks nest two levels only.";

// Where a task sits: what nesting is judged on.
struct TaskLink {
    std::int32_t id = 0;
    std::int32_t sprint_id = 0;
    std::optional<std::int32_t> parent_task_id;
};

// The stored tasks a set of rows refers to without carrying them. `find` answers a stored task's
// place; `sub_task_ids` the ids of the stored tasks whose parent it is. Rows of the set take the
// place of stored rows with the same id.
struct StoredTasks {
    std::function<std::optional<TaskLink>(std::int32_t id)> find;
    std::function<std::vector<std::int32_t>(std::int32_t id)> sub_task_ids;

    // Nothing stored: every parent must be in the set (a file imported as new sprints).
    static StoredTasks none();
    // The tasks stored in the database, read on the caller's connection (inside its transaction).
    static StoredTasks in(Connection& connection);
};

// The rows as they are about to stand, together with what is stored: a task is not its own
// parent; parents form no loop; a parent exists, belongs to the same sprint and is a top-level
// task; a task that has a parent has no sub-tasks. The first row that breaks a rule is refused.
void check_nesting(std::span<const TaskLink> rows, const StoredTasks& stored);

// ---- rows ----------------------------------------------------------------------------------

// Every rule of one task row on its own: its id, its sprint's id, its name, its estimate.
void check_task_row(const Task& task);
// Every rule over a set of task rows about to be stored together (a restore, an import): each
// row on its own, then their nesting against what is stored.
void check_task_rows(std::span<const Task> rows, const StoredTasks& stored);

}  // namespace quenlark::tasks

// ---- operations ----------------------------------------------------------------------------
//
// What any front end may do to tasks, by intent. Each runs on the caller's connection; a write
// runs inside the caller's write transaction (quenlark/unit_of_work.hpp), so it is stored with
// the rest of the user's action or not at all. Each write changes only what it names, judged
// against what is stored at that moment, and checks the rules above. Failures are thrown as
// Fatal: ErrorKind::not_found for a task that does not exist, ErrorKind::conflict when a value
// the caller expected is no longer the stored one.

namespace quenlark::tasks {

inline constexpr std::string_view kNewTaskName = "New Index";

// The task with that id, or nothing (a failing query is Fatal).
std::optional<Task> find_task(Connection& connection, std::int32_t taskId);
// The task with that id; Fatal (not_found) "Error loading task: no task with id N".
Task get_task(Connection& connection, std::int32_t taskId);
// Every task of the sprint, top level and sub-tasks, in no particular order; Fatal "Rawr".
std::vector<Task> tasks_of_sprint(Connection& connection, std::int32_t sprintId);
// The sprint's tasks that have time entries, the one whose latest entry ended last first.
std::vector<Task> recent_tasks(Connection& connection, std::int32_t sprintId, std::int32_t limit);
// The task and everything stored under it (sub-tasks, parents first, and their entries).
TaskBundle task_bundle(Connection& connection, std::int32_t taskId);

// The plain insert of one row, for a new task and for the clipboard's rows: the name and the
// estimate are checked, and the new id must be one a record can carry. Answers the new id.
std::int32_t insert_task(Connection& connection, std::int32_t sprintId, std::string_view text,
                         std::int32_t order, std::int32_t estimateMinutes,
                         std::optional<std::int32_t> parentTaskId = std::nullopt);

struct NewTask {
    std::int32_t sprint_id = 0;
    std::optional<std::int32_t> parent_task_id;  // a top-level task of the same sprint
    std::string text = std::string(kNewTaskName);
    std::int32_t estimate_minutes = 0;
};
// A task after the last of the sprint's tasks (numbered after sub-tasks too), or after the last
// of its parent's sub-tasks. Answers it as stored.
Task add_task(Connection& connection, const NewTask& task);

// Each writes its one field and answers the task as stored. With `expected`, the write is
// refused (conflict) when the stored value is no longer that one: an undo names the value it
// takes back, so it never undoes a change made since in another window or the terminal.
Task rename(Connection& connection, std::int32_t taskId, std::string_view text,
            const std::optional<std::string>& expected = std::nullopt);
Task set_estimate(Connection& connection, std::int32_t taskId, std::int32_t minutes,
                  std::optional<std::int32_t> expected = std::nullopt);
Task complete(Connection& connection, std::int32_t taskId, bool completed, std::optional<bool> expected = std::nullopt);
Task block(Connection& connection, std::int32_t taskId, bool blocked, std::optional<bool> expected = std::nullopt);

// The whole-row write of the main window's older command: text, flags, estimate, order and
// parent from the row, each checked by the rules; the sprint, the time spent and the dates are
// not written. A task that does not exist changes nothing.
void write_task_row(Connection& connection, const Task& task);

// Where tasks sit after a move, all of one sprint: every place stored or none. Answers the
// stored rows in the order given.
std::vector<Task> move(Connection& connection, const std::vector<TaskPlace>& places);

// Deletes the task with its sub-tasks and their entries; a sprint tracking any of them stops
// as a stop would, without an entry.
void delete_task(Connection& connection, std::int32_t taskId);

// Puts deleted rows back with their own ids: every task row passes the rules (check_task_rows
// against what is stored), no id is taken, every sprint, parent and task named exists.
void restore(Connection& connection, const std::vector<Task>& tasks, const std::vector<TimeEntry>& timeEntries);

}  // namespace quenlark::tasks

// ---- the sprint's tree, as a terminal lists it -----------------------------------------------

namespace quenlark::tasks {

struct TaskNode {
    std::int32_t id = 0;
    std::optional<std::int32_t> parentId;
    std::string text;
    std::int32_t order = 0;
    bool done = false;
    bool blocked = false;
    std::int32_t estimateMinutes = 0;
    std::int64_t spentSeconds = 0;  // recorded entries' whole minutes (in seconds), plus its sub-tasks' for a top-level task
    bool tracked = false;
    std::vector<TaskNode> subtasks;
};

// The sprint's tasks as the window lists them: top level by order, sub-tasks under their parent.
// Reads in one snapshot when the caller holds a read transaction.
std::vector<TaskNode> task_tree(Connection& connection, std::int32_t sprintId);

}  // namespace quenlark::tasks
