// Three replicas with their own clocks, a courier that reorders, duplicates (also under the sync
// engines' conflict-copy names), cuts short and damages files before sending them whole, holds
// them back by partitions, and clocks that disagree. Each scenario runs over 200 seeds; after
// delivery every replica holds the same state, and that state keeps the rules (one running timer,
// two levels, nothing live under a deleted row, repairs at rest).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support.hpp"
#include "sync_replica_driver.hpp"

namespace {

using namespace qsync;

// 200 seeds a scenario in the test command; QUENLARK_SYNC_SEEDS asks for more on a long run.
const int kSeeds = [] {
    // atoi gives 0 for text that is no number, so an unset, unreadable, zero or negative value
    // falls back to 200: "1000" gives 1,000 seeds, "abc" gives 200.
    const char* asked = std::getenv("QUENLARK_SYNC_SEEDS");
    const int n = asked == nullptr ? 0 : std::atoi(asked);
    return n > 0 ? n : 200;
}();

// One scenario's whole setting: three replicas with folders of their own under one temporary
// directory, one world whose time tick moves on, and the courier between them. A scenario builds a
// new Trio for each seed, so nothing carries over from the seed before.
struct Trio {
    explicit Trio(std::uint64_t seed)
        : world(make_world(seed)),
          a("a", dir.path() / "a", world, skew(seed, 1)),
          b("b", dir.path() / "b", world, skew(seed, 2)),
          c("c", dir.path() / "c", world, skew(seed, 3)),
          courier({&a, &b, &c}, seed) {}

