// The time report: entries of a sprint in a range, with their tasks and those tasks' parents.
#include "support.hpp"

#include <sqlite3.h>

#include <algorithm>

namespace qtest {
namespace {

// Sprint 1: Parent (1) with Sub (2), and Loose (3). Sprint 2: Elsewhere (4).
class Report : public DbTest {
protected:
    // The tests rely on the ids of a fresh database: they ask for sprint 1 by number, and the
    // diagnostic lines are compared with task ids 1 to 3. Adding rows here or changing their order
    // changes those numbers.
    void SetUp() override {
        DbTest::SetUp();
        addSprint();
        parent_ = addTask(1, "Parent", 0);
        sub_ = addTask(1, "Sub", 0, parent_);
        loose_ = addTask(1, "Loose", 1);
        elsewhere_ = addTask(addSprint(), "Elsewhere", 0);
    }

    // The bounds go through as the text given, which lets the tests try both ways of writing a
    // time. The answer is a pair of arrays, the entries first and the tasks second.
    Call report(int sprintId, const std::string& from, const std::string& to) {
        return call("get_report", Json{{"sprintId", sprintId}, {"startedAt", from}, {"endedAt", to}});
    }

    // Sorted, so the tests do not depend on the order of the answer. Duplicates stay in, so a task
    // listed twice makes a comparison fail.
    static std::vector<int> ids(const Json& list, const char* field = "id") {
        std::vector<int> out;
        for (auto& item : list) out.push_back(item[field]);
        std::sort(out.begin(), out.end());
        return out;
    }

