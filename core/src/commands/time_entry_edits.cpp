#include "shared_queries.hpp"
#include <quenlark/connection.hpp>

namespace quenlark::commands {

void update_time_entry(const AppConfig& config, const TimeEntry& timeEntry) {
    Connection connection = establish_connection(config);
    try {
        // Stored as sent: the task window is where corrections are made, and it may well put
        // an end before a start while the user is still typing.
        connection
            .prepare("UPDATE `time_entries` SET `created_at` = ?, `ended_at` = ?, `note` = ? "
                     "WHERE `time_entries`.`id` = ?")
            .bind(1, timeEntry.created_at)
            .bind(2, timeEntry.ended_at)
            .bind(3, timeEntry.note)
            .bind(4, timeEntry.id)
            .run();
    } catch (const DbError& e) {
        fail("Could not update entry", e);
    }
}

void delete_time_entry(const AppConfig& config, std::int32_t timeEntryId) {
    out_line("deleting time entry " + std::to_string(timeEntryId));
    Connection connection = establish_connection(config);
    try {
        connection.prepare("DELETE FROM `time_entries` WHERE `time_entries`.`id` = ?").bind(1, timeEntryId).run();
    } catch (const DbError& e) {
        fail("Could not delete entry", e);
    }
}

}  // namespace quenlark::commands
