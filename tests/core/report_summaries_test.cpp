// The summary tables the report reads (per task and London day, per task and month, per sprint
// and day, and the odd entries left out of them), kept by triggers: after every kind of write,
// the cards and days they give are the ones read from every entry one by one.
#include "support.hpp"

#include <algorithm>

#include <functional>

#include <quenlark/london_clock.hpp>
#include <quenlark/migrations.hpp>
#include <quenlark/report_check.hpp>

namespace qtest {
namespace {

using quenlark::CivilDay;

// Ranges that take whole months and days at both ends, single days, clock changes and a year's
// turn.
const std::pair<CivilDay, CivilDay> kRanges[] = {
    {{2026, 1, 15}, {2026, 1, 15}},  {{2026, 1, 1}, {2026, 12, 31}}, {{2026, 3, 20}, {2026, 4, 10}},
    {{2026, 10, 20}, {2026, 11, 30}}, {{2025, 12, 15}, {2027, 1, 10}}, {{2026, 6, 16}, {2026, 6, 16}},
    {{2026, 3, 29}, {2026, 3, 29}},  {{2026, 10, 25}, {2026, 10, 26}}, {{2026, 2, 1}, {2026, 2, 28}},
};

// Seeds two sprints, a task tree that crosses them and entries on either side of London's day,
// month and year boundaries. The tests ask for the same report twice, from the summary tables and
// entry by entry, and compare the text.
class ReportSummaries : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        sprint_ = addSprint();
        other_ = addSprint(false);
        a_ = addTask(sprint_, "A", 0);
        a1_ = addTask(sprint_, "A.1", 0, a_);
        b_ = addTask(sprint_, "B", 1);
        // A sub-task of this sprint whose parent lives in another sprint: the parent's entries
        // are in this sprint's report.
        c_ = addTask(other_, "C", 0);
        c1_ = addTask(sprint_, "C.1", 2, c_);
        d_ = addTask(other_, "D", 1);

        // Times are stored in UTC. The odd seconds matter because the tables keep seconds and
        // minutes apart: 30:30 and 40:59 make 70 when whole minutes are added, but 71:29 when
        // seconds are.
        addEntry(a_, "2026-01-15 09:00:00", "2026-01-15 09:30:30");
        addEntry(a_, "2026-01-15 23:50:00", "2026-01-16 00:20:00");  // across midnight
        addEntry(a1_, "2026-01-15 10:00:00", "2026-01-15 10:40:59");
        addEntry(a1_, "2026-01-31 23:59:59", "2026-02-01 00:01:00");  // a month's last second
        addEntry(b_, "2026-03-29 00:59:59", "2026-03-29 01:30:00");   // before the spring change
        addEntry(b_, "2026-03-29 01:00:00", "2026-03-29 01:10:00");
        // Summer time is an hour ahead, so 22:59:59 UTC is 23:59:59 in London, the last second of
        // 29 March. The next entry starts one second later, at midnight.
        addEntry(a1_, "2026-03-29 22:59:59", "2026-03-29 23:10:58");
        addEntry(b_, "2026-03-29 23:00:00", "2026-03-29 23:05:00");  // Mar 30 in London
        addEntry(a_, "2026-06-15 23:30:00", "2026-06-16 00:00:45");  // Jun 16 in London
        addEntry(b_, "2026-10-24 22:59:59", "2026-10-24 23:00:59");
        addEntry(b_, "2026-10-24 23:00:00", "2026-10-24 23:30:00");  // Oct 25
        // The clocks go back at 01:00 UTC: 00:59:59 is 01:59:59 in summer time and the next second
        // is 01:00:00 in winter time, so London reads the same hour twice that day.
        addEntry(a1_, "2026-10-25 00:59:59", "2026-10-25 01:02:00");
        addEntry(a1_, "2026-10-25 01:00:00", "2026-10-25 01:02:00");
        addEntry(c_, "2026-10-25 23:59:59", "2026-10-26 00:01:00");
        addEntry(c1_, "2026-10-26 10:00:00", "2026-10-26 10:07:30");
        addEntry(d_, "2026-10-26 10:00:00", "2026-10-26 11:00:00");  // another sprint's task
        addEntry(b_, "2025-12-31 23:30:00", "2026-01-01 00:30:00");
        addEntry(b_, "2027-01-01 00:00:00", "2027-01-01 00:00:00");
        // Neither this entry, at minus 3600 seconds, nor the one of no length above it is among
        // the five that the first test finds in report_odd_entries.
        addEntry(a_, "2026-11-30 12:00:00", "2026-11-30 11:00:00");  // an end before its start
        // Readings the summaries leave to the one-by-one count.
        addEntry(a_, "2026-01-15T11:00:00", "2026-01-15T11:10:00");
        addEntry(a1_, "2026-01-15 12:00:00.750", "2026-01-15 12:05:00");
        addEntry(b_, "2026-02-30 10:00:00", "2026-02-30 10:10:00");
        addEntry(b_, "2026-01-15 13:00:00", "not a time");
        addEntry(b_, "2026-06-16 08:00:00", "1781596800");
    }

