#pragma once
// What the commands (quenlark/commands.hpp) share: functions on the caller's connection, one
// connection per call, and the transaction and failure helpers. A failure a command cannot
// answer past is thrown as Fatal with its message.
#include <quenlark/commands.hpp>
#include <quenlark/config.hpp>
#include <quenlark/sprints.hpp>
#include <quenlark/tasks.hpp>

#include <string_view>
#include <utility>
#include <vector>

#include <quenlark/db.hpp>
#include <quenlark/london_clock.hpp>
#include "models.hpp"

namespace quenlark {

// Shared functions. Each works on the caller's connection: one connection per call.

// The sprints' and the tasks' own operations on the caller's connection, under the names the
// other areas' commands call them by (quenlark/sprints.hpp, quenlark/tasks.hpp).
using sprints::create_new_sprint;
using sprints::find_sprint;
using sprints::get_latest_sprint;
using tasks::insert_task;
using tasks::tasks_of_sprint;
// The entry with that id, or nothing; a query that fails throws DbError, for the caller to
// report in its own words.
std::optional<TimeEntry> find_time_entry(Connection& connection, std::int32_t timeEntryId);
// Inserts the entry and reads it back; the caller holds the write transaction.
TimeEntry create_time_entry(Connection& connection, std::int32_t taskId,
                            const std::optional<std::string>& note, const std::string& start);
// Puts an entry row back as it was, its id included; the caller holds the write transaction.
void insert_time_entry_row(Connection& connection, const TimeEntry& entry);
// The sprint's entries starting in the range, with the "filter map " line; fatal with
// "Rawr" or "Get time entries for sprint".
std::vector<TimeEntry> entries_of_sprint_between(Connection& connection, std::int32_t sprintId,
                                                 const std::string& startDate, const std::string& endDate);
// Every column of the time entries, for a WHERE to follow.
extern const std::string kSelectTimeEntries;
// The ids of a sprint's tasks, as a subquery with the sprint id as its one parameter.
inline constexpr const char* kSprintTaskIds = "SELECT `tasks`.`id` FROM `tasks` WHERE `tasks`.`sprint_id` = ?";
// A write transaction whose start and commit fail as Fatal with the command's context.
Transaction begin_write(Connection& connection, std::string_view context);
void commit_write(Transaction& transaction, std::string_view context);

// Fatal with the message, followed by ": " and the database's description.
[[noreturn]] void fail(std::string_view message, const DbError& error);

// "[1, 2, 3]", as the diagnostic lines show id lists.
std::string id_list_text(const std::vector<std::int32_t>& ids);
// "(?, ?, ?)" or, for no ids, a condition that matches nothing.
std::string in_condition(std::string_view column, std::size_t count);

// The report records' JSON writers, beside the commands that add them up (report_cards.cpp).
void append_json(std::string& out, const ReportSubtaskTotals& sub);
void append_json(std::string& out, const ReportCardTotals& card);
void append_json(std::string& out, const ReportDayTotal& day);
void append_json(std::string& out, const ReportCards& cards);
void append_json(std::string& out, const ReportTimesheetRow& row);
void append_json(std::string& out, const ReportEntriesPage& page);

namespace sync {
// The sync status's JSON writers, beside its commands (core/src/sync/sync_commands.cpp). In the
// sync namespace, where the records are, so the generic writers find them.
void append_json(std::string& out, const FileProblem& problem);
void append_json(std::string& out, const DeviceSeen& device);
void append_json(std::string& out, const SyncStatus& status);
}  // namespace sync

}  // namespace quenlark
