// The merge: the greatest change per (row, column) whatever the order, and the repairs as pure
// rules over a merged state (each rule on small states, then their stamps, ids and rest).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <quenlark/sync/replica_state.hpp>

namespace {

using namespace quenlark::sync;

// Builds small replica states out of single changes and checks what merging and repairing make of
// them. Build writes rows cell by cell with rising stamps, repaired applies the output of repairs
// to a copy, and value reads one cell back as JSON text. The merge tests apply the same changes in
// different orders and expect equal states. The repair tests set up one conflict each, and most
// then ask for repairs again to show that a single pass leaves nothing to do.
Uuid dev(std::uint8_t n) {
    Uuid id;
    id.bytes[0] = n;
    return id;
}

// Rows written one change at a time, each with the next stamp unless one is given.
struct Build {
    ReplicaState state;
    Uuid device = dev(1);
    std::int64_t ms = 1'000;
    int made = 0;

    // Each call uses up a millisecond, so a later write beats an earlier one to the same cell.
    // Tests that need an older and a newer link rely on this and only choose the order of their
    // calls.
    Hlc next() { return Hlc{ms++, 0, device}; }
    // The default stamp is worked out even when one is passed in, so ms moves on either way.
    // Change ids come from the made counter, which makes them distinct within a Build and the same
    // on every run.
    void set(EntityKind kind, const Uuid& row, std::string_view name, std::string value, std::optional<Hlc> at = {}) {
        state.apply(Change{kind, row, std::string(name), std::move(value), at.value_or(next()),
                           uuid_v8_from_name("change " + std::to_string(made++))});
    }
    // Returns an id only and writes no cells. A link to such an id stands for a row whose creation
    // hasn't arrived.
    Uuid new_row() { return uuid_v8_from_name("row " + std::to_string(made++)); }

