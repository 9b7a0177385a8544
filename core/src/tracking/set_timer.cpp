// Putting a sprint's timer back as it was before a start or a stop (and forward again), with the
// entry that start or stop closed taken away or put back, in one transaction: a timer running
// again while the entry it closed is still stored would count the same minutes twice.
#include <quenlark/error.hpp>
#include <quenlark/tracking.hpp>

#include "../shared_queries.hpp"
#include "tracking_store.hpp"

namespace quenlark::tracking {

namespace {

constexpr std::string_view kNotDone = "Could not change the timer";

[[noreturn]] void refuse(ErrorKind kind, const std::string& why) {
    throw Fatal(kind, std::string(kNotDone) + ": " + why);
}

bool same_timer(const Sprint& a, const Sprint& b) {
    return a.active_task_id == b.active_task_id && a.active_task_started_at == b.active_task_started_at;
}

void require_entry_times(const TimeEntry& entry) {
    for (const auto* time : {&entry.created_at, &entry.ended_at})
        if (!is_reading(*time))
            refuse(ErrorKind::invalid, "time entry " + std::to_string(entry.id) + " has the time \"" + *time +
                                           "\", not a UTC time written yyyy-MM-dd HH:mm:ss.");
    if (entry.ended_at < entry.created_at)
        refuse(ErrorKind::invalid, "time entry " + std::to_string(entry.id) + " ends before it starts.");
}

}  // namespace

Sprint set_timer(Connection& connection, const Sprint& from, const Sprint& to, const std::vector<TimeEntry>& removeEntries,
                 const std::vector<TimeEntry>& addEntries) {
    if (from.id != to.id) refuse(ErrorKind::invalid, "the timer's two states name different sprints.");
    const bool runs = to.active_task_id && to.active_task_started_at;
    if (runs) {
        if (!is_reading(*to.active_task_started_at))
            refuse(ErrorKind::invalid, "the start \"" + *to.active_task_started_at +
                                           "\" is not a UTC time written yyyy-MM-dd HH:mm:ss.");
        const auto taskSprint = sprint_of_task(connection, *to.active_task_id);
        if (!taskSprint) refuse(ErrorKind::not_found, "task #" + std::to_string(*to.active_task_id) + " no longer exists.");
        if (*taskSprint != to.id)
            refuse(ErrorKind::invalid, "task #" + std::to_string(*to.active_task_id) + " belongs to sprint " +
                                           std::to_string(*taskSprint) + ", not to sprint " + std::to_string(to.id) + ".");
    }
    for (const auto& entry : addEntries) require_entry_times(entry);

    // Only the state the change left is changed back: a timer started, stopped or moved since
    // (in another window, the tray or the terminal) is not overwritten.
    if (!same_timer(stored_sprint(connection, from.id), from)) refuse(ErrorKind::conflict, "the sprint's timer changed since.");
    if (runs)
        for (const auto& other : running_sprints(connection))
            if (other.id != to.id)
                refuse(ErrorKind::conflict, "another timer runs now (task #" + std::to_string(*other.active_task_id) +
                                                " in sprint " + std::to_string(other.id) + ").");
    try {
        for (const auto& entry : removeEntries) {
            const auto stored = find_time_entry(connection, entry.id);
            if (!stored) refuse(ErrorKind::conflict, "time entry " + std::to_string(entry.id) + " no longer exists.");
            if (stored->task_id != entry.task_id || stored->created_at != entry.created_at ||
                stored->ended_at != entry.ended_at)
                refuse(ErrorKind::conflict, "time entry " + std::to_string(entry.id) + " was changed since.");
            connection.prepare("DELETE FROM `time_entries` WHERE `time_entries`.`id` = ?").bind(1, entry.id).run();
        }
        for (const auto& entry : addEntries) {
            if (find_time_entry(connection, entry.id))
                refuse(ErrorKind::conflict, "time entry " + std::to_string(entry.id) + " exists already.");
            insert_time_entry_row(connection, entry);
        }
    } catch (const DbError& e) {
        // For example an entry whose task no longer exists breaks the foreign key.
        throw Fatal(ErrorKind::database, std::string(kNotDone) + ": " + e.what());
    }
    write_timer(connection, to.id, runs ? to.active_task_id : std::nullopt, runs ? to.active_task_started_at : std::nullopt,
                runs ? to.active_task_note : std::nullopt);
    return stored_sprint(connection, to.id);
}

}  // namespace quenlark::tracking
