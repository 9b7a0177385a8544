#include <quenlark/error.hpp>

#include "commands.hpp"
#include "connection.hpp"

namespace quenlark {

void fail(std::string_view message, const DbError& error) {
    throw Fatal(std::string(message) + ": " + error.what());
}

std::string id_list_text(const std::vector<std::int32_t>& ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(ids[i]);
    }
    return out + "]";
}

std::string in_condition(std::string_view column, std::size_t count) {
    if (count == 0) return "1=0";
    std::string out(column);
    out += " IN (";
    for (std::size_t i = 0; i < count; ++i) out += i ? ", ?" : "?";
    return out + ")";
}

namespace {

const std::string kLatestSprintSql = std::string("SELECT ") + kSprintColumns +
                                     " FROM `sprints` WHERE `sprints`.`is_current` = ?"
                                     " ORDER BY `sprints`.`id` DESC LIMIT ?";

std::optional<Sprint> query_latest_sprint(Connection& connection) {
    auto statement = connection.prepare(kLatestSprintSql);
    statement.bind(1, true).bind(2, 1);
    if (!statement.step()) return std::nullopt;
    return read_sprint(statement);
}

}  // namespace

Sprint get_latest_sprint(const AppConfig& config, Connection& connection) {
    try {
        if (auto sprint = query_latest_sprint(connection)) return *sprint;
    } catch (const DbError&) {
        // A failing query is answered like an empty table: by creating a sprint.
    }
    return create_new_sprint(config);
}

Sprint create_new_sprint(const AppConfig& config) {
    Connection connection = establish_connection(config);
    try {
        connection.prepare("UPDATE `sprints` SET `is_current` = ?").bind(1, false).run();
    } catch (const DbError&) {
        // Best effort: at worst two sprints are current and the higher id wins.
    }
    try {
        connection.prepare("INSERT INTO `sprints` (`is_current`) VALUES (?)").bind(1, true).run();
    } catch (const DbError& e) {
        fail("Error saving new sprint", e);
    }
    // Asked once only: if the sprint just inserted cannot be read back (say a column is
    // missing), asking get_latest_sprint would insert another sprint and ask again for ever.
    try {
        if (auto sprint = query_latest_sprint(connection)) return *sprint;
        throw Fatal("Error loading sprint: the new sprint was not found");
    } catch (const DbError& e) {
        fail("Error loading sprint", e);
    }
}

namespace commands {

Sprint js_get_latest_sprint(const AppConfig& config) {
    Connection connection = establish_connection(config);
    return get_latest_sprint(config, connection);
}

Sprint get_sprint(const AppConfig& config, std::int32_t sprintId) {
    Connection connection = establish_connection(config);
    try {
        auto statement = connection.prepare(std::string("SELECT ") + kSprintColumns +
                                            " FROM `sprints` WHERE `sprints`.`id` = ?"
                                            " ORDER BY `sprints`.`id` DESC LIMIT ?");
        statement.bind(1, sprintId).bind(2, 1);
        if (!statement.step()) throw Fatal("Error loading sprint: no sprint with id " + std::to_string(sprintId));
        return read_sprint(statement);
    } catch (const DbError& e) {
        fail("Error loading sprint", e);
    }
}

std::vector<Sprint> get_sprints(const AppConfig& config) {
    Connection connection = establish_connection(config);
    try {
        auto statement = connection.prepare(std::string("SELECT ") + kSprintColumns +
                                            " FROM `sprints` ORDER BY `sprints`.`id` DESC");
        return read_sprints(statement);
    } catch (const DbError& e) {
        fail("Error loading sprint", e);
    }
}

Sprint create_new_sprint(const AppConfig& config) { return quenlark::create_new_sprint(config); }

void js_update_sprint(const AppConfig& config, const Sprint& sprint) {
    out_line("Updating sprint - " + std::to_string(sprint.id));
    Connection connection = establish_connection(config);
    try {
        connection
            .prepare("UPDATE `sprints` SET `active_task_note` = ?, `active_task_started_at` = ? WHERE `sprints`.`id` = ?")
            .bind(1, sprint.active_task_note)
            .bind(2, sprint.active_task_started_at)
            .bind(3, sprint.id)
            .run();
    } catch (const DbError&) {
        // Best effort by design: the page has already shown the change.
    }
}

}  // namespace commands
}  // namespace quenlark
