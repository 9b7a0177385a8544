/*
 * Converts between stored UTC readings ("YYYY-MM-DD HH:MM:SS"), London wall time and plain
 * calendar days, using integer arithmetic alone. Dates become day numbers counted from 1970-01-01,
 * are shifted there and are turned back into dates. The summer-time rule rests on the last Sundays
 * of March and October, found from those day numbers. Text is parsed strictly, and a reading that
 * fails to parse surfaces as an empty optional, a "?" or a zero span, depending on the function.
 * Nothing here keeps state, so calls may come in any order.
 */
#include <quenlark/london_clock.hpp>

#include <cstdio>
#include <cstdlib>

namespace quenlark {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
long days_from_civil(int y, int m, int d) {
    // Years are counted from March, which puts the leap day at the end of the year. 1970-01-01
    // thus belongs to year 1969: era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 -
    // 719468 gives 0.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

CivilDay civil_from_days(long z) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    // Taking out the leap days first keeps the division by 365 from running into the next year on
    // the last days of a cycle.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

// The month must be 1 to 12, since it indexes the table. 2000 counts as a leap year, 1900 does
// not.
int days_in_month(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

// The last Sunday of a month (1970-01-01 was a Thursday).
CivilDay last_sunday(int year, int month) {
    const long last = days_from_civil(year, month, days_in_month(year, month));
    // Day 0 was a Thursday, hence the 4; the added 7 keeps the sum positive for days before 1970.
    // 2024-10-31 is day 20027, which gives weekday 4, so the last Sunday is the 27th.
    const long weekday = ((last % 7) + 7 + 4) % 7;  // 0 = Sunday
    return civil_from_days(last - weekday);
}

// London's clock is an hour ahead at the midnight that starts `day` when the day lies after
// the spring change and no later than the autumn one (both happen at 01:00 UTC, so the
// midnights of the change days themselves are still on the clock of the day before).
bool midnight_in_summer(const CivilDay& day) {
    // For 2024 this holds from 1 April to 27 October inclusive.
    return last_sunday(day.year, 3) < day && day <= last_sunday(day.year, 10);
}

std::string reading(const CivilDay& day, int hour, int minute, int second) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", day.year, day.month, day.day, hour, minute,
                  second);
    return text;
}

CivilDay previous_civil_day(const CivilDay& day) {
    return civil_from_days(days_from_civil(day.year, day.month, day.day) - 1);
}

// Leaves `out` untouched on failure, so callers may use it only after a true result.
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

// Rounds down, where plain division would round towards zero: -1 belongs to day -1, not day 0.
std::int64_t floor_days(std::int64_t seconds) { return seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400); }

std::optional<std::string> london_reading(std::string_view stored) {
    const auto seconds = parse_stored_reading(stored);
    if (!seconds) return std::nullopt;
    return stored_reading(*seconds + london_offset_at(*seconds));
}

}  // namespace

std::optional<CivilDay> parse_civil_day(std::string_view text) {
    // The length is tested first, so the fixed positions below are always inside the text.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    auto number = [&](std::size_t from, std::size_t length) -> int {
        int value = 0;
        for (std::size_t i = from; i < from + length; ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const int y = number(0, 4), m = number(5, 2), d = number(8, 2);
    // A non-digit comes back as -1 and fails the lower bounds. The month is checked before
    // days_in_month uses it as an index.
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) return std::nullopt;
    return CivilDay{y, m, d};
}

std::string civil_day_text(const CivilDay& day) { return reading(day, 0, 0, 0).substr(0, 10); }

CivilDay next_civil_day(const CivilDay& day) {
    return civil_from_days(days_from_civil(day.year, day.month, day.day) + 1);
}

CivilDay add_civil_days(const CivilDay& day, long days) {
    return civil_from_days(days_from_civil(day.year, day.month, day.day) + days);
}

long civil_days_between(const CivilDay& a, const CivilDay& b) {
    return days_from_civil(b.year, b.month, b.day) - days_from_civil(a.year, a.month, a.day);
}

