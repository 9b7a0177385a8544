// Putting a sprint's timer back as it was before a start or a stop (and forward again), with the
// entry that start or stop closed taken away or put back, in one transaction: a timer running
// again while the entry it closed is still stored would count the same minutes twice.
#include <quenlark/error.hpp>

#include <quenlark/connection.hpp>

#include "shared_queries.hpp"

namespace quenlark {

namespace {

// A sprint's timer (task, start, note) taken from one state to another, with the entries a
// start or stop closed taken away or put back.
struct TrackingChange {
    const Sprint& from;
    const Sprint& to;
    const std::vector<TimeEntry>& remove_entries;
    const std::vector<TimeEntry>& add_entries;
};

constexpr const char* kContext = "Could not change the timer";

[[noreturn]] void refuse(const std::string& why) { throw Fatal(std::string(kContext) + ": " + why); }

Sprint stored_sprint(Connection& connection, std::int32_t sprintId) {
    auto sprint = find_sprint(connection, sprintId);
    if (!sprint) refuse("no sprint with id " + std::to_string(sprintId));
    return *sprint;
}

bool same_timer(const Sprint& a, const Sprint& b) {
    return a.active_task_id == b.active_task_id && a.active_task_started_at == b.active_task_started_at;
}

}  // namespace

namespace commands {

Sprint set_tracking(const AppConfig& config, const Sprint& from, const Sprint& to,
                    const std::vector<TimeEntry>& removeTimeEntries, const std::vector<TimeEntry>& addTimeEntries) {
    const TrackingChange change{from, to, removeTimeEntries, addTimeEntries};
    out_line("setting the timer of sprint " + std::to_string(change.to.id));
    if (change.from.id != change.to.id) refuse("the timer's two states name different sprints");
    Connection connection = establish_connection(config);
    auto transaction = begin_write(connection, kContext);
    Sprint now;
    try {
        // Only the state the change left is changed back: a timer started, stopped or moved
        // since (in another window, or the terminal) is not overwritten.
        if (!same_timer(stored_sprint(connection, change.from.id), change.from))
            refuse("the sprint's timer changed since");
        for (const auto& entry : change.remove_entries) {
            const auto stored = find_time_entry(connection, entry.id);
            if (!stored) refuse("time entry " + std::to_string(entry.id) + " no longer exists");
            if (stored->task_id != entry.task_id || stored->created_at != entry.created_at ||
                stored->ended_at != entry.ended_at)
                refuse("time entry " + std::to_string(entry.id) + " was changed since");
            connection.prepare("DELETE FROM `time_entries` WHERE `time_entries`.`id` = ?").bind(1, entry.id).run();
        }
        for (const auto& entry : change.add_entries) {
            if (find_time_entry(connection, entry.id)) refuse("time entry " + std::to_string(entry.id) + " exists already");
            insert_time_entry_row(connection, entry);
        }
        const bool tracks = change.to.active_task_id && change.to.active_task_started_at;
        connection
            .prepare("UPDATE `sprints` SET `active_task_id` = ?, `active_task_started_at` = ?, "
                     "`active_task_note` = ? WHERE `sprints`.`id` = ?")
            .bind(1, tracks ? change.to.active_task_id : std::nullopt)
            .bind(2, tracks ? change.to.active_task_started_at : std::nullopt)
            .bind(3, tracks ? change.to.active_task_note : std::nullopt)
            .bind(4, change.to.id)
            .run();
        now = stored_sprint(connection, change.to.id);
    } catch (const DbError& e) {
        // For example a task that no longer exists breaks the foreign key.
        fail(kContext, e);
    }
    commit_write(transaction, kContext);
    return now;
}

}  // namespace commands
}  // namespace quenlark
