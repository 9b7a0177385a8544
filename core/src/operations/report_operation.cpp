// The report over London days, from get_report's answer and the window's totals.
#include <quenlark/error.hpp>
#include <quenlark/operations.hpp>

#include <cstdio>
#include <ctime>

#include "../shared_queries.hpp"
#include <quenlark/london_time.hpp>
#include <quenlark/report_totals.hpp>
#include <quenlark/spreadsheet_cells.hpp>
#include "snapshot.hpp"

namespace quenlark::operations {

std::optional<Day> Day::parse(const std::string& text) {
    int y, m, d;
    char tail;
    // sscanf's widths are only upper limits, so it would take "2026-1-2" too; the length and
    // hyphen checks rule that out.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    // The %c matches only when something follows the day, so exactly 3 means the text ended there:
    // "2026-11-1x" gives 4 and is refused.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return std::nullopt;
    if (!london::valid_day(y, m, d)) return std::nullopt;
    return Day{y, m, d};
}

Day Day::today() {
    const std::int64_t now = std::time(nullptr);
    // Shifting by London's offset before formatting makes the first ten characters London's date:
    // 23:30 UTC in summer is already 00:30 the next day. The result is dereferenced unchecked, so
    // format_stored must begin with a date that parse accepts.
    return *parse(london::format_stored(now + london::offset_at(now)).substr(0, 10));
}

std::string Day::text() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return buf;
}

Report report(const AppConfig& config, std::int32_t sprintId, const Day& from, const Day& to) {
    Report out;
    out.sprintId = sprintId;
    out.from = from;
    out.to = to;
    // Both days count in full, so equal from and to cover one London day.
    out.startedAt = london::day_bounds(from.year, from.month, from.day).start;
    out.endedAt = london::day_bounds(to.year, to.month, to.day).end;
    auto [entries, tasks] = commands::get_report(config, sprintId, out.startedAt, out.endedAt);
    out.lines = report_lines(entries, tasks);
    for (const auto& line : out.lines) out.totalSeconds += line.totalSeconds;
    return out;
}

namespace {

// 89 seconds give 1 and 90 give 2. Each row is rounded by itself, so the minutes need not add up
// to the report's total: two entries of 30 seconds show 1 each.
std::string minutes_text(std::int64_t seconds) {
    // As the report's rows show an entry: rounded to the nearest minute, halves up.
    return std::to_string((seconds + 30) / 60);
}

// The cells must keep the order of csv_columns. No entries means no rows, so a task without time
// does not appear, and a missing note becomes an empty cell.
void append_rows(std::string& out, std::int32_t sprintId, const std::string& task, const std::string& subtask,
                 const std::vector<ReportEntry>& entries) {
    for (const auto& entry : entries)
        out += csv_row({std::to_string(sprintId), task, subtask, london::london_date(entry.createdAt),
                        london::london_time_of_day(entry.createdAt), london::london_time_of_day(entry.endedAt),
                        minutes_text(entry.seconds), entry.note.value_or("")});
}

}  // namespace

namespace {
const std::vector<std::string>& csv_columns() {
    static const std::vector<std::string> columns{"Sprint", "Task", "Sub-task", "Date", "Start", "End", "Minutes", "Note"};
    return columns;
}
}  // namespace

// A task's own entries come before those of its sub-tasks and leave the Sub-task cell empty.
std::string report_csv(const Report& report) {
    std::string out = csv_row(csv_columns());
    for (const auto& line : report.lines) {
        append_rows(out, report.sprintId, line.text, "", line.entries);
        for (const auto& sub : line.subtasks) append_rows(out, report.sprintId, line.text, sub.text, sub.entries);
    }
    return out;
}

// Covers every sprint in the snapshot without going through report_lines, so the seconds of each
// entry are worked out here from its two times.
std::string export_csv(const AppConfig& config) {
    Snapshot all = read_snapshot(config);
    std::string out = csv_row(csv_columns());
    for (const auto& sprint : all.sprints) {
        auto tasks = all.tasks_of(sprint.id);
        for (const auto& task : tasks) {
            // Sub-tasks are passed over here because the inner loop writes them under their
            // parent.
            if (task.parent_task_id) continue;
            std::vector<ReportEntry> own;
            for (const auto& entry : all.entries_of(task.id))
                own.push_back({entry.id, entry.task_id, entry.created_at, entry.ended_at, entry.note,
                               london::span_seconds(entry.created_at, entry.ended_at)});
            append_rows(out, sprint.id, task.text, "", own);
            for (const auto& sub : tasks) {
                // A top-level task has no parent id, which never equals an id, so this skips it as
                // well as other tasks' children.
                if (sub.parent_task_id != task.id) continue;
                std::vector<ReportEntry> subs;
                for (const auto& entry : all.entries_of(sub.id))
                    subs.push_back({entry.id, entry.task_id, entry.created_at, entry.ended_at, entry.note,
                                    london::span_seconds(entry.created_at, entry.ended_at)});
                append_rows(out, sprint.id, task.text, sub.text, subs);
            }
        }
    }
    return out;
}

}  // namespace quenlark::operations
