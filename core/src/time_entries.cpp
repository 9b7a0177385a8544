#include <quenlark/error.hpp>

#include "commands.hpp"
#include "connection.hpp"

namespace quenlark {

namespace {

const std::string kSelectEntries = std::string("SELECT ") + kTimeEntryColumns + " FROM `time_entries`";

std::vector<Task> tasks_of_sprint(Connection& connection, std::int32_t sprintId) {
    try {
        auto statement = connection.prepare(std::string("SELECT ") + kTaskColumns +
                                            " FROM `tasks` WHERE `tasks`.`sprint_id` = ?");
        statement.bind(1, sprintId);
        return read_tasks(statement);
    } catch (const DbError& e) {
        fail("Rawr", e);
    }
}

}  // namespace

TimeEntry create_time_entry(const AppConfig& config, std::int32_t taskId,
                            const std::optional<std::string>& note, const std::string& start) {
    Connection connection = establish_connection(config);
    const NewTimeEntry entry{taskId, note, start};
    try {
        connection.prepare("INSERT INTO `time_entries` (`task_id`, `note`, `created_at`) VALUES (?, ?, ?)")
            .bind(1, entry.task_id)
            .bind(2, entry.note)
            .bind(3, entry.created_at)
            .run();
    } catch (const DbError& e) {
        fail("Error saving time entry", e);
    }
    try {
        auto statement = connection.prepare(kSelectEntries +
                                            " WHERE `time_entries`.`task_id` = ? ORDER BY `time_entries`.`id` DESC LIMIT ?");
        statement.bind(1, taskId).bind(2, 1);
        if (!statement.step()) throw Fatal("Could not find time entry");
        return read_time_entry(statement);
    } catch (const DbError& e) {
        fail("Could not find time entry", e);
    }
}

namespace commands {

std::pair<Sprint, std::optional<TimeEntry>> js_toggle_active_task(const AppConfig& config,
                                                                  const std::optional<Task>& previousTask,
                                                                  const std::optional<Task>& newTask,
                                                                  const Sprint& sprint) {
    Connection connection = establish_connection(config);
    const bool tracking = sprint.active_task_id && sprint.active_task_started_at;

    auto start = [&](std::int32_t taskId) {
        try {
            connection
                .prepare("UPDATE `sprints` SET `active_task_id` = ?, `active_task_started_at` = CURRENT_TIMESTAMP "
                         "WHERE `sprints`.`id` = ?")
                .bind(1, taskId)
                .bind(2, sprint.id)
                .run();
        } catch (const DbError&) {
            // Best effort: for example a task id that names no task breaks the foreign key.
        }
    };
    auto close = [&] {
        return create_time_entry(config, *sprint.active_task_id, sprint.active_task_note,
                                 *sprint.active_task_started_at);
    };
    auto clear = [&] {
        try {
            connection
                .prepare("UPDATE `sprints` SET `active_task_id` = ?, `active_task_started_at` = ?, "
                         "`active_task_note` = ? WHERE `sprints`.`id` = ?")
                .bind(1, std::nullopt)
                .bind(2, std::nullopt)
                .bind(3, std::nullopt)
                .bind(4, sprint.id)
                .run();
        } catch (const DbError&) {
        }
    };

    std::optional<TimeEntry> entry;
    if (!previousTask && !newTask) {
        out_line("no previous task, no new task");
    } else if (!previousTask) {
        out_line("no previous task, new task: " + std::to_string(newTask->id));
        start(newTask->id);
    } else if (!newTask) {
        out_line("previous task: " + std::to_string(previousTask->id) + ", no new task");
        if (tracking) {
            out_line("creating entry " + std::to_string(*sprint.active_task_id) + " - " +
                     *sprint.active_task_started_at);
            entry = close();
            clear();
        } else {
            out_line("doing nothing");
        }
    } else {
        out_line("previous task: " + std::to_string(previousTask->id) + ", new task: " +
                 std::to_string(newTask->id));
        if (tracking) {
            entry = close();
            start(newTask->id);
        }
    }
    return {get_latest_sprint(config, connection), entry};
}

std::vector<TimeEntry> get_time_entries_for_task(const AppConfig& config, std::int32_t selectedTaskId) {
    Connection connection = establish_connection(config);
    try {
        auto statement = connection.prepare(kSelectEntries + " WHERE `time_entries`.`task_id` = ?");
        statement.bind(1, selectedTaskId);
        return read_time_entries(statement);
    } catch (const DbError& e) {
        fail("Error loading time entries", e);
    }
}

std::vector<TimeEntry> get_time_entries_for_sprint(const AppConfig& config, std::int32_t selectedSprintId) {
    Connection connection = establish_connection(config);
    std::vector<std::int32_t> ids;
    for (const auto& task : tasks_of_sprint(connection, selectedSprintId)) ids.push_back(task.id);
    try {
        auto statement = connection.prepare(kSelectEntries + " WHERE " +
                                            in_condition("`time_entries`.`task_id`", ids.size()));
        for (std::size_t i = 0; i < ids.size(); ++i) statement.bind(static_cast<int>(i + 1), ids[i]);
        return read_time_entries(statement);
    } catch (const DbError& e) {
        fail("Get time entries for sprint", e);
    }
}

std::vector<TimeEntry> get_time_entries_for_sprint_between_time(const AppConfig& config,
                                                                std::int32_t selectedSprintId,
                                                                const std::string& startDate,
                                                                const std::string& endDate) {
    Connection connection = establish_connection(config);
    auto tasks = tasks_of_sprint(connection, selectedSprintId);
    std::vector<std::int32_t> ids;
    ids.reserve(tasks.size() * 2);
    for (const auto& task : tasks) ids.push_back(task.id);
    for (const auto& task : tasks)
        if (task.parent_task_id) ids.push_back(*task.parent_task_id);
    out_line("filter map " + id_list_text(ids));
    try {
        auto statement = connection.prepare(kSelectEntries + " WHERE (" +
                                            in_condition("`time_entries`.`task_id`", ids.size()) +
                                            ") AND (`time_entries`.`created_at` BETWEEN ? AND ?)");
        int index = 1;
        for (auto id : ids) statement.bind(index++, id);
        statement.bind(index++, startDate).bind(index, endDate);
        return read_time_entries(statement);
    } catch (const DbError& e) {
        fail("Get time entries for sprint", e);
    }
}

}  // namespace commands
}  // namespace quenlark
