#pragma once
// Every command behind the dispatch table, and the shared functions they call one another
// through. Each command opens its own connection and closes it before it returns; a failure it
// cannot answer past is thrown as Fatal with its message.
#include <quenlark/config.hpp>

#include <string_view>
#include <utility>
#include <vector>

#include "db.hpp"
#include "london_clock.hpp"
#include "models.hpp"

namespace quenlark {

// A task with everything stored under it: the task first, then its sub-tasks (parents before
// children), and the time entries of all of them.
struct TaskBundle {
    std::vector<Task> tasks;
    std::vector<TimeEntry> time_entries;
};

// A sprint's timer (task, start, note) taken from one state to another, with the entries a
// start or stop closed taken away or put back.
struct TrackingChange {
    Sprint from;
    Sprint to;
    std::vector<TimeEntry> remove_entries;
    std::vector<TimeEntry> add_entries;
};

// Shared functions. Each works on the caller's connection: one connection per call.

// The current sprint with the highest id. A query that fails is Fatal ("Error loading sprint");
// only a query that succeeds and finds none creates one, inside the caller's write transaction
// when there is one, else in a transaction of its own.
Sprint get_latest_sprint(Connection& connection);
// Makes every sprint non-current and inserts a new current one, answering it. The caller holds
// the write transaction, so there is never a moment with two current sprints or none.
Sprint create_new_sprint(Connection& connection);
// Inserts the entry and reads it back; the caller holds the write transaction.
TimeEntry create_time_entry(Connection& connection, std::int32_t taskId,
                            const std::optional<std::string>& note, const std::string& start);
// The sprint's entries starting in the range, with the "filter map " line; fatal with
// "Rawr" or "Get time entries for sprint".
std::vector<TimeEntry> entries_of_sprint_between(Connection& connection, std::int32_t sprintId,
                                                 const std::string& startDate, const std::string& endDate);
// The seven-column task insert shared by new tasks and the clipboard import.
void insert_task(Connection& connection, std::int32_t sprintId, std::string_view text,
                 std::int32_t order, std::int32_t estimateMinutes,
                 std::optional<std::int32_t> parentTaskId = std::nullopt);

// A write transaction whose start and commit fail as Fatal with the command's context.
Transaction begin_write(Connection& connection, std::string_view context);
void commit_write(Transaction& transaction, std::string_view context);

// Fatal with the message, followed by ": " and the database's description.
[[noreturn]] void fail(std::string_view message, const DbError& error);

// "[1, 2, 3]", as the diagnostic lines show id lists.
std::string id_list_text(const std::vector<std::int32_t>& ids);
// "(?, ?, ?)" or, for no ids, a condition that matches nothing.
std::string in_condition(std::string_view column, std::size_t count);

// The report as the window shows it, added up by the core over whole London days. Cards follow
// the page's old rules: a card counts its own entries to the second and its sub-tasks' entries
// in whole minutes each; a sub-card counts its entries to the second.
struct ReportSubtaskTotals {
    std::int32_t task_id = 0;
    std::string text;
    std::int64_t seconds = 0;      // its entries to the second (the sub-card's pill)
    std::int64_t minutes = 0;      // its entries in whole minutes each (what the card counts)
    std::int64_t entry_count = 0;
};
struct ReportCardTotals {
    std::int32_t task_id = 0;
    std::string text;
    std::int32_t time_estimate_in_minutes = 0;
    std::int64_t seconds = 0;      // its own entries to the second
    std::int64_t entry_count = 0;  // its own entries
    std::int64_t total_seconds = 0;  // own seconds + 60 x its sub-tasks' whole minutes
    std::vector<ReportSubtaskTotals> subtasks;
};
struct ReportDayTotal {
    std::string day;  // London day, "yyyy-MM-dd"
    std::int64_t seconds = 0;  // counted as the cards count
    std::int64_t entry_count = 0;
};
struct ReportCards {
    std::int64_t total_seconds = 0;  // the sum of the cards' totals, and of the days'
    std::int64_t entry_count = 0;
    std::vector<ReportDayTotal> days;  // days with entries, in order
    std::vector<ReportCardTotals> cards;  // by task id, as get_report's tasks come
};
struct ReportTimesheetRow {
    std::int32_t task_id = 0;  // a card's task
    std::vector<ReportDayTotal> days;
};
struct ReportEntriesPage {
    std::vector<TimeEntry> entries;
    bool has_more = false;
};
enum class ReportTextFormat { Tsv, Csv, Json };

void append_json(std::string& out, const ReportSubtaskTotals& sub);
void append_json(std::string& out, const ReportCardTotals& card);
void append_json(std::string& out, const ReportDayTotal& day);
void append_json(std::string& out, const ReportCards& cards);
void append_json(std::string& out, const ReportTimesheetRow& row);
void append_json(std::string& out, const ReportEntriesPage& page);

namespace commands {

Sprint js_get_latest_sprint(const AppConfig& config);
Sprint get_sprint(const AppConfig& config, std::int32_t sprintId);
std::vector<Sprint> get_sprints(const AppConfig& config);
Sprint create_new_sprint(const AppConfig& config);
void js_update_sprint(const AppConfig& config, const Sprint& sprint);

Task get_task(const AppConfig& config, std::int32_t taskId);
std::vector<Task> js_get_tasks(const AppConfig& config, std::int32_t sprintId);
Task js_create_task(const AppConfig& config, std::int32_t selectedSprintId);
Task js_create_sub_task(const AppConfig& config, std::int32_t selectedSprintId, std::int32_t parentId);
void js_update_task(const AppConfig& config, const Task& task);
void js_delete_task(const AppConfig& config, const Task& task);
// Stores the places of the moved tasks in one write transaction and answers their stored rows,
// in the order given. Refused whole (nothing stored) when a task is unknown or named twice, the
// tasks span sprints, or a parent is not a top-level task of their sprint, or a task that gets a
// parent has sub-tasks of its own.
std::vector<Task> update_task_places(const AppConfig& config, const std::vector<TaskPlace>& places);

std::pair<Sprint, std::optional<TimeEntry>> js_toggle_active_task(const AppConfig& config,
                                                                  const std::optional<Task>& previousTask,
                                                                  const std::optional<Task>& newTask,
                                                                  const Sprint& sprint);
std::vector<TimeEntry> get_time_entries_for_task(const AppConfig& config, std::int32_t selectedTaskId);
std::vector<TimeEntry> get_time_entries_for_sprint(const AppConfig& config, std::int32_t selectedSprintId);
std::vector<TimeEntry> get_time_entries_for_sprint_between_time(const AppConfig& config,
                                                                std::int32_t selectedSprintId,
                                                                const std::string& startDate,
                                                                const std::string& endDate);
void update_time_entry(const AppConfig& config, const TimeEntry& timeEntry);
void delete_time_entry(const AppConfig& config, std::int32_t timeEntryId);

// What a delete of the task takes with it, read in one snapshot.
TaskBundle get_task_bundle(const AppConfig& config, std::int32_t taskId);
// Puts deleted rows back with their own ids in one transaction; refuses (Fatal, nothing
// stored) when an id is taken or a row's sprint, parent or task is gone.
void restore_tasks(const AppConfig& config, const TaskBundle& bundle);
// Sets the sprint's timer from `from` to `to` in one transaction, removing and adding the
// entries; refuses (nothing stored) when the stored timer is not `from` or an entry differs.
// Answers the sprint as stored.
Sprint set_tracking(const AppConfig& config, const TrackingChange& change);

// The sprint's tasks that have time entries, the one whose latest entry ended last first.
std::vector<Task> get_recent_tasks(const AppConfig& config, std::int32_t sprintId, std::int32_t limit);

std::pair<std::vector<TimeEntry>, std::vector<Task>> get_report(const AppConfig& config,
                                                               std::int32_t sprintId,
                                                               const std::string& startedAt,
                                                               const std::string& endedAt);

ReportCards get_report_cards(const AppConfig& config, std::int32_t sprintId, const CivilDay& fromDay,
                             const CivilDay& toDay);
// Per card and London day, what the card counts that day: a week's timesheet.
std::vector<ReportTimesheetRow> get_report_timesheet(const AppConfig& config, std::int32_t sprintId,
                                                     const CivilDay& fromDay, const CivilDay& toDay);
// One card's entries (its task's and its sub-tasks'), or with no card every entry of the range,
// by start, a page at a time.
ReportEntriesPage get_report_entries(const AppConfig& config, std::int32_t sprintId, const CivilDay& fromDay,
                                     const CivilDay& toDay, std::optional<std::int32_t> taskId,
                                     std::int32_t offset, std::int32_t limit);
// The one writer of the report as text: the copied rows (tsv), a saved CSV file, a saved JSON
// file. Spreadsheet cells are made inert (spreadsheet_cell.hpp).
std::string get_report_text(const AppConfig& config, std::int32_t sprintId, const CivilDay& fromDay,
                            const CivilDay& toDay, ReportTextFormat format);

}  // namespace commands
}  // namespace quenlark
