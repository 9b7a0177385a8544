#pragma once
// Which daily copies of the database to keep: the newest 7, and the newest of each of the 4
// latest weeks (Monday to Sunday) that hold a copy.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlark {

// "data-2026-12-14.db" -> "2026-12-14"; nothing for any other name (other files in the folder
// are never touched).
std::optional<std::string> daily_copy_day(std::string_view fileName);
std::string daily_copy_name(std::string_view day);

// The days (yyyy-MM-dd) of the copies to delete, given the days of all copies.
std::vector<std::string> copies_to_prune(std::vector<std::string> days, int keepDaily = 7, int keepWeekly = 4);

}  // namespace quenlark
