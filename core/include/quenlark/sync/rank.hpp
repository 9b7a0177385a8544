#pragma once
// Fractional ranks: the order of tasks among their siblings as text that sorts by plain byte
// comparison, so a move writes one rank and never renumbers the other rows (renumbering on two
// machines at once would make every sibling a conflict).
//
// A rank is an integer part (a head letter that gives its length, 'a'..'z' for 0 and up, 'A'..'Z'
// below it, then that many base-62 digits minus one) and a fraction of base-62 digits that never
// ends in '0'. Between any two different ranks there is another. Appending after the last or
// before the first steps the integer part (a thousand appends give ranks of three characters);
// only inserting again and again at one same spot grows the fraction, by about one character per
// six inserts.
#include <optional>
#include <string>
#include <string_view>

namespace quenlark::sync {

inline constexpr std::size_t kMaxRankLength = 1024;

bool is_valid_rank(std::string_view rank);

// A rank strictly between `before` and `after`; nothing on either side means the open end.
// Throws std::invalid_argument when a rank is not valid or `before` is not below `after`.
std::string rank_between(const std::optional<std::string>& before, const std::optional<std::string>& after);

}  // namespace quenlark::sync
