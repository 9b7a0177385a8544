// Sprint commands, the latest sprint, and the JSON form of the records as pages receive it.
#include "support.hpp"

#include <quenlark/migrations.hpp>

namespace qtest {
namespace {

// Sends commands by name with JSON arguments through call and checks the reply, the printed
// command lines or the rows left in the database. Rows come from earlier commands, from the add
// helpers or from plain SQL, and the tests count on ids running from 1 in order of insertion. The
// first part covers which sprint is the latest and what an update may change. The second compares
// whole reply bodies as text, so field order, nulls and number formats are fixed too.
class Sprints : public DbTest {};

// Keeps the order of the reply, so callers can check sorting. An item without an id throws and
// fails the test.
std::vector<int> ids_of(const Json& list) {
    std::vector<int> ids;
    for (const auto& item : list) ids.push_back(item.at("id").get<int>());
    return ids;
}

// Returns the keys in the object's own iteration order. The comparisons with record order further
// down therefore need a Json type that keeps members as they arrived instead of sorting them.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

TEST_F(Sprints, EmptyDatabaseGetsSprintOneOnFirstRequestAndKeepsIt) {
    auto first = call("js_get_latest_sprint").json();
    EXPECT_EQ(first["id"], 1);
    EXPECT_EQ(first["is_current"], true);
    EXPECT_TRUE(first["active_task_id"].is_null());
    EXPECT_TRUE(first["active_task_started_at"].is_null());
    EXPECT_TRUE(first["active_task_note"].is_null());
    EXPECT_EQ(first["created_at"], first["updated_at"]);
    // A stamp such as "2024-01-02 03:04:05" has 19 characters: 10 for the date, a space and 8 for
    // the time. Fractions or a zone would make it longer.
    EXPECT_EQ(first["created_at"].get<std::string>().size(), 19u);

    // The second request must find the row that the first one made, not add another.
    EXPECT_EQ(call("js_get_latest_sprint").json(), first);
    EXPECT_EQ(count("sprints"), 1);
}

TEST_F(Sprints, NewSprintsBecomeTheOnlyCurrentOne) {
    EXPECT_EQ(call("create_new_sprint").json()["id"], 1);
    auto second = call("create_new_sprint").json();
    EXPECT_EQ(second["id"], 2);
    EXPECT_EQ(second["is_current"], true);

    // Creating sprint 2 has to clear the flag on sprint 1, so exactly one row is left here.
    EXPECT_EQ(column("SELECT id FROM sprints WHERE is_current"), std::vector<std::string>{"2"});
    EXPECT_EQ(call("js_get_latest_sprint").json()["id"], 2);
    EXPECT_EQ(ids_of(call("get_sprints").json()), (std::vector<int>{2, 1}));
}

TEST_F(Sprints, LatestIsTheCurrentSprintWithTheHighestId) {
    addSprint(true);
    addSprint(true);   // two current sprints: the higher id wins
    addSprint(false);  // a newer one that is not current does not count
    EXPECT_EQ(call("js_get_latest_sprint").json()["id"], 2);
}

TEST_F(Sprints, OnlyOldSprintsMeansANewOneIsCreated) {
    addSprint(false);
    auto latest = call("js_get_latest_sprint").json();
    // Sprint 1 exists but is not current, so the request adds sprint 2 instead of reviving the old
    // one.
    EXPECT_EQ(latest["id"], 2);
    EXPECT_EQ(count("sprints"), 2);
}

TEST_F(Sprints, GetSprintsListsEverySprintNewestFirst) {
    // The helper gives its rows the same created_at, so newest first has to be decided by id.
    for (bool current : {false, true, false, false}) addSprint(current);
    EXPECT_EQ(ids_of(call("get_sprints").json()), (std::vector<int>{4, 3, 2, 1}));
}

TEST_F(Sprints, GetSprintsOnEmptyDatabaseIsAnEmptyArray) { EXPECT_EQ(call("get_sprints").body, "[]"); }

TEST_F(Sprints, GetSprintAnswersOldSprintsToo) {
    addSprint(false);
    addSprint(true);
    auto old = call("get_sprint", Json{{"sprintId", 1}}).json();
    EXPECT_EQ(old["id"], 1);
    EXPECT_EQ(old["is_current"], false);
}

TEST_F(Sprints, GetSprintOfUnknownIdIsFatal) {
    addSprint();
    auto r = call("get_sprint", Json{{"sprintId", 2}});
    EXPECT_FALSE(r.ok);
    // rfind with position 0 matches only at the start of the body, so this is a prefix test. What
    // follows the prefix is left open.
    EXPECT_EQ(r.body.rfind("Error loading sprint", 0), 0u) << r.body;
}

TEST_F(Sprints, UpdateStoresOnlyNoteAndStart) {
    addSprint(true);
    // Task 1 must exist so that the active_task_id sent below is a valid reference. That it stays
    // null then shows the field is ignored, not rejected by the foreign key.
    addTask(1, "A", 0);
    Json sprint = call("get_sprint", Json{{"sprintId", 1}}).json();
    sprint["is_current"] = false;
    sprint["active_task_id"] = 1;
    sprint["created_at"] = "1999-01-01 00:00:00";
    sprint["updated_at"] = "1999-01-01 00:00:00";
    sprint["active_task_note"] = "reviewing";
    sprint["active_task_started_at"] = "2024-05-06 07:03:00";

    auto r = call("js_update_sprint", Json{{"sprint", sprint}});
    // The update answers null, so the test reads the sprint again to see what was stored.
    EXPECT_EQ(r.body, "null");
    EXPECT_EQ(r.commandLines(), std::vector<std::string>{"Updating sprint - 1"});

    auto stored = call("get_sprint", Json{{"sprintId", 1}}).json();
    EXPECT_EQ(stored["is_current"], true);
    EXPECT_TRUE(stored["active_task_id"].is_null());
    EXPECT_EQ(stored["created_at"], kStamp);
    // Written by the database when the row changes, never taken from the page.
    EXPECT_GT(stored["updated_at"].get<std::string>(), std::string(kStamp));
    EXPECT_EQ(stored["active_task_note"], "reviewing");
    EXPECT_EQ(stored["active_task_started_at"], "2024-05-06 07:03:00");
}

TEST_F(Sprints, UpdateWithoutNoteClearsTheStoredNote) {
    addSprint();
    exec("UPDATE sprints SET active_task_note = 'old', active_task_started_at = '2024-01-01 09:00:00'");
    Json sprint = call("get_sprint", Json{{"sprintId", 1}}).json();
    // The key is missing altogether, not set to null, and still clears the column. The start time
    // stays because it was part of the record sent back.
    sprint.erase("active_task_note");
    ASSERT_TRUE(call("js_update_sprint", Json{{"sprint", sprint}}).ok);
    EXPECT_EQ(scalar("SELECT active_task_note FROM sprints"), std::nullopt);
    EXPECT_EQ(scalar("SELECT active_task_started_at FROM sprints"), "2024-01-01 09:00:00");
}

TEST_F(Sprints, UpdateOfUnknownSprintAnswersNull) {
    Json sprint{{"id", 9}, {"is_current", true}, {"created_at", kStamp}, {"updated_at", kStamp}};
    auto r = call("js_update_sprint", Json{{"sprint", sprint}});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.body, "null");
    // No row matches id 9, and the update must not turn into an insert.
    EXPECT_EQ(count("sprints"), 0);
}

// A database whose later migrations never ran lacks the active-task columns, so the latest
// sprint cannot be read. That is a failure, not an empty table: nothing may be created.
class OnlyFirstTwoMigrations : public DbTest {
protected:
    // Calls CoreTest::SetUp and not the one of its direct base, then applies just the first two
    // migrations to an otherwise new database.
    void SetUp() override {
        CoreTest::SetUp();
        auto connection = quenlark::Connection::open(dbPath().string());
        const auto& all = quenlark::embedded_migrations();
        ASSERT_TRUE(quenlark::run_pending_migrations(connection, {all[0], all[1]}).ok);
    }
};

TEST_F(OnlyFirstTwoMigrations, LatestSprintRequestFailsWithoutCreatingOne) {
    // Repeated because taking the error for an empty table would add a sprint on each request. The
    // count after the loop would show that.
    for (int i = 0; i < 3; ++i) {
        auto r = call("js_get_latest_sprint");
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.body, "Error loading sprint: no such column: sprints.active_task_id");
    }
    EXPECT_EQ(count("sprints"), 0);
}

