#pragma once
// How long recorded time is, in the one way every front end shows it: the window's rows and
// report, the terminal, the tray and the files.
//
// Two countings, each for its own place:
// - a task's spent time (a row of the task list, `quenlark-cli tasks`) adds up each entry's
//   whole minutes, leftover seconds dropped per entry;
// - the report (cards, sub-cards, days, the week view, the terminal's report, the CSV files)
//   adds up seconds. A sub-task's seconds count in its parent's card as they do in its own pill,
//   so a parent never shows less than its only sub-task. The range's total is the sum of the
//   cards' figures as shown.
#include <cstdint>
#include <string>
#include <string_view>

namespace quenlark::durations {

// Whole seconds an entry lasted; an end before its start counts the span, and a reading that is
// no time counts 0 (such entries can only come from before the entry rules held).
std::int64_t entry_seconds(std::string_view start, std::string_view end);

// What a task's spent time counts for one entry of that many seconds: its whole minutes.
constexpr std::int64_t spent_minutes(std::int64_t entrySeconds) { return entrySeconds / 60; }

// An entry's length as the report lists it: minutes rounded to the nearest, halves up
// ("30 minutes", "1 minute").
constexpr std::int64_t listed_minutes(std::int64_t entrySeconds) { return (entrySeconds + 30) / 60; }
std::string listed_minutes_text(std::int64_t entrySeconds);

// The minutes a report total shows: above an hour, whole hours and the leftover minutes rounded
// up (61 minutes and 60.17 minutes both read 1h 1m); up to an hour, minutes rounded to the
// nearest, halves up (exactly an hour reads 60m).
std::int64_t shown_minutes(std::int64_t seconds);
// "1h 1m", "60m", "0m": the text of shown_minutes.
std::string total_text(std::int64_t seconds);

}  // namespace quenlark::durations
