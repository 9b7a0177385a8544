// Storing where tasks sit after a move (a drop or a keyboard move in the main window's list).
// The whole move is one write transaction: a move that renumbers hundreds of tasks is stored
// whole or not at all, and nothing else waits behind hundreds of separate writes.
#include <quenlark/error.hpp>

#include <unordered_map>
#include <unordered_set>

#include "shared_queries.hpp"
#include <quenlark/connection.hpp>

namespace quenlark::commands {

namespace {

constexpr std::string_view kContext = "Error moving tasks";

[[noreturn]] void refuse(const std::string& why) { throw Fatal(std::string(kContext) + ": " + why); }

struct Stored {
    std::int32_t sprint_id = 0;
    std::optional<std::int32_t> parent_task_id;
};

std::optional<Stored> stored_place(Statement& select, std::int32_t id) {
    select.reset();
    select.bind(1, id);
    if (!select.step()) return std::nullopt;
    Stored stored;
    stored.sprint_id = select.columnInt(0);
    stored.parent_task_id = select.columnOptionalInt(1);
    return stored;
}

}  // namespace

std::vector<Task> update_task_places(const AppConfig& config, const std::vector<TaskPlace>& places) {
    if (places.empty()) return {};
    Connection connection = establish_connection(config);
    auto transaction = begin_write(connection, kContext);
    std::vector<Task> answer;
    try {
        auto select = connection.prepare("SELECT `tasks`.`sprint_id`, `tasks`.`parent_task_id` FROM `tasks` "
                                         "WHERE `tasks`.`id` = ?");

        // Every task named once, all of one sprint.
        std::unordered_set<std::int32_t> moved;
        std::optional<std::int32_t> sprintId;
        for (const TaskPlace& place : places) {
            if (!moved.insert(place.id).second) refuse("task " + std::to_string(place.id) + " is listed twice");
            auto stored = stored_place(select, place.id);
            if (!stored) refuse("no task with id " + std::to_string(place.id));
            if (sprintId && *sprintId != stored->sprint_id)
                refuse("task " + std::to_string(place.id) + " belongs to sprint " + std::to_string(stored->sprint_id) +
                       ", the others to sprint " + std::to_string(*sprintId));
            sprintId = stored->sprint_id;
        }
        // A parent is a task of the same sprint; a move changes no task's sprint, so this is
        // asked before anything is written.
        for (const TaskPlace& place : places) {
            if (!place.parent_task_id) continue;
            const std::int32_t parent = *place.parent_task_id;
            const std::string task = "task " + std::to_string(place.id);
            if (parent == place.id) refuse(task + " cannot be its own parent");
            auto stored = stored_place(select, parent);
            if (!stored || stored->sprint_id != *sprintId)
                refuse("the parent of " + task + ", " + std::to_string(parent) + ", is no task of sprint " +
                       std::to_string(*sprintId));
        }
        out_line("Moving " + std::to_string(places.size()) + " tasks of sprint " + std::to_string(*sprintId));

        auto update = connection.prepare("UPDATE `tasks` SET `order` = ?, `parent_task_id` = ? WHERE `tasks`.`id` = ?");
        for (const TaskPlace& place : places) {
            update.reset();
            update.bind(1, place.order).bind(2, place.parent_task_id).bind(3, place.id).run();
        }

        // Checked on the places as they now stand, so a group and its new members may move
        // together in any order: a parent is a top-level task, and a task that became a
        // sub-task has no sub-tasks of its own (two levels, never more).
        auto children = connection.prepare("SELECT `tasks`.`id` FROM `tasks` WHERE `tasks`.`parent_task_id` = ? LIMIT 1");
        for (const TaskPlace& place : places) {
            if (!place.parent_task_id) continue;
            const std::int32_t parent = *place.parent_task_id;
            const std::string task = "task " + std::to_string(place.id);
            auto stored = stored_place(select, parent);
            if (stored && stored->parent_task_id)
                refuse("the parent of " + task + ", " + std::to_string(parent) +
                       ", is itself a sub-task: tasks nest two levels only");
            children.reset();
            children.bind(1, place.id);
            if (children.step())
                refuse(task + " has sub-tasks of its own and cannot become a sub-task: tasks nest two levels only");
        }

        auto read = connection.prepare(std::string("SELECT ") + kTaskColumns + " FROM `tasks` WHERE `tasks`.`id` = ?");
        answer.reserve(places.size());
        for (const TaskPlace& place : places) {
            read.reset();
            read.bind(1, place.id);
            if (!read.step()) refuse("task " + std::to_string(place.id) + " could not be read back");
            answer.push_back(read_task(read));
        }
    } catch (const DbError& e) {
        fail(kContext, e);
    }
    commit_write(transaction, kContext);
    return answer;
}

}  // namespace quenlark::commands
