// Fractional ranks: always one between two, plain byte order, and short in the common cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <quenlark/sync/rank.hpp>

namespace {

using quenlark::sync::is_valid_rank;
using quenlark::sync::rank_between;
using Bound = std::optional<std::string>;

// Asks rank_between for keys between two optional bounds and checks them against exact values,
// against validity and against plain string comparison. A missing bound means an open end of the
// list. The later tests feed each result back in as a bound, by appending, prepending, inserting
// at random or always at one spot, to see that order holds and length stays limited.
TEST(SyncRank, BetweenTable) {
    struct Case {
        Bound before;
        Bound after;
        std::string expected;
    };
    // Digits run 0-9, A-Z, a-z, so V is number 31 of 62, the middle. Between a0V and a1 the middle
    // of 31 and 62 is 46.5, rounded up to 47, which is l.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, "a0"},
        {"a0", std::nullopt, "a1"},
        {std::nullopt, "a0", "Zz"},
        {"az", std::nullopt, "b00"},
        {"a0", "a1", "a0V"},
        {"a0V", "a1", "a0l"},
        {"a0", "a0V", "a0G"},
        {"a1", "a3", "a2"},
        {"Zz", "a0", "ZzV"},
        {"a0z", "a1", "a0zV"},
        {"zzzzzzzzzzzzzzzzzzzzzzzzzzz", std::nullopt, "zzzzzzzzzzzzzzzzzzzzzzzzzzzV"},
    };
    for (const auto& c : cases) {
        const std::string r = rank_between(c.before, c.after);
        EXPECT_EQ(r, c.expected) << c.before.value_or("-") << " .. " << c.after.value_or("-");
        EXPECT_TRUE(is_valid_rank(r)) << r;
        if (c.before) {
            EXPECT_LT(*c.before, r);
        }
        if (c.after) {
            EXPECT_LT(r, *c.after);
        }
    }
}

TEST(SyncRank, ValidityTable) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"a0", true},   {"a0V", true}, {"b00", true},  {"Zz", true}, {"a", false},   {"a0V0", false},
        {"", false},    {"0", false},  {"a0-", false}, {"b0", false}, {"A" + std::string(26, '0'), false},
    };
    // A trailing 0 is refused because no rank fits between a0V and a0V0. A b needs two digits
    // after it, so b00 passes and b0 fails.
    for (const auto& [rank, ok] : cases) EXPECT_EQ(is_valid_rank(rank), ok) << rank;
    EXPECT_THROW(rank_between(Bound("a1"), Bound("a1")), std::invalid_argument);
    EXPECT_THROW(rank_between(Bound("a2"), Bound("a1")), std::invalid_argument);
    EXPECT_THROW(rank_between(Bound("a"), std::nullopt), std::invalid_argument);
}

TEST(SyncRank, AppendsAndPrependsStayShort) {
    Bound last;
    Bound first;
    for (int i = 0; i < 1000; ++i) {
        const std::string next = rank_between(last, std::nullopt);
        if (last) {
            ASSERT_LT(*last, next);
        }
        last = next;
        const std::string before = rank_between(std::nullopt, first);
        if (first) {
            ASSERT_LT(before, *first);
        }
        first = before;
    }
    // The two-character ranks a0 to az cover 62 appends, and the three-character ones from b00 on
    // cover 3844 more, enough for 1000.
    EXPECT_LE(last->size(), 3U) << *last;
    EXPECT_LE(first->size(), 3U) << *first;
}

TEST(SyncRank, RandomInsertsKeepOrderAndAlwaysFindRoom) {
    std::mt19937 random(7);
    std::vector<std::string> ranks;
    std::size_t longest = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, ranks.size())(random);
        const Bound before = at == 0 ? Bound() : Bound(ranks[at - 1]);
        const Bound after = at == ranks.size() ? Bound() : Bound(ranks[at]);
        const std::string r = rank_between(before, after);
        ASSERT_TRUE(is_valid_rank(r));
        ranks.insert(ranks.begin() + static_cast<std::ptrdiff_t>(at), r);
        longest = std::max(longest, r.size());
    }
    EXPECT_TRUE(std::is_sorted(ranks.begin(), ranks.end()));
    // Sorted with no equal neighbours means strictly increasing.
    EXPECT_EQ(std::adjacent_find(ranks.begin(), ranks.end()), ranks.end());
    EXPECT_LE(longest, 8U);
}

TEST(SyncRank, RepeatedInsertAtOneSpotGrowsSlowly) {
    const Bound low("a0");
    Bound high("a1");
    for (int i = 0; i < 300; ++i) high = rank_between(low, high);
    // Each insert halves the gap, and a base-62 digit lasts nearly six halvings, so 300 inserts
    // add about 50 characters; the limit allows 60.
    EXPECT_LE(high->size(), 2 + 300 / 5U) << *high;
}

}  // namespace
