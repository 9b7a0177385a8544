#pragma once
// Every command of the core, by what it does, and the one table that names each on the wire.
//
// A command opens its own connection and closes it before it returns; a write is one
// BEGIN IMMEDIATE transaction. A failure is thrown as Fatal (quenlark/error.hpp) with the text
// the pages are answered with; nothing is answered as done that was not stored. Each command is
// defined in core/src/commands/<its name>.cpp, or in its area: the time entries' in
// core/src/entries/ (the writes in time_entry_edits.cpp), the report's in core/src/reports/
// (report*.cpp); a task's bundle beside restore_tasks.cpp.
//
// `dispatch` (quenlark/dispatch.hpp) serves CommandTable: it decodes the arguments by the
// table's names and types, calls the function and writes its result as JSON. The build writes
// the same table as JSON (core/tools/command_table.cpp) for the pages' contract test.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <quenlark/civil_day.hpp>
#include <quenlark/config.hpp>
#include <quenlark/records.hpp>
#include <quenlark/report_records.hpp>
#include <quenlark/sync.hpp>

namespace quenlark {

// How many entries of the report a page holds: from 1 to 1,000.
struct PageSize {
    std::int32_t value = 0;
    operator std::int32_t() const { return value; }
};
// Where a page of entries starts: 0 or more.
struct PageOffset {
    std::int32_t value = 0;
    operator std::int32_t() const { return value; }
};

namespace commands {

// ---- sprints ----
// The current sprint with the highest id; one is created when there is none.
Sprint get_latest_sprint(const AppConfig& config);
Sprint get_sprint(const AppConfig& config, std::int32_t sprintId);
// Newest first.
std::vector<Sprint> get_sprints(const AppConfig& config);
// Every other sprint stops being current, in the same transaction.
Sprint create_new_sprint(const AppConfig& config);
// Stores the tracked task's note and start.
void update_sprint(const AppConfig& config, const Sprint& sprint);

// ---- tasks ----
Task get_task(const AppConfig& config, std::int32_t taskId);
std::vector<Task> get_tasks(const AppConfig& config, std::int32_t sprintId);
// "New Index" at the end of the sprint's top level, or of the parent's sub-tasks.
Task create_task(const AppConfig& config, std::int32_t selectedSprintId);
Task create_sub_task(const AppConfig& config, std::int32_t selectedSprintId, std::int32_t parentId);
// Stores one task's text, flags, estimate, order and parent.
void update_task(const AppConfig& config, const Task& task);
// One field of one task, as the user changed it, answering the task as stored. With the expected
// old value (an undo), refused as a conflict when the stored value is no longer that one.
Task rename_task(const AppConfig& config, std::int32_t taskId, const std::string& text,
                 const std::optional<std::string>& expectedText);
Task set_task_estimate(const AppConfig& config, std::int32_t taskId, std::int32_t minutes,
                       const std::optional<std::int32_t>& expectedMinutes);
Task set_task_completed(const AppConfig& config, std::int32_t taskId, bool completed,
                        const std::optional<bool>& expectedCompleted);
Task set_task_blocked(const AppConfig& config, std::int32_t taskId, bool blocked,
                      const std::optional<bool>& expectedBlocked);
// Stores the places of the moved tasks in one write transaction and answers their stored rows,
// in the order given. Refused whole (nothing stored) when a task is unknown or named twice, the
// tasks span sprints, or a parent is not a top-level task of their sprint, or a task that gets a
// parent has sub-tasks of its own.
std::vector<Task> update_task_places(const AppConfig& config, const std::vector<TaskPlace>& places);
// Deletes the task with its sub-tasks and entries; a sprint tracking any of them stops.
void delete_task(const AppConfig& config, const Task& task);
// What a delete of the task takes with it, read in one snapshot.
TaskBundle get_task_bundle(const AppConfig& config, std::int32_t taskId);
// Puts deleted rows back with their own ids in one transaction; refuses (nothing stored) when an
// id is taken or a row's sprint, parent or task is gone.
void restore_tasks(const AppConfig& config, const std::vector<Task>& tasks,
                   const std::vector<TimeEntry>& timeEntries);
// Sets the sprint's timer from `from` to `to` in one transaction, removing and adding the
// entries (with their ids); refuses (nothing stored) when the stored timer is not `from` or an
// entry differs. Answers the sprint as stored. Undo and redo of a start or a stop use it.
Sprint set_tracking(const AppConfig& config, const Sprint& from, const Sprint& to,
                    const std::vector<TimeEntry>& removeTimeEntries, const std::vector<TimeEntry>& addTimeEntries);
// The sprint's tasks that have time entries, the one whose latest entry ended last first.
std::vector<Task> get_recent_tasks(const AppConfig& config, std::int32_t sprintId, std::int32_t limit);

// ---- tracking and time entries ----
// Starts, stops or switches the sprint's tracked task on its tracking state as stored; answers
// the latest sprint and the entry a stop or switch closed.
std::pair<Sprint, std::optional<TimeEntry>> toggle_active_task(const AppConfig& config,
                                                               const std::optional<Task>& previousTask,
                                                               const std::optional<Task>& newTask,
                                                               const Sprint& sprint);
// The timer's intents (core/src/tracking/): each names the timer it expects (task and start) and
// is refused as a conflict when the stored timer is another.
// Starts the task in its sprint, closing any interval running anywhere; answers each sprint changed.
std::vector<TimerChange> start_task(const AppConfig& config, std::int32_t taskId);
// Stops the timer into an entry, with the note when given (else the stored one).
TimerChange stop_tracking(const AppConfig& config, std::int32_t taskId, const std::string& startedAt,
                          const std::optional<std::string>& note);
// The time from idleSince on is dropped (no entry when nothing is left); carryOn starts it again now.
TimerChange discard_idle_time(const AppConfig& config, std::int32_t taskId, const std::string& startedAt,
                              const std::string& idleSince, bool carryOn);
// The running timer's note, refused when the stored note is not oldNote.
Sprint set_tracking_note(const AppConfig& config, std::int32_t taskId, const std::string& startedAt,
                         const std::optional<std::string>& oldNote, const std::optional<std::string>& note);
// The running timer's start, moved (not later than now).
Sprint move_tracking_start(const AppConfig& config, std::int32_t taskId, const std::string& startedAt,
                           const std::string& newStart);
std::vector<TimeEntry> get_time_entries_for_task(const AppConfig& config, std::int32_t selectedTaskId);
std::vector<TimeEntry> get_time_entries_for_sprint(const AppConfig& config, std::int32_t selectedSprintId);
std::vector<TimeEntry> get_time_entries_for_sprint_between_time(const AppConfig& config,
                                                                std::int32_t selectedSprintId,
                                                                const std::string& startDate,
                                                                const std::string& endDate);
void update_time_entry(const AppConfig& config, const TimeEntry& timeEntry);
// The task window's correction: writes the fields that differ from `expected`, refused when the
// stored entry no longer holds those (another window, the terminal) or the times break the entry
// rules; answers the entry as stored.
TimeEntry edit_time_entry(const AppConfig& config, const TimeEntry& expected, const TimeEntry& timeEntry);
// A forgotten entry added by hand to a task; answers it as stored.
TimeEntry add_time_entry(const AppConfig& config, std::int32_t taskId, const std::string& createdAt,
                         const std::string& endedAt, const std::optional<std::string>& note);
void delete_time_entry(const AppConfig& config, std::int32_t timeEntryId);

// ---- the report ----
// The range's entries and their tasks (with the parents of sub-tasks), from one snapshot.
std::pair<std::vector<TimeEntry>, std::vector<Task>> get_report(const AppConfig& config, std::int32_t sprintId,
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
// file. Spreadsheet cells are made inert.
std::string get_report_text(const AppConfig& config, std::int32_t sprintId, const CivilDay& fromDay,
                            const CivilDay& toDay, ReportTextFormat format);

// ---- sync through a folder (core/src/sync/sync_commands.cpp) ----
// Whether sync is on, through which folder, this device, the devices seen and what could not be
// read, as Preferences ▸ Sync shows it.
sync::SyncStatus get_sync_status(const AppConfig& config);
// Turns sync on for `folder` (an absolute path to an existing folder), this device named after
// the machine (quenlark/machine_name.hpp); answers the status.
sync::SyncStatus turn_on_sync(const AppConfig& config, const std::string& folder);
sync::SyncStatus turn_off_sync(const AppConfig& config);

}  // namespace commands

// ---- the signature table ----------------------------------------------------------------

// A name written in a template argument.
template <std::size_t N>
struct FixedName {
    char text[N]{};
    constexpr FixedName(const char (&name)[N]) { std::copy_n(name, N, text); }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

// One member of a command's argument record: its key on the wire and its type. An optional
// member may be missing or null; every other member is required.
template <FixedName Key, typename T>
struct Arg {
    using type = T;
    static constexpr std::string_view key = Key.view();
};

// One command: its name on the wire, its function, and its argument record (the Args, in the
// order they are decoded and passed). The result record is what the function returns.
template <FixedName Name, auto Function, typename... Args>
struct Command {
    static constexpr std::string_view name = Name.view();
    using Arguments = std::tuple<typename Args::type...>;
    using Result = std::invoke_result_t<decltype(Function), const AppConfig&, const typename Args::type&...>;

