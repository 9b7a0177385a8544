#pragma once
// The report window's totals, worked out where a second front end can use them: one card per
// top-level task of get_report's answer with its own entries and its sub-tasks' (the rules of
// pages/src/lib/report.ts, which the window draws with).
#include <vector>

#include <quenlark/operations.hpp>

#include <quenlark/records.hpp>

namespace quenlark {

// Cards in the answer's order. A card's total counts its own entries to the second and each
// sub-task's entries in whole minutes (seconds dropped per entry); a sub-card's total counts its
// own entries to the second. Entries of a task whose parent is not in the answer are not shown,
// as in the window.
std::vector<operations::ReportLine> report_lines(const std::vector<TimeEntry>& entries,
                                                 const std::vector<Task>& tasks);

}  // namespace quenlark
