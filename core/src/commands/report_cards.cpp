// The report added up by the database: cards, days and a grand total, a week's timesheet, and
// the entries of one card a page at a time. The window asks for these instead of every entry of
// the range, so a year's answer stays a few hundred kilobytes.
#include <map>

#include "commands.hpp"
#include "connection.hpp"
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

ReportCards add_up_report(Connection& connection, const ReportRange& range) {
    ReportCards report;
    if (range.empty()) return report;
    try {
        // Per task: what its entries come to. A few thousand rows at most, whatever the range.
        auto perTask = connection.prepare(
            range.with_entries() +
            "SELECT `r`.`task_id`, `r`.`parent_id`, count(*), sum(`r`.`seconds`), sum(`r`.`seconds` / 60), "
            "`t`.`text`, `t`.`time_estimate_in_minutes` FROM `report_entries` AS `r` "
            "JOIN `tasks` AS `t` ON `t`.`id` = `r`.`task_id` GROUP BY `r`.`task_id` ORDER BY `r`.`task_id`");
        range.bind(perTask);
        std::map<std::int32_t, ReportCardTotals> cards;
        while (perTask.step()) {
            const auto taskId = perTask.columnInt(0);
            if (perTask.columnIsNull(1)) {
                auto& card = cards[taskId];
                card.task_id = taskId;
                card.entry_count = perTask.columnInt64(2);
                card.seconds = perTask.columnInt64(3);
                card.text = perTask.columnText(5);
                card.time_estimate_in_minutes = perTask.columnInt(6);
            } else {
                auto& card = cards[perTask.columnInt(1)];
                card.task_id = perTask.columnInt(1);
                card.subtasks.push_back({taskId, perTask.columnText(5), perTask.columnInt64(3),
                                         perTask.columnInt64(4), perTask.columnInt64(2)});
            }
        }
        // Parents with no entries of their own in the range still head their card.
        std::vector<std::int32_t> untitled;
        for (const auto& [id, card] : cards)
            if (card.entry_count == 0) untitled.push_back(id);
        if (!untitled.empty()) {
            auto parents = connection.prepare(
                "SELECT `id`, `text`, `time_estimate_in_minutes` FROM `tasks` WHERE " +
                in_condition("`id`", untitled.size()));
            for (std::size_t i = 0; i < untitled.size(); ++i) parents.bind(static_cast<int>(i + 1), untitled[i]);
            while (parents.step()) {
                auto& card = cards[parents.columnInt(0)];
                card.text = parents.columnText(1);
                card.time_estimate_in_minutes = parents.columnInt(2);
            }
        }
        for (auto& [id, card] : cards) {
            card.total_seconds = card.seconds;
            for (const auto& sub : card.subtasks) card.total_seconds += counted_seconds(sub);
            report.total_seconds += card.total_seconds;
            report.entry_count += card.entry_count;
            for (const auto& sub : card.subtasks) report.entry_count += sub.entry_count;
            report.cards.push_back(std::move(card));
        }

        auto perDay = connection.prepare(range.with_entries() + "SELECT `day`, sum(" + kCountedSeconds +
                                         "), count(*) FROM `report_entries` GROUP BY `day` ORDER BY `day`");
        range.bind(perDay);
        while (perDay.step())
            report.days.push_back({perDay.columnText(0), perDay.columnInt64(1), perDay.columnInt64(2)});
    } catch (const DbError& e) {
        fail("Error adding up the report", e);
    }
    return report;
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
        auto statement = connection.prepare(range.with_entries() + "SELECT `card_id`, `day`, sum(" + kCountedSeconds +
                                            "), count(*) FROM `report_entries` GROUP BY `card_id`, `day` "
                                            "ORDER BY `card_id`, `day`");
        range.bind(statement);
        while (statement.step()) {
            const auto cardId = statement.columnInt(0);
            if (rows.empty() || rows.back().task_id != cardId) rows.push_back({cardId, {}});
            rows.back().days.push_back({statement.columnText(1), statement.columnInt64(2), statement.columnInt64(3)});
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