// ---- JSON form ---------------------------------------------------------------------------

class RecordJson : public DbTest {};

TEST_F(RecordJson, SprintFieldsInRecordOrder) {
    addSprint();
    EXPECT_EQ(call("get_sprint", Json{{"sprintId", 1}}).body,
              R"({"id":1,"is_current":true,"active_task_id":null,"active_task_started_at":null,)"
              R"("active_task_note":null,"created_at":"2024-01-02 03:04:05","updated_at":"2024-01-02 03:04:05"})");
}

TEST_F(RecordJson, TaskFieldsInRecordOrderNotTableOrder) {
    addSprint();
    addTask(1, "Parent", 0);
    // The arguments are sprint id, text, order and parent id, as the reply below shows. In the
    // table parent_task_id is the last column, while the record has it third.
    addTask(1, "Child", 2, 1);
    exec("UPDATE tasks SET is_blocked = 1, time_estimate_in_minutes = 90 WHERE id = 2");
    exec("UPDATE tasks SET updated_at = '2024-01-02 03:04:05'");  // the change's own stamp, fixed
    EXPECT_EQ(call("get_task", Json{{"taskId", 2}}).body,
              R"({"id":2,"sprint_id":1,"parent_task_id":1,"text":"Child","order":2,"is_completed":false,)"
              R"("is_blocked":true,"time_spent_in_minutes":0,"time_estimate_in_minutes":90,)"
              R"("created_at":"2024-01-02 03:04:05","updated_at":"2024-01-02 03:04:05"})");
}

