// The wire's time-entry writes: each opens the connection and the write transaction, and leaves
// the rule and the statement to the entries area (entries.hpp).
#include "entries/entries.hpp"
#include "shared_queries.hpp"
#include <quenlark/connection.hpp>
#include <quenlark/error.hpp>

namespace quenlark::commands {

namespace {

// Runs one entry write in its own transaction; a database failure is reported with `context`.
template <typename Write>
auto write_entry(const AppConfig& config, const char* context, Write&& write) {
    // Opened outside the try, so a failure to connect is not reported under `context`. It also
    // outlives the transaction, whose rollback needs it.
    Connection connection = establish_connection(config);
    try {
        Transaction transaction = begin_write(connection, context);
        // The result is taken before the commit but returned only after it succeeds. If the write
        // throws, the transaction rolls back as the stack unwinds; a Fatal, such as a conflict,
        // then passes the handler below unchanged.
        auto done = write(connection, transaction);
        commit_write(transaction, context);
        return done;
    } catch (const DbError& e) {
        fail(context, e);
    }
}

// Drops the id and whatever else the record holds, leaving just the fields a user may change.
entries::EntryFields fields_of(const TimeEntry& entry) { return {entry.created_at, entry.ended_at, entry.note}; }

}  // namespace

void update_time_entry(const AppConfig& config, const TimeEntry& timeEntry) {
    write_entry(config, "Could not update entry", [&](Connection& connection, Transaction& transaction) {
        entries::overwrite(connection, transaction, timeEntry);
        // write_entry stores the result in a variable, so the lambda must return a value even when
        // there is nothing to report.
        return true;
    });
}

TimeEntry edit_time_entry(const AppConfig& config, const TimeEntry& expected, const TimeEntry& timeEntry) {
    // Refused before connecting: comparing the fields of two different entries would make the
    // conflict check meaningless.
    if (expected.id != timeEntry.id)
        throw Fatal(ErrorKind::bad_request, "The entry was not saved: the expected and the changed entry differ in id.");
    return write_entry(config, "Could not update entry", [&](Connection& connection, Transaction& transaction) {
        return entries::edit(connection, transaction, timeEntry.id, fields_of(expected), fields_of(timeEntry));
    });
}

TimeEntry add_time_entry(const AppConfig& config, std::int32_t taskId, const std::string& createdAt,
                         const std::string& endedAt, const std::optional<std::string>& note) {
    return write_entry(config, "Could not add entry", [&](Connection& connection, Transaction& transaction) {
        return entries::add(connection, transaction, taskId, {createdAt, endedAt, note});
    });
}

void delete_time_entry(const AppConfig& config, std::int32_t timeEntryId) {
    // Written before the attempt, so the line appears even if the id names no entry or the delete
    // fails.
    out_line(config, "deleting time entry " + std::to_string(timeEntryId));
    write_entry(config, "Could not delete entry", [&](Connection& connection, Transaction& transaction) {
        entries::remove(connection, transaction, timeEntryId);
        return true;
    });
}

}  // namespace quenlark::commands
