// The report added up by the database: cards, days and a grand total, a week's timesheet, and
// the entries of one card a page at a time. The window asks for these instead of every entry of
// the range, so a year's answer stays a few hundred kilobytes.
#include <map>
#include <unordered_map>

#include "shared_queries.hpp"
#include <quenlark/connection.hpp>
#include <quenlark/durations.hpp>
#include <quenlark/report_check.hpp>

#include "report_range.hpp"

namespace quenlark {

namespace {

void append_field(std::string& out, const char* key, std::int64_t value) {
    out += '"';
    out += key;
    out += "\":";
    out += std::to_string(value);
}

void append_field(std::string& out, const char* key, std::string_view text) {
    out += '"';
    out += key;
    out += "\":";
    append_json_string(out, text);
}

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

namespace {

// The whole months inside a range, and the days at its two ends that are not part of one.
struct RangeParts {
    std::optional<std::pair<std::string, std::string>> months;  // "yyyy-MM", both included
    std::vector<std::pair<std::string, std::string>> days;      // "yyyy-MM-dd", both included
};

RangeParts range_parts(const CivilDay& from, const CivilDay& to) {
    RangeParts parts;
    // The first day of the first whole month, and the first day after the last one.
    const CivilDay monthsFrom =
        from.day == 1 ? from : CivilDay{from.month == 12 ? from.year + 1 : from.year, from.month % 12 + 1, 1};
    const CivilDay after = next_civil_day(to);
    const CivilDay monthsUntil{after.year, after.month, 1};
    if (monthsFrom < monthsUntil) {
        parts.months = {civil_day_text(monthsFrom).substr(0, 7),
                        civil_day_text(add_civil_days(monthsUntil, -1)).substr(0, 7)};
        if (from < monthsFrom)
            parts.days.emplace_back(civil_day_text(from), civil_day_text(add_civil_days(monthsFrom, -1)));
        if (monthsUntil <= to) parts.days.emplace_back(civil_day_text(monthsUntil), civil_day_text(to));
    } else {
        parts.days.emplace_back(civil_day_text(from), civil_day_text(to));
    }
    return parts;
}

struct Sums {
    std::int64_t count = 0, seconds = 0, minutes = 0;
    void add(const Sums& other) {
        count += other.count;
        seconds += other.seconds;
        minutes += other.minutes;
    }
};

Sums read_sums(const Statement& statement, int first) {
    return {statement.columnInt64(first), statement.columnInt64(first + 1), statement.columnInt64(first + 2)};
}

}  // namespace

ReportCards add_up_report(Connection& connection, const ReportRange& range, bool fromSummaries) {
    ReportCards report;
    if (range.empty()) return report;
    try {
        // The sprint's tasks (and parents), to name the cards and tell sub-tasks apart.
        struct TaskFacts {
            std::optional<std::int32_t> parent;
            std::string text;
            std::int32_t estimate = 0;
            bool inSprint = false;
        };
        std::unordered_map<std::int32_t, TaskFacts> tasks;
        auto facts = connection.prepare(
            "SELECT `id`, `parent_task_id`, `text`, `time_estimate_in_minutes`, `sprint_id` IS ?1 FROM `tasks` "
            "WHERE `sprint_id` = ?1 OR `id` IN (SELECT `parent_task_id` FROM `tasks` WHERE `sprint_id` = ?1)");
        facts.bind(1, range.sprintId);
        while (facts.step())
            tasks[facts.columnInt(0)] = {facts.columnOptionalInt(1), facts.columnText(2), facts.columnInt(3),
                                         facts.columnBool(4)};

        std::unordered_map<std::int32_t, Sums> perTask;
        std::map<std::int64_t, ReportDayTotal> days;
        // A day counts its entries to the second, sub-tasks' as their cards do.
        const auto addToDay = [&](std::int64_t index, const Sums& sums) {
            auto& day = days[index];
            day.seconds += sums.seconds;
            day.entry_count += sums.count;
        };
        const auto addToDayText = [&](std::string_view text, const Sums& sums) {
            if (const auto day = parse_civil_day(text)) addToDay(civil_days_between(range.from, *day), sums);
        };

        if (fromSummaries) {
            // Per task: its whole months, then its days at the ends of the range; per day: the
            // sprint's days. The cost grows with the tasks and the months, not with the entries.
            const RangeParts parts = range_parts(range.from, range.to);
            const auto fromText = civil_day_text(range.from), toText = civil_day_text(range.to);
            auto monthSums = connection.prepare(
                "SELECT coalesce(sum(`entry_count`), 0), coalesce(sum(`seconds`), 0), coalesce(sum(`minutes`), 0) "
                "FROM `report_task_months` WHERE `task_id` = ?1 AND `month` BETWEEN ?2 AND ?3");
            auto daySums = connection.prepare(
                "SELECT coalesce(sum(`entry_count`), 0), coalesce(sum(`seconds`), 0), coalesce(sum(`minutes`), 0) "
                "FROM `report_task_days` WHERE `task_id` = ?1 AND `day` BETWEEN ?2 AND ?3");
            auto taskDays = connection.prepare(
                "SELECT `day`, `entry_count`, `seconds`, `minutes` FROM `report_task_days` "
                "WHERE `task_id` = ?1 AND `day` BETWEEN ?2 AND ?3");
            for (const auto& [id, task] : tasks) {
                const std::int32_t taskId = id;
                Sums sums;
                const auto add = [&](Statement& statement, const std::string& low, const std::string& high) {
                    statement.reset();
                    statement.bind(1, taskId).bind(2, low).bind(3, high);
                    if (statement.step()) sums.add(read_sums(statement, 0));
                };
                if (parts.months) add(monthSums, parts.months->first, parts.months->second);
                for (const auto& [low, high] : parts.days) add(daySums, low, high);
                if (sums.count == 0) continue;
                perTask[taskId] = sums;
                // A parent from another sprint is in the report through its sub-tasks; the
                // sprint's days do not hold its entries.
                if (task.inSprint) continue;
                taskDays.reset();
                taskDays.bind(1, taskId).bind(2, fromText).bind(3, toText);
                while (taskDays.step())
                    addToDayText(taskDays.columnTextView(0), read_sums(taskDays, 1));
            }
            auto sprintDays = connection.prepare(
                "SELECT `day`, `is_subtask`, `entry_count`, `seconds`, `minutes` FROM `report_sprint_days` "
                "WHERE `sprint_id` = ?1 AND `day` BETWEEN ?2 AND ?3");
            sprintDays.bind(1, range.sprintId).bind(2, fromText).bind(3, toText);
            while (sprintDays.step())
                addToDayText(sprintDays.columnTextView(0), read_sums(sprintDays, 2));
        }

        // The entries the summaries leave out (a start that is not a plain reading), or all of
        // them, one by one: the database reads each start and end on London's clock (its length
        // in whole seconds, its London day) and the core adds them up as they stream by.
        auto rows =
            connection.prepare(range.with_entries(fromSummaries) + "SELECT `task_id`, `day`, `seconds` FROM `report_entries`");
        range.bind(rows);
        while (rows.step()) {
            const auto taskId = rows.columnInt(0);
            const auto seconds = rows.columnInt64(2);
            const Sums one{1, seconds, seconds / 60};
            perTask[taskId].add(one);
            if (rows.columnIsNull(1)) continue;
            addToDay(rows.columnInt64(1), one);
        }
        std::map<std::int32_t, ReportCardTotals> cards;
        std::map<std::int32_t, std::map<std::int32_t, ReportSubtaskTotals>> subtasks;
        // A card for every top-level task with entries or with a sub-task that has them, each
        // card and sub-card named and counted once, as it is met.
        const auto card_of = [&](std::int32_t id) -> ReportCardTotals& {
            auto [it, added] = cards.try_emplace(id);
            if (added) {
                it->second.task_id = id;
                if (const auto found = tasks.find(id); found != tasks.end()) {
                    it->second.text = found->second.text;
                    it->second.time_estimate_in_minutes = found->second.estimate;
                }
            }
            return it->second;
        };
        for (const auto& [taskId, sums] : perTask) {
            const auto found = tasks.find(taskId);
            const std::optional<std::int32_t> parent = found == tasks.end() ? std::nullopt : found->second.parent;
            report.entry_count += sums.count;
            if (!parent) {
                auto& card = card_of(taskId);
                card.entry_count = sums.count;
                card.seconds = sums.seconds;
            } else {
                card_of(*parent);
                subtasks[*parent][taskId] = {taskId, found->second.text, sums.seconds, sums.minutes, sums.count};
            }
        }
        for (auto& [id, card] : cards) {
            card.total_seconds = card.seconds;
            for (auto& [subId, sub] : subtasks[id]) {
                // Counted in the card as in the sub-card's own pill, so a parent never shows less
                // than its only sub-task.
                card.total_seconds += sub.seconds;
                card.subtasks.push_back(std::move(sub));
            }
            // The range's total is what the cards show added up, so that the reader's own sum
            // of the cards is the total printed under them.
            report.total_seconds += durations::shown_minutes(card.total_seconds) * 60;
            report.cards.push_back(std::move(card));
        }
        for (auto& [index, day] : days) {
            day.day = range.day_text(index);
            report.days.push_back(std::move(day));
        }
    } catch (const DbError& e) {
        fail("Error adding up the report", e);
    }
    return report;
}

std::string report_cards_json(Connection& connection, std::int32_t sprintId, const CivilDay& fromDay,
                              const CivilDay& toDay, ReportCounting counting) {
    std::string out;
    append_json(out, add_up_report(connection, ReportRange(sprintId, fromDay, toDay),
                                   counting == ReportCounting::FromSummaries));
    return out;
}

namespace commands {

ReportCards get_report_cards(const AppConfig& config, std::int32_t sprintId, const CivilDay& fromDay,
                             const CivilDay& toDay) {
    const ReportRange range(sprintId, fromDay, toDay);
    if (range.empty()) return {};
    Connection connection = establish_connection(config);
    // Cards and days from one snapshot: their totals always agree.
    ReadTransaction snapshot(connection);
    return add_up_report(connection, range);
}

std::vector<ReportTimesheetRow> get_report_timesheet(const AppConfig& config, std::int32_t sprintId,
                                                     const CivilDay& fromDay, const CivilDay& toDay) {
    std::vector<ReportTimesheetRow> rows;
    const ReportRange range(sprintId, fromDay, toDay);
    if (range.empty()) return rows;
    Connection connection = establish_connection(config);
    try {
        auto statement = connection.prepare(range.with_entries() + "SELECT `card_id`, `day`, sum(`seconds`), count(*) FROM `report_entries` GROUP BY `card_id`, `day` "
                                            "ORDER BY `card_id`, `day`");
        range.bind(statement);
        while (statement.step()) {
            const auto cardId = statement.columnInt(0);
            if (rows.empty() || rows.back().task_id != cardId) rows.push_back({cardId, {}});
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
        const int card = range.next_parameter();
        auto statement = connection.prepare(
            range.with_entries() + "SELECT " + kTimeEntryColumns +
            " FROM `report_entries` AS `r` JOIN `time_entries` ON `time_entries`.`id` = `r`.`id`" +
            (taskId ? " WHERE `r`.`card_id` = ?" + std::to_string(card) : std::string(" WHERE ?") + std::to_string(card) + " IS NULL") +
            " ORDER BY `time_entries`.`created_at`, `time_entries`.`id` LIMIT ?" + std::to_string(card + 1) +
            " OFFSET ?" + std::to_string(card + 2));
        range.bind(statement);
        statement.bind(card, taskId);
        // One more than asked says whether there is a next page.
        statement.bind(card + 1, limit + 1);
        statement.bind(card + 2, offset);
        page.entries = read_time_entries(statement);
    } catch (const DbError& e) {
        fail("Error loading report entries", e);
    }
    if (page.entries.size() > static_cast<std::size_t>(limit)) {
        page.entries.resize(static_cast<std::size_t>(limit));
        page.has_more = true;
    }
    return page;
}

}  // namespace commands
}  // namespace quenlark