    static World make_world(std::uint64_t seed) {
        World w;
        // Seeded before any replica is built from this world, so the same seed starts from the
        // same id generator and a failure can be repeated.
        w.ids.seed(seed);
        return w;
    }
    // Within two minutes either way: any two clocks stay within the five allowed.
    static std::int64_t skew(std::uint64_t seed, std::uint64_t which) {
        // The remainder runs from 0 to 240,000, so the result runs from -120,000 to 120,000 ms,
        // and two clocks are at most 240,000 ms, four minutes, apart. The cast comes before the
        // subtraction because the generator's numbers are unsigned. With which from 1 to 3, seed *
        // 31 + which differs for each pair used.
        std::mt19937_64 r(seed * 31 + which);
        return static_cast<std::int64_t>(r() % 240'001) - 120'000;
    }

    // The same order as the list handed to the courier: 0 is a, 1 is b, 2 is c.
    std::vector<Replica*> all() { return {&a, &b, &c}; }
    void tick(std::int64_t ms = 1'000) { world.millis += ms; }

    // Faulty traffic for a while: replicas export and pick up at random moments.
    void jumble(int steps) {
        // A reference, so each draw moves the courier's own sequence on; a copy would draw the
        // same numbers again in the next call.
        auto& r = courier.random();
        for (int i = 0; i < steps; ++i) {
            Replica* writer = all()[r() % 3];
            // Export, collect, deliver: in this order a change just written can already travel in
            // the same step. The replica that picks up is drawn anew and may be the writer itself.
            writer->export_changes();
            courier.collect();
            courier.deliver_one();
            all()[r() % 3]->pick_up();
            // From 0 to 2,999 ms, so a step may also leave the time where it was.
            tick(static_cast<std::int64_t>(r() % 3'000));
        }
    }

    // Heals every partition, delivers everything and checks the replicas agree and keep the rules.
    void converge(std::uint64_t seed) {
        // Must come before settling: a partition left by the scenario would go on holding files
        // back, and the replicas could not agree.
        courier.heal();
        settle_all(world, all(), courier);
        for (Replica* r : all()) {
            // Replica a serves as the yardstick. Its comparison with itself proves nothing, but
            // the loop includes it so that its rules are checked too.
            EXPECT_EQ(r->state().dump(), a.state().dump()) << "seed " << seed << ": " << r->name() << " differs from a";
            for (const auto& broken : check_rules(*r)) ADD_FAILURE() << "seed " << seed << ", " << r->name() << ": " << broken;
        }
        // The same as every change written, replayed in stamp order, and in a shuffled one.
        std::vector<Change> changes = courier.all_changes();
        // Stamp order gives a reference result that owes nothing to the courier: the changes go
        // straight into an empty state, without files, pick-ups or partitions.
        std::sort(changes.begin(), changes.end(), [](const Change& x, const Change& y) { return x.hlc < y.hlc; });
        ReplicaState replay;
        for (const Change& change : changes) replay.apply(change);
        EXPECT_EQ(replay.dump(), a.state().dump()) << "seed " << seed << ": a replay in stamp order differs";
        // The second replay shows that the result does not hang on order. The shuffle draws from
        // the courier's generator, so it too follows from the seed.
        std::shuffle(changes.begin(), changes.end(), courier.random());
        ReplicaState shuffled;
        for (const Change& change : changes) shuffled.apply(change);
        EXPECT_EQ(shuffled.dump(), a.state().dump()) << "seed " << seed << ": a shuffled replay differs";
    }

    // One sprint with tasks, known to everyone before the scenario splits them.
    Uuid common_sprint() {
        // Made on a and settled to the others before the id is returned. It holds no tasks yet;
        // scenarios add theirs on a and then call share().
        const Uuid sprint = a.create_sprint();
        tick();
        settle_all(world, all(), courier);
        return sprint;
    }
    // Needed before a scenario cuts anyone off: b and c can only rename, move or track tasks they
    // already hold. Unlike converge, it checks nothing.
    void share() { settle_all(world, all(), courier); }

    // The order of these members matters, since C++ builds them as declared: the directory and the
    // world are used to build the replicas, and the courier takes the addresses of all three.
    qtest::TempDir dir;
    World world;
    Replica a;
    Replica b;
    Replica c;
    Courier courier;
};

// The cell must exist, as the result of the lookup is used unchecked; callers ask for fields the
// replica has just written. They compare before any traffic runs, because a merge replaces the
// losing stamp.
const Hlc& stamp(const Replica& r, EntityKind kind, const Uuid& row, std::string_view name) {
    return r.state().cell(kind, row, name)->hlc;
}

void for_seeds(const std::function<void(std::uint64_t)>& run) {
    // Seeds run from 1 to kSeeds inclusive.
    for (std::uint64_t seed = 1; seed <= static_cast<std::uint64_t>(kSeeds); ++seed) {
        run(seed);
        // An ASSERT in a scenario returns only from that scenario's lambda, so the loop has to
        // look for the failure itself. Stopping here names the first bad seed instead of repeating
        // the same failure for the rest.
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "first failing seed: " << seed;
            return;
        }
    }
}

TEST(SyncReplicas, RenameAgainstRename) {
    for_seeds([](std::uint64_t seed) {
        Trio t(seed);
        const Uuid sprint = t.common_sprint();
        const Uuid task = t.a.add_task(sprint, std::nullopt, "Plan");
        t.share();
        // Position 0 is a, so the two renames are made without knowledge of each other.
        t.courier.partition({0});
        t.a.rename(task, "Plan from a");
        // Even seeds put 500 ms between the renames, odd seeds none. Either way the clocks may
        // disagree by minutes, so the order of the calls does not tell which rename wins.
        t.tick(seed % 2 == 0 ? 500 : 0);
        t.b.rename(task, "Plan from b");
        // Read before the traffic starts. Once merged, both replicas hold the winner's stamp and
        // this comparison would be false whoever won.
        const bool aLater = stamp(t.a, EntityKind::task, task, "text") > stamp(t.b, EntityKind::task, task, "text");
        t.jumble(30);
        t.converge(seed);
        // Asked of c, which wrote neither name and knows the winner only from what was delivered.
        EXPECT_EQ(t.c.text_of(EntityKind::task, task, "text"), aLater ? "Plan from a" : "Plan from b") << seed;
    });
}

// Name and parent are separate cells with separate stamps, so neither change competes with the
// other and both are expected, whichever came later.
TEST(SyncReplicas, RenameAgainstMove) {
    for_seeds([](std::uint64_t seed) {
        Trio t(seed);
        const Uuid sprint = t.common_sprint();
        const Uuid parent = t.a.add_task(sprint, std::nullopt, "Parent");
        const Uuid task = t.a.add_task(sprint, std::nullopt, "Task");
        t.share();
        t.courier.partition({0});
        t.a.rename(task, "Renamed");
        ASSERT_TRUE(t.b.move(task, parent, std::nullopt));
        t.jumble(30);
        t.converge(seed);
        EXPECT_EQ(t.c.text_of(EntityKind::task, task, "text"), "Renamed");
        EXPECT_EQ(t.c.ref_of(EntityKind::task, task, "parent_task_id"), parent);
    });
}

TEST(SyncReplicas, MoveAgainstMove) {
    for_seeds([](std::uint64_t seed) {
        Trio t(seed);
        const Uuid sprint = t.common_sprint();
        const Uuid first = t.a.add_task(sprint, std::nullopt, "First");
        const Uuid second = t.a.add_task(sprint, std::nullopt, "Second");
        const Uuid task = t.a.add_task(sprint, std::nullopt, "Task");
        t.share();
        t.courier.partition({1});
        ASSERT_TRUE(t.a.move(task, first, std::nullopt));
        // A gap of 0, 400 or 800 ms by seed, again on top of the clocks' disagreement.
        t.tick(static_cast<std::int64_t>(seed % 3) * 400);
        ASSERT_TRUE(t.b.move(task, second, std::nullopt));
        const bool aLater = stamp(t.a, EntityKind::task, task, "parent_task_id") > stamp(t.b, EntityKind::task, task, "parent_task_id");
        // Both ranks are kept now, since after the merge the loser's can no longer be read from
        // its replica.
        const auto aRank = t.a.text_of(EntityKind::task, task, "rank");
        const auto bRank = t.b.text_of(EntityKind::task, task, "rank");
        t.jumble(30);
        t.converge(seed);
        // One move wins whole: its parent and its place together.
        EXPECT_EQ(t.c.ref_of(EntityKind::task, task, "parent_task_id"), aLater ? first : second);
        // Checked against the winner of the parent's stamp: one task's parent with the other
        // move's rank would put the task at a place nobody chose.
        EXPECT_EQ(t.c.text_of(EntityKind::task, task, "rank"), aLater ? aRank : bRank);
    });
}

TEST(SyncReplicas, DeleteAgainstEdit) {
    for_seeds([](std::uint64_t seed) {
        Trio t(seed);
        const Uuid sprint = t.common_sprint();
        const Uuid task = t.a.add_task(sprint, std::nullopt, "Doomed");
        const Uuid child = t.a.add_task(sprint, task, "Its sub-task");
        const Uuid keep = t.a.add_task(sprint, std::nullopt, "Kept");
        // A closed entry of one minute, shared before the split. The last check of this scenario
        // expects no live entries at all, so this older one must go with the deleted task as well.
        t.a.start(child);
        t.tick(60'000);
        t.a.stop();
        t.share();
        t.courier.partition({0});
        // The delete comes first and b's work after it, yet the delete is expected to win: later
        // edits do not bring the row back.
        ASSERT_TRUE(t.a.remove_task(task));
        // Meanwhile on b: an edit, a new sub-task under it, time tracked on its sub-task, a move of
        // another task under it.
        t.b.rename(task, "Still wanted?");
        const Uuid added = t.b.add_task(sprint, task, "Added under it");
        const auto entry = t.b.start(child);
        t.tick(30'000);
        t.b.stop();
        const Uuid moved = t.b.add_task(sprint, std::nullopt, "Moved under it");
        ASSERT_TRUE(t.b.move(moved, task, std::nullopt));
        t.jumble(40);
        t.converge(seed);
        for (const Uuid& gone : {task, child, added, moved}) EXPECT_FALSE(t.c.live(EntityKind::task, gone)) << seed;
        EXPECT_FALSE(t.c.live(EntityKind::time_entry, *entry));
        EXPECT_TRUE(t.c.live(EntityKind::task, keep));
        // The field is still readable on the deleted row and holds b's text, so a delete hides a
        // row without emptying it.
        EXPECT_EQ(t.c.text_of(EntityKind::task, task, "text"), "Still wanted?") << "the edit is kept, under the delete";
        EXPECT_TRUE(t.c.live_rows(EntityKind::time_entry).empty());
    });
}

TEST(SyncReplicas, TwoTimersStartedOnTwoMachines) {
    for_seeds([](std::uint64_t seed) {
        Trio t(seed);
        const Uuid sprint = t.common_sprint();
        const Uuid x = t.a.add_task(sprint, std::nullopt, "X");
        const Uuid y = t.a.add_task(sprint, std::nullopt, "Y");
        t.share();
        t.courier.partition({0});
        const Uuid onA = *t.a.start(x);
        // Between 0 and 80 seconds in steps of 20. With clocks up to four minutes apart, the timer
        // started second may still carry the earlier start time.
        t.tick(static_cast<std::int64_t>(seed % 5) * 20'000);
        const Uuid onB = *t.b.start(y);
        const std::string startA = *t.a.text_of(EntityKind::time_entry, onA, "created_at");
        const std::string startB = *t.b.text_of(EntityKind::time_entry, onB, "created_at");
        // The start time decides first and the stamp only breaks a tie. With starts of 10:00:00 on
        // a and 10:00:40 on b, bLater is true: b's entry goes on running and a's is closed at
        // 10:00:40.
        const bool bLater = std::tie(startB, stamp(t.b, EntityKind::time_entry, onB, "created_at")) >
                            std::tie(startA, stamp(t.a, EntityKind::time_entry, onA, "created_at"));
        const Uuid stays = bLater ? onB : onA;
        const Uuid closes = bLater ? onA : onB;
        t.jumble(30);
        t.converge(seed);
        EXPECT_EQ(t.c.running_entry(), stays) << seed;
        // Closed where the other started: no time lost, none counted twice.
        EXPECT_TRUE(t.c.live(EntityKind::time_entry, closes));
        EXPECT_EQ(t.c.text_of(EntityKind::time_entry, closes, "ended_at"), bLater ? startB : startA);
    });
}

TEST(SyncReplicas, ThreeTimersLeaveOneAndLoseNoTime) {
    for_seeds([](std::uint64_t seed) {
        Trio t(seed);
        const Uuid sprint = t.common_sprint();
        const Uuid x = t.a.add_task(sprint, std::nullopt, "X");
        t.share();
        // With all three cut off, each replica starts its timer without seeing the others' and so
        // has none to close.
        t.courier.partition({0, 1, 2});  // nothing travels until converge
        std::vector<Uuid> entries = {*t.a.start(x)};
        t.tick(10'000);
        entries.push_back(*t.b.start(x));
        t.tick(10'000);
        entries.push_back(*t.c.start(x));
        // Names a different replica from seed to seed: seed 3 gives a, seed 4 gives b, seed 5
        // gives c.
        t.courier.partition({static_cast<std::size_t>(seed % 3)});
        t.jumble(40);
        t.converge(seed);
        int running = 0;
        for (const Uuid& e : entries) {
            EXPECT_TRUE(t.a.live(EntityKind::time_entry, e)) << seed;
            // An entry without ended_at is the running one. The other two must be closed but still
            // live, which is what keeps their time.
            if (!t.a.text_of(EntityKind::time_entry, e, "ended_at")) ++running;
        }
        EXPECT_EQ(running, 1) << seed;
    });
}

TEST(SyncReplicas, ParentMadeASubTaskWhileATaskMovedUnderIt) {
    for_seeds([](std::uint64_t seed) {
        Trio t(seed);
        const Uuid sprint = t.common_sprint();
        const Uuid q = t.a.add_task(sprint, std::nullopt, "Q");
        const Uuid p = t.a.add_task(sprint, std::nullopt, "P");
        const Uuid c = t.a.add_task(sprint, std::nullopt, "C");
        const Uuid after = t.a.add_task(sprint, std::nullopt, "After");
        t.share();
        t.courier.partition({0});
        // On a, P (no sub-tasks there) becomes a sub-task of Q; on b, C goes under P.
        const bool bFirst = seed % 2 == 0;
        // Each move is legal where it is made, but together they would give Q, P, C: three levels.
        // Even seeds move C first and odd seeds move P first, 700 ms apart.
        if (bFirst) {
            ASSERT_TRUE(t.b.move(c, p, std::nullopt));
        }
        t.tick(700);
        ASSERT_TRUE(t.a.move(p, q, std::nullopt));
        t.tick(700);
        if (!bFirst) {
            ASSERT_TRUE(t.b.move(c, p, std::nullopt));
        }
        // The stamps decide, not bFirst, as the clocks can turn the order round. Here c is the
        // task, while t.c is the replica.
        const bool cLater = stamp(t.b, EntityKind::task, c, "parent_task_id") > stamp(t.a, EntityKind::task, p, "parent_task_id");
        t.jumble(30);
        t.converge(seed);
        if (cLater) {
            // The later move stands: C under P, and P back at the top level.
            EXPECT_EQ(t.c.ref_of(EntityKind::task, c, "parent_task_id"), p) << seed;
            EXPECT_EQ(t.c.ref_of(EntityKind::task, p, "parent_task_id"), std::nullopt) << seed;
        } else {
            // P's parent became a sub-task's parent elsewhere: C moves to the top level, just after Q.
            EXPECT_EQ(t.c.ref_of(EntityKind::task, p, "parent_task_id"), q) << seed;
            EXPECT_EQ(t.c.ref_of(EntityKind::task, c, "parent_task_id"), std::nullopt) << seed;
            const auto top = t.c.children(sprint, std::nullopt);
            const auto at = std::find(top.begin(), top.end(), q);
            // Both checks guard the read of the next element: Q must be found, and something must
            // follow it. After also stands at the top level, so C landing last instead of next to
            // Q would be noticed.
            ASSERT_NE(at, top.end());
            ASSERT_NE(at + 1, top.end());
            EXPECT_EQ(*(at + 1), c) << seed;
        }
        EXPECT_TRUE(t.c.live(EntityKind::task, after));
    });
}

TEST(SyncReplicas, CrossReParenting) {
    for_seeds([](std::uint64_t seed) {
        Trio t(seed);
        const Uuid sprint = t.common_sprint();
        const Uuid x = t.a.add_task(sprint, std::nullopt, "X");
        const Uuid y = t.a.add_task(sprint, std::nullopt, "Y");
        t.share();
        t.courier.partition({0});
        ASSERT_TRUE(t.a.move(x, y, std::nullopt));
        t.tick(static_cast<std::int64_t>(seed % 2) * 900);
        ASSERT_TRUE(t.b.move(y, x, std::nullopt));
        const bool bLater = stamp(t.b, EntityKind::task, y, "parent_task_id") > stamp(t.a, EntityKind::task, x, "parent_task_id");
        t.jumble(30);
        t.converge(seed);
        // Merged as they are, the two moves would make X and Y each other's parent. The later one
        // stands and the other task goes back to the top level: if b is later, Y is under X and X
        // has no parent.
        EXPECT_EQ(t.c.ref_of(EntityKind::task, y, "parent_task_id"), bLater ? std::optional(x) : std::nullopt) << seed;
        EXPECT_EQ(t.c.ref_of(EntityKind::task, x, "parent_task_id"), bLater ? std::nullopt : std::optional(y)) << seed;
    });
}

TEST(SyncReplicas, ClockPastTheBoundWaitsThenApplies) {
    Trio t(5);
    const Uuid sprint = t.common_sprint();
    const Uuid task = t.a.add_task(sprint, std::nullopt, "Plan");
    t.share();
    // The seeded skews are cleared so that the seven minutes set next are the whole difference and
    // the message can be compared to the minute.
    for (Replica* r : t.all()) r->set_skew(0);
    t.c.set_skew(std::int64_t{7} * 60'000);
    t.c.rename(task, "From the future");
    t.c.set_skew(0);  // the user sets the clock right; what was written stays dated ahead
    t.c.export_changes();
    t.courier.collect();
    t.courier.deliver_all();
    const auto problems = t.a.pick_up();
    ASSERT_EQ(problems.size(), 1U);
    EXPECT_NE(problems[0].find("7 minutes ahead of this machine's clock"), std::string::npos) << problems[0];
    EXPECT_EQ(t.a.text_of(EntityKind::task, task, "text"), "Plan") << "nothing of the file applied";
    // Now the stamp lies a second behind a's clock. Nothing is delivered again, so the next
    // pick-up has to return to the file it held back.
    t.tick(7 * 60'000 + 1'000);
    EXPECT_TRUE(t.a.pick_up().empty());
    EXPECT_EQ(t.a.text_of(EntityKind::task, task, "text"), "From the future");
    t.converge(5);
}

TEST(SyncReplicas, DamagedFileAppliesNothingUntilItArrivesWhole) {
    Trio t(9);
    const Uuid sprint = t.common_sprint();
    const Uuid task = t.a.add_task(sprint, std::nullopt, "One");
    t.a.rename(task, "Two");
    const auto path = *t.a.export_changes();
    // Copied by hand rather than by the courier, to the same relative place in b's folder, so that
    // the damage is known exactly.
    const auto target = t.b.folder() / fs::relative(path, t.a.folder());
    fs::create_directories(target.parent_path());
    fs::copy_file(path, target);
    // Nine bytes are missing from the end; what stands before the cut is unchanged, and still none
    // of it may be applied.
    fs::resize_file(target, fs::file_size(path) - 9);
    const auto problems = t.b.pick_up();
    ASSERT_EQ(problems.size(), 1U);
    EXPECT_NE(problems[0].find("cut short"), std::string::npos) << problems[0];
    EXPECT_FALSE(t.b.live(EntityKind::task, task));
    // Without overwrite_existing the copy would fail, because the cut file already has this name.
    fs::copy_file(path, target, fs::copy_options::overwrite_existing);
    EXPECT_TRUE(t.b.pick_up().empty());
    EXPECT_EQ(t.b.text_of(EntityKind::task, task, "text"), "Two");
    // A leftover temporary file of the sync engine or of a crashed write is no change file.
    std::ofstream(target.parent_path() / ".000000000009.qops.tmp") << "half";
    // The stream above was a temporary object, so the file is written and closed by now. It must
    // be passed over in silence, not reported as a problem.
    EXPECT_TRUE(t.b.pick_up().empty());
    t.converge(9);
}

// Random work on all three while the courier misbehaves, in bursts between partitions.
TEST(SyncReplicas, RandomWorkConvergesWhateverTheSeed) {
    std::array<int, 3> faults{};
    for_seeds([&](std::uint64_t seed) {
        Trio t(seed);
        // The work has its own generator, apart from the courier's, so the choice of operations
        // does not shift with the number of draws the traffic makes.
        std::mt19937_64 r(seed ^ 0x5eedULL);
        const Uuid sprint = t.common_sprint();
        for (int i = 0; i < 4; ++i) t.a.add_task(sprint, std::nullopt, "Task " + std::to_string(i));
        t.share();
        std::vector<Uuid> entriesMade;
        for (int burst = 0; burst < 4; ++burst) {
            t.courier.partition({static_cast<std::size_t>(r() % 3)});
            for (int op = 0; op < 12; ++op) {
                Replica& who = *t.all()[r() % 3];
                const auto tasks = who.live_rows(EntityKind::task);
                const auto pick = [&]() -> std::optional<Uuid> {
                    // Also keeps the remainder below from dividing by zero once all tasks are
                    // deleted.
                    if (tasks.empty()) return std::nullopt;
                    return tasks[r() % tasks.size()];
                };
                // Out of eight draws, one adds, one renames, two move, two start a timer and one
                // stops it. The delete has one draw too, but goes ahead only a third of the time,
                // so tasks do not run out quickly.
                switch (r() % 8) {
                    case 0: who.add_task(sprint, std::nullopt, "New " + std::to_string(op)); break;
                    case 1:
                        if (const auto task = pick()) who.rename(*task, "Renamed by " + who.name() + std::to_string(op));
                        break;
                    case 2:
                    case 3:
                        if (const auto task = pick()) {
                            // The parent may turn out to be the task itself, a sub-task or a task
                            // with a parent. Such a move may be refused, which is why its result
                            // is not checked here.
                            const auto parent = r() % 2 == 0 ? pick() : std::nullopt;
                            const auto siblings = who.children(sprint, parent);
                            const auto after = siblings.empty() || r() % 3 == 0
                                                   ? std::nullopt
                                                   : std::optional(siblings[r() % siblings.size()]);
                            // The chosen sibling can be the moving task, which cannot stand after
                            // itself, so no sibling is named then.
                            who.move(*task, parent, after == task ? std::nullopt : after);
                        }
                        break;
                    case 4:
                        if (const auto task = pick(); task && r() % 3 == 0) who.remove_task(*task);
                        break;
                    case 5:
                    case 6:
                        if (const auto task = pick()) {
                            if (const auto e = who.start(*task)) entriesMade.push_back(*e);
                        }
                        break;
                    default: who.stop(); break;
                }
                t.tick(static_cast<std::int64_t>(r() % 20'000));
                if (r() % 3 == 0) t.jumble(2);
            }
            t.jumble(15);
        }
        t.converge(seed);
        faults[0] += t.courier.cut_short;
        faults[1] += t.courier.damaged;
        faults[2] += t.courier.conflict_copies;
        // No entry is lost: an entry goes only with its task.
        for (const Uuid& e : entriesMade) {
            const auto task = t.a.ref_of(EntityKind::time_entry, e, "task_id");
            ASSERT_TRUE(task) << seed;
            // Either the entry is live or its task is gone. The task is looked up even for a
            // deleted entry, whose task_id has to stay readable.
            EXPECT_TRUE(t.a.live(EntityKind::time_entry, e) || !t.a.live(EntityKind::task, *task)) << seed;
        }
    });
    // The courier did misbehave, in every way, many times.
    EXPECT_GT(faults[0], kSeeds);
    // More than one of each fault per seed on average, at least 201 over 200 seeds; otherwise the
    // scenario would pass without having met them. After an early stop these can fail as well, and
    // the first failing seed is the message to follow.
    EXPECT_GT(faults[1], kSeeds);
    EXPECT_GT(faults[2], kSeeds);
}

}  // namespace
