#pragma once
// A year's cards are read from summary tables that triggers keep beside the entries. This counts
// a range's cards both ways on one snapshot, so a check (or a test) can hold the summaries
// against every entry counted one by one.
#include <cstdint>
#include <string>

#include <quenlark/civil_day.hpp>
#include <quenlark/db.hpp>

namespace quenlark {

enum class ReportCounting {
    FromSummaries,  // what get_report_cards answers
    EntryByEntry,   // the reference: every entry of the range read and counted
};

// The cards, days and grand total of the range as get_report_cards writes them (JSON), on the
// caller's connection and within its snapshot.
std::string report_cards_json(Connection& connection, std::int32_t sprintId, const CivilDay& fromDay,
                              const CivilDay& toDay, ReportCounting counting);

}  // namespace quenlark
