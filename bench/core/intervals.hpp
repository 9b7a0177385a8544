#pragma once
// The intervals the import and Timewarrior benchmarks store: 25 minutes every 30 minutes from
// 2022-01-03 08:00 UTC (100,000 of them are about 3.4 years), on 2,000 tasks, and the UTC texts
// each store writes them in.
#include <ctime>
#include <string>

namespace quenlark::bench {

inline constexpr int kTasks = 2000;
inline constexpr std::time_t kIntervalLength = 1500;

inline std::time_t interval_start(int i) { return 1641196800 + static_cast<std::time_t>(i) * 1800; }
inline std::time_t interval_end(int i) { return interval_start(i) + kIntervalLength; }

// strftime of the UTC time: "%Y-%m-%d %H:%M:%S" (stored), "%Y%m%dT%H%M%SZ" (Timewarrior).
inline std::string utc_text(std::time_t t, const char* pattern) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, pattern, &tm);
    return buf;
}

}  // namespace quenlark::bench
