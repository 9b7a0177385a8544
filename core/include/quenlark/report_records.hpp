#pragma once
// What the report commands answer. Their JSON writers are beside the commands that add them up
// (core/src/reports/report_cards.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include <quenlark/records.hpp>

namespace quenlark {

// The report as the window shows it, added up by the core over whole London days
// (quenlark/durations.hpp): a card counts its own entries and its sub-tasks' to the second, as
// each sub-card does; the range's total is the cards' totals as shown, added up.
struct ReportSubtaskTotals {
    std::int32_t task_id = 0;
    std::string text;
    std::int64_t seconds = 0;      // its entries to the second (the sub-card's pill)
    std::int64_t minutes = 0;      // its entries in whole minutes each (as a task row counts them)
    std::int64_t entry_count = 0;
};
struct ReportCardTotals {
    std::int32_t task_id = 0;
    std::string text;
    std::int32_t time_estimate_in_minutes = 0;
    std::int64_t seconds = 0;      // its own entries to the second
    std::int64_t entry_count = 0;  // its own entries
    std::int64_t total_seconds = 0;  // own seconds + its sub-tasks' seconds
    std::vector<ReportSubtaskTotals> subtasks;
};
struct ReportDayTotal {
    std::string day;  // London day, "yyyy-MM-dd"
    std::int64_t seconds = 0;  // its entries to the second
    std::int64_t entry_count = 0;
};
struct ReportCards {
    std::int64_t total_seconds = 0;  // the cards' totals as shown (whole minutes), added up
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
// The report as text: the copied rows, a saved CSV file, a saved JSON file.
enum class ReportTextFormat { Tsv, Csv, Json };

}  // namespace quenlark