    // The answer for a range, read from the summaries or from every entry.
    std::string added_up(const std::pair<CivilDay, CivilDay>& days, int sprintId, bool fromSummaries) {
        auto connection = open();
        // One read transaction covers the whole report, so all its reads see the same state of the
        // database.
        quenlark::ReadTransaction snapshot(connection);
        return quenlark::report_cards_json(connection, sprintId, days.first, days.second,
                                           fromSummaries ? quenlark::ReportCounting::FromSummaries
                                                         : quenlark::ReportCounting::EntryByEntry);
    }

    // Compares both sprints over nine ranges, 18 pairs of reports. ASSERT_EQ leaves only this
    // helper: the first mismatch skips the remaining pairs, and the calling test goes on with its
    // next line.
    void expectSummariesHold(const std::string& after) {
        for (const int sprintId : {sprint_, other_})
            for (const auto& range : kRanges)
                ASSERT_EQ(added_up(range, sprintId, true), added_up(range, sprintId, false))
                    << after << ": sprint " << sprintId << ", " << quenlark::civil_day_text(range.first) << " to "
                    << quenlark::civil_day_text(range.second);
    }

    // Gives the whole entry as text, so a caller can change two fields and send the others back
    // untouched. Only the first sprint's entries are searched; an id not among them gives an empty
    // string, which does not parse as JSON.
    std::string entryJson(int id) {
        for (const auto& entry : call("get_time_entries_for_sprint", Json{{"selectedSprintId", sprint_}}).json())
            if (entry["id"] == id) return entry.dump();
        return {};
    }

    // Flattens each row to one text and sorts within its table, so two snapshots compare equal
    // whatever order the rows were written in.
    std::vector<std::string> summaryRows() {
        std::vector<std::string> rows;
        for (const auto* sql :
             {"SELECT json_array(task_id, day, sprint_id, is_subtask, entry_count, seconds, minutes) FROM report_task_days",
              "SELECT json_array(task_id, month, entry_count, seconds, minutes) FROM report_task_months",
              "SELECT json_array(sprint_id, day, is_subtask, entry_count, seconds, minutes) FROM report_sprint_days",
              "SELECT id FROM report_odd_entries"}) {
            const auto more = column(std::string(sql) + " ORDER BY 1");
            rows.insert(rows.end(), more.begin(), more.end());
        }
        return rows;
    }

    int sprint_ = 0, other_ = 0, a_ = 0, a1_ = 0, b_ = 0, c_ = 0, c1_ = 0, d_ = 0;
};

TEST_F(ReportSummaries, HoldTheEntriesAsTheyAreAndTheirLondonDays) {
    EXPECT_GT(count("report_task_days"), 10);
    EXPECT_EQ(count("report_odd_entries"), 5) << "the T, the fraction, 30 February, the unreadable end, the number";
    expectSummariesHold("the entries as written");
    // The query singles out B's entry from 23:00:00 to 23:05:00: 5 x 60 = 300 seconds, alone on
    // its London day. Its stored date is 29 March, but the summary has to say the 30th.
    EXPECT_EQ(*scalar("SELECT day FROM report_task_days WHERE task_id = " + std::to_string(b_) +
                      " AND entry_count = 1 AND seconds = 300"),
              "2026-03-30");
}

