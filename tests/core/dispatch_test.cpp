// The command bridge: names, argument keys, and the strict reading of records sent by pages.
#include "support.hpp"

namespace qtest {
namespace {

// A record in which each field has an acceptable value, so that a case changing one field tests
// that field alone. Ids 1 match the sprint and task the tests store first.
Json task_json() {
    return Json{{"id", 1},
                {"sprint_id", 1},
                {"parent_task_id", nullptr},
                {"text", "Write it"},
                {"order", 0},
                {"is_completed", false},
                {"is_blocked", false},
                {"time_spent_in_minutes", 0},
                {"time_estimate_in_minutes", 30},
                {"created_at", kStamp},
                {"updated_at", kStamp}};
}

// The three active fields are null together, which stands for a sprint with no timer running.
Json sprint_json() {
    return Json{{"id", 1},
                {"is_current", true},
                {"active_task_id", nullptr},
                {"active_task_started_at", nullptr},
                {"active_task_note", nullptr},
                {"created_at", kStamp},
                {"updated_at", kStamp}};
}

// Shares its id with the first entry the record tests store, so that an accepted update has a row
// to act on.
Json entry_json() {
    return Json{{"id", 1},          {"task_id", 1},           {"note", nullptr},
                {"created_at", kStamp}, {"ended_at", kStamp}, {"updated_at", kStamp}};
}

// ---- names and keys --------------------------------------------------------------------

class Bridge : public DbTest {};

// Names are matched exactly: another case or a trailing space is enough to miss. The answer
// repeats the name untouched, without trimming it.
TEST_F(Bridge, UnknownNamesAreRejectedWithTheNameAsSent) {
    for (std::string name : {"nope", "Get_Sprint", "get_sprint ", "GET_SPRINTS", ""}) {
        auto r = call(name, Json{{"sprintId", 1}});
        EXPECT_FALSE(r.ok) << name;
        EXPECT_EQ(r.body, "command " + name + " not found");
    }
}

// The arguments are raw JSON text so that a case reads exactly as it would be sent.
struct MissingKeyCase {
    const char* command;
    const char* args;
    const char* key;  // the first key, in table order, that is missing
};

void PrintTo(const MissingKeyCase& c, std::ostream* os) { *os << c.command << " " << c.args; }

class MissingKey : public DbTest, public testing::WithParamInterface<MissingKeyCase> {};

// The whole message is compared, because its wording is part of what a page receives.
TEST_P(MissingKey, RejectsNamingTheFirstMissingKey) {
    const auto& c = GetParam();
    auto r = callRaw(c.command, c.args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, std::string("invalid args `") + c.key + "` for command `" + c.command + "`: command " +
                          c.command + " missing required key " + c.key);
    // A command that runs writes progress lines to standard output. Nothing there means the
    // arguments were turned down first.
    EXPECT_EQ(r.out, "") << "the command must not run";
}

// The second sub-task case supplies the first key, which moves the complaint on to parentId. The
// toggle names only sprint, since its two tasks may be left out. A near miss such as taskID or
// sprintId counts as an unknown key and does not stand in for the right one.
INSTANTIATE_TEST_SUITE_P(
    Commands, MissingKey,
    testing::Values(MissingKeyCase{"get_sprint", "{}", "sprintId"},
                    MissingKeyCase{"get_task", R"({"taskID":1})", "taskId"},  // names are exact
                    MissingKeyCase{"js_get_tasks", "{}", "sprintId"},
                    MissingKeyCase{"js_create_task", R"({"sprintId":1})", "selectedSprintId"},
                    MissingKeyCase{"js_create_sub_task", "{}", "selectedSprintId"},
                    MissingKeyCase{"js_create_sub_task", R"({"selectedSprintId":1})", "parentId"},
                    MissingKeyCase{"js_update_sprint", "{}", "sprint"},
                    MissingKeyCase{"js_update_task", "{}", "task"},
                    MissingKeyCase{"js_delete_task", "{}", "task"},
                    MissingKeyCase{"js_toggle_active_task", "{}", "sprint"},
                    MissingKeyCase{"get_time_entries_for_task", "{}", "selectedTaskId"},
                    MissingKeyCase{"get_time_entries_for_sprint", "{}", "selectedSprintId"},
                    MissingKeyCase{"get_time_entries_for_sprint_between_time",
                                   R"({"selectedSprintId":1,"endDate":"b"})", "startDate"},
                    MissingKeyCase{"update_time_entry", "{}", "timeEntry"},
                    MissingKeyCase{"delete_time_entry", "{}", "timeEntryId"},
                    MissingKeyCase{"get_report", R"({"sprintId":1,"startedAt":"a"})", "endedAt"},
                    MissingKeyCase{"get_task_bundle", "{}", "taskId"},
                    MissingKeyCase{"restore_tasks", R"({"tasks":[]})", "timeEntries"}));

// Written out in full, not assembled from parts as above, so that a mistake shared by the test's
// pattern and the code would still show.
TEST_F(Bridge, GetSprintWithNoArgumentsGivesTheDocumentedText) {
    EXPECT_EQ(call("get_sprint").body,
              "invalid args `sprintId` for command `get_sprint`: command get_sprint missing required key sprintId");
}

TEST_F(Bridge, ArgumentsAreDecodedInTableOrderAndTheFirstFailureWins) {
    // selectedSprintId is wrong and parentId missing: the earlier key is the one named.
    auto r = call("js_create_sub_task", Json{{"selectedSprintId", "1"}});
    EXPECT_FALSE(r.ok);
    // Searching backwards from position 0 can only match at the start, so this is a test for the
    // beginning of the text. What follows is the JSON reader's own wording and is left open.
    EXPECT_EQ(r.body.rfind("invalid args `selectedSprintId` for command `js_create_sub_task`: ", 0), 0u) << r.body;
}

struct BadValueCase {
    const char* command;
    const char* args;
    const char* key;
};

void PrintTo(const BadValueCase& c, std::ostream* os) { *os << c.command << " " << c.args; }

// Keys are present here and their values are wrong, as opposed to the keys left out in the cases
// above.
class BadValue : public DbTest, public testing::WithParamInterface<BadValueCase> {};

TEST_P(BadValue, RejectsWithTheReadersDescription) {
    const auto& c = GetParam();
    auto r = callRaw(c.command, c.args);
    EXPECT_FALSE(r.ok);
    std::string prefix = std::string("invalid args `") + c.key + "` for command `" + c.command + "`: ";
    // Stops the test on a mismatch, as the size comparison after it means something only when the
    // prefix is there.
    ASSERT_EQ(r.body.rfind(prefix, 0), 0u) << r.body;
    EXPECT_GT(r.body.size(), prefix.size()) << "a description follows";
    EXPECT_EQ(r.body.find("missing required key"), std::string::npos) << "present but wrong is not missing";
    EXPECT_EQ(r.out, "");
}

// An id must be a whole number within int32. 2147483648 is one above the range and -2147483649 one
// below; 18446744073709551615 would turn into -1 if it were simply narrowed. Null is a wrong value
// here, not a missing key. In the first toggle case both values are wrong, and previousTask, being
// read first, is the one named.
INSTANTIATE_TEST_SUITE_P(
    Integers, BadValue,
    testing::Values(BadValueCase{"get_task", R"({"taskId":1.5})", "taskId"},
                    BadValueCase{"get_task", R"({"taskId":"1"})", "taskId"},
                    BadValueCase{"get_task", R"({"taskId":null})", "taskId"},
                    BadValueCase{"get_task", R"({"taskId":true})", "taskId"},
                    BadValueCase{"get_task", R"({"taskId":2147483648})", "taskId"},
                    BadValueCase{"get_task", R"({"taskId":-2147483649})", "taskId"},
                    BadValueCase{"get_task", R"({"taskId":18446744073709551615})", "taskId"},
                    BadValueCase{"get_task", R"({"taskId":1e300})", "taskId"},
                    BadValueCase{"delete_time_entry", R"({"timeEntryId":[1]})", "timeEntryId"},
                    BadValueCase{"get_report", R"({"sprintId":1,"startedAt":5,"endedAt":"b"})", "startedAt"},
                    BadValueCase{"get_time_entries_for_sprint_between_time",
                                 R"({"selectedSprintId":1,"startDate":"a","endDate":null})", "endDate"},
                    BadValueCase{"js_toggle_active_task", R"({"previousTask":5,"sprint":null})", "previousTask"},
                    BadValueCase{"js_toggle_active_task", R"({"newTask":{"id":1}})", "newTask"},
                    BadValueCase{"js_update_sprint", R"({"sprint":"1"})", "sprint"}));

TEST_F(Bridge, WholeNumbersAtTheLimitsAndExtraKeysAreAccepted) {
    addSprint();
    addTask(1, "A", 0);
    // 1.0 is written as a fraction but has a whole value, so it is accepted, unlike 1.5 in the
    // cases above.
    for (const char* args : {R"({"taskId":1,"unused":"x"})", R"({"taskId":1.0})"}) {
        auto r = callRaw("get_task", args);
        EXPECT_TRUE(r.ok) << args << " " << r.body;
    }
    // No entry has either id, and deleting one that is not there still answers null. The limits
    // can therefore be tested without storing rows at them.
    for (const char* args : {R"({"timeEntryId":2147483647})", R"({"timeEntryId":-2147483648})"}) {
        auto r = callRaw("delete_time_entry", args);
        EXPECT_TRUE(r.ok) << args << " " << r.body;
        EXPECT_EQ(r.body, "null");
    }
}

// A key left out and a key set to null have to mean the same thing for the two tasks; only the
// sprint is required.
TEST_F(Bridge, ToggleWithOnlyTheSprintMeansNoTasks) {
    addSprint();
    for (Json args : {Json{{"sprint", sprint_json()}},
                      Json{{"previousTask", nullptr}, {"newTask", nullptr}, {"sprint", sprint_json()}}}) {
        auto r = call("js_toggle_active_task", args);
        ASSERT_TRUE(r.ok) << r.body;
        EXPECT_EQ(r.commandLines(), std::vector<std::string>{"no previous task, no new task"});
    }
}

TEST_F(Bridge, ARejectedCallDoesNotRun) {
    addSprint();
    addTask(1, "Parent", 0);
    // The first argument is good and the second is not. The count afterwards is the parent alone,
    // so nothing was stored on the strength of the first.
    auto r = call("js_create_sub_task", Json{{"selectedSprintId", 1}, {"parentId", 1.5}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(count("tasks"), 1);
}

// What kind of refusal each failure is, told beside its text so that no front end reads words.
struct KindCase {
    // Printed with a failing case; it has no part in the check itself.
    const char* what;
    const char* command;
    const char* args;
    const char* kind;  // "" when the call is answered
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.what; }

class FailureKind : public DbTest, public testing::WithParamInterface<KindCase> {};

// The kind is empty exactly when the call is answered, and both sides of that are checked for each
// case.
TEST_P(FailureKind, IsToldBesideTheText) {
    const auto& c = GetParam();
    // Needed by the one call that is to succeed, which asks for sprint 1.
    addSprint();
    // Sent as raw text, because one case is not JSON at all and could not be built as a value.
    auto r = callRaw(c.command, c.args);
    EXPECT_EQ(r.ok, std::string(c.kind).empty()) << r.body;
    EXPECT_EQ(r.kind, c.kind) << r.body;
}

// All the refusals here happen while the call is being read, from the name down to a field inside
// a record, and they share one kind.
INSTANTIATE_TEST_SUITE_P(
    Calls, FailureKind,
    testing::Values(KindCase{"an answered call", "get_sprint", R"({"sprintId":1})", ""},
                    KindCase{"an unknown name", "get_sprintz", "{}", "bad_request"},
                    KindCase{"arguments that are not JSON", "get_sprint", "{sprintId:1", "bad_request"},
                    KindCase{"a missing key", "get_sprint", "{}", "bad_request"},
                    KindCase{"a value of the wrong type", "get_task", R"({"taskId":"1"})", "bad_request"},
                    KindCase{"a record that does not decode", "js_update_sprint", R"({"sprint":{"id":1}})",
                             "bad_request"}));

TEST_F(Bridge, OpenWindowsArgumentsAreRefusedAsAnUnreadableCall) {
    // Here path stands where url is expected. The function only decodes the arguments, so no
    // window has to be opened to test it.
    const auto refused = quenlark::decode_open_window_args(R"({"path":"/task?id=1"})");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.kind, "bad_request");
    const auto decoded = quenlark::decode_open_window_args(R"({"url":"/task?id=1"})");
    EXPECT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.kind, "");
}

// The arguments are fine and the command itself fails, as no sprint has this id. The caller and
// standard error get the same text, the latter with a line end.
TEST_F(Bridge, AFatalFailureRejectsTheCallAndGoesToStandardError) {
    auto r = call("get_sprint", Json{{"sprintId", 42}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body.rfind("Error loading sprint", 0), 0u) << r.body;
    EXPECT_EQ(r.err, r.body + "\n");
}

// ---- records sent by pages ------------------------------------------------------------

enum class Kind { Task, Sprint, Entry };

// One change to an otherwise acceptable record. Leaving a field out and setting it to null are
// different cases and are kept apart: nullopt does the first, a null Json value the second.
struct RecordCase {
    const char* name;
    Kind kind;
    const char* field;
    std::optional<Json> value;  // nullopt: the field is left out
    bool accepted;
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class RecordDecoding : public DbTest, public testing::WithParamInterface<RecordCase> {};

TEST_P(RecordDecoding, FollowsTheStrictRules) {
    const auto& c = GetParam();
    // The sprint, the task and the entry each get id 1, the id in all three sample records, so
    // that an accepted update finds its row.
    addSprint();
    addTask(1, "A", 0);
    addEntry(1, kStamp);
    Json record = c.kind == Kind::Task ? task_json() : c.kind == Kind::Sprint ? sprint_json() : entry_json();
    if (c.value) record[c.field] = *c.value;
    else record.erase(c.field);
    // Has to go with the record chosen above and the key below: three conditionals over the same
    // kind. A new kind needs a branch in each of them.
    const char* command = c.kind == Kind::Task ? "js_update_task" : c.kind == Kind::Sprint ? "js_update_sprint" : "update_time_entry";
    const char* key = c.kind == Kind::Task ? "task" : c.kind == Kind::Sprint ? "sprint" : "timeEntry";

    auto r = call(command, Json{{key, record}});
    if (c.accepted) {
        EXPECT_TRUE(r.ok) << r.body;
        EXPECT_EQ(r.body, "null");
    } else {
        EXPECT_FALSE(r.ok);
        // The message names the argument, such as task, and not the field inside it that was
        // wrong. The field may appear only in the reader's text after this prefix.
        EXPECT_EQ(r.body.rfind(std::string("invalid args `") + key + "` for command `" + command + "`: ", 0), 0u)
            << r.body;
        EXPECT_EQ(r.out, "") << "the command must not run";
    }
}

std::string record_case_name(const testing::TestParamInfo<RecordCase>& info) { return info.param.name; }

// Optional fields (a task's parent, a sprint's active ones, an entry's note) may be missing; the
// others tested must be there. Numbers follow the rules for arguments: 3.0 passes, 2.5 does not,
// and 1e12 is whole but out of range. Booleans take neither 1 nor "false". Timestamps only have to
// be text, so another date form is accepted.
INSTANTIATE_TEST_SUITE_P(
    Records, RecordDecoding,
    testing::Values(
        // Keys that name no field are skipped: pages send task objects with their children.
        RecordCase{"TaskWithChildren", Kind::Task, "children", Json::array({task_json()}), true},
        RecordCase{"TaskWithUnknownMember", Kind::Task, "collapsed", Json(true), true},
        RecordCase{"TaskWithoutParent", Kind::Task, "parent_task_id", std::nullopt, true},
        RecordCase{"TaskWithNullParent", Kind::Task, "parent_task_id", Json(nullptr), true},
        RecordCase{"TaskOrderWholeFloat", Kind::Task, "order", Json(3.0), true},
        RecordCase{"TaskOrderAtMinimum", Kind::Task, "order", Json(-2147483648LL), true},
        RecordCase{"TaskOrderAtMaximum", Kind::Task, "order", Json(2147483647), true},
        RecordCase{"TaskTimestampInAnotherForm", Kind::Task, "created_at", Json("2024-01-02T03:04:05Z"), true},
        RecordCase{"TaskWithoutUpdatedAt", Kind::Task, "updated_at", std::nullopt, false},
        RecordCase{"TaskWithoutId", Kind::Task, "id", std::nullopt, false},
        RecordCase{"TaskNullText", Kind::Task, "text", Json(nullptr), false},
        RecordCase{"TaskNullOrder", Kind::Task, "order", Json(nullptr), false},
        RecordCase{"TaskStringId", Kind::Task, "id", Json("1"), false},
        RecordCase{"TaskCompletedAsNumber", Kind::Task, "is_completed", Json(1), false},
        RecordCase{"TaskBlockedAsString", Kind::Task, "is_blocked", Json("false"), false},
        RecordCase{"TaskOrderFraction", Kind::Task, "order", Json(2.5), false},
        RecordCase{"TaskOrderTooLarge", Kind::Task, "order", Json(2147483648LL), false},
        RecordCase{"TaskOrderTooSmall", Kind::Task, "order", Json(-2147483649LL), false},
        RecordCase{"TaskEstimateHuge", Kind::Task, "time_estimate_in_minutes", Json(1e12), false},
        RecordCase{"TaskParentOfWrongType", Kind::Task, "parent_task_id", Json("3"), false},
        RecordCase{"TaskTextAsNumber", Kind::Task, "text", Json(7), false},
        RecordCase{"TaskCreatedAtAsObject", Kind::Task, "created_at", Json::object(), false},
        RecordCase{"SprintActiveFieldsLeftOut", Kind::Sprint, "active_task_note", std::nullopt, true},
        RecordCase{"SprintNullActiveTask", Kind::Sprint, "active_task_id", Json(nullptr), true},
        RecordCase{"SprintUnknownMember", Kind::Sprint, "tasks", Json::array(), true},
        RecordCase{"SprintWithoutIsCurrent", Kind::Sprint, "is_current", std::nullopt, false},
        RecordCase{"SprintNullCreatedAt", Kind::Sprint, "created_at", Json(nullptr), false},
        RecordCase{"SprintActiveTaskFraction", Kind::Sprint, "active_task_id", Json(1.5), false},
        RecordCase{"SprintNoteAsNumber", Kind::Sprint, "active_task_note", Json(5), false},
        RecordCase{"EntryWithoutNote", Kind::Entry, "note", std::nullopt, true},
        RecordCase{"EntryWithoutEndedAt", Kind::Entry, "ended_at", std::nullopt, false},
        RecordCase{"EntryTaskIdAsString", Kind::Entry, "task_id", Json("1"), false}),
    record_case_name);

TEST_F(Bridge, SprintActiveFieldsMissingOrNullBothMeanAbsent) {
    addSprint();
    // Values are stored first, because a column that was NULL from the start could not show
    // whether the update cleared it.
    exec("UPDATE sprints SET active_task_note = 'N', active_task_started_at = 'S'");
    Json sprint = sprint_json();
    sprint.erase("active_task_note");
    sprint.erase("active_task_started_at");
    sprint.erase("active_task_id");
    // The update replaces the whole record: a field the page leaves out is written as NULL and
    // does not keep its stored value. A caller that wants to keep the note has to send it back.
    ASSERT_TRUE(call("js_update_sprint", Json{{"sprint", sprint}}).ok);
    EXPECT_EQ(scalar("SELECT active_task_note FROM sprints"), std::nullopt);
    EXPECT_EQ(scalar("SELECT active_task_started_at FROM sprints"), std::nullopt);
}

}  // namespace
}  // namespace qtest
