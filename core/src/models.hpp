#pragma once
// What the core does with its records (core/include/quenlark/records.hpp): the column lists
// they are read with, the row reader, the JSON writer and the strict decoder, each derived from
// the record's one list of fields.
#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <quenlark/records.hpp>

#include <quenlark/db.hpp>

namespace quenlark {

// Written by nothing but create_time_entry: the fields an insert gives a new entry.
struct NewTimeEntry {
    std::int32_t task_id = 0;
    std::optional<std::string> note;
    std::string created_at;
};

// ---- columns ------------------------------------------------------------------------------

namespace detail {

template <StoredRecord R>
constexpr std::size_t column_list_length() {
    std::size_t length = 0;
    bool first = true;
    R::for_each_field([&](std::string_view name, auto) {
        length += (first ? 0 : 2) + R::table.size() + name.size() + 5;
        first = false;
    });
    return length;
}

// "`table`.`a`, `table`.`b`, ...", made while compiling, so other files' constants may use it
// whatever order they are initialised in.
template <StoredRecord R>
inline constexpr auto kColumnList = [] {
    std::array<char, column_list_length<R>() + 1> text{};
    std::size_t at = 0;
    auto put = [&](std::string_view part) {
        for (char c : part) text[at++] = c;
    };
    bool first = true;
    R::for_each_field([&](std::string_view name, auto) {
        if (!first) put(", ");
        first = false;
        put("`");
        put(R::table);
        put("`.`");
        put(name);
        put("`");
    });
    text[at] = '\0';
    return text;
}();

}  // namespace detail

// The record's columns, quoted, in its field order.
template <StoredRecord R>
inline constexpr const char* kColumnsOf = detail::kColumnList<R>.data();

inline constexpr const char* kSprintColumns = kColumnsOf<Sprint>;
inline constexpr const char* kTaskColumns = kColumnsOf<Task>;
inline constexpr const char* kTimeEntryColumns = kColumnsOf<TimeEntry>;

// ---- reading rows -------------------------------------------------------------------------

inline void read_column(const Statement& row, int column, std::int32_t& value) { value = row.columnInt(column); }
inline void read_column(const Statement& row, int column, bool& value) { value = row.columnBool(column); }
inline void read_column(const Statement& row, int column, std::string& value) { value = row.columnText(column); }
inline void read_column(const Statement& row, int column, std::optional<std::int32_t>& value) {
    value = row.columnOptionalInt(column);
}
inline void read_column(const Statement& row, int column, std::optional<std::string>& value) {
    value = row.columnOptionalText(column);
}

// One row selected with kColumnsOf<R>.
template <StoredRecord R>
R read_row(const Statement& row) {
    R record;
    int column = 0;
    R::for_each_field([&](std::string_view, auto member) { read_column(row, column++, record.*member); });
    return record;
}

// Runs a prepared select and reads every row.
template <StoredRecord R>
std::vector<R> read_rows(Statement& statement) {
    std::vector<R> out;
    while (statement.step()) out.push_back(read_row<R>(statement));
    return out;
}

inline Sprint read_sprint(const Statement& row) { return read_row<Sprint>(row); }
inline Task read_task(const Statement& row) { return read_row<Task>(row); }
inline TimeEntry read_time_entry(const Statement& row) { return read_row<TimeEntry>(row); }
inline std::vector<Sprint> read_sprints(Statement& statement) { return read_rows<Sprint>(statement); }
inline std::vector<Task> read_tasks(Statement& statement) { return read_rows<Task>(statement); }
inline std::vector<TimeEntry> read_time_entries(Statement& statement) { return read_rows<TimeEntry>(statement); }

// ---- JSON text ----------------------------------------------------------------------------
// Written straight into a string: the hot paths answer thousands of rows.

void append_json_string(std::string& out, std::string_view text);
void append_json_int(std::string& out, std::int32_t value);

// Exact types only: a string literal or a wider number must not slip into bool or int.
template <std::same_as<bool> T>
void append_json(std::string& out, T value) {
    out += value ? "true" : "false";
}
template <std::same_as<std::int32_t> T>
void append_json(std::string& out, T value) {
    append_json_int(out, value);
}
inline void append_json(std::string& out, const std::string& text) { append_json_string(out, text); }

template <typename T>
void append_json(std::string& out, const std::vector<T>& items);
template <typename T>
void append_json(std::string& out, const std::optional<T>& item);
template <FieldRecord R>
void append_json(std::string& out, const R& record);
template <typename A, typename B>
void append_json(std::string& out, const std::pair<A, B>& pair);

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

// Two answers in one: [first,second].
template <typename A, typename B>
void append_json(std::string& out, const std::pair<A, B>& pair) {
    out += '[';
    append_json(out, pair.first);
    out += ',';
    append_json(out, pair.second);
    out += ']';
}

// {"field":value,...} in field order.
template <FieldRecord R>
void append_json(std::string& out, const R& record) {
    char separator = '{';
    R::for_each_field([&](std::string_view name, auto member) {
        out += separator;
        separator = ',';
        out += '"';
        out += name;
        out += "\":";
        append_json(out, record.*member);
    });
    out += '}';
}

template <typename T>
std::string to_json(const T& value) {
    std::string out;
    append_json(out, value);
    return out;
}

// ---- decoding -----------------------------------------------------------------------------

// Strict decoding: thrown when a value cannot become the record or value asked for. what() is
// the description that ends the "invalid args" text.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using InJson = nlohmann::json;

// "invalid type: <the value>, expected <expected>".
[[noreturn]] void type_error(const InJson& value, std::string_view expected);

std::int32_t decode_i32(const InJson& value);
std::string decode_string(const InJson& value);
bool decode_bool(const InJson& value);

inline void decode_value(const InJson& value, std::int32_t& out) { out = decode_i32(value); }
inline void decode_value(const InJson& value, bool& out) { out = decode_bool(value); }
inline void decode_value(const InJson& value, std::string& out) { out = decode_string(value); }

namespace detail {

// The member, or null when the object has no such key.
const InJson* find_member(const InJson& object, std::string_view field);
// Adds " at field `field` of Record" to a decoding failure.
[[noreturn]] void rethrow_at_field(const DecodeError& error, std::string_view field, std::string_view record);

template <typename T>
void decode_field(const InJson& object, std::string_view record, std::string_view field, T& out) {
    const InJson* value = find_member(object, field);
    if (!value) throw DecodeError("missing field `" + std::string(field) + "`");
    try {
        decode_value(*value, out);
    } catch (const DecodeError& e) {
        rethrow_at_field(e, field, record);
    }
}

// An optional field may be absent or null.
template <typename T>
void decode_field(const InJson& object, std::string_view record, std::string_view field, std::optional<T>& out) {
    const InJson* value = find_member(object, field);
    if (!value || value->is_null()) {
        out.reset();
        return;
    }
    T inner{};
    try {
        decode_value(*value, inner);
    } catch (const DecodeError& e) {
        rethrow_at_field(e, field, record);
    }
    out = std::move(inner);
}

}  // namespace detail

// Reads the fields of one record object by name, in field order; keys that name no field are
// left alone.
template <FieldRecord R>
R decode_record(const InJson& value) {
    if (!value.is_object()) type_error(value, R::record_name);
    R record;
    R::for_each_field([&](std::string_view field, auto member) {
        detail::decode_field(value, R::record_name, field, record.*member);
    });
    return record;
}

inline Sprint decode_sprint(const InJson& value) { return decode_record<Sprint>(value); }
inline Task decode_task(const InJson& value) { return decode_record<Task>(value); }
inline TimeEntry decode_time_entry(const InJson& value) { return decode_record<TimeEntry>(value); }
// A list of task places: each an object with `id`, `parent_task_id` (null or absent at the top
// level) and `order`.
std::vector<TaskPlace> decode_task_places(const InJson& value);

}  // namespace quenlark
