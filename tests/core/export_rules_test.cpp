// The pure rules behind the terminal's report, the CSV export and the backups.
#include <gtest/gtest.h>

#include <quenlark/backups.hpp>
#include <quenlark/london_clock.hpp>
#include <quenlark/spreadsheet_cell.hpp>

namespace {

using namespace quenlark;

// Table-driven checks of how stored UTC readings map to London days and clock times, how text
// becomes a CSV or TSV cell, and which backup copies a rotation removes. A table row pairs an
// input with its exact expected output, and the loop below it streams a label so that a failure
// names its row. The rotation functions work on names and day strings alone, so no files are
// needed. The last test differs: it runs on a database and depends on the order of its calls,
// because a change watch compares with what it saw before.
struct BoundsCase {
    int y, m, d;
    const char* start;
    const char* end;
};

TEST(LondonDays, BoundsFollowSummerTime) {
    // Start and end are both inclusive UTC seconds of one London day, and their offsets can
    // differ. On 2026-03-29 the day starts at offset 0 and ends at UTC+1, so 23:59:59 in London is
    // stored as 22:59:59.
    const BoundsCase cases[] = {
        {2026, 12, 1, "2026-12-01 00:00:00", "2026-12-01 23:59:59"},  // winter: UTC
        {2026, 6, 16, "2026-06-15 23:00:00", "2026-06-16 22:59:59"},  // summer: UTC+1
        {2026, 3, 29, "2026-03-29 00:00:00", "2026-03-29 22:59:59"},  // spring forward: 23 hours
        {2026, 10, 25, "2026-10-24 23:00:00", "2026-10-25 23:59:59"},  // fall back: 25 hours
        {2024, 2, 29, "2024-02-29 00:00:00", "2024-02-29 23:59:59"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(london_day_start({c.y, c.m, c.d}), c.start) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(london_day_end({c.y, c.m, c.d}), c.end) << c.y << "-" << c.m << "-" << c.d;
    }
}

TEST(LondonDays, StoredReadingsOnLondonsClock) {
    // The date has to come from the shifted time: 23:30 UTC on 15 June is already 00:30 on the
    // 16th. Seconds are cut off, not rounded. On 25 October the shown clock steps back from 01:59
    // to 01:00 within one stored second.
    const std::pair<const char*, const char*> cases[] = {
        {"2026-06-15 23:30:00", "2026-06-16 00:30"},
        {"2026-03-29 00:59:59", "2026-03-29 00:59"},
        {"2026-03-29 01:00:00", "2026-03-29 02:00"},
        {"2026-10-25 00:59:59", "2026-10-25 01:59"},
        {"2026-10-25 01:00:00", "2026-10-25 01:00"},
        {"2026-12-01T10:00:00.250", "2026-12-01 10:00"},
        {"yesterday", "? ?"},
    };
    // An unreadable reading gives "?" from both functions, hence "? ?" after the join.
    for (const auto& [stored, shown] : cases)
        EXPECT_EQ(london_date(stored) + " " + london_time_of_day(stored), shown) << stored;
    // The second reading is a minute before the first, yet the result is 60 and not -60.
    EXPECT_EQ(span_seconds("2026-12-01 10:00:00", "2026-12-01 09:59:00"), 60) << "a span, as the pages count it";
    EXPECT_EQ(span_seconds("2026-12-01 10:00:00", "bad"), 0);
    // The text has the right shape, but February has no 30th, so the calendar is checked as well.
    EXPECT_FALSE(parse_stored_reading("2026-02-30 10:00:00"));
}

TEST(SpreadsheetCells, FormulaTriggersAndSeparators) {
    // The apostrophe is decided on the original first character, before tabs and line ends become
    // spaces: "\tlead" ends as "' lead". Quoting comes last, so the apostrophe of "=a,b" sits
    // inside the quotes.
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"=SUM(A1)", "'=SUM(A1)"},
        {"+1", "'+1"},
        {"-2", "'-2"},
        {"@user", "'@user"},
        {"\tlead", "' lead"},
        {"\rlead", "' lead"},
        {"a\tb\r\nc", "a b c"},  // a line end is one space, whatever its bytes
        {"a, b", "\"a, b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"=a,b", "\"'=a,b\""},
        {"mid=dle", "mid=dle"},
        {"", ""},
    };
    for (const auto& [text, cell] : cases) EXPECT_EQ(csv_row({text}), std::string(cell) + "\r\n") << text;
    // The empty last cell still gets its separator, which keeps the column count.
    EXPECT_EQ(csv_row({"a", "=b", ""}), "a,'=b,\r\n");
    // A comma needs no quotes between tabs, and the row ends in a bare line feed, unlike CSV.
    EXPECT_EQ(tsv_row({"a", "=b", "c,d", ""}), "a\t'=b\tc,d\t\n");
}

