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

Transaction begin_write(Connection& connection, std::string_view context) {
    try {
        return Transaction(connection);
    } catch (const DbError& e) {
        fail(context, e);
    }
}

void commit_write(Transaction& transaction, std::string_view context) {
    try {
        transaction.commit();
    } catch (const DbError& e) {
        fail(context, e);
    }
}

namespace {

const std::string kLatestSprintSql = std::string("SELECT ") + kSprintColumns +
                                     " FROM `sprints` WHERE `sprints`.`is_current` = ?"
                                     " ORDER BY `sprints`.`id` DESC LIMIT ?";

std::optional<Sprint> query_latest_sprint(Connection& connection) {
    try {
        auto statement = connection.prepare(kLatestSprintSql);
        statement.bind(1, true).bind(2, 1);
        if (!statement.step()) return std::nullopt;
        return read_sprint(statement);
    } catch (const DbError& e) {
        // Never answered like an empty table: that would create a sprint on every call while
        // the database is locked or half migrated, and the sprint holding the tasks would
        // stop being current.
        fail("Error loading sprint", e);
    }
}

}  // namespace

Sprint get_latest_sprint(Connection& connection) {
    if (auto sprint = query_latest_sprint(connection)) return *sprint;
    if (connection.inTransaction()) return create_new_sprint(connection);
    auto transaction = begin_write(connection, "Error saving new sprint");
    // Asked again under the write lock: another connection may have created one meanwhile.
    Sprint sprint = [&] {
        if (auto existing = query_latest_sprint(connection)) return *existing;
        return create_new_sprint(connection);
    }();
    commit_write(transaction, "Error saving new sprint");
    return sprint;
}

Sprint create_new_sprint(Connection& connection) {
    try {
        connection.prepare("UPDATE `sprints` SET `is_current` = ?").bind(1, false).run();
        connection.prepare("INSERT INTO `sprints` (`is_current`) VALUES (?)").bind(1, true).run();
    } catch (const DbError& e) {
        fail("Error saving new sprint", e);
    }
    // Asked once only: if the sprint just inserted cannot be read back, asking again through
    // get_latest_sprint would insert another sprint and ask again for ever.
    if (auto sprint = query_latest_sprint(connection)) return *sprint;
    throw Fatal("Error loading sprint: the new sprint was not found");
}

namespace commands {

Sprint js_get_latest_sprint(const AppConfig& config) {
    Connection connection = establish_connection(config);
    return get_latest_sprint(connection);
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

Sprint create_new_sprint(const AppConfig& config) {
    Connection connection = establish_connection(config);
    auto transaction = begin_write(connection, "Error saving new sprint");
    Sprint sprint = quenlark::create_new_sprint(connection);
    commit_write(transaction, "Error saving new sprint");
    return sprint;
}

void js_update_sprint(const AppConfig& config, const Sprint& sprint) {
    out_line("Updating sprint - " + std::to_string(sprint.id));
    Connection connection = establish_connection(config);
    // The page has already shown the change and does not wait for the answer, but a change
    // that was not stored is still answered as the failure it is.
    try {
        connection
            .prepare("UPDATE `sprints` SET `active_task_note` = ?, `active_task_started_at` = ? WHERE `sprints`.`id` = ?")
            .bind(1, sprint.active_task_note)
            .bind(2, sprint.active_task_started_at)
            .bind(3, sprint.id)
            .run();
    } catch (const DbError& e) {
        fail("Error updating sprint", e);
    }
}

}  // namespace commands
}  // namespace quenlark
