#pragma once
// The stored records, the column lists they are read with (in field order) and their JSON form.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db.hpp"

namespace quenlark {

struct Sprint {
    std::int32_t id = 0;
    bool is_current = false;
    std::optional<std::int32_t> active_task_id;
    std::optional<std::string> active_task_started_at;
    std::optional<std::string> active_task_note;
    std::string created_at;
    std::string updated_at;
};

struct Task {
    std::int32_t id = 0;
    std::int32_t sprint_id = 0;
    std::optional<std::int32_t> parent_task_id;
    std::string text;
    std::int32_t order = 0;
    bool is_completed = false;
    bool is_blocked = false;
    std::int32_t time_spent_in_minutes = 0;
    std::int32_t time_estimate_in_minutes = 0;
    std::string created_at;
    std::string updated_at;
};

struct TimeEntry {
    std::int32_t id = 0;
    std::int32_t task_id = 0;
    std::optional<std::string> note;
    std::string created_at;
    std::string ended_at;
    std::string updated_at;
};

// Where one task sits after a move: its parent (none at the top level) and its order there.
struct TaskPlace {
    std::int32_t id = 0;
    std::optional<std::int32_t> parent_task_id;
    std::int32_t order = 0;
};

struct NewTimeEntry {
    std::int32_t task_id = 0;
    std::optional<std::string> note;
    std::string created_at;
};

// Column lists, quoted, in each record's field order.
inline constexpr const char* kSprintColumns =
    "`sprints`.`id`, `sprints`.`is_current`, `sprints`.`active_task_id`, "
    "`sprints`.`active_task_started_at`, `sprints`.`active_task_note`, `sprints`.`created_at`, "
    "`sprints`.`updated_at`";
inline constexpr const char* kTaskColumns =
    "`tasks`.`id`, `tasks`.`sprint_id`, `tasks`.`parent_task_id`, `tasks`.`text`, `tasks`.`order`, "
    "`tasks`.`is_completed`, `tasks`.`is_blocked`, `tasks`.`time_spent_in_minutes`, "
    "`tasks`.`time_estimate_in_minutes`, `tasks`.`created_at`, `tasks`.`updated_at`";
inline constexpr const char* kTimeEntryColumns =
    "`time_entries`.`id`, `time_entries`.`task_id`, `time_entries`.`note`, "
    "`time_entries`.`created_at`, `time_entries`.`ended_at`, `time_entries`.`updated_at`";

Sprint read_sprint(const Statement& row);
Task read_task(const Statement& row);
TimeEntry read_time_entry(const Statement& row);

// Runs a prepared select and reads every row.
std::vector<Sprint> read_sprints(Statement& statement);
std::vector<Task> read_tasks(Statement& statement);
std::vector<TimeEntry> read_time_entries(Statement& statement);

// JSON text, written straight into a string: the hot paths answer thousands of rows.
void append_json(std::string& out, const Sprint& sprint);
void append_json(std::string& out, const Task& task);
void append_json(std::string& out, const TimeEntry& entry);
void append_json_string(std::string& out, std::string_view text);

template <typename T>
void append_json(std::string& out, const std::vector<T>& items) {
    // One allocation up front instead of a dozen regrowths of a megabyte-sized answer.
    out.reserve(out.size() + items.size() * 288 + 2);
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        append_json(out, items[i]);
    }
    out += ']';
}

template <typename T>
void append_json(std::string& out, const std::optional<T>& item) {
    if (item) append_json(out, *item);
    else out += "null";
}

template <typename T>
std::string to_json(const T& value) {
    std::string out;
    append_json(out, value);
    return out;
}

// Strict decoding: thrown when a value cannot become the record or value asked for. what() is
// the description that ends the "invalid args" text.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using InJson = nlohmann::json;

std::int32_t decode_i32(const InJson& value);
std::string decode_string(const InJson& value);
Sprint decode_sprint(const InJson& value);
Task decode_task(const InJson& value);
TimeEntry decode_time_entry(const InJson& value);
// A list of task places: each an object with `id`, `parent_task_id` (null or absent at the top
// level) and `order`.
std::vector<TaskPlace> decode_task_places(const InJson& value);

}  // namespace quenlark
