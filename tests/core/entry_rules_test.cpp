// The times an entry may hold, the same for every writer.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <quenlark/entry_rules.hpp>
#include <quenlark/error.hpp>

namespace {

using quenlark::ErrorKind;
using quenlark::Fatal;
namespace entries = quenlark::entries;

// Checks the time rules on plain strings, without a database. Reading a time gives an empty
// optional for text that is no time, requiring one throws an invalid failure for the same text,
// and requiring an entry's times refuses either bad end or returns the seconds between them. The
// table runs each text through both the reading and the requiring function, so the two cannot
// drift apart. Some bad texts, such as "2026-1-01 10:00:00x", have the right length of 19
// characters, so a length check alone would not pass.
TEST(EntryRules, OnlyPlainUtcReadingsOfRealTimesAreTimes) {
    struct Case {
        const char* text;
        bool isTime;
    };
    const Case cases[] = {
        {"2026-02-28 23:59:59", true},
        {"2024-02-29 12:00:00", true},    // a leap day
        {"0001-01-01 00:00:00", true},
        {"9999-12-31 23:59:59", true},
        {"2026-02-30 25:61:00", false},   // no such day, hour or minute
        {"2026-02-29 12:00:00", false},   // not a leap year
        {"2026-01-01 24:00:00", false},
        {"2026-01-01 23:59:60", false},   // no leap seconds
        {"yesterday", false},
        {"", false},
        {"2026-01-01T10:00:00", false},   // ISO: sorts after every plain reading of the day
        {"2026-01-01T10:00:00Z", false},
        {"2026-01-01 10:00:00.5", false},
        {"2026-01-01 10:00:00+01:00", false},
        {" 2026-01-01 10:00:00", false},
        {"2026-01-01 10:00:00 ", false},
        {"2026-1-01 10:00:00x", false},
        {"2026-01-01 10:00", false},
        {"0000-01-01 00:00:00", false},
        {"+026-01-01 10:00:00", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(entries::read_stored_time(c.text).has_value(), c.isTime);
        if (c.isTime) {
            EXPECT_NO_THROW(entries::require_stored_time(c.text));
        } else {
            try {
                entries::require_stored_time(c.text);
                ADD_FAILURE() << "accepted";
            } catch (const Fatal& failure) {
                EXPECT_EQ(failure.kind(), ErrorKind::invalid);
                EXPECT_EQ(std::string(failure.what()),
                          "The time was not saved: \"" + std::string(c.text) +
                              "\" is not a UTC time written as yyyy-MM-dd HH:mm:ss.");
            }
        }
    }
}

TEST(EntryRules, ReadsTheSecondsOfTheEpoch) {
    // Zero is a real reading, so the result is compared as an optional: a test for a non-zero
    // value would mistake the epoch for a refusal.
    EXPECT_EQ(entries::read_stored_time("1970-01-01 00:00:00"), std::optional<std::int64_t>(0));
    // 20802 whole days of 86400 seconds, plus 12615 seconds for 03:30:15.
    EXPECT_EQ(entries::read_stored_time("2026-12-15 03:30:15"), std::optional<std::int64_t>(1797305415));
}

TEST(EntryRules, AnEntryEndsAtOrAfterItsStart) {
    struct Case {
        const char* start;
        const char* end;
        std::optional<std::int64_t> seconds;  // nothing: refused
        const char* message;
    };
    // 23:30 to 00:15 on the next day is 45 minutes, or 2700 seconds, so the dates must count and
    // not just the clock times.
    const Case cases[] = {
        {"2026-03-01 10:00:00", "2026-03-01 10:30:00", 1800, nullptr},
        {"2026-03-01 10:00:00", "2026-03-01 10:00:00", 0, nullptr},
        {"2026-03-01 23:30:00", "2026-03-02 00:15:00", 2700, nullptr},
        {"2026-03-01 10:30:00", "2026-03-01 10:00:00", std::nullopt,
         "The entry was not saved: it ends before it starts."},
        {"2026-03-02 00:15:00", "2026-03-01 23:30:00", std::nullopt,
         "The entry was not saved: it ends before it starts."},
        {"yesterday", "2026-03-01 10:00:00", std::nullopt,
         "The time was not saved: \"yesterday\" is not a UTC time written as yyyy-MM-dd HH:mm:ss."},
        {"2026-03-01 10:00:00", "2026-03-01T11:00:00", std::nullopt,
         "The time was not saved: \"2026-03-01T11:00:00\" is not a UTC time written as yyyy-MM-dd HH:mm:ss."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " - " + c.end);
        try {
            const auto seconds = entries::require_entry_times(c.start, c.end);
            // Also catches a pair that should have been refused: a returned number never equals an
            // empty optional.
            EXPECT_EQ(std::optional<std::int64_t>(seconds), c.seconds);
        } catch (const Fatal& failure) {
            // Fails when a pair that should have been accepted is refused.
            EXPECT_FALSE(c.seconds.has_value());
            EXPECT_EQ(failure.kind(), ErrorKind::invalid);
            EXPECT_EQ(std::string(failure.what()), c.message);
        }
    }
}

TEST(EntryRules, ALongPasteIsQuotedCut) {
    // Far longer than any time, to show that the message does not grow with the input.
    const std::string paste(100000, 'x');
    try {
        entries::require_stored_time(paste);
        ADD_FAILURE() << "accepted";
    } catch (const Fatal& failure) {
        // The first 40 characters are kept and the ellipsis stands inside the quotes, marking the
        // text as cut.
        EXPECT_EQ(std::string(failure.what()), "The time was not saved: \"" + std::string(40, 'x') +
                                                   "…\" is not a UTC time written as yyyy-MM-dd HH:mm:ss.");
    }
}

}  // namespace
