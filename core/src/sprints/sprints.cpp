// Which sprint is current, a new sprint, and reading sprints, on the caller's connection.
#include <quenlark/sprints.hpp>

#include <quenlark/error.hpp>
#include <quenlark/tasks.hpp>

#include "shared_queries.hpp"

namespace quenlark::sprints {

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
    std::int32_t id = 0;
    try {
        // Only the sprints that were current change (and so are the only ones whose
        // updated_at moves).
        connection.prepare("UPDATE `sprints` SET `is_current` = ? WHERE `sprints`.`is_current`").bind(1, false).run();
        connection.prepare("INSERT INTO `sprints` (`is_current`) VALUES (?)").bind(1, true).run();
        auto rowid = connection.prepare("SELECT last_insert_rowid()");
        rowid.step();
        id = tasks::checked_new_id(rowid.columnInt64(0));
    } catch (const DbError& e) {
        fail("Error saving new sprint", e);
    }
    try {
        // Read back by its own id, once: asking again through get_latest_sprint would insert
        // another sprint and ask again for ever if it could not be read.
        if (auto sprint = find_sprint(connection, id)) return *sprint;
    } catch (const DbError& e) {
        fail("Error loading sprint", e);
    }
    throw Fatal("Error loading sprint: the new sprint was not found");
}

std::optional<Sprint> find_sprint(Connection& connection, std::int32_t sprintId) {
    auto statement =
        connection.prepare(std::string("SELECT ") + kSprintColumns + " FROM `sprints` WHERE `sprints`.`id` = ?");
    statement.bind(1, sprintId);
    if (!statement.step()) return std::nullopt;
    return read_sprint(statement);
}

Sprint get_sprint(Connection& connection, std::int32_t sprintId) {
    try {
        auto sprint = find_sprint(connection, sprintId);
        if (!sprint)
            throw Fatal(ErrorKind::not_found, "Error loading sprint: no sprint with id " + std::to_string(sprintId));
        return *sprint;
    } catch (const DbError& e) {
        fail("Error loading sprint", e);
    }
}

std::vector<Sprint> all_sprints(Connection& connection) {
    try {
        auto statement = connection.prepare(std::string("SELECT ") + kSprintColumns +
                                            " FROM `sprints` ORDER BY `sprints`.`id` DESC");
        return read_sprints(statement);
    } catch (const DbError& e) {
        fail("Error loading sprint", e);
    }
}

}  // namespace quenlark::sprints
