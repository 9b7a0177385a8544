// The report added up by the database: cards, days and a grand total, a week's timesheet, and
// the entries of one card a page at a time. The window asks for these instead of every entry of
// the range, so a year's answer stays a few hundred kilobytes.
#include <map>
#include <unordered_map>

#include "shared_queries.hpp"
#include <quenlark/connection.hpp>
#include "report_range.hpp"

namespace quenlark {

namespace {

// Appends one key and number as JSON. The key is copied without escaping, so it must be a plain
// name that needs none, and the caller puts the commas between fields.
void append_field(std::string& out, const char* key, std::int64_t value) {
    out += '"';
    out += key;
    out += "\":";
    out += std::to_string(value);
}

// No quotes are added around the value here: append_json_string writes the whole JSON string.
void append_field(std::string& out, const char* key, std::string_view text) {
    out += '"';
    out += key;
    out += "\":";
    append_json_string(out, text);
}

// What a sub-task adds to its card's total: the whole minutes of its entries, not its raw seconds.
std::int64_t counted_seconds(const ReportSubtaskTotals& sub) { return sub.minutes * 60; }

}  // namespace

void append_json(std::string& out, const ReportSubtaskTotals& sub) {
    out += '{';
    append_field(out, "task_id", sub.task_id);
    out += ',';
    append_field(out, "text", sub.text);
    out += ',';
    append_field(out, "seconds", sub.seconds);
    out += ',';
    append_field(out, "minutes", sub.minutes);
    out += ',';
    append_field(out, "entry_count", sub.entry_count);
    out += '}';
}

// total_seconds is not the sum of the seconds fields sent with it, since sub-tasks enter it
// through counted_seconds; a reader has to take it as given.
void append_json(std::string& out, const ReportCardTotals& card) {
    out += '{';
    append_field(out, "task_id", card.task_id);
    out += ',';
    append_field(out, "text", card.text);
    out += ',';
    append_field(out, "time_estimate_in_minutes", card.time_estimate_in_minutes);
    out += ',';
    append_field(out, "seconds", card.seconds);
    out += ',';
    append_field(out, "entry_count", card.entry_count);
    out += ',';
    append_field(out, "total_seconds", card.total_seconds);
    out += ",\"subtasks\":";
    append_json(out, card.subtasks);
    out += '}';
}

void append_json(std::string& out, const ReportDayTotal& day) {
    out += '{';
    append_field(out, "day", day.day);
    out += ',';
    append_field(out, "seconds", day.seconds);
    out += ',';
    append_field(out, "entry_count", day.entry_count);
    out += '}';
}

void append_json(std::string& out, const ReportCards& cards) {
    out += '{';
    append_field(out, "total_seconds", cards.total_seconds);
    out += ',';
    append_field(out, "entry_count", cards.entry_count);
    out += ",\"days\":";
    append_json(out, cards.days);
    out += ",\"cards\":";
    append_json(out, cards.cards);
    out += '}';
}

void append_json(std::string& out, const ReportTimesheetRow& row) {
    out += '{';
    append_field(out, "task_id", row.task_id);
    out += ",\"days\":";
    append_json(out, row.days);
    out += '}';
}

void append_json(std::string& out, const ReportEntriesPage& page) {
    out += "{\"entries\":";
    append_json(out, page.entries);
    out += ",\"has_more\":";
    out += page.has_more ? "true" : "false";
    out += '}';
}

// Loads the tasks first, then streams the entries into sums per task and per day, and last folds
// sub-tasks into their parents' cards. The two reads are separate statements, so they agree on the
// data only when the caller holds a read transaction around the call, as get_report_cards does.
ReportCards add_up_report(Connection& connection, const ReportRange& range) {
    ReportCards report;
    if (range.empty()) return report;
    try {
        // The sprint's tasks (and parents), to name the cards and tell sub-tasks apart.
        struct TaskFacts {
            std::optional<std::int32_t> parent;
            std::string text;
            std::int32_t estimate = 0;
        };
        std::unordered_map<std::int32_t, TaskFacts> tasks;
        auto facts = connection.prepare(
            "SELECT `id`, `parent_task_id`, `text`, `time_estimate_in_minutes` FROM `tasks` WHERE `sprint_id` = ?1 "
            "OR `id` IN (SELECT `parent_task_id` FROM `tasks` WHERE `sprint_id` = ?1)");
        // One bind serves both uses of ?1 in the query.
        facts.bind(1, range.sprintId);
        while (facts.step())
            tasks[facts.columnInt(0)] = {facts.columnOptionalInt(1), facts.columnText(2), facts.columnInt(3)};

        // One pass over the range's entries: the database reads each start and end on London's
        // clock (its length in whole seconds, its London day), and the core adds them up per
        // task and day as they stream by. A GROUP BY would have SQLite sort every entry into a
        // temporary tree first, which costs about three times the reading itself at a year of
        // 200,000 entries (bench/core/scale_bench.cpp); the sums are the same.
        auto rows = connection.prepare(range.with_entries() + "SELECT `task_id`, `day`, `seconds` FROM `report_entries`");
        range.bind(rows);
        struct Sums {
            std::int64_t count = 0, seconds = 0, minutes = 0;
        };
        std::unordered_map<std::int32_t, Sums> perTask;
        // Kept in order of the day index, so the days come out ascending however the entries
        // stream in.
        std::map<std::int64_t, ReportDayTotal> days;
        // The last lookup is remembered so that a run of entries of one task searches tasks once.
        // The pointer stays valid because tasks is not changed after it was filled.
        std::int32_t lastTask = 0;
        const TaskFacts* lastFacts = nullptr;
        while (rows.step()) {
            const auto taskId = rows.columnInt(0);
            const auto seconds = rows.columnInt64(2);
            auto& sums = perTask[taskId];
            ++sums.count;
            sums.seconds += seconds;
            // Cut down for each entry, not on the sum: entries of 90 and 50 seconds give 1 + 0 = 1
            // minute, where their 140 seconds together would give 2.
            sums.minutes += seconds / 60;
            // An entry without a day has already been counted for its task above, but adds to no
            // day.
            if (rows.columnIsNull(1)) continue;
            if (!lastFacts || lastTask != taskId) {
                const auto found = tasks.find(taskId);
                lastFacts = found == tasks.end() ? nullptr : &found->second;
                lastTask = taskId;
            }
            auto& day = days[rows.columnInt64(1)];
            // A sub-task's entry counts in whole minutes, so 90 seconds become 60, the same rule
            // as counted_seconds; with another rule here the days would not add up to the cards. A
            // task not found in tasks counts in full, as the loop below makes it a card of its
            // own.
            day.seconds += lastFacts && lastFacts->parent ? seconds / 60 * 60 : seconds;
            ++day.entry_count;
        }
        // Both maps are ordered by id, which gives the cards, and the sub-tasks within each, a
        // fixed order that perTask does not have.
        std::map<std::int32_t, ReportCardTotals> cards;
        std::map<std::int32_t, std::map<std::int32_t, ReportSubtaskTotals>> subtasks;
        for (const auto& [taskId, sums] : perTask) {
            const auto found = tasks.find(taskId);
            const std::optional<std::int32_t> parent = found == tasks.end() ? std::nullopt : found->second.parent;
            if (!parent) {
                auto& card = cards[taskId];
                card.task_id = taskId;
                card.entry_count = sums.count;
                card.seconds = sums.seconds;
            } else {
                // A parent gets a card even when it has no entries of its own. perTask has no
                // order, so the parent's own sums may be filled in before or after this; either
                // way it is the same card.
                cards[*parent].task_id = *parent;
                subtasks[*parent][taskId] = {taskId, {}, sums.seconds, sums.minutes, sums.count};
            }
        }
        for (auto& [id, card] : cards) {
            if (const auto found = tasks.find(id); found != tasks.end()) {
                card.text = found->second.text;
                card.time_estimate_in_minutes = found->second.estimate;
            }
            // With 600 seconds of its own and a sub-task with entries of 90 and 50 seconds, a card
            // totals 600 + 60 = 660, while the sub-task still shows its raw 140.
            card.total_seconds = card.seconds;
            report.entry_count += card.entry_count;
            for (auto& [subId, sub] : subtasks[id]) {
                if (const auto found = tasks.find(subId); found != tasks.end()) sub.text = found->second.text;
                card.total_seconds += counted_seconds(sub);
                report.entry_count += sub.entry_count;
                // Moved from last, once its counts have been added to the card and the report.
                card.subtasks.push_back(std::move(sub));
            }
            report.total_seconds += card.total_seconds;
            report.cards.push_back(std::move(card));
        }
        for (auto& [index, day] : days) {
            // The index is turned into text once per day here rather than once per entry in the
            // loop above.
            day.day = range.day_text(index);
            report.days.push_back(std::move(day));
        }
    } catch (const DbError& e) {
        fail("Error adding up the report", e);
    }
    return report;
}

namespace commands {

ReportCards get_report_cards(const AppConfig& config, std::int32_t sprintId, const CivilDay& fromDay,
                             const CivilDay& toDay) {
    const ReportRange range(sprintId, fromDay, toDay);
    // Answered before connecting, so an empty range does not open the database.
    if (range.empty()) return {};
    Connection connection = establish_connection(config);
    // Cards and days from one snapshot: their totals always agree.
    ReadTransaction snapshot(connection);
    return add_up_report(connection, range);
}

// One row per card, each with its days in order. The database does the grouping here, and sums
// with kCountedSeconds in place of the loops in add_up_report.
std::vector<ReportTimesheetRow> get_report_timesheet(const AppConfig& config, std::int32_t sprintId,
                                                     const CivilDay& fromDay, const CivilDay& toDay) {
    std::vector<ReportTimesheetRow> rows;
    const ReportRange range(sprintId, fromDay, toDay);
    if (range.empty()) return rows;
    Connection connection = establish_connection(config);
    try {
        auto statement = connection.prepare(range.with_entries() + "SELECT `card_id`, `day`, sum(" + kCountedSeconds +
                                            "), count(*) FROM `report_entries` GROUP BY `card_id`, `day` "
                                            "ORDER BY `card_id`, `day`");
        range.bind(statement);
        while (statement.step()) {
            const auto cardId = statement.columnInt(0);
            // Comparing with the last row is enough because the query orders by card_id: a card's
            // groups arrive together, and a new id starts a new row.
            if (rows.empty() || rows.back().task_id != cardId) rows.push_back({cardId, {}});
            // The group without a day leaves the card its row but adds no day to it.
            if (statement.columnIsNull(1)) continue;
            rows.back().days.push_back({range.day_text(statement.columnInt64(1)), statement.columnInt64(2),
                                        statement.columnInt64(3)});
        }
    } catch (const DbError& e) {
        fail("Error adding up the timesheet", e);
    }
    return rows;
}

ReportEntriesPage get_report_entries(const AppConfig& config, std::int32_t sprintId, const CivilDay& fromDay,
                                     const CivilDay& toDay, std::optional<std::int32_t> taskId,
                                     std::int32_t offset, std::int32_t limit) {
    ReportEntriesPage page;
    const ReportRange range(sprintId, fromDay, toDay);
    if (range.empty()) return page;
    Connection connection = establish_connection(config);
    try {
        // The first parameter number the range leaves free. The three values of this query follow
        // on from it: if it is 4, the card is ?4, the limit ?5 and the offset ?6.
        const int card = range.next_parameter();
        // The id breaks ties between entries with the same created_at; without it their order
        // could differ between two pages, and an entry could show up twice or be skipped.
        auto statement = connection.prepare(
            range.with_entries() + "SELECT " + kTimeEntryColumns +
            " FROM `report_entries` AS `r` JOIN `time_entries` ON `time_entries`.`id` = `r`.`id`" +
            (taskId ? " WHERE `r`.`card_id` = ?" + std::to_string(card) : std::string(" WHERE ?") + std::to_string(card) + " IS NULL") +
            " ORDER BY `time_entries`.`created_at`, `time_entries`.`id` LIMIT ?" + std::to_string(card + 1) +
            " OFFSET ?" + std::to_string(card + 2));
        range.bind(statement);
        // Without a task the condition only asks whether this parameter is null, so the empty
        // optional lets every entry of the range through.
        statement.bind(card, taskId);
        // One more than asked says whether there is a next page.
        statement.bind(card + 1, limit + 1);
        statement.bind(card + 2, offset);
        page.entries = read_time_entries(statement);
    } catch (const DbError& e) {
        fail("Error loading report entries", e);
    }
    // For a limit of 20 the query asks for 21: a full 21 means another page, and the extra entry
    // is dropped, while 20 or fewer is the last page.
    if (page.entries.size() > static_cast<std::size_t>(limit)) {
        page.entries.resize(static_cast<std::size_t>(limit));
        page.has_more = true;
    }
    return page;
}

}  // namespace commands
}  // namespace quenlark
