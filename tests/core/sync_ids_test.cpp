// Ids and clocks of the sync engine: UUID layouts (RFC 9562), their text form, and the hybrid
// logical clock's send, receive and order rules, each as a table.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <quenlark/sync/hlc.hpp>
#include <quenlark/sync/uuid.hpp>

namespace {

using namespace quenlark::sync;

// Checks ids and clock stamps by feeding fixed inputs and comparing with expected values. The UUID
// tests build an id, format it, parse it back and read its fields, then drive a generator from a
// scripted clock. The clock tests hand HybridClock a physical time they control, so each stamp can
// be worked out by hand. The helper here makes device ids that differ only in the last byte, so
// its argument alone decides how two devices compare.
Uuid device(std::uint8_t last) {
    Uuid id;
    id.bytes[15] = last;
    return id;
}

TEST(SyncUuid, V7Layout) {
    struct Case {
        std::int64_t millis;
        std::uint16_t randA;
        std::uint64_t randB;
        std::string text;
    };
    // The first is RFC 9562's own example (appendix A.6).
    const std::vector<Case> cases = {
        {0x017F22E279B0, 0xCC3, 0x18C4DC0C0C07398FULL, "017f22e2-79b0-7cc3-98c4-dc0c0c07398f"},
        {0, 0, 0, "00000000-0000-7000-8000-000000000000"},
        {(std::int64_t{1} << 48) - 1, 0xFFFF, ~0ULL, "ffffffff-ffff-7fff-bfff-ffffffffffff"},
    };
    // The inputs are wider than the fields they fill. In the first case randB starts with 0x18,
    // and setting its top two bits to the variant 10 gives 0x98, hence "98c4". In the last case
    // randA is 0xFFFF, but the version takes the top four bits, which leaves "7fff".
    for (const auto& c : cases) {
        const Uuid id = make_uuid_v7(c.millis, c.randA, c.randB);
        EXPECT_EQ(format_uuid(id), c.text);
        EXPECT_EQ(uuid_version(id), 7);
        EXPECT_TRUE(has_rfc_variant(id));
        EXPECT_EQ(uuid_v7_millis(id), c.millis);
        EXPECT_EQ(parse_uuid(c.text), id);
    }
    // The timestamp field has 48 bits. The table's last case uses the largest value that fits, and
    // these two lie just outside on either side.
    EXPECT_THROW(make_uuid_v7(-1, 0, 0), std::invalid_argument);
    EXPECT_THROW(make_uuid_v7(std::int64_t{1} << 48, 0, 0), std::invalid_argument);
}

TEST(SyncUuid, ParseTable) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"017f22e2-79b0-7cc3-98c4-dc0c0c07398f", true},
        {"017F22E2-79B0-7CC3-98C4-DC0C0C07398F", true},
        {"017f22e2-79b0-7cc3-98c4-dc0c0c07398", false},    // short
        {"017f22e2-79b0-7cc3-98c4-dc0c0c07398ff", false},  // long
        {"017f22e2079b0-7cc3-98c4-dc0c0c07398f", false},   // no hyphen
        {"017f22e2-79b0-7cc3-98c4-dc0c0c07398g", false},   // not hex
        {"{017f22e2-79b0-7cc3-98c4-dc0c0c0739}", false},
        {"", false},
    };
    for (const auto& [text, ok] : cases) EXPECT_EQ(parse_uuid(text).has_value(), ok) << text;
    // Parsing takes either case but formatting writes lower case, so text that came in as capitals
    // doesn't come back unchanged.
    EXPECT_EQ(format_uuid(*parse_uuid("017F22E2-79B0-7CC3-98C4-DC0C0C07398F")), "017f22e2-79b0-7cc3-98c4-dc0c0c07398f");
}

TEST(SyncUuid, GeneratorIsStrictlyIncreasingWhateverTheClockDoes) {
    // Same millisecond many times, a clock that goes back, then forward again.
    std::vector<std::int64_t> readings(5000, 1'700'000'000'000);
    readings.push_back(1'600'000'000'000);
    readings.push_back(1'700'000'000'500);
    std::size_t at = 0;
    // The index stops at the last reading, so further calls repeat it instead of running off the
    // vector.
    UuidV7Generator generator([&] { return readings[std::min(at++, readings.size() - 1)]; });
    Uuid previous;
    std::set<Uuid> seen;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const Uuid id = generator.next();
        EXPECT_EQ(uuid_version(id), 7);
        EXPECT_TRUE(has_rfc_variant(id));
        if (i > 0) {
            // An assertion that stops at once, since one step out of order would make the later
            // comparisons report the same fault again and again.
            ASSERT_GT(id, previous) << i;
        }
        // Also holds for the reading of 1'600'000'000'000: the id keeps the later time already
        // used instead of following the clock back.
        EXPECT_GE(uuid_v7_millis(id), 1'700'000'000'000);
        previous = id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), readings.size());
    // The last reading is 500 ms past the repeated one, and the final id carries exactly that
    // time. So the 5001 ids before it must not have pushed the generator's time beyond it.
    EXPECT_EQ(uuid_v7_millis(previous), 1'700'000'000'500);
}