    // visit(key, type tag) for each argument, in order.
    template <typename Visit>
    static constexpr void for_each_arg(Visit&& visit) {
        (visit(Args::key, std::type_identity<typename Args::type>{}), ...);
    }

    static Result call(const AppConfig& config, const Arguments& arguments) {
        return std::apply([&](const auto&... values) { return Function(config, values...); }, arguments);
    }
};

// Every command dispatch serves, by its name on the wire (the pages' names, some of them older
// than the functions': js_update_task is update_task).
using CommandTable = std::tuple<
    Command<"js_get_latest_sprint", commands::get_latest_sprint>,
    Command<"get_sprint", commands::get_sprint, Arg<"sprintId", std::int32_t>>,
    Command<"get_sprints", commands::get_sprints>,
    Command<"create_new_sprint", commands::create_new_sprint>,
    Command<"js_update_sprint", commands::update_sprint, Arg<"sprint", Sprint>>,
    Command<"get_task", commands::get_task, Arg<"taskId", std::int32_t>>,
    Command<"js_get_tasks", commands::get_tasks, Arg<"sprintId", std::int32_t>>,
    Command<"js_create_task", commands::create_task, Arg<"selectedSprintId", std::int32_t>>,
    Command<"js_create_sub_task", commands::create_sub_task, Arg<"selectedSprintId", std::int32_t>,
            Arg<"parentId", std::int32_t>>,
    Command<"js_update_task", commands::update_task, Arg<"task", Task>>,
    Command<"rename_task", commands::rename_task, Arg<"taskId", std::int32_t>, Arg<"text", std::string>,
            Arg<"expectedText", std::optional<std::string>>>,
    Command<"set_task_estimate", commands::set_task_estimate, Arg<"taskId", std::int32_t>,
            Arg<"minutes", std::int32_t>, Arg<"expectedMinutes", std::optional<std::int32_t>>>,
    Command<"set_task_completed", commands::set_task_completed, Arg<"taskId", std::int32_t>,
            Arg<"completed", bool>, Arg<"expectedCompleted", std::optional<bool>>>,
    Command<"set_task_blocked", commands::set_task_blocked, Arg<"taskId", std::int32_t>, Arg<"blocked", bool>,
            Arg<"expectedBlocked", std::optional<bool>>>,
    Command<"update_task_places", commands::update_task_places, Arg<"places", std::vector<TaskPlace>>>,
    Command<"js_delete_task", commands::delete_task, Arg<"task", Task>>,
    Command<"js_toggle_active_task", commands::toggle_active_task, Arg<"previousTask", std::optional<Task>>,
            Arg<"newTask", std::optional<Task>>, Arg<"sprint", Sprint>>,
    Command<"start_task", commands::start_task, Arg<"taskId", std::int32_t>>,
    Command<"stop_tracking", commands::stop_tracking, Arg<"taskId", std::int32_t>, Arg<"startedAt", std::string>,
            Arg<"note", std::optional<std::string>>>,
    Command<"discard_idle_time", commands::discard_idle_time, Arg<"taskId", std::int32_t>,
            Arg<"startedAt", std::string>, Arg<"idleSince", std::string>, Arg<"carryOn", bool>>,
    Command<"set_tracking_note", commands::set_tracking_note, Arg<"taskId", std::int32_t>,
            Arg<"startedAt", std::string>, Arg<"oldNote", std::optional<std::string>>,
            Arg<"note", std::optional<std::string>>>,
    Command<"move_tracking_start", commands::move_tracking_start, Arg<"taskId", std::int32_t>,
            Arg<"startedAt", std::string>, Arg<"newStart", std::string>>,
    Command<"get_time_entries_for_task", commands::get_time_entries_for_task, Arg<"selectedTaskId", std::int32_t>>,
    Command<"get_time_entries_for_sprint", commands::get_time_entries_for_sprint,
            Arg<"selectedSprintId", std::int32_t>>,
    Command<"get_time_entries_for_sprint_between_time", commands::get_time_entries_for_sprint_between_time,
            Arg<"selectedSprintId", std::int32_t>, Arg<"startDate", std::string>, Arg<"endDate", std::string>>,
    Command<"update_time_entry", commands::update_time_entry, Arg<"timeEntry", TimeEntry>>,
    Command<"edit_time_entry", commands::edit_time_entry, Arg<"expected", TimeEntry>, Arg<"timeEntry", TimeEntry>>,
    Command<"add_time_entry", commands::add_time_entry, Arg<"taskId", std::int32_t>, Arg<"createdAt", std::string>,
            Arg<"endedAt", std::string>, Arg<"note", std::optional<std::string>>>,
    Command<"delete_time_entry", commands::delete_time_entry, Arg<"timeEntryId", std::int32_t>>,
    Command<"get_task_bundle", commands::get_task_bundle, Arg<"taskId", std::int32_t>>,
    Command<"restore_tasks", commands::restore_tasks, Arg<"tasks", std::vector<Task>>,
            Arg<"timeEntries", std::vector<TimeEntry>>>,
    Command<"set_tracking", commands::set_tracking, Arg<"from", Sprint>, Arg<"to", Sprint>,
            Arg<"removeTimeEntries", std::vector<TimeEntry>>, Arg<"addTimeEntries", std::vector<TimeEntry>>>,
    Command<"get_recent_tasks", commands::get_recent_tasks, Arg<"sprintId", std::int32_t>, Arg<"limit", std::int32_t>>,
    Command<"get_report", commands::get_report, Arg<"sprintId", std::int32_t>, Arg<"startedAt", std::string>,
            Arg<"endedAt", std::string>>,
    Command<"get_report_cards", commands::get_report_cards, Arg<"sprintId", std::int32_t>, Arg<"fromDay", CivilDay>,
            Arg<"toDay", CivilDay>>,
    Command<"get_report_timesheet", commands::get_report_timesheet, Arg<"sprintId", std::int32_t>,
            Arg<"fromDay", CivilDay>, Arg<"toDay", CivilDay>>,
    Command<"get_report_entries", commands::get_report_entries, Arg<"sprintId", std::int32_t>,
            Arg<"fromDay", CivilDay>, Arg<"toDay", CivilDay>, Arg<"taskId", std::optional<std::int32_t>>,
            Arg<"offset", PageOffset>, Arg<"limit", PageSize>>,
    Command<"get_report_text", commands::get_report_text, Arg<"sprintId", std::int32_t>, Arg<"fromDay", CivilDay>,
            Arg<"toDay", CivilDay>, Arg<"format", ReportTextFormat>>,
    Command<"get_sync_status", commands::get_sync_status>,
    Command<"turn_on_sync", commands::turn_on_sync, Arg<"folder", std::string>>,
    Command<"turn_off_sync", commands::turn_off_sync>>;

namespace detail {
template <typename Visit, typename... C>
constexpr void visit_commands(Visit& visit, std::type_identity<std::tuple<C...>>) {
    (visit(std::type_identity<C>{}), ...);
}
}  // namespace detail

// visit(std::type_identity<Command<...>>{}) for each command of the table, in table order.
template <typename Visit>
constexpr void for_each_command(Visit&& visit) {
    detail::visit_commands(visit, std::type_identity<CommandTable>{});
}

// The names the wire gives the records and values the commands take and answer, for the
// table's description (TypeScript's spelling, as the pages declare them).
template <typename T>
struct WireType;
template <>
struct WireType<void> {
    static std::string name() { return "null"; }
};
template <>
struct WireType<std::int32_t> {
    static std::string name() { return "number"; }
};
template <>
struct WireType<bool> {
    static std::string name() { return "boolean"; }
};
template <>
struct WireType<std::string> {
    static std::string name() { return "string"; }
};
template <>
struct WireType<CivilDay> {
    static std::string name() { return "day"; }  // "yyyy-MM-dd"
};
template <>
struct WireType<PageSize> {
    static std::string name() { return "number"; }
};
template <>
struct WireType<PageOffset> {
    static std::string name() { return "number"; }
};
template <>
struct WireType<ReportTextFormat> {
    static std::string name() { return "'tsv' | 'csv' | 'json'"; }
};
template <FieldRecord R>
struct WireType<R> {
    static std::string name() { return std::string(R::record_name); }
};
#define QUENLARK_NAMED_WIRE_TYPE(Type) \
    template <>                        \
    struct WireType<Type> {            \
        static std::string name() { return #Type; } \
    };
QUENLARK_NAMED_WIRE_TYPE(ReportCards)
QUENLARK_NAMED_WIRE_TYPE(ReportTimesheetRow)
QUENLARK_NAMED_WIRE_TYPE(ReportEntriesPage)
#undef QUENLARK_NAMED_WIRE_TYPE
template <>
struct WireType<sync::SyncStatus> {
    static std::string name() { return "SyncStatus"; }
};
template <typename T>
struct WireType<std::optional<T>> {
    static std::string name() { return WireType<T>::name() + " | null"; }
};
template <typename T>
struct WireType<std::vector<T>> {
    static std::string name() { return WireType<T>::name() + "[]"; }
};
template <typename A, typename B>
struct WireType<std::pair<A, B>> {
    static std::string name() { return "[" + WireType<A>::name() + ", " + WireType<B>::name() + "]"; }
};

}  // namespace quenlark