    int parent_ = 0, sub_ = 0, loose_ = 0, elsewhere_ = 0;
};

// The parent is listed because its sub-task has an entry in range. Its own entry, a day too early,
// stays out, and so does the one from the other sprint.
TEST_F(Report, SubTaskEntriesBringTheirParentButNotItsEntries) {
    addEntry(parent_, "2024-03-04 10:00:00");
    int inRange = addEntry(sub_, "2024-03-05 10:00:00");
    addEntry(elsewhere_, "2024-03-05 10:00:00");

    auto answer = report(1, "2024-03-05 00:00:00", "2024-03-05 23:59:59").json();
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(ids(answer[0]), std::vector<int>{inRange});
    EXPECT_EQ(ids(answer[1]), (std::vector<int>{parent_, sub_}));
}

// Two entries point to the same task, which must not repeat it in the second array.
TEST_F(Report, ATaskWithSeveralEntriesIsListedOnce) {
    int a = addEntry(loose_, "2024-03-05 09:00:00");
    int b = addEntry(loose_, "2024-03-05 11:00:00");
    auto answer = report(1, "2024-03-05 00:00:00", "2024-03-05 23:59:59").json();
    EXPECT_EQ(ids(answer[0]), (std::vector<int>{a, b}));
    EXPECT_EQ(ids(answer[1]), std::vector<int>{loose_});
}

TEST_F(Report, MoreEntriesInRangeThanSqliteTakesParametersStillAnswer) {
    // Each entry repeats its task id in the lists; bound one by one they would pass SQLite's
    // limit on parameters (32766 by default, more in some builds) and the report would fail.
    const int limit = sqlite3_limit(quenlark::Connection::open(":memory:").handle(),
                                    SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    // One more than a statement can bind: with a limit of 32766 that is 32767 entries.
    const int entries = limit + 1;
    // The recursive query counts from 1 up to the number wanted and inserts a row for each step,
    // in a single statement.
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
         std::to_string(entries) + ") INSERT INTO time_entries (task_id, created_at) SELECT " +
         std::to_string(sub_) + ", '2024-03-05 10:00:00' FROM n");
    auto answer = report(1, "2024-03-05 00:00:00", "2024-03-05 23:59:59");
    // Only the start of the body is printed, since a failure message could otherwise run to
    // megabytes.
    ASSERT_TRUE(answer.ok) << answer.body.substr(0, 200);
    // Counted in the text: parsing tens of megabytes of JSON would only slow the suite down.
    std::size_t count = 0;
    // The opening quote is part of the search, so "parent_task_id" in the tasks does not match.
    // Each entry then counts once.
    for (auto at = answer.body.find("\"task_id\":"); at != std::string::npos;
         at = answer.body.find("\"task_id\":", at + 1))
        ++count;
    EXPECT_EQ(count, static_cast<std::size_t>(entries));
    // The entries are all on the sub-task, so the parent's text can come only from the look-up of
    // parents.
    EXPECT_NE(answer.body.find("\"text\":\"Parent\""), std::string::npos);
}

// Both bounds are included. The two other entries lie one second outside, at either end.
TEST_F(Report, BoundsOfOneDayIncludeMidnightAndTheLastSecond) {
    int midnight = addEntry(loose_, "2024-03-05 00:00:00");
    int last = addEntry(loose_, "2024-03-05 23:59:59");
    addEntry(loose_, "2024-03-04 23:59:59");
    addEntry(loose_, "2024-03-06 00:00:00");
    auto answer = report(1, "2024-03-05 00:00:00", "2024-03-05 23:59:59").json();
    EXPECT_EQ(ids(answer[0]), (std::vector<int>{midnight, last}));
}

// Times compare as text, and a space sorts before T. "2024-03-05 12:00:00" is therefore less than
// "2024-03-05T00:00:00" and drops out, while "2024-03-07 12:00:00" is less than the upper bound
// and stays in.
TEST_F(Report, BoundsWrittenWithTLeaveOutTheLowerBoundsDay) {
    addEntry(loose_, "2024-03-05 12:00:00");
    int nextDay = addEntry(sub_, "2024-03-06 12:00:00");
    int lastDay = addEntry(sub_, "2024-03-07 12:00:00");
    // Past the upper bound already at the day's last digit, whatever separator follows.
    addEntry(sub_, "2024-03-08 00:00:00");
    auto answer = report(1, "2024-03-05T00:00:00", "2024-03-07T23:59:59").json();
    EXPECT_EQ(ids(answer[0]), (std::vector<int>{nextDay, lastDay}));
    // The loose task is missing here because its one entry fell below the lower bound.
    EXPECT_EQ(ids(answer[1]), (std::vector<int>{parent_, sub_}));
}

TEST_F(Report, NothingToReportIsTwoEmptyArrays) {
    addEntry(loose_, "2024-03-05 12:00:00");
    // With no entries the line ends after the count, as there is no first or last id to give.
    EXPECT_EQ(report(1, "2024-04-01 00:00:00", "2024-04-01 23:59:59").commandLines()[2], "time entries 0");
    int emptySprint = addSprint();
    // A reversed range and an unknown sprint are not errors: they give the same empty pair as a
    // range or a sprint without entries.
    EXPECT_EQ(report(1, "2024-03-06 00:00:00", "2024-03-05 00:00:00").body, "[[],[]]") << "start after end";
    EXPECT_EQ(report(1, "2024-04-01 00:00:00", "2024-04-01 23:59:59").body, "[[],[]]") << "no entries in range";
    EXPECT_EQ(report(emptySprint, "2024-03-05 00:00:00", "2024-03-05 23:59:59").body, "[[],[]]") << "no tasks";
    EXPECT_EQ(report(99, "2024-03-05 00:00:00", "2024-03-05 23:59:59").body, "[[],[]]") << "no such sprint";
}

TEST_F(Report, DiagnosticLinesListTheIdsAsFound) {
    int first = addEntry(sub_, "2024-03-05 09:00:00");
    int second = addEntry(sub_, "2024-03-05 10:00:00");
    auto r = report(1, "2024-03-05 00:00:00", "2024-03-05 23:59:59");
    auto lines = r.commandLines();
    // The lines are read by index below, so a wrong number of them has to stop the test here.
    ASSERT_EQ(lines.size(), 5u) << r.out;
    EXPECT_EQ(lines[0], "Between times: 2024-03-05 00:00:00, 2024-03-05 23:59:59");
    // The sprint's three tasks, followed by the parent of Sub. Task 1 appears twice because the
    // list is not cleared of duplicates.
    EXPECT_EQ(lines[1], "filter map [1, 2, 3, 1]");
    // A summary, never the entries themselves: a year's report would write megabytes.
    EXPECT_EQ(lines[2], "time entries 2, ids " + std::to_string(first) + " to " + std::to_string(second));
    EXPECT_EQ(lines[3], "task_ids [2, 2]");
    // The task of each entry, and then the parent found for Sub.
    EXPECT_EQ(lines[4], "parent_task_ids [2, 2, 1]");
}

}  // namespace
}  // namespace qtest
