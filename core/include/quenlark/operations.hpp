#pragma once
// What a front end other than the pages can ask of the core, named by what it does. Each
// operation is a thin layer over the page commands (the same statements and transactions), so the
// terminal and the window change the database in the same ways and may do so at the same time.
// Every operation opens its own connections and throws Fatal with a one-line message when it
// cannot do what it was asked; nothing is answered as done that was not stored.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <quenlark/config.hpp>

namespace quenlark::operations {

// ---- sprints and tracking ------------------------------------------------------------------

struct Tracking {
    std::int32_t sprintId = 0;
    std::int32_t taskId = 0;
    std::string taskText;
    std::string startedAt;  // stored UTC reading, "yyyy-MM-dd HH:mm:ss"
    std::optional<std::string> note;
};

struct SprintSummary {
    std::int32_t id = 0;
    bool isCurrent = false;
    std::string createdAt;
    int taskCount = 0;
    int doneCount = 0;
    std::optional<Tracking> tracking;
};

// The current sprint (created when there is none, as the window does) with its tracked task.
SprintSummary current_sprint(const AppConfig& config);
// Every sprint, newest first.
std::vector<SprintSummary> sprints(const AppConfig& config);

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

// Tasks and sprints: the terminal calls the domain's operations (quenlark/tasks.hpp,
// quenlark/sprints.hpp) in one transaction of its own (quenlark/unit_of_work.hpp).

// ---- the report ----------------------------------------------------------------------------

// A calendar day on London's clock, as the report window counts days.
struct Day {
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;
    static std::optional<Day> parse(const std::string& text);  // "yyyy-MM-dd"
    static Day today();  // on London's clock
    std::string text() const;
    bool operator==(const Day&) const = default;
};

struct ReportEntry {
    std::int32_t id = 0;
    std::int32_t taskId = 0;
    std::string createdAt;
    std::string endedAt;
    std::optional<std::string> note;
    std::int64_t seconds = 0;
};

struct ReportLine {
    std::int32_t taskId = 0;
    std::string text;
    std::int32_t estimateMinutes = 0;
    std::int64_t totalSeconds = 0;  // the total the report window shows for the card
    std::vector<ReportEntry> entries;
    std::vector<ReportLine> subtasks;
};

struct Report {
    std::int32_t sprintId = 0;
    Day from;
    Day to;
    std::string startedAt;  // the stored bounds asked of get_report
    std::string endedAt;
    std::vector<ReportLine> lines;
    std::int64_t totalSeconds = 0;  // the sum of the cards' totals
};

Report report(const AppConfig& config, std::int32_t sprintId, const Day& from, const Day& to);

// ---- the report as CSV ----------------------------------------------------------------------

// The report's entries, one row each with their task and sub-task names, spreadsheet-safe (the
// export's CSV, quenlark/exchange.hpp, is these rows for every sprint).
std::string report_csv(const Report& report);

}  // namespace quenlark::operations
