#pragma once
// What the report commands share: a sprint over whole London days, and the entries of that
// range as one SQL table expression, so every answer (cards, days, entries, text) counts the
// same entries by the same rules.
#include <cstdint>
#include <string>
#include <vector>

#include <quenlark/db.hpp>
#include <quenlark/london_clock.hpp>

namespace quenlark {

struct ReportRange {
    std::int32_t sprintId = 0;
    CivilDay from;
    CivilDay to;
    // The first second of the from day and the last of the to day, London time, stored form.
    std::string startedAt;
    std::string endedAt;
    std::vector<SummerTime> summers;  // of every year an entry's start or end can fall in

    ReportRange(std::int32_t sprint, const CivilDay& fromDay, const CivilDay& toDay);
    // A from day after the to day holds no time.
    bool empty() const { return to < from; }

    // `WITH report_entries(...) AS (...)`: the sprint's entries starting in the range (the
    // same entries get_report answers), one row each with
    //   id, task_id, parent_id (NULL for a top-level task), card_id (the top-level task),
    //   seconds (the length in whole seconds, an end before the start counts the span, an
    //   unreadable reading counts 0), day (the London day of the start, counted in days from
    //   the from day: day_text() names it).
    // Its parameters are numbered; bind them with bind(). `oddOnly` keeps the entries the
    // summary tables leave out (report_odd_entries), walked from that list.
    std::string with_entries(bool oddOnly = false) const;
    // SQLite modifier text for a stored reading in `column`: "+1 hours" in British Summer Time,
    // "+0 hours" otherwise, so date(column, shift) and strftime(..., column, shift) read London's
    // clock. Uses the same numbered parameters.
    std::string london_shift(const std::string& column) const;
    void bind(Statement& statement) const;
    // The London day `day` days after the from day, "yyyy-MM-dd".
    std::string day_text(std::int64_t day) const;
    // The first parameter number free for the caller's own values.
    int next_parameter() const { return static_cast<int>(summers.size()) * 2 + 5; }
};

struct ReportCards;
// Cards, days and the grand total of the range, on the caller's connection (and snapshot),
// from the summary tables the triggers keep (report_task_days, report_task_months,
// report_sprint_days) and the few entries they leave out. `fromSummaries` false reads every
// entry of the range one by one instead: the reference the summaries are held against.
ReportCards add_up_report(Connection& connection, const ReportRange& range, bool fromSummaries = true);


}  // namespace quenlark
