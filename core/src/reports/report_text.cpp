// The report as text, one writer for every road out of the application: the rows "Copy report"
// puts on the clipboard (tab-separated), and the CSV and JSON files "Save report" writes.
#include "shared_queries.hpp"
#include <quenlark/connection.hpp>
#include "report_range.hpp"
#include <quenlark/spreadsheet_cell.hpp>

#include <iterator>
#include <vector>

namespace quenlark {

namespace {

constexpr const char* kColumns[] = {"Task", "Sub-task", "Date", "Start", "End", "Minutes", "Note"};
constexpr const char* kJsonKeys[] = {"task", "sub_task", "date", "start", "end", "minutes", "note"};
constexpr int kColumnCount = 7;

struct Row {
    std::string cells[kColumnCount];
    bool subtask = false;
    bool noNote = false;
};

// One row per entry, by card (task id), the card's own entries first and then each sub-task's,
// each by start: the order the window lists them in. London dates and times; the length in
// minutes as the rows show it (rounded, halves up).
template <typename F>
void each_row(Connection& connection, const ReportRange& range, F&& take) {
    const std::string start = "`e`.`created_at`", end = "`e`.`ended_at`";
    auto statement = connection.prepare(
        range.with_entries() + "SELECT `card`.`text`, `t`.`text`, `r`.`parent_id` IS NOT NULL, "
        "coalesce(strftime('%Y-%m-%d', " + start + ", " + range.london_shift(start) + "), '?'), "
        "coalesce(strftime('%H:%M', " + start + ", " + range.london_shift(start) + "), '?'), "
        "coalesce(strftime('%H:%M', " + end + ", " + range.london_shift(end) + "), '?'), "
        "(`r`.`seconds` + 30) / 60, `e`.`note` "
        "FROM `report_entries` AS `r` JOIN `time_entries` AS `e` ON `e`.`id` = `r`.`id` "
        "JOIN `tasks` AS `t` ON `t`.`id` = `r`.`task_id` JOIN `tasks` AS `card` ON `card`.`id` = `r`.`card_id` "
        "ORDER BY `r`.`card_id`, `r`.`parent_id` IS NOT NULL, `r`.`task_id`, `e`.`created_at`, `e`.`id`");
    range.bind(statement);
    Row row;
    while (statement.step()) {
        row.subtask = statement.columnBool(2);
        row.cells[0] = statement.columnText(0);
        row.cells[1] = row.subtask ? statement.columnText(1) : std::string();
        row.cells[2] = statement.columnText(3);
        row.cells[3] = statement.columnText(4);
        row.cells[4] = statement.columnText(5);
        row.cells[5] = std::to_string(statement.columnInt64(6));
        row.noNote = statement.columnIsNull(7);
        row.cells[6] = row.noNote ? std::string() : statement.columnText(7);
        take(row);
    }
}

std::string separated(Connection& connection, const ReportRange& range, bool csv) {
    // Files keep the line end spreadsheets expect of CSV; copied rows keep the page's.
    const auto row_text = csv ? csv_row : tsv_row;
    std::vector<std::string> cells(std::begin(kColumns), std::end(kColumns));
    std::string text = row_text(cells);
    if (range.empty()) return text;
    each_row(connection, range, [&](const Row& row) {
        cells.assign(std::begin(row.cells), std::end(row.cells));
        text += row_text(cells);
    });
    return text;
}

// A JSON file is read by programs, not spreadsheets: its texts stay exactly as stored.
std::string json_text(Connection& connection, const ReportRange& range, const ReportCards& cards) {
    std::string text = "{\"sprint_id\":" + std::to_string(range.sprintId) + ",\"from_day\":\"" +
                       civil_day_text(range.from) + "\",\"to_day\":\"" + civil_day_text(range.to) +
                       "\",\"report\":";
    append_json(text, cards);
    text += ",\"entries\":[";
    bool first = true;
    if (!range.empty()) {
        each_row(connection, range, [&](const Row& row) {
            text += first ? "{" : ",{";
            first = false;
            for (int i = 0; i < kColumnCount; ++i) {
                if (i) text += ',';
                text += '"';
                text += kJsonKeys[i];
                text += "\":";
                if (i == 5) text += row.cells[i];
                else if ((i == 1 && !row.subtask) || (i == 6 && row.noNote)) text += "null";
                else append_json_string(text, row.cells[i]);
            }
            text += '}';
        });
    }
    return text + "]}\n";
}

}  // namespace

namespace commands {

std::string get_report_text(const AppConfig& config, std::int32_t sprintId, const CivilDay& fromDay,
                            const CivilDay& toDay, ReportTextFormat format) {
    const ReportRange range(sprintId, fromDay, toDay);
    Connection connection = establish_connection(config);
    // Totals and rows from one snapshot.
    ReadTransaction snapshot(connection);
    try {
        switch (format) {
            case ReportTextFormat::Tsv: return separated(connection, range, false);
            case ReportTextFormat::Csv: return separated(connection, range, true);
            case ReportTextFormat::Json: return json_text(connection, range, add_up_report(connection, range));
        }
    } catch (const DbError& e) {
        fail("Error writing the report", e);
    }
    return {};
}

}  // namespace commands
}  // namespace quenlark
