#pragma once
// How the terminal shows lengths of time and readings: compact, aligned, London's clock.
#include <cstdint>
#include <string>
#include <string_view>

namespace quenlark::cli {

// "1h 05m", "45m", "0m"; seconds rounded to the nearest minute.
std::string duration_text(std::int64_t seconds);
// "1:02:03" (hours:minutes:seconds), as a running clock.
std::string clock_text(std::int64_t seconds);
// A cell of a table: cut to `width` characters (UTF-8 aware) and padded to it.
std::string padded(std::string_view text, std::size_t width);
// A line of user text shown on one terminal line: control characters become spaces.
std::string one_line(std::string_view text);

}  // namespace quenlark::cli
