#include <quenlark/error.hpp>

#include "commands.hpp"
#include "connection.hpp"

namespace quenlark {

namespace {

const std::string kSelectEntries = std::string("SELECT ") + kTimeEntryColumns + " FROM `time_entries`";
constexpr const char* kSprintTaskIds = "SELECT `tasks`.`id` FROM `tasks` WHERE `tasks`.`sprint_id` = ?";
constexpr const char* kSprintParentIds =
    "SELECT `tasks`.`parent_task_id` FROM `tasks` WHERE `tasks`.`sprint_id` = ? "
    "AND `tasks`.`parent_task_id` IS NOT NULL";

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

TimeEntry create_time_entry(Connection& connection, std::int32_t taskId,
                            const std::optional<std::string>& note, const std::string& start) {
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

std::vector<TimeEntry> entries_of_sprint_between(Connection& connection, std::int32_t sprintId,
                                                 const std::string& startDate, const std::string& endDate) {
    auto tasks = tasks_of_sprint(connection, sprintId);
    std::vector<std::int32_t> ids;
    ids.reserve(tasks.size() * 2);
    for (const auto& task : tasks) ids.push_back(task.id);
    for (const auto& task : tasks)
        if (task.parent_task_id) ids.push_back(*task.parent_task_id);
    out_line("filter map " + id_list_text(ids));
    try {
        // The same ids as the list above, taken by the database itself: the caller's read
        // transaction keeps both on one snapshot, and no sprint is too large for SQLite's
        // limit on bound parameters. The range is walked first ("+" keeps the planner off the
        // task index): it touches only the pages of the days asked for, where probing each of
        // a large sprint's tasks reads a page per task from a cold cache on every call.
        auto statement = connection.prepare(
            kSelectEntries + " WHERE (+`time_entries`.`task_id` IN (" + kSprintTaskIds + " UNION ALL " +
            kSprintParentIds + ")) AND (`time_entries`.`created_at` BETWEEN ? AND ?)");
        statement.bind(1, sprintId).bind(2, sprintId).bind(3, startDate).bind(4, endDate);
        return read_time_entries(statement);
    } catch (const DbError& e) {
        fail("Get time entries for sprint", e);
    }
}

namespace commands {

std::pair<Sprint, std::optional<TimeEntry>> js_toggle_active_task(const AppConfig& config,
                                                                  const std::optional<Task>& previousTask,
                                                                  const std::optional<Task>& newTask,
                                                                  const Sprint& sprint) {
    Connection connection = establish_connection(config);
    if (!previousTask && !newTask) {
        out_line("no previous task, no new task");
        return {get_latest_sprint(connection), std::nullopt};
    }
    out_line(std::string(previousTask ? "previous task: " + std::to_string(previousTask->id) : "no previous task") +
             (newTask ? ", new task: " + std::to_string(newTask->id) : ", no new task"));

    // The page's sprint and previous task are what the page believed when it sent the press;
    // two quick presses, or a stop that failed, leave that copy behind the database. What is
    // closed and started is decided on the tracking state as stored, read under the write
    // lock, so no interval is recorded twice, credited to the wrong task or lost.
    constexpr std::string_view kContext = "Error toggling active task";
    auto transaction = begin_write(connection, kContext);
    const Sprint stored = [&] {
        try {
            auto statement = connection.prepare(std::string("SELECT ") + kSprintColumns +
                                                " FROM `sprints` WHERE `sprints`.`id` = ?");
            statement.bind(1, sprint.id);
            if (!statement.step())
                throw Fatal(std::string(kContext) + ": no sprint with id " + std::to_string(sprint.id));
            return read_sprint(statement);
        } catch (const DbError& e) {
            fail(kContext, e);
        }
    }();
    const bool tracking = stored.active_task_id && stored.active_task_started_at;

    auto start = [&](std::int32_t taskId) {
        try {
            connection
                .prepare("UPDATE `sprints` SET `active_task_id` = ?, `active_task_started_at` = CURRENT_TIMESTAMP "
                         "WHERE `sprints`.`id` = ?")
                .bind(1, taskId)
                .bind(2, sprint.id)
                .run();
        } catch (const DbError& e) {
            // For example a task id that no longer names a task breaks the foreign key.
            fail("Error starting task " + std::to_string(taskId), e);
        }
    };
    // When the page's copy tracks the same task as the database, its start and note are the
    // ones the user sees (a start moved on the bar, a note typed): the entry keeps them. Any other
    // copy is stale, and the stored interval is closed as stored.
    const bool sameTracking = tracking && sprint.active_task_id == stored.active_task_id &&
                              sprint.active_task_started_at.has_value();
    const std::string& closedStart = sameTracking ? *sprint.active_task_started_at : *stored.active_task_started_at;
    const std::optional<std::string>& closedNote = sameTracking ? sprint.active_task_note : stored.active_task_note;
    auto close = [&] { return create_time_entry(connection, *stored.active_task_id, closedNote, closedStart); };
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
        } catch (const DbError& e) {
            fail("Error stopping task", e);
        }
    };

    // The entry and the sprint's new tracking state are stored together or not at all: an
    // entry kept while the sprint still tracks the old start would be recorded again by the
    // next stop.
    std::optional<TimeEntry> entry;
    if (!newTask) {
        if (tracking) {
            out_line("creating entry " + std::to_string(*stored.active_task_id) + " - " + closedStart);
            entry = close();
            clear();
        } else {
            out_line("doing nothing");
        }
    } else if (!(tracking && *stored.active_task_id == newTask->id)) {
        // A start while another task is tracked is a switch: the running interval is closed
        // for the task that ran it. Pressing play on the task already running keeps it running.
        if (tracking) entry = close();
        start(newTask->id);
    }
    Sprint latest = get_latest_sprint(connection);
    commit_write(transaction, kContext);
    return {latest, entry};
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
    ReadTransaction snapshot(connection);
    tasks_of_sprint(connection, selectedSprintId);  // its failure has a message of its own
    try {
        auto statement = connection.prepare(kSelectEntries + " WHERE `time_entries`.`task_id` IN (" +
                                            kSprintTaskIds + ")");
        statement.bind(1, selectedSprintId);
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
    ReadTransaction snapshot(connection);
    return entries_of_sprint_between(connection, selectedSprintId, startDate, endDate);
}

}  // namespace commands
}  // namespace quenlark