// Each case changes the fixture through the commands or the tables, as the app and outside
// tools do; the summaries follow in the same transaction.
class SummaryWrites;
// The forward declaration is enough because the function type names SummaryWrites only by
// reference. PrintTo makes googletest show the case's name in place of raw bytes.
struct WriteCase {
    const char* name;
    std::function<void(SummaryWrites&)> write;
    friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

// The writes are lambdas outside the class, so the fixture's protected members are opened to them
// here by using-declarations and getters.
class SummaryWrites : public ReportSummaries, public testing::WithParamInterface<WriteCase> {
public:
    using ReportSummaries::call;
    using ReportSummaries::entryJson;
    using ReportSummaries::exec;
    using ReportSummaries::scalar;
    int id(const std::string& sql) { return std::stoi(*scalar(sql)); }
    int sprint() const { return sprint_; }
    int other() const { return other_; }
    int a() const { return a_; }
    int a1() const { return a1_; }
    int b() const { return b_; }
    int c() const { return c_; }
    int c1() const { return c1_; }
};

// SetUp runs again for each case, so no write builds on what another case left behind.
TEST_P(SummaryWrites, KeepTheCardsAndDaysOfEveryEntry) {
    GetParam().write(*this);
    expectSummariesHold(GetParam().name);
}

// ASSERT_TRUE needs a function returning void. A failure is recorded and ends this helper, while
// the calling lambda carries on.
void expectOk(const Call& c) { ASSERT_TRUE(c.ok) << c.body; }

// The first case adds 1:59, which is 119 seconds but one whole minute, to a day on which A already
// has entries, so an existing row has to grow.
const WriteCase kWrites[] = {
    {"anEntryAddedOnADayAlreadyCounted",
     [](auto& t) { t.exec("INSERT INTO time_entries (task_id, created_at, ended_at) VALUES (" + std::to_string(t.a()) + ", '2026-01-15 15:00:00', '2026-01-15 15:01:59')"); }},
    {"anEntryMovedToAnotherDayByTheTaskWindow",
     [](auto& t) {
         // The lowest id is A's 09:00 entry of 15 January, the first one added. Its new start is
         // 00:30 on 30 March in London, so 30:30 has to leave January's rows and 1:15:10 (4510
         // seconds) has to arrive in March's.
         const int id = t.id("SELECT min(id) FROM time_entries");
         auto entry = Json::parse(t.entryJson(id));
         entry["created_at"] = "2026-03-29 23:30:00";
         entry["ended_at"] = "2026-03-30 00:45:10";
         expectOk(t.call("update_time_entry", Json{{"timeEntry", entry}}));
     }},
    {"anEntryMovedToASubTask",
     [](auto& t) { t.exec("UPDATE time_entries SET task_id = " + std::to_string(t.a1()) + " WHERE task_id = " + std::to_string(t.b()) + " AND created_at LIKE '2026-10-24%'"); }},
    {"anEntryMovedIntoAndOutOfTheOddOnes",
     [](auto& t) {
         // With a T in its start the entry is one the summaries leave out: its 1845 seconds have
         // to leave the rows of 16 June and its id has to join the odd ones.
         t.exec("UPDATE time_entries SET created_at = replace(created_at, ' ', 'T') WHERE created_at = '2026-06-15 23:30:00'");
         t.exec("UPDATE time_entries SET created_at = '2026-01-16 10:00:00' WHERE created_at = '2026-01-15T11:00:00'");
     }},
    {"onlyTheNoteChanged", [](auto& t) { t.exec("UPDATE time_entries SET note = 'seen'"); }},
    {"entriesDeleted",
     [](auto& t) {
         expectOk(t.call("delete_time_entry", Json{{"timeEntryId", t.id("SELECT min(id) FROM time_entries")}}));
         // The pattern matches the stored UTC text, so it takes A.1's two entries and C's, but not
         // B's of 24 October 23:00, which is also 25 October in London. That day loses some
         // entries and keeps one.
         t.exec("DELETE FROM time_entries WHERE created_at LIKE '2026-10-25%' OR created_at = '2026-02-30 10:00:00'");
     }},
    {"aTaskDeletedWithItsSubTasksAndEntries",
     [](auto& t) { expectOk(t.call("js_delete_task", Json{{"task", t.call("get_task", Json{{"taskId", t.a()}}).json()}})); }},
    {"aTaskDeletedAndRestoredWithItsIds",
     [](auto& t) {
         // The bundle has to be read before the delete, which takes away the rows it is made from.
         const auto bundle = t.call("get_task_bundle", Json{{"taskId", t.a()}}).json();
         expectOk(t.call("js_delete_task", Json{{"task", t.call("get_task", Json{{"taskId", t.a()}}).json()}}));
         expectOk(t.call("restore_tasks", Json{{"tasks", bundle["tasks"]}, {"timeEntries", bundle["time_entries"]}}));
     }},
    {"aSprintDeleted", [](auto& t) { t.exec("DELETE FROM sprints WHERE id = " + std::to_string(t.other())); }},
    {"aTaskMovedToTheOtherSprint",
     [](auto& t) { t.exec("UPDATE tasks SET sprint_id = " + std::to_string(t.other()) + " WHERE id = " + std::to_string(t.b())); }},
    {"aTaskMadeASubTaskAndASubTaskMadeACard",
     [](auto& t) {
         // No entry is written here, yet the day rows hold is_subtask, so a change to a task alone
         // has to correct the days already counted for B and A.1.
         t.exec("UPDATE tasks SET parent_task_id = " + std::to_string(t.a()) + " WHERE id = " + std::to_string(t.b()));
         t.exec("UPDATE tasks SET parent_task_id = NULL WHERE id = " + std::to_string(t.a1()));
     }},
    {"aForeignParentMovedIntoTheSprint",
     [](auto& t) { t.exec("UPDATE tasks SET sprint_id = " + std::to_string(t.sprint()) + " WHERE id = " + std::to_string(t.c())); }},
    {"aTaskGivenAnotherId", [](auto& t) { t.exec("UPDATE tasks SET id = 1000 WHERE id = " + std::to_string(t.a())); }},
};

INSTANTIATE_TEST_SUITE_P(Table, SummaryWrites, testing::ValuesIn(kWrites),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportSummaries, EmptyOnceEveryEntryIsGone) {
    exec("DELETE FROM time_entries");
    // A count that falls to nought has to take its row with it; a row left behind with zeros would
    // fail here.
    for (const auto* table : {"report_task_days", "report_task_months", "report_sprint_days", "report_odd_entries"})
        EXPECT_EQ(count(table), 0) << table;
}

// A database from before the summaries: the migration fills them with what the triggers would
// have written.
TEST_F(ReportSummaries, AreBackFilledByTheirMigration) {
    // These rows were written by the triggers, one entry at a time, while SetUp ran.
    const auto kept = summaryRows();
    const auto& migrations = quenlark::embedded_migrations();
    // Looked up by name and not by position, so migrations added after it do not change which one
    // is undone.
    const auto found = std::find_if(migrations.begin(), migrations.end(), [](const auto& migration) {
        return migration.name.find("report_summaries") != std::string::npos;
    });
    ASSERT_NE(found, migrations.end());
    const auto& last = *found;
    auto connection = open();
    connection.execScript(last.down);
    // The version's record has to go as well as the schema, or the migration would not count as
    // pending and nothing would be filled in again.
    connection.prepare("DELETE FROM schema_migrations WHERE version = ?").bind(1, quenlark::migration_version(last.name)).run();
    const auto outcome = quenlark::run_pending_migrations(connection, migrations);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(summaryRows(), kept);
    expectSummariesHold("the back-fill");
}

// The triggers' own London day (SQL dates) against the core's clock, at every change of many
// years and the seconds either side.
TEST_F(ReportSummaries, CountLondonDaysByTheCoresClockEveryYear) {
    // Everything goes into one INSERT: 64 years with two changes each and six times a change make
    // 768 entries.
    std::string rows;
    for (int year = 1997; year <= 2060; ++year)
        for (const auto& summer : quenlark::london_summer_times(year, year))
            for (const auto& change : {summer.from, summer.until}) {
                // Eleven characters keep the date and the space after it, as in "2031-03-30 ",
                // ready for a time to follow.
                const auto day = change.substr(0, 11);
                // The change itself comes at 01:00 UTC, and London's midnight is 23:00 UTC in
                // summer time and 00:00 in winter time. Each entry ends at 23:59:59 of its stored
                // day, so the last has no length and none is negative.
                for (const auto* time : {"00:00:00", "00:59:59", "01:00:00", "22:59:59", "23:00:00", "23:59:59"})
                    rows += std::string(rows.empty() ? "" : ",") + "(" + std::to_string(b_) + ", '" + day + time +
                            "', '" + day + "23:59:59')";
            }
    exec("DELETE FROM time_entries; INSERT INTO time_entries (task_id, created_at, ended_at) VALUES " + rows);
    EXPECT_EQ(count("report_odd_entries"), 0);
    // The whole span, one spring change day alone and three days around an autumn change. On the
    // narrow ranges an entry put on the wrong side of midnight enters or leaves the range.
    for (const auto& range : {std::pair<CivilDay, CivilDay>{{1997, 1, 1}, {2060, 12, 31}},
                              std::pair<CivilDay, CivilDay>{{2031, 3, 30}, {2031, 3, 30}},
                              std::pair<CivilDay, CivilDay>{{2044, 10, 29}, {2044, 10, 31}}})
        EXPECT_EQ(added_up(range, sprint_, true), added_up(range, sprint_, false));
}

}  // namespace
}  // namespace qtest
