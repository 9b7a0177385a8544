/*
 * Turns stored UTC readings into London dates and times, and London days into UTC bounds, on top
 * of the C++20 chrono calendar. Readings are parsed into seconds since 1970, shifted by the London
 * offset in force at that instant, and formatted again. The offset is worked out from the last
 * Sundays of March and October, without a time zone database. There is no shared state, and
 * unreadable input gives an empty optional, "?" or 0.
 */
#include <quenlark/london_time.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace quenlark::london {

namespace {

using namespace std::chrono;

std::int64_t days_from_civil(int y, int m, int d) {
    return sys_days(year(y) / month(static_cast<unsigned>(m)) / day(static_cast<unsigned>(d)))
        .time_since_epoch()
        .count();
}

// 01:00 UTC on the last Sunday of the month.
std::int64_t last_sunday_one_am(int y, int m) {
    // The qualified std::chrono::last is needed: the variable being declared already hides the
    // plain name inside its own initialiser.
    sys_days last = sys_days(year(y) / month(static_cast<unsigned>(m)) / Sunday[std::chrono::last]);
    return static_cast<std::int64_t>(last.time_since_epoch().count()) * 86400 + 3600;
}

bool digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
    if (at + count > text.size()) return false;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    out = value;
    return true;
}

}  // namespace

bool valid_day(int y, int m, int d) {
    // The range check comes before the casts, so no negative number is turned into a large
    // unsigned one; ok() then settles month lengths and leap years.
    if (m < 1 || m > 12 || d < 1 || d > 31) return false;
    return year_month_day(year(y), month(static_cast<unsigned>(m)), day(static_cast<unsigned>(d))).ok();
}

std::optional<std::int64_t> parse_stored(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    int y, mo, d, h, mi, s;
    // The length test must stay first, as the fixed positions after it rely on at least 19
    // characters.
    if (text.size() < 19 || !digits(text, 0, 4, y) || text[4] != '-' || !digits(text, 5, 2, mo) || text[7] != '-' ||
        !digits(text, 8, 2, d) || (text[10] != ' ' && text[10] != 'T') || !digits(text, 11, 2, h) ||
        text[13] != ':' || !digits(text, 14, 2, mi) || text[16] != ':' || !digits(text, 17, 2, s))
        return std::nullopt;
    if (text.size() > 19) {
        if (text[19] != '.' || text.size() == 20) return std::nullopt;
        for (std::size_t i = 20; i < text.size(); ++i)
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
    // No leap seconds: 60 is refused. A fraction that passed the check above does not count
    // towards the result.
    if (!valid_day(y, mo, d) || h > 23 || mi > 59 || s > 59) return std::nullopt;
    return days_from_civil(y, mo, d) * 86400 + static_cast<std::int64_t>(h) * 3600 + static_cast<std::int64_t>(mi) * 60 + s;
}

std::string format_stored(std::int64_t seconds) {
    // Rounded down so that `rest` stays between 0 and 86399 before 1970 as well; -1 gives day -1
    // and 23:59:59.
    std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    std::int64_t rest = seconds - days * 86400;
    year_month_day ymd{sys_days{std::chrono::days{days}}};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), static_cast<int>(rest / 3600),
                  static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return buf;
}

// Expects UTC seconds, not a London wall reading. The hour from 01:00 UTC on the March Sunday is
// already summer; the one from 01:00 UTC on the October Sunday is not.
std::int64_t offset_at(std::int64_t utcSeconds) {
    std::int64_t days = utcSeconds >= 0 ? utcSeconds / 86400 : -((-utcSeconds + 86399) / 86400);
    int y = static_cast<int>(year_month_day{sys_days{std::chrono::days{days}}}.year());
    return utcSeconds >= last_sunday_one_am(y, 3) && utcSeconds < last_sunday_one_am(y, 10) ? 3600 : 0;
}

DayBounds day_bounds(int y, int m, int d) {
    // Midnight in London is 23:00 UTC the day before in summer; both clock changes happen at
    // 01:00 UTC, so the offset at the wall reading itself is the offset in force.
    std::int64_t wallStart = days_from_civil(y, m, d) * 86400;
    // Midnight less an hour is 23:00 UTC the day before, on the same side of a 01:00 change as
    // midnight itself. For 2024-04-01 that instant is in summer, so the day starts at "2024-03-31
    // 23:00:00".
    std::int64_t start = wallStart - offset_at(wallStart - 3600);
    std::int64_t nextWall = wallStart + 86400;
    std::int64_t next = nextWall - offset_at(nextWall - 3600);
    // The end is the last second of the day, so both bounds are inclusive. Each midnight has its
    // own offset, which makes the change days 23 and 25 hours long.
    return {format_stored(start), format_stored(next - 1)};
}

namespace {
std::optional<std::string> london_reading(std::string_view stored) {
    auto seconds = parse_stored(stored);
    if (!seconds) return std::nullopt;
    return format_stored(*seconds + offset_at(*seconds));
}
}  // namespace

std::string london_date(std::string_view stored) {
    auto reading = london_reading(stored);
    return reading ? reading->substr(0, 10) : "?";
}

std::string london_time_of_day(std::string_view stored) {
    auto reading = london_reading(stored);
    // Hours and minutes only; the seconds are cut off, not rounded.
    return reading ? reading->substr(11, 5) : "?";
}

// The distance between the two instants whichever comes first, or 0 when either cannot be read, so
// 0 does not prove that they are equal.
std::int64_t span_seconds(std::string_view start, std::string_view end) {
    auto a = parse_stored(start);
    auto b = parse_stored(end);
    if (!a || !b) return 0;
    return std::llabs(*b - *a);
}

}  // namespace quenlark::london