    // A deleted sprint still gets all its cells; deletion is just the value of one of them.
    Uuid sprint(bool deleted = false) {
        const Uuid id = new_row();
        set(EntityKind::sprint, id, column::deleted, json_bool(deleted));
        set(EntityKind::sprint, id, column::created_at, json_text("2027-01-01 09:00:00"));
        set(EntityKind::sprint, id, column::is_current, json_bool(true));
        return id;
    }
    // A missing parent is written as JSON null, not left out. The link cell therefore has a stamp
    // from the start, and a later set on it is a real overwrite.
    Uuid task(const Uuid& sprint, std::optional<Uuid> parent, const std::string& rank, bool deleted = false) {
        const Uuid id = new_row();
        const auto k = EntityKind::task;
        set(k, id, column::deleted, json_bool(deleted));
        set(k, id, column::created_at, json_text("2027-01-01 09:00:00"));
        set(k, id, column::sprint_id, json_uuid(sprint));
        set(k, id, column::parent_task_id, parent ? json_uuid(*parent) : json_null());
        set(k, id, column::text, json_text("t"));
        set(k, id, column::rank, json_text(rank));
        set(k, id, column::is_completed, json_bool(false));
        set(k, id, column::is_blocked, json_bool(false));
        set(k, id, column::time_estimate_in_minutes, json_int(0));
        return id;
    }
    // The start is stored in created_at. Leaving out the end writes null, which marks a timer
    // still running.
    Uuid entry(const Uuid& task, const std::string& start, std::optional<std::string> end) {
        const Uuid id = new_row();
        const auto k = EntityKind::time_entry;
        set(k, id, column::deleted, json_bool(false));
        set(k, id, column::task_id, json_uuid(task));
        set(k, id, column::note, json_null());
        set(k, id, column::created_at, json_text(start));
        set(k, id, column::ended_at, end ? json_text(*end) : json_null());
        return id;
    }
};

ReplicaState repaired(ReplicaState state) {
    // The whole list is worked out before the first change is applied, so a repair made necessary
    // by another one has to be in the same list already.
    for (const Change& change : repairs(state)) state.apply(change);
    return state;
}

std::string value(const ReplicaState& s, EntityKind kind, const Uuid& row, std::string_view name) {
    const Cell* c = s.cell(kind, row, name);
    // A cell never written gives "(none)", which differs from a stored JSON null, read as "null".
    // Text values keep their JSON quotes.
    return c == nullptr ? "(none)" : c->value;
}

TEST(SyncMerge, HighestStampWinsTable) {
    struct Case {
        std::string what;
        Hlc first;
        Uuid firstId;
        Hlc second;
        Uuid secondId;
        bool secondWins;
    };
    const std::vector<Case> cases = {
        {"later millisecond", {10, 5, dev(9)}, dev(1), {11, 0, dev(1)}, dev(1), true},
        {"earlier millisecond", {10, 0, dev(1)}, dev(1), {9, 9, dev(9)}, dev(1), false},
        {"same millisecond, higher counter", {10, 1, dev(9)}, dev(1), {10, 2, dev(1)}, dev(1), true},
        {"same clock reading, higher device", {10, 1, dev(1)}, dev(1), {10, 1, dev(2)}, dev(1), true},
        {"same stamp, higher change id", {10, 1, dev(1)}, dev(1), {10, 1, dev(1)}, dev(2), true},
    };
    for (const auto& c : cases) {
        // Applies the pair both ways round, so a merge that simply keeps the last arrival, or the
        // first, fails in one of the two.
        for (const bool reversed : {false, true}) {
            ReplicaState s;
            // Both changes address the same cell, so exactly one value can survive, and only stamp
            // and change id decide which.
            const Change one{EntityKind::task, dev(7), "text", json_text("first"), c.first, c.firstId};
            const Change two{EntityKind::task, dev(7), "text", json_text("second"), c.second, c.secondId};
            if (reversed) {
                s.apply(two);
                s.apply(one);
            } else {
                s.apply(one);
                s.apply(two);
            }
            EXPECT_EQ(value(s, EntityKind::task, dev(7), "text"), c.secondWins ? "\"second\"" : "\"first\"") << c.what;
        }
    }
    ReplicaState s;
    const Change change{EntityKind::task, dev(7), "text", json_text("x"), {10, 0, dev(1)}, dev(3)};
    EXPECT_TRUE(s.apply(change));
    // The result of apply tells whether the state changed, so a repeated delivery can be
    // recognised.
    EXPECT_FALSE(s.apply(change)) << "the same change twice changes nothing";
    EXPECT_EQ(s.cell_count(), 1U);
}

TEST(SyncMerge, AnyOrderAnyRepetitionSameState) {
    std::mt19937 random(11);
    std::vector<Change> changes;
    changes.reserve(400);
    for (int i = 0; i < 400; ++i) {
        // Few rows, columns, stamps and devices, so cells meet often and stamps tie.
        changes.push_back(Change{EntityKind::task, dev(static_cast<std::uint8_t>(random() % 4)),
                                 random() % 2 == 0 ? "text" : "rank", json_text(std::to_string(random() % 5)),
                                 Hlc{static_cast<std::int64_t>(random() % 6), static_cast<std::uint32_t>(random() % 2),
                                     dev(static_cast<std::uint8_t>(random() % 3))},
                                 dev(static_cast<std::uint8_t>(random() % 3))});
    }
    // There are 4 rows and 2 columns, so 400 changes fall on at most 8 cells. A cell can get two
    // changes that tie in both stamp and id yet differ in value, and even then the winner must not
    // depend on arrival.
    ReplicaState reference;
    for (const auto& c : changes) reference.apply(c);
    for (int round = 0; round < 50; ++round) {
        std::vector<Change> shuffled = changes;
        // Adds 100 repeats before shuffling, so a round applies 500 changes, some of them more
        // than once and far apart.
        for (int i = 0; i < 100; ++i) shuffled.push_back(changes[random() % changes.size()]);
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        ReplicaState s;
        for (const auto& c : shuffled) s.apply(c);
        ASSERT_EQ(s.dump(), reference.dump()) << "round " << round;
    }
}

TEST(SyncRepairs, ADeletedRowTakesWhatIsUnderIt) {
    Build b;
    const Uuid sprint = b.sprint();
    const Uuid goneSprint = b.sprint(true);
    const Uuid parent = b.task(sprint, std::nullopt, "a0", true);
    // The child's own cell says it is not deleted, and its sprint is live. Only the deleted parent
    // condemns it, and its time entry in turn goes because of the child.
    const Uuid child = b.task(sprint, parent, "a0");
    const Uuid childEntry = b.entry(child, "2027-01-01 09:00:00", "2027-01-01 10:00:00");
    const Uuid ofGoneSprint = b.task(goneSprint, std::nullopt, "a0");
    const Uuid kept = b.task(sprint, std::nullopt, "a1");
    const Uuid keptEntry = b.entry(kept, "2027-01-01 09:00:00", std::nullopt);
    // Under a parent whose creation has not arrived: left for later.
    const Uuid waiting = b.task(sprint, b.new_row(), "a2");
    const ReplicaState s = repaired(b.state);
    for (const Uuid& t : {child, ofGoneSprint}) EXPECT_EQ(value(s, EntityKind::task, t, column::deleted), "true");
    EXPECT_EQ(value(s, EntityKind::time_entry, childEntry, column::deleted), "true");
    // The waiting task's parent has no cells at all. An unknown parent doesn't count as a deleted
    // one, or a task that arrived before its parent would be lost.
    for (const Uuid& t : {kept, waiting}) EXPECT_EQ(value(s, EntityKind::task, t, column::deleted), "false");
    EXPECT_EQ(value(s, EntityKind::time_entry, keptEntry, column::deleted), "false");
    // The entry two levels below the deleted parent was reached in the same pass, so a second one
    // finds nothing.
    EXPECT_TRUE(repairs(s).empty());
}

TEST(SyncRepairs, TwoLevelsTheNewerLinkStands) {
    struct Case {
        std::string what;
        bool childLinkNewer;
    };
    for (const Case& c : {Case{"the parent became a sub-task later", false}, Case{"the child moved under it later", true}}) {
        Build b;
        const Uuid sprint = b.sprint();
        const Uuid q = b.task(sprint, std::nullopt, "a0");
        const Uuid p = b.task(sprint, std::nullopt, "a1");
        const Uuid next = b.task(sprint, std::nullopt, "a2");
        const Uuid child = b.task(sprint, std::nullopt, "a3");
        // Both branches end with the same links, child under P and P under Q, which is one level
        // too many. Only the stamps differ, and the older link is the one cut.
        if (c.childLinkNewer) {
            b.set(EntityKind::task, p, column::parent_task_id, json_uuid(q));
            b.set(EntityKind::task, child, column::parent_task_id, json_uuid(p));
        } else {
            b.set(EntityKind::task, child, column::parent_task_id, json_uuid(p));
            b.set(EntityKind::task, p, column::parent_task_id, json_uuid(q));
        }
        const ReplicaState s = repaired(b.state);
        if (c.childLinkNewer) {
            EXPECT_EQ(value(s, EntityKind::task, child, column::parent_task_id), json_uuid(p)) << c.what;
            EXPECT_EQ(value(s, EntityKind::task, p, column::parent_task_id), "null") << c.what;
            // P leaves Q: just after Q, before the next top-level task.
            const std::string rank = *json_string_value(value(s, EntityKind::task, p, column::rank));
            // P's own rank a1 already lies within these bounds, so they check where P ends up and
            // not that its rank was rewritten.
            EXPECT_GT(rank, "a0");
            EXPECT_LT(rank, "a2");
        } else {
            EXPECT_EQ(value(s, EntityKind::task, p, column::parent_task_id), json_uuid(q)) << c.what;
            EXPECT_EQ(value(s, EntityKind::task, child, column::parent_task_id), "null") << c.what;
            const std::string rank = *json_string_value(value(s, EntityKind::task, child, column::rank));
            // The child started at a3, behind the next task at a2, so these bounds hold only if
            // the repair also wrote it a new rank.
            EXPECT_GT(rank, "a0") << c.what;
            EXPECT_LT(rank, "a2") << c.what << ": just after Q, before the next top-level task";
        }
        EXPECT_EQ(value(s, EntityKind::task, next, column::parent_task_id), "null");
        EXPECT_TRUE(repairs(s).empty()) << c.what;
    }
}

TEST(SyncRepairs, LinksThatCannotStand) {
    Build b;
    const Uuid sprint = b.sprint();
    const Uuid other = b.sprint();
    const Uuid x = b.task(sprint, std::nullopt, "a0");
    const Uuid y = b.task(sprint, std::nullopt, "a1");
    const Uuid elsewhere = b.task(other, std::nullopt, "a0");
    const Uuid self = b.task(sprint, std::nullopt, "a2");
    const Uuid cross = b.task(sprint, std::nullopt, "a3");
    b.set(EntityKind::task, x, column::parent_task_id, json_uuid(y));   // older
    b.set(EntityKind::task, y, column::parent_task_id, json_uuid(x));   // newer: a loop, the newer stands
    // A task that is its own parent is the shortest loop. No second link competes with it, so it
    // is simply cleared.
    b.set(EntityKind::task, self, column::parent_task_id, json_uuid(self));
    b.set(EntityKind::task, cross, column::parent_task_id, json_uuid(elsewhere));
    const ReplicaState s = repaired(b.state);
    // Cutting one link is enough to break the loop: X becomes top-level and Y stays under it.
    EXPECT_EQ(value(s, EntityKind::task, y, column::parent_task_id), json_uuid(x));
    EXPECT_EQ(value(s, EntityKind::task, x, column::parent_task_id), "null");
    EXPECT_EQ(value(s, EntityKind::task, self, column::parent_task_id), "null");
    EXPECT_EQ(value(s, EntityKind::task, cross, column::parent_task_id), "null");
    // The refused parent sits in another sprint's list, where its rank a0 says nothing about this
    // one, so the task isn't moved next to it.
    EXPECT_EQ(value(s, EntityKind::task, cross, column::rank), json_text("a3")) << "keeps its place";
    EXPECT_TRUE(repairs(s).empty());
}

TEST(SyncRepairs, OneTimerEachOtherEndsWhereTheNextStarted) {
    Build b;
    const Uuid sprint = b.sprint();
    const Uuid task = b.task(sprint, std::nullopt, "a0");
    const Uuid gone = b.task(sprint, std::nullopt, "a1", true);
    const Uuid nine = b.entry(task, "2027-01-01 09:00:00", std::nullopt);
    const Uuid eleven = b.entry(task, "2027-01-01 11:00:00", std::nullopt);
    // Written after the 11:00 entry though it starts before it, so the repair must go by start
    // time and not by the order of writing.
    const Uuid ten = b.entry(task, "2027-01-01 10:00:00", std::nullopt);
    // Starts last of all but belongs to a deleted task. If it were counted as a running timer, the
    // 11:00 entry would be ended at 12:00 instead of running on.
    const Uuid ofGone = b.entry(gone, "2027-01-01 12:00:00", std::nullopt);
    const Uuid closed = b.entry(task, "2027-01-01 08:00:00", "2027-01-01 08:30:00");
    const ReplicaState s = repaired(b.state);
    EXPECT_EQ(value(s, EntityKind::time_entry, nine, column::ended_at), json_text("2027-01-01 10:00:00"));
    EXPECT_EQ(value(s, EntityKind::time_entry, ten, column::ended_at), json_text("2027-01-01 11:00:00"));
    EXPECT_EQ(value(s, EntityKind::time_entry, eleven, column::ended_at), "null") << "the latest start runs on";
    EXPECT_EQ(value(s, EntityKind::time_entry, ofGone, column::deleted), "true") << "went with its task";
    EXPECT_EQ(value(s, EntityKind::time_entry, closed, column::ended_at), json_text("2027-01-01 08:30:00"));
    EXPECT_TRUE(repairs(s).empty());
}

TEST(SyncRepairs, AnEntryNeverEndsBeforeItStarts) {
    Build b;
    const Uuid sprint = b.sprint();
    const Uuid task = b.task(sprint, std::nullopt, "a0");
    const Uuid e = b.entry(task, "2027-01-01 09:00:00", "2027-01-01 09:10:00");
    b.set(EntityKind::time_entry, e, column::created_at, json_text("2027-01-01 09:15:00"));  // moved on another machine
    const ReplicaState s = repaired(b.state);
    // The end of 09:10 now lies before the start of 09:15. It is raised to the start, which leaves
    // an entry of zero length.
    EXPECT_EQ(value(s, EntityKind::time_entry, e, column::ended_at), json_text("2027-01-01 09:15:00"));
}

TEST(SyncRepairs, MadeAlikeEverywhereBeatenByLaterWrites) {
    Build b;
    const Uuid sprint = b.sprint();
    const Uuid task = b.task(sprint, std::nullopt, "a0");
    const Uuid first = b.entry(task, "2027-01-01 09:00:00", std::nullopt);
    b.entry(task, "2027-01-01 10:00:00", std::nullopt);
    const Uuid parent = b.task(sprint, std::nullopt, "a1", true);
    b.task(sprint, parent, "a0");

    const std::vector<Change> fixes = repairs(b.state);
    // Without any repairs, the comparison and the loop below would pass without checking anything.
    ASSERT_FALSE(fixes.empty());
    // The same state built in another order gives the same changes, ids and stamps alike.
    std::vector<Change> all;
    // Takes every cell back out as the change that won it, with its original stamp and id, so the
    // state can be rebuilt by applying them again.
    for (const auto& [key, row] : b.state.rows()) {
        for (const auto& [name, c] : row) all.push_back(Change{key.kind, key.row, name, c.value, c.hlc, c.change_id});
    }
    std::reverse(all.begin(), all.end());
    ReplicaState again;
    for (const auto& c : all) again.apply(c);
    // Compares the lists element by element, so the order of the repairs has to match as well.
    EXPECT_EQ(repairs(again), fixes);
    for (const Change& fix : fixes) {
        // No real device signs a repair. At equal millis and counter the nil device sorts below
        // the others, so a real write wins the tie.
        EXPECT_TRUE(fix.hlc.device.is_nil());
        EXPECT_EQ(uuid_version(fix.id), 8);
        const Cell* before = b.state.cell(fix.kind, fix.row, fix.column);
        if (before != nullptr) {
            // A repair stamped no later than the cell it corrects could lose to it in the merge
            // and have no effect.
            EXPECT_GT(fix.hlc, before->hlc) << fix.column;
        }
    }
    // A write made after seeing the repair (a later stamp from a real device) wins over it.
    ReplicaState s = repaired(b.state);
    // Build's ms is already one past the last stamp it gave out, so this write comes two
    // milliseconds after the newest one in the state.
    const Hlc later{b.ms + 1, 0, dev(2)};
    s.apply(Change{EntityKind::time_entry, first, std::string(column::ended_at), json_text("2027-01-01 09:45:00"), later, dev(3)});
    // The repair had ended this entry at 10:00, where the next one starts.
    EXPECT_EQ(value(s, EntityKind::time_entry, first, column::ended_at), json_text("2027-01-01 09:45:00"));
}

}  // namespace