TEST(BackupRotation, NamesOfDailyCopies) {
    using backups::daily_copy_day;
    EXPECT_EQ(daily_copy_day("data-2026-12-14.db"), "2026-12-14");
    // The whole name must match, and month 13 fails although its digits fit the pattern.
    for (const char* other : {"data-2026-12-14.db.partial", "before-restore-2026-12-14.db", "data-2026-13-01.db", "notes.txt"})
        EXPECT_FALSE(daily_copy_day(other)) << other;
}

struct RotationCase {
    const char* what;
    std::vector<std::string> days;
    std::string today;
    std::vector<std::string> pruned;
};

// 7 daily copies, today's among them, then the newest copy of each of the 4 weeks (Monday to
// Sunday) before the week of the oldest daily copy.
TEST(BackupRotation, KeepsTodayThenSevenDailyThenFourWeeksFurtherBack) {
    // In the first case 2 to 8 February fill the daily slots. The week before them holds the 26th
    // and 27th of January, so the older 26th goes, while the 19th, 12th and 5th stand for the
    // other three weeks.
    const RotationCase cases[] = {
        {"the weekly copies start in the week before the daily ones",
         {"2026-01-05", "2026-01-12", "2026-01-19", "2026-01-26", "2026-01-27", "2026-02-02", "2026-02-03",
          "2026-02-04", "2026-02-05", "2026-02-06", "2026-02-07", "2026-02-08"},
         "2026-02-08",
         {"2026-01-26"}},
        {"a fifth week further back goes",
         {"2025-12-29", "2026-01-05", "2026-01-12", "2026-01-19", "2026-01-26", "2026-02-02", "2026-02-03",
          "2026-02-04", "2026-02-05", "2026-02-06", "2026-02-07", "2026-02-08"},
         "2026-02-08",
         {"2025-12-29"}},
        {"older days of the oldest daily copy's week are not a weekly copy",
         {"2026-01-28", "2026-02-02", "2026-02-03", "2026-02-04", "2026-02-05", "2026-02-06", "2026-02-07",
          "2026-02-08", "2026-02-09", "2026-02-10"},
         "2026-02-10",
         {"2026-02-03", "2026-02-02"}},
        {"copies named for later days never push out today's",
         {"2026-12-03", "2026-12-15", "2026-12-16", "2026-12-17", "2026-12-18", "2026-12-19", "2026-12-20",
          "2026-12-21"},
         "2026-12-03",
         {"2026-12-15"}},
        {"fewer copies than slots", {"2026-02-07", "2026-02-08"}, "2026-02-08", {}},
        {"no copy today (after a restore)",
         {"2026-02-01", "2026-02-02", "2026-02-03", "2026-02-04", "2026-02-05", "2026-02-06", "2026-02-07"},
         "2026-02-10",
         {}},
    };
    // The comparison includes order: copies to prune come newest first.
    for (const auto& c : cases) EXPECT_EQ(backups::copies_to_prune(c.days, c.today), c.pruned) << c.what;
}

TEST(BackupRotation, KeepsTheFiveNewestCopiesMadeBeforeARestore) {
    EXPECT_TRUE(backups::is_before_restore_copy("before-restore-2026-12-14-10-00-00.db"));
    for (const char* other : {"data-2026-12-14.db", "before-restore-.db", "before-restore-2026-12-14-10-00-00.db.x.partial"})
        EXPECT_FALSE(backups::is_before_restore_copy(other)) << other;
    // The two copies of 14 December 10:00:00 both fall within the newest five, so their order
    // relative to each other does not matter here.
    const std::vector<std::string> names{
        "before-restore-2026-12-14-10-00-00.db",   "before-restore-2026-12-14-10-00-00-2.db",
        "before-restore-2026-12-13-09-00-00.db",   "before-restore-2026-12-15-08-00-00.db",
        "before-restore-2026-12-12-23-59-59.db",   "before-restore-2026-12-16-00-00-00.db",
        "before-restore-2026-11-01-00-00-00.db"};
    EXPECT_EQ(backups::before_restore_copies_to_prune(names),
              (std::vector<std::string>{"before-restore-2026-12-12-23-59-59.db", "before-restore-2026-11-01-00-00-00.db"}));
}

}  // namespace

#include <quenlark/change_watch.hpp>

#include "support.hpp"

namespace {

class ChangeWatchTest : public qtest::DbTest {};

TEST_F(ChangeWatchTest, SeesOtherConnectionsCommitsUntilSettled) {
    quenlark::ChangeWatch watch(quenlark::appConfig());
    EXPECT_FALSE(watch.changed()) << "the first reading is a baseline";
    EXPECT_FALSE(watch.changed());
    addSprint();
    EXPECT_TRUE(watch.changed());
    EXPECT_FALSE(watch.changed()) << "told once";
    // Without the settle that follows, this update would be reported just as the added sprint was.
    exec("UPDATE sprints SET is_current = 0");
    watch.settle();
    EXPECT_FALSE(watch.changed()) << "a settled change is not news";
}

}  // namespace
