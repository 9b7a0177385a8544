// The task window's corrections and forgotten entries: what it expected must still be stored,
// the times follow the entry rules, and only what changed is written.
#include "support.hpp"

#include <quenlark/commands.hpp>
#include <quenlark/error.hpp>

namespace qtest {
namespace {

// Edits and adds time entries through the JSON commands, then reads the rows back, so the reply
// and the stored state are checked apart. Each test starts with one task holding one entry. The
// edit table reads that entry as the window's expectation, may alter the row by SQL behind its
// back, and only then sends the edit. A refusal is provoked a second time through the core's own
// function, because the JSON reply is compared by its sentence while the thrown failure also tells
// its kind.
constexpr const char* kStart = "2026-03-05 09:00:00";
constexpr const char* kEnd = "2026-03-05 10:00:00";
// Begins with the closing quote: a case puts an opening quote and the rejected text in front, as
// in "yesterday" followed by this.
constexpr const char* kNotATime = "\" is not a UTC time written as yyyy-MM-dd HH:mm:ss.";
constexpr const char* kChanged =
    "The entry was not saved: it was changed elsewhere in the meantime, and the stored entry is shown again.";

quenlark::TimeEntry entry_of(const Json& json) {
    quenlark::TimeEntry entry;
    entry.id = json["id"];
    entry.task_id = json["task_id"];
    // A JSON null cannot be read as a string, so it is skipped and the note stays unset. An empty
    // string is still copied, which keeps "no note" and "empty note" apart.
    if (!json["note"].is_null()) entry.note = json["note"].get<std::string>();
    entry.created_at = json["created_at"];
    entry.ended_at = json["ended_at"];
    entry.updated_at = json["updated_at"];
    return entry;
}

// The kind of refusal a call through the core's own function meets; "" when it is done.
template <typename F>
std::string refusal_kind(F&& call) {
    testing::internal::CaptureStdout();
    std::string kind;
    try {
        call();
    } catch (const quenlark::Fatal& failure) {
        kind = quenlark::error_kind_name(failure.kind());
    }
    // Reached after success and after a refusal alike: googletest allows one capture of standard
    // output at a time, so this one must end before the next begins.
    testing::internal::GetCapturedStdout();
    return kind;
}

class EntryEdits : public DbTest {
protected:
    // The order matters: the entry is stored under the id that adding the task returned.
    void SetUp() override {
        DbTest::SetUp();
        addSprint();
        task_ = addTask(1, "Task", 0);
        entry_ = addEntry(task_, kStart, kEnd, std::string("note"));
    }
    // Reads through the command, not SQL, so the result has the shape an edit takes back as its
    // expectation. Taking the first element relies on the task having a single entry.
    Json stored() {
        return call("get_time_entries_for_task", Json{{"selectedTaskId", task_}}).json()[0];
    }
    int task_ = 0;
    int entry_ = 0;
};

struct EditCase {
    const char* name;
    // What the terminal changed first (SQL on the row), or nothing.
    const char* outside;
    // The window's change: field and new value.
    const char* field;
    Json value;
    // Expected: nullptr for success, else the refusal's kind and message.
    const char* kind;
    // Compared whole. Left empty and not looked at when the kind is nullptr.
    std::string message;
    // The stored row afterwards.
    const char* start;
    const char* end;
    // Json, so it compares directly with the stored field: an empty note must come back as "", not
    // as null.
    Json note;
};

class EntryEditCases : public EntryEdits, public testing::WithParamInterface<EditCase> {};

TEST_P(EntryEditCases, WriteWhatChangedOrRefuseWithOneSentence) {
    const auto& c = GetParam();
    const Json expected = stored();
    // Runs after the expectation was read, so the edit meets a row that no longer matches it.
    // Setting the id to 999 stands for a deletion: nothing answers to the old id, yet the row
    // still belongs to the task, so stored() finds it afterwards.
    if (c.outside) exec(std::string("UPDATE time_entries SET ") + c.outside + " WHERE id = " + std::to_string(entry_));
    Json changed = expected;
    // One field differs from the expectation and the rest count as untouched. With the note
    // changed to "theirs" outside and the start moved to 09:15 here, the edit still carries
    // "note", but the row must end with 09:15 and "theirs".
    changed[c.field] = c.value;
    const auto r = call("edit_time_entry", Json{{"expected", expected}, {"timeEntry", changed}});
    if (c.kind) {
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.body, c.message) << c.name;
        // The same edit can be sent again because the first refusal wrote nothing, so the row is
        // still in the state that caused it.
        EXPECT_EQ(refusal_kind([&] {
                      quenlark::commands::edit_time_entry(quenlark::appConfig(), entry_of(expected), entry_of(changed));
                  }),
                  c.kind)
            << c.name;
    } else {
        ASSERT_TRUE(r.ok) << c.name << ": " << r.body;
        EXPECT_EQ(r.json()["id"], entry_);
        EXPECT_EQ(r.json()[c.field], c.value) << c.name;
    }
    // Read after both outcomes. After a refusal the row must hold what the outside change left,
    // such as a start of 08:45, and nothing of the window's 09:15.
    const Json now = stored();
    EXPECT_EQ(now["created_at"], c.start) << c.name;
    EXPECT_EQ(now["ended_at"], c.end) << c.name;
    EXPECT_EQ(now["note"], c.note) << c.name;
}

// Where the end was moved to 09:10, a new start of 09:15 is refused, though it would fit the 10:00
// the window still shows. A start equal to the end is accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, EntryEditCases,
    testing::Values(
        EditCase{"aLaterStart", nullptr, "created_at", "2026-03-05 09:15:00", nullptr, "", "2026-03-05 09:15:00", kEnd, "note"},
        EditCase{"aStartAtTheEnd", nullptr, "created_at", kEnd, nullptr, "", kEnd, kEnd, "note"},
        EditCase{"anEndPastMidnight", nullptr, "ended_at", "2026-03-06 00:30:00", nullptr, "", kStart, "2026-03-06 00:30:00", "note"},
        EditCase{"aNote", nullptr, "note", "pairing", nullptr, "", kStart, kEnd, "pairing"},
        EditCase{"anEmptyNote", nullptr, "note", "", nullptr, "", kStart, kEnd, ""},
        EditCase{"anEndBeforeTheStart", nullptr, "ended_at", "2026-03-05 08:00:00", "invalid",
                 "The entry was not saved: it ends before it starts.", kStart, kEnd, "note"},
        EditCase{"aStartAfterTheEnd", nullptr, "created_at", "2026-03-05 11:00:00", "invalid",
                 "The entry was not saved: it ends before it starts.", kStart, kEnd, "note"},
        EditCase{"noSuchDay", nullptr, "created_at", "2026-02-30 25:61:00", "invalid",
                 std::string("The time was not saved: \"2026-02-30 25:61:00") + kNotATime, kStart, kEnd, "note"},
        EditCase{"yesterday", nullptr, "ended_at", "yesterday", "invalid",
                 std::string("The time was not saved: \"yesterday") + kNotATime, kStart, kEnd, "note"},
        EditCase{"anIsoTime", nullptr, "created_at", "2026-03-05T09:15:00Z", "invalid",
                 std::string("The time was not saved: \"2026-03-05T09:15:00Z") + kNotATime, kStart, kEnd, "note"},
        // Another front end changed the same field: the window's change is refused, theirs kept.
        EditCase{"theStartMovedElsewhere", "created_at = '2026-03-05 08:45:00'", "created_at", "2026-03-05 09:15:00",
                 "conflict", kChanged, "2026-03-05 08:45:00", kEnd, "note"},
        EditCase{"theNoteChangedElsewhere", "note = 'theirs'", "note", "mine", "conflict", kChanged, kStart, kEnd, "theirs"},
        // Another field changed elsewhere: both changes stay.
        EditCase{"theNoteChangedElsewhereWhileTheStartMoves", "note = 'theirs'", "created_at", "2026-03-05 09:15:00",
                 nullptr, "", "2026-03-05 09:15:00", kEnd, "theirs"},
        // A changed time is checked with the other time as stored now.
        EditCase{"theEndMovedElsewhereBeforeTheNewStart", "ended_at = '2026-03-05 09:10:00'", "created_at",
                 "2026-03-05 09:15:00", "invalid", "The entry was not saved: it ends before it starts.", kStart,
                 "2026-03-05 09:10:00", "note"},
        EditCase{"theEntryWasDeleted", "id = 999", "note", "mine", "not_found",
                 "The entry was not saved: it no longer exists.", kStart, kEnd, "note"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EntryEdits, AnEditWritesTheRowsTimeOfChangeAndAnUnchangedOneWritesNothing) {
    // A time far in the past makes any write visible; an entry made moments ago could get the same
    // second again.
    exec("UPDATE time_entries SET updated_at = '2000-01-01 00:00:00'");
    const Json expected = stored();
    ASSERT_TRUE(call("edit_time_entry", Json{{"expected", expected}, {"timeEntry", expected}}).ok);
    EXPECT_EQ(stored()["updated_at"], "2000-01-01 00:00:00");
    Json changed = expected;
    changed["note"] = "new";
    // The first expectation still holds, since the unchanged edit before it left the row alone.
    ASSERT_TRUE(call("edit_time_entry", Json{{"expected", expected}, {"timeEntry", changed}}).ok);
    EXPECT_NE(stored()["updated_at"], "2000-01-01 00:00:00");
}

TEST_F(EntryEdits, AForgottenEntryIsAddedByTheSameRules) {
    struct Case {
        const char* start;
        const char* end;
        Json note;
        std::string refusal;  // empty: added
    };
    // Equal times make an entry of no length, which is allowed. A date without a time of day is
    // refused as unreadable before the order of the two could matter.
    const Case cases[] = {
        {"2026-03-04 13:00:00", "2026-03-04 14:30:00", "planning", ""},
        {"2026-03-04 15:00:00", "2026-03-04 15:00:00", nullptr, ""},
        {"2026-03-04 15:00:00", "2026-03-04 14:00:00", "x", "The entry was not saved: it ends before it starts."},
        {"2026-03-04", "2026-03-04 14:00:00", "x", std::string("The time was not saved: \"2026-03-04") + kNotATime},
    };
    for (const auto& c : cases) {
        // Counted anew for each case because added entries stay: the count goes from 1 to 2 to 3,
        // and both refusals must leave it at 3.
        const auto before = count("time_entries");
        const auto r = call("add_time_entry", Json{{"taskId", task_}, {"createdAt", c.start}, {"endedAt", c.end}, {"note", c.note}});
        if (c.refusal.empty()) {
            ASSERT_TRUE(r.ok) << c.start << ": " << r.body;
            const Json added = r.json();
            EXPECT_EQ(added["task_id"], task_);
            EXPECT_EQ(added["created_at"], c.start);
            EXPECT_EQ(added["ended_at"], c.end);
            EXPECT_EQ(added["note"], c.note);
            EXPECT_EQ(count("time_entries"), before + 1);
        } else {
            EXPECT_FALSE(r.ok) << c.start;
            EXPECT_EQ(r.body, c.refusal);
            EXPECT_EQ(refusal_kind([&] {
                          quenlark::commands::add_time_entry(quenlark::appConfig(), task_, c.start, c.end, std::nullopt);
                      }),
                      "invalid");
            // Checked after both refused calls, so neither the command nor the core function may
            // have left a row.
            EXPECT_EQ(count("time_entries"), before);
        }
    }
    // The times are valid here, so the missing task is the one reason left to refuse.
    const auto gone = call("add_time_entry", Json{{"taskId", 999}, {"createdAt", kStart}, {"endedAt", kEnd}, {"note", nullptr}});
    EXPECT_EQ(gone.body, "The entry was not added: its task no longer exists.");
    EXPECT_EQ(refusal_kind([&] { quenlark::commands::add_time_entry(quenlark::appConfig(), 999, kStart, kEnd, std::nullopt); }),
              "not_found");
}

}  // namespace
}  // namespace qtest
