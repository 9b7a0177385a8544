#pragma once
// The terminal's report, over London days: the report window's cards (the same totals, from the
// same code) with the range's entries under them, and those entries as CSV. Opens its own
// connection and reads in one snapshot; throws Fatal with a one-line message.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <quenlark/config.hpp>

namespace quenlark::reports {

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

}  // namespace quenlark::reports
