// Starting, stopping and switching the tracked task.
#include <quenlark/error.hpp>

#include <quenlark/connection.hpp>
#include "shared_queries.hpp"

namespace quenlark::commands {

std::pair<Sprint, std::optional<TimeEntry>> toggle_active_task(const AppConfig& config,
                                                               const std::optional<Task>& previousTask,
                                                               const std::optional<Task>& newTask,
                                                               const Sprint& sprint) {
    Connection connection = establish_connection(config);
    if (!previousTask && !newTask) {
        out_line("no previous task, no new task");
        return {quenlark::get_latest_sprint(connection), std::nullopt};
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
            auto found = find_sprint(connection, sprint.id);
            if (!found) throw Fatal(std::string(kContext) + ": no sprint with id " + std::to_string(sprint.id));
            return *found;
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
    Sprint latest = quenlark::get_latest_sprint(connection);
    commit_write(transaction, kContext);
    return {latest, entry};
}

}  // namespace quenlark::commands
