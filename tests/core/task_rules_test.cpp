// The rules of a task row, each as a table of values on both sides of its bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <quenlark/error.hpp>
#include <quenlark/tasks.hpp>

namespace {

namespace tasks = quenlark::tasks;
using quenlark::ErrorKind;
using quenlark::Fatal;

// The message and kind a call was refused with, or nothing when it passed.
struct Refusal {
    // Copied into a string, so the text outlives the exception it came from.
    std::string message;
    ErrorKind kind = ErrorKind::invalid;
};

template <typename F>
std::optional<Refusal> refusal_of(F&& f) {
    // Only Fatal counts as a refusal. Any other exception passes through and fails the test, so a
    // crash inside a rule cannot be taken for an expected refusal.
    try {
        f();
    } catch (const Fatal& e) {
        return Refusal{e.what(), e.kind()};
    }
    return std::nullopt;
}

// Turns both outcomes into one string, so a table needs a single expected column: the word
// "accepted" or the exact message.
std::string refusal_text(const std::optional<Refusal>& refusal) { return refusal ? refusal->message : "accepted"; }

TEST(TaskRules, EstimateInMinutes) {
    const std::string bound(tasks::kEstimateRefusal);
    // Both ends belong to the range: 0 and 600,000 pass, -1 and 600,001 do not. The extremes of a
    // 32-bit number are there to show that the bound holds far from its edge too.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "accepted"},       {1, "accepted"},        {600000, "accepted"}, {600001, bound},
        {-1, bound},           {2147483647LL, bound},  {-2147483648LL, bound},
    };
    for (const auto& [minutes, expected] : cases)
        EXPECT_EQ(refusal_text(refusal_of([&] { tasks::check_estimate(minutes); })), expected) << minutes;
}

TEST(TaskRules, EstimateFromHours) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Hours as typed, the minutes stored (-1: refused with the estimate's message).
    const std::vector<std::pair<double, std::int32_t>> cases = {
        {0, 0},        {1.5, 90},   {0.25, 15},  {0.3, 18},   {1.1, 66},  {10000, 600000},
        {10000.01, -1}, {-0.5, -1}, {inf, -1},   {-inf, -1},  {nan, -1},  {1e300, -1},
    };
    for (const auto& [hours, minutes] : cases) {
        // Reset for each row, so a result left from the row before cannot pass for this one.
        std::int32_t stored = -1;
        auto refusal = refusal_of([&] { stored = tasks::estimate_minutes_from_hours(hours); });
        if (minutes < 0) {
            // ASSERT, because the lines after it read the refusal and there would be none to read.
            ASSERT_TRUE(refusal) << hours;
            EXPECT_EQ(refusal->message, tasks::kEstimateRefusal) << hours;
            EXPECT_EQ(refusal->kind, ErrorKind::invalid);
        } else {
            EXPECT_FALSE(refusal) << hours << ": " << refusal_text(refusal);
            EXPECT_EQ(stored, minutes) << hours;
        }
    }
}

TEST(TaskRules, NameLength) {
    const std::string bound(tasks::kNameRefusal);
    const std::string e_acute = "\xC3\xA9";  // two bytes, one character
    // The string constructor can only repeat a single byte; this repeats a character made of
    // several.
    auto times = [](const std::string& part, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += part;
        return out;
    };
    // The limit counts characters, not bytes: 500 characters pass at one, two or four bytes each,
    // the last being 2,000 bytes, while 501 are refused at one byte or two.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "accepted"},
        {"Write the report", "accepted"},
        {std::string(500, 'a'), "accepted"},
        {std::string(501, 'a'), bound},
        {times(e_acute, 500), "accepted"},  // 1,000 bytes, 500 characters
        {times(e_acute, 501), bound},
        {times("\xF0\x9F\x98\x80", 500), "accepted"},  // four bytes each
        {std::string(17'000'000, 'x'), bound},
    };
    // A failure prints the size instead of the name, which can be 17 million bytes long.
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(refusal_text(refusal_of([&] { tasks::check_name(name); })), expected) << name.size() << " bytes";
}

TEST(TaskRules, Ids) {
    const std::string bound(tasks::kIdRefusal);
    // Ids run from 1 to 1,000,000,000, both included; the next number up is refused although it
    // would still fit in 32 bits.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {1, "accepted"}, {1'000'000'000, "accepted"}, {1'000'000'001, bound}, {2147483647, bound},
        {0, bound},      {-1, bound},                 {-2147483648LL, bound},
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(refusal_text(refusal_of([&] { tasks::check_id(id); })), expected) << id;

    // A new row's id as the database gave it: past what a record carries is refused, never
    // wrapped to a negative id.
    EXPECT_EQ(tasks::checked_new_id(2147483647), 2147483647);
    // One past the largest 32-bit number, where a plain narrowing would give -2147483648. The
    // limit here is wider than that of check_id, which refuses 2147483647.
    EXPECT_TRUE(refusal_of([] { tasks::checked_new_id(2147483648LL); }));
    EXPECT_TRUE(refusal_of([] { tasks::checked_new_id(0); }));
}

