#pragma once
// The stored records, each declared once as a list of fields. The struct, its SELECT columns,
// the reader of a row, the JSON writer and the strict decoder all walk that one list (through
// `for_each_field`), so a field is added or renamed in one place and the column order, the
// JSON member order and the struct's field order can never disagree.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlark {

// X(type, name): one field. The order is the order of the table's columns, of the JSON members
// and of aggregate initialisation.
#define QUENLARK_SPRINT_FIELDS(X)                         \
    X(std::int32_t, id)                                   \
    X(bool, is_current)                                   \
    X(std::optional<std::int32_t>, active_task_id)        \
    X(std::optional<std::string>, active_task_started_at) \
    X(std::optional<std::string>, active_task_note)       \
    X(std::string, created_at)                            \
    X(std::string, updated_at)

#define QUENLARK_TASK_FIELDS(X)                   \
    X(std::int32_t, id)                           \
    X(std::int32_t, sprint_id)                    \
    X(std::optional<std::int32_t>, parent_task_id) \
    X(std::string, text)                          \
    X(std::int32_t, order)                        \
    X(bool, is_completed)                         \
    X(bool, is_blocked)                           \
    X(std::int32_t, time_spent_in_minutes)        \
    X(std::int32_t, time_estimate_in_minutes)     \
    X(std::string, created_at)                    \
    X(std::string, updated_at)

#define QUENLARK_TIME_ENTRY_FIELDS(X)  \
    X(std::int32_t, id)                \
    X(std::int32_t, task_id)           \
    X(std::optional<std::string>, note) \
    X(std::string, created_at)         \
    X(std::string, ended_at)           \
    X(std::string, updated_at)

// Where one task sits after a move: its parent (none at the top level) and its order there.
#define QUENLARK_TASK_PLACE_FIELDS(X)             \
    X(std::int32_t, id)                           \
    X(std::optional<std::int32_t>, parent_task_id) \
    X(std::int32_t, order)

// A task with everything stored under it: the task first, then its sub-tasks (parents before
// children), and the time entries of all of them.
#define QUENLARK_TASK_BUNDLE_FIELDS(X) \
    X(std::vector<Task>, tasks)        \
    X(std::vector<TimeEntry>, time_entries)

// One sprint's timer changed by a tracking operation: the sprint as stored before and after, and
// the entry the change closed, if any. Undo takes `after` back to `before`, removing `closed`.
#define QUENLARK_TIMER_CHANGE_FIELDS(X) \
    X(Sprint, before)                   \
    X(Sprint, after)                    \
    X(std::optional<TimeEntry>, closed)

#define QUENLARK_RECORD_MEMBER(type, name) type name{};
#define QUENLARK_RECORD_VISIT(type, name) visit(#name, &Self::name);

// The members, and `for_each_field(visit)`, which calls visit(name, member pointer) for each
// field in order. `record_name` is the name rejection texts use; `table` the stored table, if
// any.
#define QUENLARK_RECORD_BODY(Record, FIELDS)              \
    FIELDS(QUENLARK_RECORD_MEMBER)                        \
    template <typename Visit>                             \
    static constexpr void for_each_field(Visit&& visit) { \
        using Self = Record;                              \
        FIELDS(QUENLARK_RECORD_VISIT)                     \
    }                                                     \
    static constexpr std::string_view record_name = #Record;

struct Sprint {
    QUENLARK_RECORD_BODY(Sprint, QUENLARK_SPRINT_FIELDS)
    static constexpr std::string_view table = "sprints";
};

struct Task {
    QUENLARK_RECORD_BODY(Task, QUENLARK_TASK_FIELDS)
    static constexpr std::string_view table = "tasks";
};

struct TimeEntry {
    QUENLARK_RECORD_BODY(TimeEntry, QUENLARK_TIME_ENTRY_FIELDS)
    static constexpr std::string_view table = "time_entries";
};

struct TaskPlace {
    QUENLARK_RECORD_BODY(TaskPlace, QUENLARK_TASK_PLACE_FIELDS)
};

struct TaskBundle {
    QUENLARK_RECORD_BODY(TaskBundle, QUENLARK_TASK_BUNDLE_FIELDS)
};

struct TimerChange {
    QUENLARK_RECORD_BODY(TimerChange, QUENLARK_TIMER_CHANGE_FIELDS)
};

// A record declared by a field list.
template <typename T>
concept FieldRecord = requires { T::record_name; };

// A record stored in a table of its own.
template <typename T>
concept StoredRecord = FieldRecord<T> && requires { T::table; };

}  // namespace quenlark