// The UTC reading at which the London day begins: 2024-06-15 starts at "2024-06-14 23:00:00".
std::string london_day_start(const CivilDay& day) {
    return midnight_in_summer(day) ? reading(previous_civil_day(day), 23, 0, 0) : reading(day, 0, 0, 0);
}

std::string london_day_end(const CivilDay& day) {
    // One second before the next London midnight.
    const CivilDay next = next_civil_day(day);
    // The next midnight decides the end, not this day's own, which is how change days get their
    // true length. 2024-03-31 runs from 00:00:00 to 22:59:59 UTC, 23 hours; 2024-10-27 starts at
    // 23:00:00 the day before and ends at 23:59:59, 25 hours.
    return midnight_in_summer(next) ? reading(day, 22, 59, 59) : reading(day, 23, 59, 59);
}

// Both years are included, and a first year after the last gives an empty list. The bounds are UTC
// readings.
std::vector<SummerTime> london_summer_times(int firstYear, int lastYear) {
    std::vector<SummerTime> spans;
    for (int year = firstYear; year <= lastYear; ++year)
        spans.push_back({reading(last_sunday(year, 3), 1, 0, 0), reading(last_sunday(year, 10), 1, 0, 0)});
    return spans;
}

std::optional<std::int64_t> parse_stored_reading(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    int y, mo, d, h, mi, s;
    if (text.size() < 19 || !digits(text, 0, 4, y) || text[4] != '-' || !digits(text, 5, 2, mo) || text[7] != '-' ||
        !digits(text, 8, 2, d) || (text[10] != ' ' && text[10] != 'T') || !digits(text, 11, 2, h) ||
        text[13] != ':' || !digits(text, 14, 2, mi) || text[16] != ':' || !digits(text, 17, 2, s))
        return std::nullopt;
    // A fraction needs at least one digit after the point; it is checked but then dropped, not
    // rounded.
    if (text.size() > 19) {
        if (text[19] != '.' || text.size() == 20) return std::nullopt;
        for (std::size_t i = 20; i < text.size(); ++i)
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
    // The digits alone would let 30 February through; the calendar check stops it. A leap second
    // written as 60 is refused too.
    if (!parse_civil_day(text.substr(0, 10)) || h > 23 || mi > 59 || s > 59) return std::nullopt;
    return static_cast<std::int64_t>(days_from_civil(y, mo, d)) * 86400 + static_cast<std::int64_t>(h) * 3600 +
           static_cast<std::int64_t>(mi) * 60 + s;
}

std::string stored_reading(std::int64_t seconds) {
    const std::int64_t days = floor_days(seconds);
    // Never negative, because the days were rounded down: -1 second gives day -1 and rest 86399,
    // which reads "1969-12-31 23:59:59".
    const std::int64_t rest = seconds - days * 86400;
    return reading(civil_from_days(static_cast<long>(days)), static_cast<int>(rest / 3600),
                   static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
}

// The start of summer time counts as summer and its end does not. Both changes lie far from New
// Year, so taking the year from the UTC date is enough.
std::int64_t london_offset_at(std::int64_t utcSeconds) {
    const int year = civil_from_days(static_cast<long>(floor_days(utcSeconds))).year;
    const auto change = [&](int month) {
        const CivilDay sunday = last_sunday(year, month);
        return static_cast<std::int64_t>(days_from_civil(sunday.year, sunday.month, sunday.day)) * 86400 + 3600;
    };
    return utcSeconds >= change(3) && utcSeconds < change(10) ? 3600 : 0;
}

// The London date can differ from the stored one: "2024-07-01 23:30:00" gives "2024-07-02".
std::string london_date(std::string_view stored) {
    const auto reading = london_reading(stored);
    return reading ? reading->substr(0, 10) : "?";
}

std::string london_time_of_day(std::string_view stored) {
    const auto reading = london_reading(stored);
    return reading ? reading->substr(11, 5) : "?";
}

// The order of the arguments does not matter. The difference is taken in UTC, so a clock change
// within the span adds or removes nothing.
std::int64_t span_seconds(std::string_view start, std::string_view end) {
    const auto a = parse_stored_reading(start);
    const auto b = parse_stored_reading(end);
    if (!a || !b) return 0;
    return std::llabs(*b - *a);
}

}  // namespace quenlark
