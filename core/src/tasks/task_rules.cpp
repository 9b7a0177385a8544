// The rules of a task row, checked once for every front end and importer.
#include <quenlark/tasks.hpp>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <quenlark/db.hpp>
#include <quenlark/error.hpp>

namespace quenlark::tasks {

namespace {

[[noreturn]] void refuse(std::string_view message, ErrorKind kind = ErrorKind::invalid) {
    throw Fatal(kind, std::string(message));
}

}  // namespace

void check_estimate(std::int64_t minutes) {
    if (minutes < 0 || minutes > kMaxEstimateMinutes) refuse(kEstimateRefusal);
}

std::int32_t estimate_minutes_from_hours(double hours) {
    if (!std::isfinite(hours) || hours < 0 || hours > kMaxEstimateMinutes / 60.0) refuse(kEstimateRefusal);
    const double minutes = std::ceil(std::round(hours * 60 * 1e6) / 1e6);
    check_estimate(static_cast<std::int64_t>(minutes));
    return static_cast<std::int32_t>(minutes);
}

std::size_t name_characters(std::string_view name) {
    // Every byte that does not continue a UTF-8 sequence starts a character; a stray byte of
    // text that is not UTF-8 counts as one, so no text escapes the bound.
    std::size_t count = 0;
    for (unsigned char byte : name)
        if ((byte & 0xC0) != 0x80) ++count;
    return count;
}

void check_name(std::string_view name) {
    // The bytes are looked at first: a name of millions of bytes is refused without walking it.
    if (name.size() > kMaxNameCharacters * 4 || name_characters(name) > kMaxNameCharacters) refuse(kNameRefusal);
}

void check_id(std::int64_t id) {
    if (id < 1 || id > kMaxId) refuse(kIdRefusal);
}

std::int32_t checked_new_id(std::int64_t rowid) {
    if (rowid < 1 || rowid > std::numeric_limits<std::int32_t>::max())
        throw Fatal(ErrorKind::invalid,
                    "The row was not stored: the database has run out of ids a record can carry.");
    return static_cast<std::int32_t>(rowid);
}

StoredTasks StoredTasks::none() {
    return {[](std::int32_t) { return std::optional<TaskLink>(); },
            [](std::int32_t) { return std::vector<std::int32_t>(); }};
}

StoredTasks StoredTasks::in(Connection& connection) {
    // The statements are prepared once and shared by both lookups for as long as the caller
    // keeps them.
    struct Statements {
        Statement find;
        Statement children;
    };
    auto statements = std::make_shared<Statements>(Statements{
        connection.prepare("SELECT `tasks`.`sprint_id`, `tasks`.`parent_task_id` FROM `tasks` WHERE `tasks`.`id` = ?"),
        connection.prepare("SELECT `tasks`.`id` FROM `tasks` WHERE `tasks`.`parent_task_id` = ?")});
    StoredTasks stored;
    stored.find = [statements](std::int32_t id) -> std::optional<TaskLink> {
        Statement& find = statements->find;
        find.reset();
        find.bind(1, id);
        if (!find.step()) return std::nullopt;
        return TaskLink{id, find.columnInt(0), find.columnOptionalInt(1)};
    };
    stored.sub_task_ids = [statements](std::int32_t id) {
        Statement& children = statements->children;
        children.reset();
        children.bind(1, id);
        std::vector<std::int32_t> ids;
        while (children.step()) ids.push_back(children.columnInt(0));
        return ids;
    };
    return stored;
}

void check_nesting(std::span<const TaskLink> rows, const StoredTasks& stored) {
    std::unordered_map<std::int32_t, const TaskLink*> inSet;
    inSet.reserve(rows.size());
    for (const TaskLink& row : rows) inSet[row.id] = &row;
    std::unordered_map<std::int32_t, std::vector<std::int32_t>> childrenInSet;
    for (const TaskLink& row : rows)
        if (row.parent_task_id) childrenInSet[*row.parent_task_id].push_back(row.id);

    auto link_of = [&](std::int32_t id) -> std::optional<TaskLink> {
        if (auto it = inSet.find(id); it != inSet.end()) return *it->second;
        return stored.find(id);
    };

    for (const TaskLink& row : rows) {
        if (!row.parent_task_id) continue;
        if (*row.parent_task_id == row.id) refuse(kOwnParentRefusal);
    }
    // Loops first, so a loop of two is named as the loop it is rather than as a third level.
    for (const TaskLink& row : rows) {
        std::unordered_set<std::int32_t> seen{row.id};
        std::optional<std::int32_t> up = row.parent_task_id;
        while (up) {
            if (!seen.insert(*up).second) refuse(kParentCycleRefusal);
            auto parent = link_of(*up);
            if (!parent) break;
            up = parent->parent_task_id;
        }
    }
    for (const TaskLink& row : rows) {
        if (!row.parent_task_id) continue;
        auto parent = link_of(*row.parent_task_id);
        if (!parent) refuse(kMissingParentRefusal, ErrorKind::not_found);
        if (parent->sprint_id != row.sprint_id) refuse(kOtherSprintRefusal);
        if (parent->parent_task_id) refuse(kThirdLevelRefusal);
    }
    for (const TaskLink& row : rows) {
        if (!row.parent_task_id) continue;
        // Its sub-tasks as they will stand: those of the set that name it, and the stored ones
        // the set does not move elsewhere.
        if (childrenInSet.count(row.id)) refuse(kParentWithSubTasksRefusal);
        for (std::int32_t child : stored.sub_task_ids(row.id))
            if (!inSet.count(child)) refuse(kParentWithSubTasksRefusal);
    }
}

void check_task_row(const Task& task) {
    check_id(task.id);
    check_id(task.sprint_id);
    if (task.parent_task_id) check_id(*task.parent_task_id);
    check_name(task.text);
    check_estimate(task.time_estimate_in_minutes);
}

void check_task_rows(std::span<const Task> rows, const StoredTasks& stored) {
    std::vector<TaskLink> links;
    links.reserve(rows.size());
    for (const Task& task : rows) {
        check_task_row(task);
        links.push_back({task.id, task.sprint_id, task.parent_task_id});
    }
    check_nesting(links, stored);
}

}  // namespace quenlark::tasks
