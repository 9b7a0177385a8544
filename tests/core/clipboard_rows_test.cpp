// Tab-separated rows from the clipboard: how lines, columns, hours and descriptions are read,
// and the sprint an import creates.
#include "support.hpp"

#include <quenlark/error.hpp>

#include <quenlark/clipboard_import.hpp>

#include <cmath>
#include <limits>

namespace qtest {
namespace {

using quenlark::ImportedTsvRow;
using quenlark::ParsedRows;

// The two limits are where hours_to_minutes stops instead of overflowing.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Parsing prints diagnostic lines, which are captured to keep the test output readable and handed
// over when asked for. GoogleTest allows one capture of standard output at a time, so a caller
// must not hold its own around this.
ParsedRows parse(const std::string& text, std::string* out = nullptr) {
    testing::internal::CaptureStdout();
    auto rows = quenlark::parse_clipboard_rows(text);
    std::string written = testing::internal::GetCapturedStdout();
    if (out) *out = written;
    return rows;
}

// The lines carry no line end, so each case also covers a last line without one.
struct LineCase {
    const char* name;
    std::string line;
    // A row, no row (nullopt with error false), or the column-count error.
    std::optional<ImportedTsvRow> row;
    // With this set the test returns before it looks at the row, which is left empty.
    bool error = false;
};

// Without this GoogleTest would print the raw bytes of the struct in a failure. PrintToString
// escapes tabs and control characters, so the line stays readable.
void PrintTo(const LineCase& c, std::ostream* os) { *os << testing::PrintToString(c.line); }

class OneLine : public testing::TestWithParam<LineCase> {};

TEST_P(OneLine, GivesTheExpectedRow) {
    const auto& c = GetParam();
    auto parsed = parse(c.line);
    if (c.error) {
        EXPECT_EQ(parsed.error, quenlark::kTsvColumnsError);
        EXPECT_TRUE(parsed.rows.empty());
        return;
    }
    EXPECT_FALSE(parsed.error);
    if (c.row) {
        // ASSERT and not EXPECT: indexing an empty vector below would be undefined, so the test
        // has to stop here.
        ASSERT_EQ(parsed.rows.size(), 1u);
        EXPECT_EQ(parsed.rows[0].time_estimate_in_minutes, c.row->time_estimate_in_minutes);
        EXPECT_EQ(parsed.rows[0].description, c.row->description);
    } else {
        EXPECT_TRUE(parsed.rows.empty());
    }
}

// GoogleTest wants names that are unique within a suite and made of letters, digits and
// underscores, which is why the cases are named in one word.
std::string line_case_name(const testing::TestParamInfo<LineCase>& info) { return info.param.name; }

// The three builders keep the rule that a case is a row, nothing, or an error, so that the tables
// below cannot mix them.
LineCase row(const char* name, std::string line, std::int32_t minutes, std::string description) {
    return {name, std::move(line), ImportedTsvRow{minutes, std::move(description)}};
}
LineCase none(const char* name, std::string line) { return {name, std::move(line), std::nullopt}; }
LineCase error(const char* name, std::string line) { return {name, std::move(line), std::nullopt, true}; }

// Minutes are the first column times 60, so 1.5 gives 90 and 0.25 gives 15. The task is the last
// column that is not blank; in "2" and a tab that is the first column itself, which then serves as
// both. The row dropped here needs both the exact placeholder name and 0 minutes.
INSTANTIATE_TEST_SUITE_P(
    Examples, OneLine,
    testing::Values(row("TwoColumns", "2\tWrite the plan", 120, "Write the plan"),
                    row("MiddleColumnIgnored", "1.5\tDesign\tReview the docs", 90, "Review the docs"),
                    row("LastNonBlankColumnWins", "0.25\t\tFix the login\t\t", 15, "Fix the login"),
                    row("HoursThatDoNotParse", "abc\tPlan", 0, "Plan"),
                    row("OnlyTheFirstColumnFilled", "2\t", 120, "2"),
                    row("CommaIsNoDecimalPoint", "1,5\tPlan", 0, "Plan"),
                    none("UntitledWithoutEstimate", "0\tUntitled Task"),
                    error("OneColumn", "Only one column")),
    line_case_name);

// Two to five columns are accepted, counted before blank ones are skipped: a 1 and five tabs are
// six columns, although five are empty. Blank includes U+00A0 and U+3000. The description keeps
// its spaces while the estimate is trimmed. An unreadable estimate counts as 0, so the placeholder
// name is dropped with it too.
INSTANTIATE_TEST_SUITE_P(
    Columns, OneLine,
    testing::Values(row("FiveColumns", "1\ta\tb\tc\td", 60, "d"),
                    error("SixColumnsMostlyEmpty", "1\t\t\t\t\t"),
                    error("SixColumns", "1\ta\tb\tc\td\te"),
                    row("DescriptionKeepsItsSpaces", "2\t  Plan  ", 120, "  Plan  "),
                    row("BlankColumnsAfterFirst", "2\t \t\xC2\xA0", 120, "2"),
                    row("FirstColumnTrimmed", " \xE3\x80\x80" "1.5 \tX", 90, "X"),
                    row("UntitledWithEstimateIsKept", "0.5\tUntitled Task", 30, "Untitled Task"),
                    none("UntitledWithUnreadableEstimate", "abc\tUntitled Task"),
                    row("UntitledIsMatchedExactly", "0\tuntitled task", 0, "untitled task"),
                    row("UntitledWithSpacesIsNotUntitled", "0\t Untitled Task", 0, " Untitled Task")),
    line_case_name);

// Rounding is to the nearest minute with halves away from zero: 0.0125 h is 0.75 min and gives 1,
// 0.125 h is 7.5 and gives 8, and -7.5 gives -8. The whole column must be a number: "1.5h" gives
// 0, where reading only the leading part would give 90. A value too large for a float saturates
// like infinity.
INSTANTIATE_TEST_SUITE_P(
    Hours, OneLine,
    testing::Values(row("QuarterMinuteRoundsUp", "0.0125\tX", 1, "X"),
                    row("NegativeStaysNegative", "-0.5\tX", -30, "X"),
                    row("HalfRoundsAwayFromZero", "0.125\tX", 8, "X"),
                    row("NegativeHalfRoundsAwayFromZero", "-0.125\tX", -8, "X"),
                    row("LeadingPoint", ".5\tX", 30, "X"),
                    row("TrailingPoint", "5.\tX", 300, "X"),
                    row("PlusSign", "+2\tX", 120, "X"),
                    row("Exponent", "1E1\tX", 600, "X"),
                    row("NegativeExponent", "25e-2\tX", 15, "X"),
                    row("Infinity", "inf\tX", kMax, "X"),
                    row("NegativeInfinityAnyCase", "-InFiNiTy\tX", kMin, "X"),
                    row("NotANumber", "NaN\tX", 0, "X"),
                    row("SaturatesHigh", "1e10\tX", kMax, "X"),
                    row("SaturatesLow", "-1e10\tX", kMin, "X"),
                    row("BeyondFloatRange", "1e39\tX", kMax, "X"),
                    row("BelowFloatPrecision", "1e-50\tX", 0, "X"),
                    row("HexIsNotANumber", "0x10\tX", 0, "X"),
                    row("UnitSuffixIsNotANumber", "1.5h\tX", 0, "X"),
                    row("ExponentWithoutDigits", "1e\tX", 0, "X"),
                    row("LonePoint", ".\tX", 0, "X"),
                    row("NanWithPayloadIsNotANumber", "nan(1)\tX", 0, "X")),
    line_case_name);

TEST(ClipboardRows, CrLfLinesGiveTheSameRowsAsLf) {
    auto lf = parse("2\tA\n1.5\tB\n");
    auto crlf = parse("2\tA\r\n1.5\tB\r\n");
    EXPECT_FALSE(crlf.error);
    // The carriage return has to go with the line end; left in place it would become part of the
    // last column, and so of the task's name.
    EXPECT_EQ(crlf.rows, lf.rows);
    EXPECT_EQ(lf.rows, (std::vector<ImportedTsvRow>{{120, "A"}, {90, "B"}}));
}

TEST(ClipboardRows, BlankLinesNeitherCountNorShiftTheRows) {
    // The line of tabs alone has more than five columns. It must be recognised as blank before its
    // columns are counted, or it would turn the whole paste into an error.
    auto parsed = parse("\n2\tA\n   \n\t\t\t\t\t\t\n\xC2\xA0\xE3\x80\x80\n1\tB\n\n\n3\tC");
    EXPECT_FALSE(parsed.error);
    EXPECT_EQ(parsed.rows, (std::vector<ImportedTsvRow>{{120, "A"}, {60, "B"}, {180, "C"}}));
}

TEST(ClipboardRows, EmptyTextHasNoRowsAndNoError) {
    for (std::string text : {"", "\n", " \r\n\t\n"}) {
        auto parsed = parse(text);
        EXPECT_FALSE(parsed.error);
        EXPECT_TRUE(parsed.rows.empty());
    }
}

// Two good rows come before the bad line and one after it, and all are dropped: a caller gets all
// the rows or an error with none, not a part of the paste.
TEST(ClipboardRows, ABadLineAnywhereDiscardsEveryRow) {
    auto parsed = parse("2\tA\n1\tB\nno tabs here\n3\tC\n");
    EXPECT_EQ(parsed.error, quenlark::kTsvColumnsError);
    EXPECT_TRUE(parsed.rows.empty());
}

// Only a carriage return directly before a line feed belongs to the line end. The last one here
// ends the text with no line feed after it, so it stays in the description.
TEST(ClipboardRows, ACarriageReturnNotBeforeALineFeedIsAnOrdinaryCharacter) {
    auto parsed = parse("2\tA\rB\n3\tC\r");
    EXPECT_EQ(parsed.rows, (std::vector<ImportedTsvRow>{{120, "A\rB"}, {180, "C\r"}}));
}

TEST(ClipboardRows, DiagnosticLinesFollowTheWork) {
    std::string out;
    parse("2\tA\n\n1\tB\nbad\n", &out);
    auto lines = lines_of(out);
    std::vector<std::string> prefixes;
    // Keeps the text up to and including the first space, so "line: 2" becomes "line: ". For a
    // line without a space, npos + 1 wraps to 0 and the prefix is empty, which would fail the
    // comparison.
    for (const auto& line : lines) prefixes.push_back(line.substr(0, line.find(' ') + 1));
    // One line gives the total, then each line read gives four. The blank line writes nothing, and
    // the bad one ends after its columns are counted, as no row comes of it.
    EXPECT_EQ(prefixes, (std::vector<std::string>{"lines: ", "line: ", "cols: ", "row: ", "len: ", "line: ", "cols: ",
                                                  "row: ", "len: ", "line: ", "cols: "}));
    EXPECT_EQ(lines[1], "line: 2\tA");
    // The number is the count of rows kept so far: 1 after the first row, and 2 at index 8 after
    // the second.
    EXPECT_EQ(lines[4], "len: 1");
    EXPECT_EQ(lines[8], "len: 2");
    EXPECT_EQ(lines[9], "line: bad");
}

struct MinutesCase {
    float hours;
    std::int32_t minutes;
};

void PrintTo(const MinutesCase& c, std::ostream* os) { *os << c.hours << " h"; }

class HoursToMinutes : public testing::TestWithParam<MinutesCase> {};

// Tests the conversion directly with values a text column could hardly express, such as negative
// zero or the floats next to the limit.
TEST_P(HoursToMinutes, RoundsAndSaturates) {
    EXPECT_EQ(quenlark::hours_to_minutes(GetParam().hours), GetParam().minutes) << GetParam().hours;
}

// The two ends differ: -2^31 is itself an int32 and is reached exactly, while 2^31 is one more
// than the largest int32 and comes down to 2147483647. Not-a-number has no sensible limit and
// gives 0.
INSTANTIATE_TEST_SUITE_P(
    Values, HoursToMinutes,
    testing::Values(MinutesCase{0.0f, 0}, MinutesCase{-0.0f, 0}, MinutesCase{1.0f, 60},
                    MinutesCase{std::numeric_limits<float>::quiet_NaN(), 0},
                    MinutesCase{std::numeric_limits<float>::infinity(), kMax},
                    MinutesCase{-std::numeric_limits<float>::infinity(), kMin},
                    // 2147483520 is the largest float below 2^31: representable, so kept.
                    MinutesCase{2147483520.0f / 60.0f, 2147483520}, MinutesCase{2147483648.0f / 60.0f, kMax},
                    MinutesCase{-2147483648.0f / 60.0f, kMin}, MinutesCase{-1e20f, kMin}));

// ---- what the question shows before an import --------------------------------------------

struct PreviewCase {
    // Also used as the GoogleTest name of the case, so it may hold only letters, digits and
    // underscores.
    const char* name;
    std::string text;
    // The most rows listed. Those beyond it are summed up in one closing line: four rows with 2
    // shown end in "and 2 more tasks".
    std::size_t shown;
    std::string preview;
};

void PrintTo(const PreviewCase& c, std::ostream* os) { *os << c.name; }

class Preview : public testing::TestWithParam<PreviewCase> {};

TEST_P(Preview, ShowsTheFirstRowsAsTheyWillBecomeTasks) {
    const auto& c = GetParam();
    // The rows come from the real parser and are not built by hand, so the preview is checked
    // against what an import of the same text would get.
    EXPECT_EQ(quenlark::import_preview(parse(c.text), c.shown), c.preview);
}

// std::string can repeat a single byte only; this repeats a character that takes several bytes in
// UTF-8.
std::string repeat(const char* text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Opens each preview that has rows. Text made of blank lines gets a sentence of its own instead.
const std::string kHeading = "Estimate (first column, in hours) and task (last column):";

// Hours and minutes are shown without their zero parts: 120 is 2h, 90 is 1h 30m, 15 is 15m, and 0
// is 0m. Names are cut after 60 characters: 61 of them give 60 and an ellipsis, while exactly 60
// stay whole. The limit counts characters, so 60 accented letters fit although they take 120
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, Preview,
    testing::Values(
        PreviewCase{"allRowsShown", "2\tWrite the docs\n1.5\tDesign\tReview\n0.25\t\tFix login\t\t\n", 5,
                    kHeading + "\n2h \u00B7 Write the docs\n1h 30m \u00B7 Review\n15m \u00B7 Fix login"},
        PreviewCase{"moreThanShown", "1\tA\n2\tB\n3\tC\n4\tD\n", 2, kHeading + "\n1h \u00B7 A\n2h \u00B7 B\n\u2026 and 2 more tasks"},
        PreviewCase{"oneMore", "1\tA\n2\tB\n", 1, kHeading + "\n1h \u00B7 A\n\u2026 and 1 more task"},
        // A header row becomes a task of 0 minutes: said so, so that the paste can be cancelled.
        PreviewCase{"headerRow", "Hours\tTask\n2\tWrite\n", 5,
                    kHeading + "\n0m \u00B7 Task (\u201CHours\u201D is not a number of hours)\n2h \u00B7 Write"},
        PreviewCase{"commaIsNoDecimalPoint", "1,5\tPlan\n", 5,
                    kHeading + "\n0m \u00B7 Plan (\u201C1,5\u201D is not a number of hours)"},
        // An empty estimate is no estimate, not a mistake; the name as the only column is its own estimate.
        PreviewCase{"blankEstimateAndLoneColumn", "\tNo estimate\n2\t\n", 5,
                    kHeading + "\n0m \u00B7 No estimate\n2h \u00B7 2"},
        PreviewCase{"negativeAndOddMinutes", "-0.5\tBack\n0.0125\tTiny\n100\tLong\n", 5,
                    kHeading + "\n-30m \u00B7 Back\n1m \u00B7 Tiny\n100h \u00B7 Long"},
        PreviewCase{"rowsLeftOutAreNotCounted", "0\tUntitled Task\n1\tKept\n", 5, kHeading + "\n1h \u00B7 Kept"},
        PreviewCase{"longNameCut", "1\t" + std::string(61, 'x') + "\n1\t" + std::string(60, 'y') + "\n", 5,
                    kHeading + "\n1h \u00B7 " + std::string(60, 'x') + "\u2026\n1h \u00B7 " + std::string(60, 'y')},
        PreviewCase{"cutByCharactersNotBytes", "1\t" + repeat("\u00E9", 61) + "\n", 5,
                    kHeading + "\n1h \u00B7 " + repeat("\u00E9", 60) + "\u2026"},
        // What could break or reorder the lines is shown as U+FFFD; markup stays text.
        PreviewCase{"controlsAndDirectionMarks", "1\ta\rb\u202Ec\x1b[31m\n2\t<b>bold</b>\n", 5,
                    kHeading + "\n1h \u00B7 a\uFFFDb\uFFFDc\uFFFD[31m\n2h \u00B7 <b>bold</b>"},
        PreviewCase{"invalidUtf8", "1\tok\xff!\n", 5, kHeading + "\n1h \u00B7 ok\uFFFD!"},
        PreviewCase{"blankLinesOnly", "  \n\t \n", 5, "No rows to import: the clipboard holds only blank lines."}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the sprint an import creates ----------------------------------------------------------

class Import : public DbTest {};

TEST_F(Import, RowsBecomeTasksOfANewCurrentSprintInOrder) {
    // Takes id 1, so the import that succeeds further down must get 2.
    addSprint();
    // A row the task rules refuse (a negative estimate) stores nothing of the import.
    testing::internal::CaptureStdout();
    // The first row is valid, so it may already have been stored when the second is refused. The
    // counts after this show that it was undone together with the new sprint.
    EXPECT_THROW(quenlark::import_sprint(quenlark::appConfig(), {{120, "A"}, {-30, "B"}}), quenlark::Fatal);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(count("sprints"), 1);
    EXPECT_EQ(count("tasks"), 0);

    std::vector<ImportedTsvRow> rows{{120, "A"}, {30, "  B  "}, {0, "C"}};
    testing::internal::CaptureStdout();
    int id = quenlark::import_sprint(quenlark::appConfig(), rows);
    testing::internal::GetCapturedStdout();

    // The refused import left no trace in the numbering either: the next sprint follows directly
    // on the first.
    EXPECT_EQ(id, 2);
    EXPECT_EQ(column("SELECT id FROM sprints WHERE is_current"), std::vector<std::string>{"2"});
    // Each row is joined into one text so that a single comparison covers all its columns. IFNULL
    // is needed because joining NULL makes the whole text NULL. The closing 000 is three columns
    // run together: not completed, not blocked, no minutes spent. Order counts from 0 in the order
    // of the rows, and names keep their spaces.
    EXPECT_EQ(column("SELECT `order` || '|' || text || '|' || time_estimate_in_minutes || '|' || "
                     "IFNULL(parent_task_id, '-') || '|' || is_completed || is_blocked || time_spent_in_minutes "
                     "FROM tasks WHERE sprint_id = 2 ORDER BY id"),
              (std::vector<std::string>{"0|A|120|-|000", "1|  B  |30|-|000", "2|C|0|-|000"}));
}

// An empty list is no error: a sprint is still created. The second import then becomes the only
// current sprint, so the first must have given up that mark.
TEST_F(Import, NoRowsGiveAnEmptySprintAndEachImportItsOwn) {
    testing::internal::CaptureStdout();
    int first = quenlark::import_sprint(quenlark::appConfig(), {});
    int second = quenlark::import_sprint(quenlark::appConfig(), {{60, "X"}});
    testing::internal::GetCapturedStdout();
    EXPECT_NE(first, second);
    EXPECT_EQ(column("SELECT id FROM sprints WHERE is_current"), std::vector<std::string>{std::to_string(second)});
    EXPECT_EQ(count("tasks"), 1);
}

}  // namespace
}  // namespace qtest
