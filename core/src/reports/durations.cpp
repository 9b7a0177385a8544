#include <quenlark/durations.hpp>

#include <quenlark/london_clock.hpp>

namespace quenlark::durations {

std::int64_t entry_seconds(std::string_view start, std::string_view end) { return span_seconds(start, end); }

std::string listed_minutes_text(std::int64_t entrySeconds) {
    const auto minutes = listed_minutes(entrySeconds);
    return minutes == 1 ? "1 minute" : std::to_string(minutes) + " minutes";
}

std::int64_t shown_minutes(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    if (seconds <= 3600) return (seconds + 30) / 60;
    // Rounding the leftover up may make it 60: that carries into the hours (1h 59m 30s reads
    // 2h 0m), which the sum of hours and minutes does by itself.
    const std::int64_t hours = seconds / 3600;
    return hours * 60 + (seconds - hours * 3600 + 59) / 60;
}

std::string total_text(std::int64_t seconds) {
    const auto minutes = shown_minutes(seconds);
    if (seconds <= 3600) return std::to_string(minutes) + "m";
    return std::to_string(minutes / 60) + "h " + std::to_string(minutes % 60) + "m";
}

}  // namespace quenlark::durations
