#pragma once
// The intervals of a `timew export` file: a JSON array of objects with "start", "end" (absent
// while the interval is open) as "yyyyMMddTHHmmssZ", "tags" and "annotation".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlark::exchange {

struct TimewarriorInterval {
    std::string start;  // stored UTC readings
    std::string end;
    std::vector<std::string> tags;  // sorted, without repeats: the task's identity
    std::optional<std::string> annotation;
};

// Throws Fatal with a one-line reason: not an export, an open interval, a time that does not read.
std::vector<TimewarriorInterval> parse_timewarrior_export(std::string_view text);

// "a, b"; "(no tags)" for an interval without tags. A tag holding a comma or a quote (or empty,
// or "(no tags)" itself) is written in double quotes with its quotes doubled, so two different
// tag sets never get the same name: ["a, b"] is "\"a, b\"", ["a", "b"] is "a, b".
std::string task_text_of_tags(const std::vector<std::string>& tags);

}  // namespace quenlark::exchange
