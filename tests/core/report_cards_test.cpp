// The report added up by the core: London days and their clock changes, the cards' totals (own
// and sub-tasks' entries to the second), days and the grand total (the cards as shown), a card's entries a page at a time, and the one writer of the report's text.
#include "support.hpp"

#include <quenlark/connection.hpp>
#include <quenlark/tasks.hpp>

#include <algorithm>
#include <fstream>

#include <quenlark/durations.hpp>
#include <quenlark/london_clock.hpp>
#include <quenlark/reports.hpp>
#include <quenlark/spreadsheet_cell.hpp>

namespace qtest {
namespace {

using quenlark::CivilDay;

// --- London days ------------------------------------------------------------------------------

struct DayBoundsCase {
    // Also becomes the test's name through the generator at the end of the table, so it must be
    // unique there and hold only letters, digits and underscores.
    const char* name;
    CivilDay from, to;
    const char* startedAt;
    const char* endedAt;
};

class LondonDayBounds : public testing::TestWithParam<DayBoundsCase> {};

// The end is the last second of the day, not the next midnight, so a range takes in both of its
// ends. In summer London is an hour ahead of UTC: June 16 runs from 23:00:00 on June 15 to
// 22:59:59 on June 16.
TEST_P(LondonDayBounds, AreTheStoredUtcReadingsOfLondonsMidnights) {
    const auto& c = GetParam();
    EXPECT_EQ(quenlark::london_day_start(c.from), c.startedAt) << c.name;
    EXPECT_EQ(quenlark::london_day_end(c.to), c.endedAt) << c.name;
}

// The offset has to be found for each end by itself. The week across the spring change starts at a
// midnight equal to UTC and ends at one an hour ahead. The spring change day is 23 hours long
// (00:00:00 to 22:59:59), the autumn one 25 (23:00:00 the day before to 23:59:59).
INSTANTIATE_TEST_SUITE_P(
    Table, LondonDayBounds,
    testing::Values(
        DayBoundsCase{"aWinterDay", {2026, 1, 15}, {2026, 1, 15}, "2026-01-15 00:00:00", "2026-01-15 23:59:59"},
        DayBoundsCase{"aSummerDay", {2026, 6, 16}, {2026, 6, 16}, "2026-06-15 23:00:00", "2026-06-16 22:59:59"},
        DayBoundsCase{"aWeekAcrossTheSpringChange", {2026, 3, 26}, {2026, 4, 1}, "2026-03-26 00:00:00",
                      "2026-04-01 22:59:59"},
        DayBoundsCase{"theSpringChangeDay", {2026, 3, 29}, {2026, 3, 29}, "2026-03-29 00:00:00",
                      "2026-03-29 22:59:59"},
        DayBoundsCase{"theAutumnChangeDay", {2026, 10, 25}, {2026, 10, 25}, "2026-10-24 23:00:00",
                      "2026-10-25 23:59:59"},
        DayBoundsCase{"anotherYearsChanges", {2025, 3, 30}, {2025, 10, 26}, "2025-03-30 00:00:00",
                      "2025-10-26 23:59:59"},
        DayBoundsCase{"aLeapDay", {2028, 2, 29}, {2028, 2, 29}, "2028-02-29 00:00:00", "2028-02-29 23:59:59"},
        DayBoundsCase{"theYearsEnd", {2025, 12, 31}, {2025, 12, 31}, "2025-12-31 00:00:00", "2025-12-31 23:59:59"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LondonDays, ReadOnlyRealCalendarDaysWrittenYyyyMmDd) {
    struct Case {
        const char* text;
        std::optional<CivilDay> day;
    };
    // Both the form and the calendar count: 2028 is a leap year and 2026 is not, so February 29 is
    // read in one and refused in the other. A missing leading zero, a time after the day, month
    // 13, day 0 and year 0 are refused as well, with nullopt and not with a nearby day.
    const Case cases[] = {
        {"2026-06-16", CivilDay{2026, 6, 16}}, {"2028-02-29", CivilDay{2028, 2, 29}},
        {"2026-02-29", std::nullopt},          {"2026-13-01", std::nullopt},
        {"2026-6-16", std::nullopt},           {"16/06/2026", std::nullopt},
        {"2026-06-16 00:00:00", std::nullopt}, {"", std::nullopt},
        {"0000-01-01", std::nullopt},          {"2026-06-00", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(quenlark::parse_civil_day(c.text), c.day) << c.text;
}

TEST(LondonDays, SummerTimeRunsBetweenTheLastSundaysAtOneUtc) {
    // Both years given are included, so 2025 to 2027 makes three spans. The readings are UTC,
    // which is why both changes fall at 01:00:00 although London's clocks read differently at the
    // two moments.
    const auto spans = quenlark::london_summer_times(2025, 2027);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].from, "2025-03-30 01:00:00");
    EXPECT_EQ(spans[0].until, "2025-10-26 01:00:00");
    EXPECT_EQ(spans[1].from, "2026-03-29 01:00:00");
    EXPECT_EQ(spans[1].until, "2026-10-25 01:00:00");
    EXPECT_EQ(spans[2].from, "2027-03-28 01:00:00");
    EXPECT_EQ(spans[2].until, "2027-10-31 01:00:00");
}

// --- cells a spreadsheet cannot run ------------------------------------------------------------

TEST(SpreadsheetCells, StayInertAndOnOneLine) {
    struct Case {
        const char* name;
        std::string text;
        std::string cell;
    };
    // The apostrophe is decided on the text's first character as it was given: a leading tab gets
    // one although it then turns into a blank, while a text that starts with a real blank does
    // not. Tabs and line ends become one blank each, with a carriage return and line feed pair
    // counted as one, so a cell can't break a row.
    const Case cases[] = {
        {"a formula", R"(=HYPERLINK("http://x","y"))", R"('=HYPERLINK("http://x","y"))"},
        {"a sum by plus", "+1+1", "'+1+1"},
        {"an at-function", "@SUM(A1)", "'@SUM(A1)"},
        {"a minus", "-2+3", "'-2+3"},
        {"a leading tab", "\t=1+1", "' =1+1"},
        {"a leading carriage return", "\r=1+1", "' =1+1"},
        {"a leading blank is kept, not trimmed", " =1+1", " =1+1"},
        {"inner tabs", "night\tshift", "night shift"},
        {"inner line ends, one space each", "one\ntwo\r\nthree\rfour", "one two three four"},
        {"trailing blanks are kept", "tidy  ", "tidy  "},
        {"plain words", "Deploy the release", "Deploy the release"},
        {"a sign later in the text", "a=b+c", "a=b+c"},
        {"empty", "", ""},
        {"utf-8", "Café – déjà vu", "Café – déjà vu"},
    };
    for (const auto& c : cases) EXPECT_EQ(quenlark::spreadsheet_safe_cell(c.text), c.cell) << c.name;
}

TEST(SpreadsheetCells, QuoteCommasAndQuotesInCsv) {
    EXPECT_EQ(quenlark::csv_field("plain"), "plain");
    EXPECT_EQ(quenlark::csv_field("a, b"), "\"a, b\"");
    // The input already carries its apostrophe, which ends up inside the quotes. Inner quotes are
    // doubled. The raw string needs the delimiter x because the expected text itself holds a
    // closing bracket followed by a quote.
    EXPECT_EQ(quenlark::csv_field(R"('=HYPERLINK("http://x","y"))"), R"x("'=HYPERLINK(""http://x"",""y"")")x");
}

// --- the report ----------------------------------------------------------------------------------

class ReportCards : public DbTest {
protected:
    // Overriding SetUp replaces the base class's, so it is called by hand, and before addSprint,
    // which needs the fixture prepared. Googletest builds a new fixture for each test, so each
    // gets a sprint_ of its own.
    void SetUp() override {
        DbTest::SetUp();
        sprint_ = addSprint();
    }

    Call cards(const std::string& from, const std::string& to) {
        return call("get_report_cards", Json{{"sprintId", sprint_}, {"fromDay", from}, {"toDay", to}});
    }
    // The answer's body is the report's text wrapped as a JSON string, so callers unwrap it with
    // json().get<std::string>() before comparing.
    Call text(const std::string& from, const std::string& to, const std::string& format) {
        return call("get_report_text", Json{{"sprintId", sprint_}, {"fromDay", from}, {"toDay", to}, {"format", format}});
    }

    int sprint_ = 0;
};

// cardSeconds is the exact sum of own and sub-task entries; rangeSeconds is not that sum in
// general. 3610 seconds (60m10s) count as 61 minutes in the range and 200 seconds (3m20s) as 3, so
// a change to the rounding has to satisfy both cases.
struct TotalsCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> own;
    std::vector<std::pair<const char*, const char*>> sub;
    long cardSeconds;
    long subSeconds;
    long rangeSeconds;  // the card as shown, in whole minutes
};

// The parameter comes in through WithParamInterface because ReportCards already derives from
// googletest's Test; TestWithParam would bring in a second copy of that base.
class CardTotals : public ReportCards, public testing::WithParamInterface<TotalsCase> {};

// Counted by the database: own entries to the second, a sub-task's to the second both in its
// card and in its own pill; the range's total is the card as shown.
TEST_P(CardTotals, FollowTheWindowsRules) {
    const auto& c = GetParam();
    const int card = addTask(sprint_, "Card", 0);
    const int sub = addTask(sprint_, "Sub", 0, card);
    for (auto [start, end] : c.own) addEntry(card, start, end);
    for (auto [start, end] : c.sub) addEntry(sub, start, end);
    const auto answer = cards("2026-01-15", "2026-01-15").json();
    // One card in every case: the sub-task is listed inside its parent and not beside it, and a
    // card whose only entry has an unreadable end is still there, with 0 seconds. An end before
    // its start counts by its length, so 09:30 to 09:00 gives 1800.
    ASSERT_EQ(answer["cards"].size(), 1u) << answer.dump();
    const auto& shown = answer["cards"][0];
    EXPECT_EQ(shown["task_id"], card);
    EXPECT_EQ(shown["text"], "Card");
    EXPECT_EQ(shown["total_seconds"], c.cardSeconds) << c.name;
    EXPECT_EQ(answer["total_seconds"], c.rangeSeconds) << c.name;
    // The sub-task exists in every case, but without entries in the range it is left out of its
    // card.
    if (c.sub.empty()) {
        EXPECT_TRUE(shown["subtasks"].empty());
    } else {
        ASSERT_EQ(shown["subtasks"].size(), 1u);
        EXPECT_EQ(shown["subtasks"][0]["seconds"], c.subSeconds) << c.name;
        EXPECT_EQ(shown["subtasks"][0]["text"], "Sub");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CardTotals,
    testing::Values(
        TotalsCase{"thirtySecondsAnd59m40s", {{"2026-01-15 09:00:00", "2026-01-15 09:00:30"}, {"2026-01-15 10:00:00", "2026-01-15 10:59:40"}}, {}, 3610, 0, 61 * 60},
        TotalsCase{"exactlyOneHour", {{"2026-01-15 09:00:00", "2026-01-15 10:00:00"}}, {}, 3600, 0, 3600},
        TotalsCase{"anEndBeforeItsStart", {{"2026-01-15 09:30:00", "2026-01-15 09:00:00"}}, {}, 1800, 0, 1800},
        // A parent over its only sub-task whose entries list 2, 0 and 2 minutes: 3m, as the pill.
        TotalsCase{"aParentShowsWhatItsOnlySubTaskShows", {}, {{"2026-01-15 10:00:00", "2026-01-15 10:01:30"}, {"2026-01-15 10:10:00", "2026-01-15 10:10:20"}, {"2026-01-15 10:20:00", "2026-01-15 10:21:30"}}, 200, 200, 3 * 60},
        TotalsCase{"ownSecondsPlusSubTaskSeconds", {{"2026-01-15 09:00:00", "2026-01-15 09:30:30"}}, {{"2026-01-15 10:00:00", "2026-01-15 10:40:59"}}, 1830 + 2459, 2459, 72 * 60},
        TotalsCase{"aParentWithoutEntriesOfItsOwn", {}, {{"2026-01-15 10:00:00", "2026-01-15 10:20:30"}, {"2026-01-15 12:00:00", "2026-01-15 12:45:00"}}, 1230 + 2700, 1230 + 2700, 66 * 60},
        TotalsCase{"unreadableReadingsCountNothing", {{"2026-01-15 09:00:00", "not a time"}}, {}, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportCards, CountEntriesOnTheLondonDayTheyStart) {
    const int task = addTask(sprint_, "Deploy", 0);
    addEntry(task, "2026-06-15 22:30:00", "2026-06-15 23:00:00");  // Jun 15, 11:30 PM in London
    addEntry(task, "2026-06-15 23:30:00", "2026-06-16 00:00:00");  // Jun 16, 12:30 AM
    addEntry(task, "2026-06-16 22:59:59", "2026-06-16 23:00:59");  // Jun 16, 11:59:59 PM
    addEntry(task, "2026-06-16 23:00:00", "2026-06-16 23:10:00");  // Jun 17
    const auto day = cards("2026-06-16", "2026-06-16").json();
    // The second and third entries count. The third starts one second before London's midnight and
    // belongs to June 16 with its whole 60 seconds, although nearly all of them fall on June 17:
    // an entry is not split between days.
    EXPECT_EQ(day["entry_count"], 2);
    EXPECT_EQ(day["total_seconds"], 1800 + 60);
    EXPECT_EQ(day["days"], Json::parse(R"([{"day":"2026-06-16","seconds":1860,"entry_count":2}])"));
}

TEST_F(ReportCards, TotalEachDayAcrossBothClockChanges) {
    const int card = addTask(sprint_, "Card", 0);
    const int sub = addTask(sprint_, "Sub", 0, card);
    // Spring, 2026-03-29: London midnight is still 00:00 UTC; the next one is 23:00 UTC.
    addEntry(card, "2026-03-29 00:00:00", "2026-03-29 00:10:00");
    addEntry(sub, "2026-03-29 22:59:59", "2026-03-29 23:10:58");  // 10m59s
    addEntry(card, "2026-03-29 23:00:00", "2026-03-29 23:05:00");  // Mar 30
    // Autumn, 2026-10-25: that day starts at 23:00 UTC the day before and is 25 hours long.
    addEntry(card, "2026-10-24 22:59:59", "2026-10-24 23:00:59");  // Oct 24
    addEntry(card, "2026-10-24 23:00:00", "2026-10-24 23:30:00");  // Oct 25
    addEntry(sub, "2026-10-25 23:59:59", "2026-10-26 00:01:00");   // Oct 25: 1m1s
    addEntry(card, "2026-10-26 00:00:00", "2026-10-26 00:01:00");  // Oct 26
    // The range starts on March 28, which has no entries and therefore gets no row. March 29 holds
    // 600 seconds of the card and 659 of its sub-task, 1259 in all; the entry at 23:00 UTC is
    // already March 30 in London.
    const auto spring = cards("2026-03-28", "2026-03-30").json();
    EXPECT_EQ(spring["days"], Json::parse(R"([{"day":"2026-03-29","seconds":1259,"entry_count":2},
                                               {"day":"2026-03-30","seconds":300,"entry_count":1}])"));
    EXPECT_EQ(spring["total_seconds"], 1560);  // 1559 seconds show as 26m
    const auto autumn = cards("2026-10-24", "2026-10-26").json();
    EXPECT_EQ(autumn["days"], Json::parse(R"([{"day":"2026-10-24","seconds":60,"entry_count":1},
                                               {"day":"2026-10-25","seconds":1861,"entry_count":2},
                                               {"day":"2026-10-26","seconds":60,"entry_count":1}])"));
    // The card keeps the exact sum, 60 + 1800 + 61 + 60 = 1981, while the range's total is in
    // whole minutes, 33 * 60 = 1980. The two may differ, so neither can stand in for the other.
    EXPECT_EQ(autumn["cards"][0]["total_seconds"], 1981);
    EXPECT_EQ(autumn["total_seconds"], 1980);
    EXPECT_EQ(autumn["cards"][0]["subtasks"][0]["seconds"], 61);
}

TEST_F(ReportCards, HoldNothingForAFromDayAfterTheToDayOrAnotherSprint) {
    const int task = addTask(sprint_, "Deploy", 0);
    addEntry(task, "2026-01-15 10:00:00", "2026-01-15 10:30:00");
    // A reversed range and an unknown sprint are not errors: both give the full shape with zeros
    // and empty arrays, so a reader needs no special case for them.
    const Json empty = Json::parse(R"({"total_seconds":0,"entry_count":0,"days":[],"cards":[]})");
    EXPECT_EQ(cards("2026-01-16", "2026-01-15").json(), empty);
    EXPECT_EQ(call("get_report_cards", Json{{"sprintId", 99}, {"fromDay", "2026-01-15"}, {"toDay", "2026-01-15"}}).json(), empty);
}

TEST_F(ReportCards, RefuseDaysNotWrittenYyyyMmDd) {
    // Only the first day is badly written, and the message has to name that argument and the
    // command. The format below is tried with two good days, so its refusal can't come from them.
    const auto refused = cards("15/01/2026", "2026-01-15");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.body, "invalid args `fromDay` for command `get_report_cards`: expected a day written yyyy-MM-dd");
    const auto format = text("2026-01-15", "2026-01-15", "xlsx");
    EXPECT_FALSE(format.ok);
    EXPECT_EQ(format.body, "invalid args `format` for command `get_report_text`: expected \"tsv\", \"csv\" or \"json\"");
}

TEST_F(ReportCards, AnswerACardsEntriesAPageAtATime) {
    const int card = addTask(sprint_, "Card", 0);
    const int sub = addTask(sprint_, "Sub", 0, card);
    const int other = addTask(sprint_, "Other", 1);
    const int a = addEntry(card, "2026-01-15 09:00:00", "2026-01-15 09:10:00");
    const int b = addEntry(sub, "2026-01-15 08:00:00", "2026-01-15 08:10:00");
    const int c = addEntry(card, "2026-01-15 11:00:00", "2026-01-15 11:10:00");
    addEntry(other, "2026-01-15 10:00:00", "2026-01-15 10:10:00");
    addEntry(card, "2026-01-16 10:00:00", "2026-01-16 10:10:00");
    // taskId is taken as Json so that the same helper can pass either a number or null, which asks
    // for the entries of the whole sprint.
    auto page = [&](Json taskId, int offset, int limit) {
        const auto answer = call("get_report_entries", Json{{"sprintId", sprint_}, {"fromDay", "2026-01-15"},
                                                             {"toDay", "2026-01-15"}, {"taskId", taskId},
                                                             {"offset", offset}, {"limit", limit}});
        EXPECT_TRUE(answer.ok) << answer.body;
        const Json json = answer.json();
        std::vector<int> ids;
        for (const auto& entry : json["entries"]) ids.push_back(entry["id"]);
        return std::make_pair(ids, json["has_more"].get<bool>());
    };
    // Pages follow the start time and not the order of insertion: b starts at 08:00, a at 09:00
    // and c at 11:00. The sub-task's entry b counts among its parent's, and has_more is true
    // because c is left over.
    EXPECT_EQ(page(card, 0, 2), std::make_pair(std::vector<int>{b, a}, true));
    EXPECT_EQ(page(card, 2, 2), std::make_pair(std::vector<int>{c}, false));
    // Without a task the other card's entry joins in, which makes four; the entry of January 16
    // stays outside the range.
    EXPECT_EQ(page(nullptr, 0, 10).first.size(), 4u);
    EXPECT_FALSE(call("get_report_entries", Json{{"sprintId", sprint_}, {"fromDay", "2026-01-15"}, {"toDay", "2026-01-15"},
                                                 {"taskId", card}, {"offset", 0}, {"limit", 0}}).ok);
}

TEST_F(ReportCards, TimesheetCountsEachCardPerDay) {
    const int card = addTask(sprint_, "Card", 0);
    const int sub = addTask(sprint_, "Sub", 0, card);
    const int other = addTask(sprint_, "Other", 1);
    addEntry(card, "2026-01-12 09:00:00", "2026-01-12 09:10:30");
    addEntry(sub, "2026-01-12 10:00:00", "2026-01-12 10:10:30");
    addEntry(other, "2026-01-14 10:00:00", "2026-01-14 11:00:00");
    const auto answer = call("get_report_timesheet", Json{{"sprintId", sprint_}, {"fromDay", "2026-01-12"}, {"toDay", "2026-01-18"}});
    // The card's 630 seconds and its sub-task's 630 add up to 1260 on one day under the parent's
    // id. Days without entries are left out, so a row may hold fewer than the seven days asked
    // for. The raw string is cut open to put in the ids given out at run time.
    EXPECT_EQ(answer.json(), Json::parse(R"([{"task_id":)" + std::to_string(card) +
                                         R"(,"days":[{"day":"2026-01-12","seconds":1260,"entry_count":2}]},{"task_id":)" +
                                         std::to_string(other) +
                                         R"(,"days":[{"day":"2026-01-14","seconds":3600,"entry_count":1}]}])"));
}

TEST_F(ReportCards, WriteTheCopiedRowsAndFilesFromOneWriterWithInertCells) {
    const int card = addTask(sprint_, R"(=HYPERLINK("http://x","y"))", 0);
    const int sub = addTask(sprint_, "+1+1", 0, card);
    addEntry(card, "2026-06-15 23:30:00", "2026-06-16 00:15:30", std::string("@SUM(A1)\tthen\nmore"));
    addEntry(sub, "2026-06-16 09:00:00", "2026-06-16 09:10:29", std::string("-2+3, said \"they\""));
    // The first entry starts at 23:30 UTC on June 15, which is 00:30 on June 16 in London, so it
    // falls in the range and is written with London's date and times. Its 45m30s become 46 minutes
    // and the 10m29s of the second become 10. The tab and the line end in the note turn into
    // blanks, which keeps the row at seven cells.
    const auto tsv = text("2026-06-16", "2026-06-16", "tsv");
    ASSERT_TRUE(tsv.ok) << tsv.body;
    EXPECT_EQ(tsv.json().get<std::string>(),
              "Task\tSub-task\tDate\tStart\tEnd\tMinutes\tNote\n"
              "'=HYPERLINK(\"http://x\",\"y\")\t\t2026-06-16\t00:30\t01:15\t46\t'@SUM(A1) then more\n"
              "'=HYPERLINK(\"http://x\",\"y\")\t'+1+1\t2026-06-16\t10:00\t10:10\t10\t'-2+3, said \"they\"\n");
    // Same rows as above with CSV's line ends and quoting: only cells that hold a comma or a quote
    // are quoted, so the note that starts with '@SUM stays bare.
    EXPECT_EQ(text("2026-06-16", "2026-06-16", "csv").json().get<std::string>(),
              "Task,Sub-task,Date,Start,End,Minutes,Note\r\n"
              "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",,2026-06-16,00:30,01:15,46,'@SUM(A1) then more\r\n"
              "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",'+1+1,2026-06-16,10:00,10:10,10,\"'-2+3, said \"\"they\"\"\"\r\n");
    // Parsed twice: json() unwraps the answer's string, and its content is a JSON document of its
    // own.
    const auto json = Json::parse(text("2026-06-16", "2026-06-16", "json").json().get<std::string>());
    EXPECT_EQ(json["from_day"], "2026-06-16");
    EXPECT_EQ(json["report"]["total_seconds"], 56 * 60);  // 2730 + 629 seconds show as 56m
    ASSERT_EQ(json["entries"].size(), 2u);
    // Read by programs, not spreadsheets: texts as stored.
    EXPECT_EQ(json["entries"][0], Json::parse(R"x({"task":"=HYPERLINK(\"http://x\",\"y\")","sub_task":null,
        "date":"2026-06-16","start":"00:30","end":"01:15","minutes":46,"note":"@SUM(A1)\tthen\nmore"})x"));
    EXPECT_EQ(json["entries"][1]["sub_task"], "+1+1");
    // A reversed range still writes the heading row, so the text is never empty.
    EXPECT_EQ(text("2026-06-17", "2026-06-16", "tsv").json().get<std::string>(), "Task\tSub-task\tDate\tStart\tEnd\tMinutes\tNote\n");
}

// Every front end's figures for one sprint, on the fixture shared with the pages' tests
// (tests/fixtures/report-parity.json): a row and `tasks` agree, and the cards, their sub-cards,
// the range's total, the terminal's report, the copied rows and both CSV files agree.
TEST_F(ReportCards, EveryFrontEndCountsTheSharedFixtureAlike) {
    std::ifstream in(std::string(QUENLARK_FIXTURES) + "/report-parity.json");
    const Json fixture = Json::parse(in);
    const Json& expected = fixture["expected"];
    const int sprintId = fixture["sprint_id"].get<int>();
    // SetUp has already added a sprint, which may hold the fixture's id; OR IGNORE then keeps that
    // row. A newly added one is not marked as current.
    exec("INSERT OR IGNORE INTO sprints (id, is_current) VALUES (" + std::to_string(sprintId) + ", 0)");
    for (const auto& task : fixture["tasks"]) {
        auto connection = open();
        // The ids are written explicitly because the expected figures refer to tasks by id. A null
        // parent is bound as an empty optional, which keeps a top-level task apart from a
        // sub-task.
        connection.prepare("INSERT INTO tasks (id, sprint_id, text, parent_task_id, time_estimate_in_minutes) VALUES (?, ?, ?, ?, ?)")
            .bind(1, task["id"].get<int>())
            .bind(2, sprintId)
            .bind(3, task["text"].get<std::string>())
            .bind(4, task["parent_task_id"].is_null() ? std::optional<std::int32_t>() : task["parent_task_id"].get<int>())
            .bind(5, task["time_estimate_in_minutes"].get<int>())
            .run();
    }
    for (const auto& entry : fixture["entries"]) {
        auto connection = open();
        connection.prepare("INSERT INTO time_entries (id, task_id, note, created_at, ended_at) VALUES (?, ?, ?, ?, ?)")
            .bind(1, entry["id"].get<int>())
            .bind(2, entry["task_id"].get<int>())
            .bind(3, entry["note"].is_null() ? std::optional<std::string>() : entry["note"].get<std::string>())
            .bind(4, entry["created_at"].get<std::string>())
            .bind(5, entry["ended_at"].get<std::string>())
            .run();
    }

    // A task's spent minutes, as `quenlark-cli tasks` prints them and the window's rows count.
    Json spent = Json::object();
    auto connection = quenlark::establish_connection(quenlark::appConfig());
    for (const auto& node : quenlark::tasks::task_tree(connection, sprintId)) {
        // Parents and sub-tasks go into one flat object, keyed by id as text because JSON keys are
        // strings. The comparison covers the whole object, so a task missing from either side
        // fails it too.
        spent[std::to_string(node.id)] = node.spentSeconds / 60;
        for (const auto& sub : node.subtasks) spent[std::to_string(sub.id)] = sub.spentSeconds / 60;
    }
    EXPECT_EQ(spent, expected["spent_minutes"]);

    // The window's cards and the range's total.
    const Json args{{"sprintId", sprintId}, {"fromDay", fixture["from_day"]}, {"toDay", fixture["to_day"]}};
    const auto answer = call("get_report_cards", args).json();
    Json shown = Json::array();
    long cardSeconds = 0;
    // The answer is rebuilt with just the fields the fixture lists, plus the text made from the
    // seconds. As arrays are compared, the order of cards and sub-cards has to match as well.
    for (const auto& card : answer["cards"]) {
        Json subs = Json::array();
        for (const auto& sub : card["subtasks"])
            subs.push_back({{"task_id", sub["task_id"]}, {"seconds", sub["seconds"]},
                            {"shown", quenlark::durations::total_text(sub["seconds"].get<long>())}});
        shown.push_back({{"task_id", card["task_id"]}, {"total_seconds", card["total_seconds"]},
                         {"shown", quenlark::durations::total_text(card["total_seconds"].get<long>())}, {"subtasks", subs}});
        cardSeconds += card["total_seconds"].get<long>();
    }
    EXPECT_EQ(shown, expected["cards"]);
    EXPECT_EQ(answer["total_seconds"], expected["total_seconds"]);
    EXPECT_EQ(quenlark::durations::total_text(answer["total_seconds"].get<long>()), expected["total_shown"]);
    long days = 0;
    for (const auto& day : answer["days"]) days += day["seconds"].get<long>();
    // The days add up to the cards' exact seconds, not to the range's total, which is rounded to
    // whole minutes.
    EXPECT_EQ(days, cardSeconds);

    // The terminal's report: the same cards, sub-cards and total.
    const auto report = quenlark::reports::report(quenlark::appConfig(), sprintId,
                                                     *quenlark::reports::Day::parse(fixture["from_day"].get<std::string>()),
                                                     *quenlark::reports::Day::parse(fixture["to_day"].get<std::string>()));
    // An assertion and not an expectation, because the loop uses the report's positions to index
    // the fixture's arrays and must not run past their end. The sub-tasks are guarded in the same
    // way.
    ASSERT_EQ(report.lines.size(), expected["cards"].size());
    for (std::size_t i = 0; i < report.lines.size(); ++i) {
        EXPECT_EQ(report.lines[i].totalSeconds, expected["cards"][i]["total_seconds"]);
        ASSERT_EQ(report.lines[i].subtasks.size(), expected["cards"][i]["subtasks"].size());
        for (std::size_t j = 0; j < report.lines[i].subtasks.size(); ++j)
            EXPECT_EQ(report.lines[i].subtasks[j].totalSeconds, expected["cards"][i]["subtasks"][j]["seconds"]);
    }
    EXPECT_EQ(report.totalSeconds, expected["total_seconds"]);

    // The copied rows, the saved CSV file and the terminal's CSV: one row per entry, the same cells.
    Json rowsArgs = args;
    rowsArgs["format"] = "tsv";
    const auto rows = expected["rows"].get<std::string>();
    EXPECT_EQ(call("get_report_text", rowsArgs).json().get<std::string>(), rows);
    std::string csv;
    // The expected CSV is made from the tab-separated rows by swapping tabs for commas, which
    // holds only while no cell in the fixture has a comma or a quote. A cell that did would be
    // quoted by the real writer and fail the comparison.
    for (const auto& line : lines_of(rows)) {
        std::string row = line;
        std::replace(row.begin(), row.end(), '\t', ',');
        csv += row + "\r\n";
    }
    rowsArgs["format"] = "csv";
    EXPECT_EQ(call("get_report_text", rowsArgs).json().get<std::string>(), csv);
    std::string terminalCsv;
    for (const auto& line : lines_of(quenlark::reports::report_csv(report))) {
        // Cuts up to the first comma, so the sprint column must not hold one itself. On a line
        // without a comma, find gives npos, adding 1 wraps it to 0, and the line stays whole.
        std::string row = line.substr(line.find(',') + 1);  // without its sprint column
        // Any carriage return left by the split is taken off before \r\n is added, so the
        // comparison is about the cells and does not depend on which line ends report_csv writes.
        if (!row.empty() && row.back() == '\r') row.pop_back();
        terminalCsv += row + "\r\n";
    }
    EXPECT_EQ(terminalCsv, csv);
}

}  // namespace
}  // namespace qtest
