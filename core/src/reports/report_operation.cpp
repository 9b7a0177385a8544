// The report over London days: the report window's cards (the same totals, from the same code)
// with the range's entries under them.
#include <quenlark/error.hpp>
#include <quenlark/reports.hpp>

#include <cstdio>
#include <ctime>
#include <tuple>

#include <unordered_map>

#include "../shared_queries.hpp"
#include <quenlark/london_clock.hpp>
#include <quenlark/spreadsheet_cell.hpp>

namespace quenlark::reports {

namespace {
CivilDay civil(const Day& day) { return {day.year, day.month, day.day}; }
}  // namespace

std::optional<Day> Day::parse(const std::string& text) {
    const auto day = parse_civil_day(text);
    if (!day) return std::nullopt;
    return Day{day->year, day->month, day->day};
}

Day Day::today() {
    const std::int64_t now = std::time(nullptr);
    return *parse(stored_reading(now + london_offset_at(now)).substr(0, 10));
}

std::string Day::text() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return buf;
}

Report report(const AppConfig& config, std::int32_t sprintId, const Day& from, const Day& to) {
    // A range that ends before it starts, or a sprint that does not exist, has no report: an
    // empty one ("0m Total") would read as no time recorded.
    if (std::tie(to.year, to.month, to.day) < std::tie(from.year, from.month, from.day))
        throw Fatal(ErrorKind::invalid, "Error loading report: the range ends on " + to.text() + ", before it starts on " +
                                            from.text());
    commands::get_sprint(config, sprintId);
    Report out;
    out.sprintId = sprintId;
    out.from = from;
    out.to = to;
    out.startedAt = london_day_start(civil(from));
    out.endedAt = london_day_end(civil(to));
    const auto cards = commands::get_report_cards(config, sprintId, civil(from), civil(to));
    // The entries to list under the cards: the range's, as get_report answers them.
    auto [entries, tasks] = commands::get_report(config, sprintId, out.startedAt, out.endedAt);
    std::unordered_map<std::int32_t, std::vector<ReportEntry>> byTask;
    for (auto& entry : entries)
        byTask[entry.task_id].push_back({entry.id, entry.task_id, entry.created_at, entry.ended_at,
                                         std::move(entry.note), span_seconds(entry.created_at, entry.ended_at)});
    std::unordered_map<std::int32_t, std::int32_t> estimates;
    for (const auto& task : tasks) estimates[task.id] = task.time_estimate_in_minutes;
    for (const auto& card : cards.cards) {
        ReportLine line{card.task_id, card.text, card.time_estimate_in_minutes, card.total_seconds, {}, {}};
        line.entries = std::move(byTask[card.task_id]);
        for (const auto& sub : card.subtasks)
            line.subtasks.push_back({sub.task_id, sub.text, estimates[sub.task_id], sub.seconds, std::move(byTask[sub.task_id]), {}});
        out.lines.push_back(std::move(line));
    }
    out.totalSeconds = cards.total_seconds;
    return out;
}

namespace {

std::string minutes_text(std::int64_t seconds) {
    // As the report's rows show an entry: rounded to the nearest minute, halves up.
    return std::to_string((seconds + 30) / 60);
}

void append_rows(std::string& out, std::int32_t sprintId, const std::string& task, const std::string& subtask,
                 const std::vector<ReportEntry>& entries) {
    for (const auto& entry : entries)
        out += csv_row({std::to_string(sprintId), task, subtask, london_date(entry.createdAt),
                        london_time_of_day(entry.createdAt), london_time_of_day(entry.endedAt),
                        minutes_text(entry.seconds), entry.note.value_or("")});
}

}  // namespace

namespace {
const std::vector<std::string>& csv_columns() {
    static const std::vector<std::string> columns{"Sprint", "Task", "Sub-task", "Date", "Start", "End", "Minutes", "Note"};
    return columns;
}
}  // namespace

std::string report_csv(const Report& report) {
    std::string out = csv_row(csv_columns());
    for (const auto& line : report.lines) {
        append_rows(out, report.sprintId, line.text, "", line.entries);
        for (const auto& sub : line.subtasks) append_rows(out, report.sprintId, line.text, sub.text, sub.entries);
    }
    return out;
}

}  // namespace quenlark::reports