TEST_F(RecordJson, TimeEntryFieldsInRecordOrder) {
    addSprint();
    addTask(1, "A", 0);
    // The second and third arguments become created_at and ended_at, while updated_at keeps the
    // fixed stamp.
    addEntry(1, "2024-01-02 09:00:00", "2024-01-02 10:00:00", "notes");
    EXPECT_EQ(call("get_time_entries_for_task", Json{{"selectedTaskId", 1}}).body,
              R"([{"id":1,"task_id":1,"note":"notes","created_at":"2024-01-02 09:00:00",)"
              R"("ended_at":"2024-01-02 10:00:00","updated_at":"2024-01-02 03:04:05"}])");
}

TEST_F(RecordJson, KeysOfEveryAnsweredRecordAreExactlyTheFields) {
    // On the empty database this request also creates sprint 1, which the task below needs.
    auto sprint = call("js_get_latest_sprint").json();
    EXPECT_EQ(keys_of(sprint), (std::vector<std::string>{"id", "is_current", "active_task_id", "active_task_started_at",
                                                         "active_task_note", "created_at", "updated_at"}));
    auto task = call("js_create_task", Json{{"selectedSprintId", 1}}).json();
    EXPECT_EQ(keys_of(task),
              (std::vector<std::string>{"id", "sprint_id", "parent_task_id", "text", "order", "is_completed",
                                        "is_blocked", "time_spent_in_minutes", "time_estimate_in_minutes",
                                        "created_at", "updated_at"}));
}

TEST_F(RecordJson, TextSurvivesTheRoundTrip) {
    addSprint();
    // Covers what JSON has to escape (quote, backslash, newline, tab and a control byte) along
    // with characters of two and three bytes in UTF-8.
    const std::string note = "He said \"done\"\\\n\ttab, caf\xC3\xA9, \xE2\x9C\x93, \x01";
    Json sprint = call("get_sprint", Json{{"sprintId", 1}}).json();
    sprint["active_task_note"] = note;
    ASSERT_TRUE(call("js_update_sprint", Json{{"sprint", sprint}}).ok);
    // Looks at the column itself, so that a mistake made on the way in and undone on the way out
    // cannot go unnoticed.
    EXPECT_EQ(scalar("SELECT active_task_note FROM sprints"), note);
    EXPECT_EQ(call("get_sprint", Json{{"sprintId", 1}}).json()["active_task_note"], note);
}

TEST_F(RecordJson, TimestampsInOtherFormsAreStoredAndReturnedUnchanged) {
    addSprint();
    addTask(1, "A", 0);
    addEntry(1, kStamp);
    Json entry = call("get_time_entries_for_task", Json{{"selectedTaskId", 1}}).json()[0];
    // Neither value has the database's own stamp format, and the second is not a date at all.
    // Times are passed through as text without being parsed.
    entry["created_at"] = "2024-03-01T10:00:00Z";
    entry["ended_at"] = "yesterday";
    ASSERT_TRUE(call("update_time_entry", Json{{"timeEntry", entry}}).ok);
    auto back = call("get_time_entries_for_task", Json{{"selectedTaskId", 1}}).json()[0];
    EXPECT_EQ(back["created_at"], "2024-03-01T10:00:00Z");
    EXPECT_EQ(back["ended_at"], "yesterday");
}

}  // namespace
}  // namespace qtest
