// Everything out: the versioned JSON (docs/export-format.md) and the time entries as CSV.
#include <quenlark/exchange.hpp>

#include <ctime>
#include <map>

#include <quenlark/connection.hpp>
#include <quenlark/london_clock.hpp>
#include <quenlark/reports.hpp>

#include "../shared_queries.hpp"
#include "quenlark_format.hpp"
#include "snapshot.hpp"

namespace quenlark::exchange {

namespace {

// Writes one named JSON array, with each row going through the append_json overload for its type.
// JSON allows no trailing comma, so the caller passes last for the final section, which then ends
// in a bare newline. An empty list closes on the same line, as in "tasks": [].
template <typename T>
void append_section(std::string& out, const char* name, const std::vector<T>& rows, bool last) {
    out += "  \"";
    out += name;
    out += "\": [";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The separator goes before a row, so two rows get one comma between them and none after
        // the second.
        out += i ? ",\n    " : "\n    ";
        append_json(out, rows[i]);
    }
    out += rows.empty() ? "]" : "\n  ]";
    out += last ? "\n" : ",\n";
}

reports::ReportEntry report_entry(const TimeEntry& entry) {
    return {entry.id, entry.task_id, entry.created_at, entry.ended_at, entry.note,
            span_seconds(entry.created_at, entry.ended_at)};
}

}  // namespace

// Works from one snapshot, so the three sections agree with each other. The section names must
// match those read_quenlark_export looks up, or the file cannot be imported again.
std::string export_json(Connection& connection, const ReadTransaction& reading, std::string_view application) {
    Snapshot all = read_snapshot(connection, reading);
    std::string out = "{\n  \"format\": \"";
    out += kFormatName;
    out += "\",\n  \"version\": " + std::to_string(kFormatVersion) + ",\n  \"application\": ";
    append_json_string(out, application);
    out += ",\n  \"exported_at\": \"" + stored_reading(std::time(nullptr)) + "\",\n";
    append_section(out, "sprints", all.sprints, false);
    append_section(out, "tasks", all.tasks, false);
    append_section(out, "time_entries", all.entries, true);
    return out + "}\n";
}

// The report's CSV rows, one sprint after another, so the export and a saved report are written
// by the same code.
std::string export_csv(Connection& connection, const ReadTransaction& reading) {
    Snapshot all = read_snapshot(connection, reading);
    // Grouped once by task id, so the loops below need no search through all entries. A task
    // without entries gets an empty list from operator[].
    std::map<std::int32_t, std::vector<reports::ReportEntry>> entriesOf;
    for (const auto& entry : all.entries) entriesOf[entry.task_id].push_back(report_entry(entry));
    // Holds pointers into all.tasks, which must not be resized or reordered while this map is in
    // use.
    std::map<std::int32_t, std::vector<const Task*>> subtasksOf;
    for (const auto& task : all.tasks)
        if (task.parent_task_id) subtasksOf[*task.parent_task_id].push_back(&task);

    std::string out;
    for (const auto& sprint : all.sprints) {
        reports::Report report;
        report.sprintId = sprint.id;
        for (const auto& task : all.tasks) {
            // Only top-level tasks become lines of their own; subtasks are attached to their
            // parent's line below.
            if (task.sprint_id != sprint.id || task.parent_task_id) continue;
            reports::ReportLine line{task.id, task.text, task.time_estimate_in_minutes, 0, entriesOf[task.id], {}};
            for (const Task* sub : subtasksOf[task.id]) {
                if (sub->sprint_id != sprint.id) continue;
                line.subtasks.push_back({sub->id, sub->text, sub->time_estimate_in_minutes, 0, entriesOf[sub->id], {}});
            }
            report.lines.push_back(std::move(line));
        }
        // Every call returns its own header, so later sprints are cut after their first CRLF. This
        // relies on report_csv ending the header with CRLF.
        std::string rows = reports::report_csv(report);
        // Each sprint's rows come after the one header line.
        out += out.empty() ? rows : rows.substr(rows.find("\r\n") + 2);
    }
    // Without sprints the loop adds nothing, so the output of an empty report is used instead.
    if (out.empty()) out = reports::report_csv(reports::Report{});
    return out;
}

// The transaction is declared after the connection it uses, so it is destroyed first.
std::string export_json(const AppConfig& config) {
    Connection connection = establish_connection(config);
    ReadTransaction reading(connection);
    return export_json(connection, reading, config.productName + " " + config.version);
}

std::string export_csv(const AppConfig& config) {
    Connection connection = establish_connection(config);
    ReadTransaction reading(connection);
    return export_csv(connection, reading);
}

}  // namespace quenlark::exchange
