// A new task: "New Index" with no estimate, at the end of the sprint's top level (or, for
// create_sub_task, of its parent's sub-tasks).
#include <quenlark/error.hpp>

#include <limits>

#include "shared_queries.hpp"
#include <quenlark/connection.hpp>

namespace quenlark {

namespace {

const std::string kSelectTasks = std::string("SELECT ") + kTaskColumns + " FROM `tasks`";

// The next position after the highest one among the tasks the condition selects; 0 when there
// are none. Worked out in 64 bits: an order of 2147483647 must not wrap round to the most
// negative number and put the new task at the top.
std::int32_t next_order(Connection& connection, const char* condition, std::int32_t value) {
    std::int64_t next = 0;
    try {
        auto statement = connection.prepare(std::string("SELECT `tasks`.`order` FROM `tasks` WHERE ") + condition +
                                            " ORDER BY `tasks`.`order` DESC LIMIT ?");
        statement.bind(1, value).bind(2, 1);
        if (statement.step()) next = statement.columnInt64(0) + 1;
    } catch (const DbError& e) {
        fail("Error saving new task", e);
    }
    if (next > std::numeric_limits<std::int32_t>::max() || next < std::numeric_limits<std::int32_t>::min())
        throw Fatal("Error saving new task: the next order, " + std::to_string(next) +
                    ", does not fit a 32-bit integer");
    return static_cast<std::int32_t>(next);
}

Task newest_task_of_sprint(Connection& connection, std::int32_t sprintId) {
    try {
        auto statement = connection.prepare(kSelectTasks +
                                            " WHERE `tasks`.`sprint_id` = ? ORDER BY `tasks`.`id` DESC LIMIT ?");
        statement.bind(1, sprintId).bind(2, 1);
        if (!statement.step()) throw Fatal("Error loading new task: not found");
        return read_task(statement);
    } catch (const DbError& e) {
        fail("Error loading new task", e);
    }
}

}  // namespace

Task add_new_task(const AppConfig& config, std::int32_t sprintId, std::optional<std::int32_t> parentId) {
    Connection connection = establish_connection(config);
    // The order is read and used under one write lock, so two creates never share a number.
    auto transaction = begin_write(connection, "Error saving new task");
    std::int32_t order = parentId ? next_order(connection, "`tasks`.`parent_task_id` = ?", *parentId)
                                  : next_order(connection, "`tasks`.`sprint_id` = ?", sprintId);
    try {
        insert_task(connection, sprintId, "New Index", order, 0, parentId);
    } catch (const DbError& e) {
        fail("Error saving new task", e);
    }
    Task task = newest_task_of_sprint(connection, sprintId);
    commit_write(transaction, "Error saving new task");
    return task;
}


namespace commands {

Task create_task(const AppConfig& config, std::int32_t selectedSprintId) {
    return add_new_task(config, selectedSprintId, std::nullopt);
}

}  // namespace commands
}  // namespace quenlark