TEST(SyncUuid, RandomBitsDiffer) {
    // Both clocks stand still at the same millisecond, so the timestamps are equal and only the
    // random bits can tell the two ids apart.
    UuidV7Generator a([] { return 1'000; });
    UuidV7Generator b([] { return 1'000; });
    EXPECT_NE(a.next(), b.next());
}

TEST(SyncUuid, V8FromNameIsStableAndSpread) {
    const Uuid id = uuid_v8_from_name("repair|task|x");
    EXPECT_EQ(id, uuid_v8_from_name("repair|task|x"));
    EXPECT_EQ(uuid_version(id), 8);
    EXPECT_TRUE(has_rfc_variant(id));
    std::set<Uuid> ids;
    for (int i = 0; i < 10'000; ++i) ids.insert(uuid_v8_from_name("name " + std::to_string(i)));
    EXPECT_EQ(ids.size(), 10'000U);
    // Pinned: every replica must make the same repair id, in every version to come.
    // FNV-1a 128 as published (offset basis for the empty name; checked against a big-integer
    // reckoning for the other).
    EXPECT_EQ(format_uuid(uuid_v8_from_name("")), "6c62272e-07bb-8142-a2b8-21756295c58d");
    EXPECT_EQ(format_uuid(id), "f5c9342d-ea35-8eab-b3d1-f6a480290e89");
}

TEST(SyncHlc, OrderIsMillisThenCounterThenDevice) {
    const std::vector<std::pair<Hlc, Hlc>> ascending = {
        {Hlc{1, 9, device(9)}, Hlc{2, 0, device(0)}},
        {Hlc{2, 0, device(9)}, Hlc{2, 1, device(0)}},
        {Hlc{2, 1, device(1)}, Hlc{2, 1, device(2)}},
    };
    // In the first two pairs the lower stamp has the larger value in a less important field. {1,
    // 9, device 9} must still sort below {2, 0, device 0}, which fails if counter or device is
    // compared before millis.
    for (const auto& [lower, higher] : ascending) {
        EXPECT_LT(lower, higher) << format_hlc(lower) << " " << format_hlc(higher);
        EXPECT_GT(higher, lower);
    }
    // A full 32-bit counter carries into the millis and restarts at 0 instead of wrapping within
    // the same millisecond, which would sort backwards.
    EXPECT_EQ(next_stamp(Hlc{5, 0xFFFFFFFFU, device(1)}), (Hlc{6, 0, device(1)}));
}

TEST(SyncHlc, SendAndReceive) {
    std::int64_t physical = 10'000;
    HybridClock clock(device(1), [&] { return physical; });
    struct Step {
        std::string what;
        std::int64_t physical;
        std::optional<Hlc> received;  // none: a local event
        Hlc expected;
    };
    const std::vector<Step> steps = {
        {"local event takes the physical time", 10'000, std::nullopt, {10'000, 0, device(1)}},
        {"same millisecond counts up", 10'000, std::nullopt, {10'000, 1, device(1)}},
        {"clock went back: logical time holds", 9'000, std::nullopt, {10'000, 2, device(1)}},
        {"physical time passes the logical", 11'000, std::nullopt, {11'000, 0, device(1)}},
        {"received ahead: taken, counter after it", 11'000, Hlc{12'000, 4, device(2)}, {12'000, 5, device(1)}},
        {"local after receipt stays after it", 11'500, std::nullopt, {12'000, 6, device(1)}},
        {"received equal millis: higher counter", 11'500, Hlc{12'000, 9, device(3)}, {12'000, 10, device(1)}},
        {"received behind: local counts on", 11'500, Hlc{5'000, 99, device(2)}, {12'000, 11, device(1)}},
        {"physical ahead of both", 20'000, Hlc{15'000, 3, device(2)}, {20'000, 0, device(1)}},
        {"five minutes ahead exactly is taken", 20'000, Hlc{20'000 + kMaxClockAheadMillis, 0, device(2)},
         {20'000 + kMaxClockAheadMillis, 1, device(1)}},
    };
    // The steps share one clock, so each expected stamp depends on the steps before it and the
    // rows can't be reordered. The millis are the greatest of physical, last and received; the
    // counter goes one past the highest counter found at that millisecond, or to 0 when physical
    // time alone leads. With last at {12'000, 6} and {12'000, 9} received, the result is {12'000,
    // 10}.
    for (const auto& step : steps) {
        physical = step.physical;
        if (step.received) {
            const ClockCheck verdict = clock.receive(*step.received);
            EXPECT_TRUE(verdict.accepted) << step.what;
            EXPECT_EQ(clock.last(), step.expected) << step.what << ": " << format_hlc(clock.last());
        } else {
            EXPECT_EQ(clock.now(), step.expected) << step.what << ": " << format_hlc(clock.last());
        }
    }
}

TEST(SyncHlc, ClockMoreThanFiveMinutesAheadIsRefused) {
    std::int64_t physical = 1'000'000;
    HybridClock clock(device(1), [&] { return physical; });
    const Hlc before = clock.now();
    const Hlc ahead{1'000'000 + kMaxClockAheadMillis + 1, 0, device(2)};
    const ClockCheck verdict = clock.receive(ahead);
    EXPECT_FALSE(verdict.accepted);
    // The limit is passed by a single millisecond, and the message rounds that up to the next
    // whole minute.
    EXPECT_NE(verdict.reason.find("6 minutes ahead"), std::string::npos) << verdict.reason;
    EXPECT_NE(verdict.reason.find(format_uuid(device(2))), std::string::npos) << verdict.reason;
    EXPECT_EQ(clock.last(), before) << "a refused stamp changes nothing";
    physical += 1;  // the clocks agree a millisecond later
    // The same stamp is now exactly at the limit, which is still accepted.
    EXPECT_TRUE(clock.receive(ahead).accepted);
    EXPECT_GT(clock.now(), ahead);
}

TEST(SyncHlc, RestoreKeepsStampsIncreasingAcrossRestarts) {
    HybridClock first(device(1), [] { return 50; });
    first.now();
    const Hlc last = first.now();
    HybridClock second(device(1), [] { return 10; });  // restarted with a clock set back
    // Without this the second clock would start from its reading of 10, below stamps the first
    // clock already gave out at 50.
    second.restore(last);
    EXPECT_GT(second.now(), last);
}

}  // namespace
