#pragma once
// The time entries' writes, by what the user meant. Each works inside the caller's write
// transaction (the wire commands, the terminal and the importers open it), checks the entry
// rules (entry_rules.hpp) and writes only what changed, with `updated_at`.
#include <cstdint>
#include <optional>
#include <string>

#include <quenlark/db.hpp>
#include <quenlark/records.hpp>

namespace quenlark::entries {

// What the user sees of an entry and may change.
struct EntryFields {
    std::string created_at;
    std::string ended_at;
    std::optional<std::string> note;
};

// A correction from the task window: each field that differs between `expected` (what the
// window showed) and `wanted` is written, after checking that the stored value is still the
// expected one (else ErrorKind::conflict, nothing written). A changed time is checked against
// the entry rules with the other time as stored. Answers the entry as stored now.
TimeEntry edit(Connection& connection, Transaction& transaction, std::int32_t entryId, const EntryFields& expected,
               const EntryFields& wanted);

// A forgotten entry added by hand to a task; the times follow the entry rules. Answers it as
// stored.
TimeEntry add(Connection& connection, Transaction& transaction, std::int32_t taskId, const EntryFields& fields);

// The whole row as sent (start, end and note), unchecked: the older road of the task window,
// kept for whoever calls it.
void overwrite(Connection& connection, Transaction& transaction, const TimeEntry& entry);

// Deletes the entry; an id that names none deletes nothing.
void remove(Connection& connection, Transaction& transaction, std::int32_t entryId);

}  // namespace quenlark::entries
