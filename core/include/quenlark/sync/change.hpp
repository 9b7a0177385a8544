#pragma once
// A change: one column of one row set to one value, stamped with the hybrid logical clock of the
// write that made it and an id of its own. Rows are named by their uuid, never by the integer id
// a database gave them, and a column that names another row (a task's sprint, a sub-task's
// parent, an entry's task) holds that row's uuid as text.
//
// The running timer travels as a time entry whose `ended_at` is null, not as the sprint's
// active-task columns: two machines that each start a timer then make two rows, which the
// repairs can see and close, where two writes of one sprint's columns would leave one of the
// intervals overwritten and its time lost.
//
// The columns each kind of row carries, and the type of each, are fixed here once for every
// reader and writer of changes: a change to a column not listed, or with a value not of its
// type, is no change this version can store.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <quenlark/sync/hlc.hpp>
#include <quenlark/sync/uuid.hpp>

namespace quenlark::sync {

// The version of the list of kinds and columns below; a change file says which it was written
// with, and one written with a later version is not read (the reader does not know its columns).
inline constexpr std::uint16_t kSyncSchemaVersion = 1;

enum class EntityKind : std::uint8_t { sprint = 1, task = 2, time_entry = 3 };

// "sprint", "task", "time_entry".
std::string_view entity_kind_name(EntityKind kind);
std::optional<EntityKind> entity_kind_from_byte(std::uint8_t byte);

enum class ValueType : std::uint8_t {
    boolean,             // true or false
    int32,               // a whole number in the 32-bit signed range
    text,                // a string
    optional_text,       // a string or null
    timestamp,           // a stored time "yyyy-MM-dd HH:mm:ss" (UTC)
    optional_timestamp,  // a stored time or null
    reference,           // the uuid of a row, as text
    optional_reference,  // the uuid of a row, or null
    rank,                // a fractional rank (quenlark/sync/rank.hpp)
};

struct ColumnSpec {
    std::string_view name;
    ValueType type;
};

// Column names, one place for the merge, the repairs and the writers.
namespace column {
inline constexpr std::string_view deleted = "deleted";
inline constexpr std::string_view created_at = "created_at";
// sprints
inline constexpr std::string_view is_current = "is_current";
// tasks
inline constexpr std::string_view sprint_id = "sprint_id";
inline constexpr std::string_view parent_task_id = "parent_task_id";
inline constexpr std::string_view text = "text";
inline constexpr std::string_view rank = "rank";
inline constexpr std::string_view is_completed = "is_completed";
inline constexpr std::string_view is_blocked = "is_blocked";
inline constexpr std::string_view time_estimate_in_minutes = "time_estimate_in_minutes";
// time entries
inline constexpr std::string_view task_id = "task_id";
inline constexpr std::string_view note = "note";
inline constexpr std::string_view ended_at = "ended_at";
}  // namespace column

// Every column a row of that kind carries; a row is complete (known well enough to be judged by
// the repairs, or stored) once it has a value for each.
std::span<const ColumnSpec> columns_of(EntityKind kind);
std::optional<ColumnSpec> find_column(EntityKind kind, std::string_view name);

// Longest text a change may carry in a value, in bytes (a task's name is 500 characters at most,
// 2,000 bytes of UTF-8; a note has no bound of its own).
inline constexpr std::size_t kMaxValueBytes = std::size_t{64} * 1024;
inline constexpr std::size_t kMaxColumnNameBytes = 64;

struct Change {
    EntityKind kind = EntityKind::task;
    Uuid row;
    std::string column;
    std::string value;  // JSON text, in the form canonical_value gives
    Hlc hlc;
    Uuid id;

    bool operator==(const Change&) const = default;
};

// The value in its one written form (nlohmann's dump of the parsed text), or nothing with the
// reason in `reason` when the column is unknown for the kind or the value is not of its type.
std::optional<std::string> canonical_value(EntityKind kind, std::string_view column, std::string_view valueJson,
                                           std::string& reason);

// JSON text of values, as writers of changes build them.
std::string json_bool(bool value);
std::string json_int(std::int32_t value);
std::string json_text(std::string_view value);
std::string json_null();
std::string json_uuid(const Uuid& id);
// The uuid a reference value names, or nothing for null (or anything else).
std::optional<Uuid> referenced_uuid(std::string_view valueJson);
// The string a text value holds, or nothing for null (or anything else).
std::optional<std::string> json_string_value(std::string_view valueJson);

}  // namespace quenlark::sync