// Stored tasks for the nesting table: sprint 1 holds 1 (top) with sub-task 2, and 3 (top);
// sprint 2 holds 10 (top) with sub-task 11.
tasks::StoredTasks stored_fixture() {
    // Each link reads id, sprint, parent. The map is static because the two functions below use it
    // after this one has returned; a local map would be gone by then.
    static const std::map<std::int32_t, tasks::TaskLink> rows = {
        {1, {1, 1, std::nullopt}}, {2, {2, 1, 1}}, {3, {3, 1, std::nullopt}},
        {10, {10, 2, std::nullopt}}, {11, {11, 2, 10}},
    };
    tasks::StoredTasks stored;
    stored.find = [](std::int32_t id) -> std::optional<tasks::TaskLink> {
        auto it = rows.find(id);
        // An unknown id gives nothing, which is how the case with parent 99 comes to be refused as
        // missing.
        if (it == rows.end()) return std::nullopt;
        return it->second;
    };
    stored.sub_task_ids = [](std::int32_t id) {
        std::vector<std::int32_t> ids;
        // Compares each row's optional parent with the id, so top-level rows never match. For 1
        // the answer is {2}, for 10 it is {11}, for 3 it is empty.
        for (const auto& [childId, row] : rows)
            if (row.parent_task_id == id) ids.push_back(childId);
        return ids;
    };
    return stored;
}

TEST(TaskRules, Nesting) {
    using Link = tasks::TaskLink;
    const std::string ok = "accepted";
    struct Case {
        const char* what;
        std::vector<Link> rows;
        std::string expected;
    };
    // A row in the set replaces the stored one with the same id. That is why 1 may go under 3 when
    // 2 moves along with it, but not alone, since 2 is then still stored under it. In the loop
    // through a stored task the set holds only 1 under 2, and the stored row of 2 closes the ring.
    const std::vector<Case> cases = {
        {"a new top-level task", {{20, 1, std::nullopt}}, ok},
        {"a new sub-task of a top-level task", {{20, 1, 3}}, ok},
        {"a new sub-task beside another", {{20, 1, 1}}, ok},
        {"a parent and its sub-task in one set", {{20, 1, std::nullopt}, {21, 1, 20}}, ok},
        {"a sub-task made top-level", {{2, 1, std::nullopt}}, ok},
        {"a group moving under a task: parent and former sub-task both moved",
         {{1, 1, 3}, {2, 1, 3}}, ok},
        {"its own parent", {{20, 1, 20}}, std::string(tasks::kOwnParentRefusal)},
        {"a stored task made its own parent", {{3, 1, 3}}, std::string(tasks::kOwnParentRefusal)},
        {"a loop of two in the set", {{20, 1, 21}, {21, 1, 20}}, std::string(tasks::kParentCycleRefusal)},
        {"a loop of three in the set", {{20, 1, 21}, {21, 1, 22}, {22, 1, 20}},
         std::string(tasks::kParentCycleRefusal)},
        {"a loop through a stored task", {{1, 1, 2}}, std::string(tasks::kParentCycleRefusal)},
        {"a parent that does not exist", {{20, 1, 99}}, std::string(tasks::kMissingParentRefusal)},
        {"a parent of another sprint", {{20, 1, 10}}, std::string(tasks::kOtherSprintRefusal)},
        {"a parent in the set of another sprint", {{20, 2, std::nullopt}, {21, 1, 20}},
         std::string(tasks::kOtherSprintRefusal)},
        {"a third level under a stored sub-task", {{20, 1, 2}}, std::string(tasks::kThirdLevelRefusal)},
        {"a third level in the set", {{20, 1, std::nullopt}, {21, 1, 20}, {22, 1, 21}},
         std::string(tasks::kThirdLevelRefusal)},
        {"a task with stored sub-tasks made a sub-task", {{1, 1, 3}}, std::string(tasks::kParentWithSubTasksRefusal)},
    };
    const auto stored = stored_fixture();
    for (const auto& c : cases) {
        auto refusal = refusal_of([&] { tasks::check_nesting(c.rows, stored); });
        EXPECT_EQ(refusal_text(refusal), c.expected) << c.what;
        // A missing parent is the one nesting refusal of kind not_found; the others are invalid,
        // so callers can tell them apart without reading the message.
        if (refusal && c.expected == tasks::kMissingParentRefusal) EXPECT_EQ(refusal->kind, ErrorKind::not_found);
        else if (refusal) EXPECT_EQ(refusal->kind, ErrorKind::invalid) << c.what;
    }
    // With nothing stored, a set stands on its own.
    EXPECT_FALSE(refusal_of([&] {
        // The parent of 2 is found in the set itself, with no lookup among stored tasks to help.
        tasks::check_nesting(std::vector<Link>{{1, 1, std::nullopt}, {2, 1, 1}}, tasks::StoredTasks::none());
    }));
}

TEST(TaskRules, WholeRows) {
    // Builds a row that passes unless an argument spoils it, so each refused set below has exactly
    // one fault and one possible message.
    auto row = [](std::int32_t id, std::int32_t estimate, std::string text = "Task") {
        quenlark::Task task;
        task.id = id;
        task.sprint_id = 1;
        task.text = std::move(text);
        task.time_estimate_in_minutes = estimate;
        return task;
    };
    // The faulty estimate stands in the second row, behind a good one, so checking the first row
    // alone would not be enough. The id 2147483647 is refused by the same limit of 1,000,000,000
    // as a single id.
    const std::vector<std::pair<std::vector<quenlark::Task>, std::string>> cases = {
        {{row(1, 0), row(2, 600000)}, "accepted"},
        {{row(1, 0), row(2, -30)}, std::string(tasks::kEstimateRefusal)},
        {{row(-5, 0)}, std::string(tasks::kIdRefusal)},
        {{row(2147483647, 0)}, std::string(tasks::kIdRefusal)},
        {{row(1, 0, std::string(501, 'n'))}, std::string(tasks::kNameRefusal)},
    };
    for (const auto& [rows, expected] : cases)
        EXPECT_EQ(refusal_text(refusal_of([&] { tasks::check_task_rows(rows, tasks::StoredTasks::none()); })),
                  expected);
}

}  // namespace
