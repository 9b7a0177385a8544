#include "models.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace quenlark {

Sprint read_sprint(const Statement& row) {
    return Sprint{row.columnInt(0),          row.columnBool(1),        row.columnOptionalInt(2),
                  row.columnOptionalText(3), row.columnOptionalText(4), row.columnText(5),
                  row.columnText(6)};
}

Task read_task(const Statement& row) {
    return Task{row.columnInt(0),  row.columnInt(1),  row.columnOptionalInt(2),
                row.columnText(3), row.columnInt(4),  row.columnBool(5),
                row.columnBool(6), row.columnInt(7),  row.columnInt(8),
                row.columnText(9), row.columnText(10)};
}

TimeEntry read_time_entry(const Statement& row) {
    return TimeEntry{row.columnInt(0),  row.columnInt(1),  row.columnOptionalText(2),
                     row.columnText(3), row.columnText(4), row.columnText(5)};
}

std::vector<Sprint> read_sprints(Statement& statement) {
    std::vector<Sprint> out;
    while (statement.step()) out.push_back(read_sprint(statement));
    return out;
}

std::vector<Task> read_tasks(Statement& statement) {
    std::vector<Task> out;
    while (statement.step()) out.push_back(read_task(statement));
    return out;
}

std::vector<TimeEntry> read_time_entries(Statement& statement) {
    std::vector<TimeEntry> out;
    while (statement.step()) out.push_back(read_time_entry(statement));
    return out;
}

// ---- writing ----------------------------------------------------------------------------

namespace {

// Length of a well-formed UTF-8 sequence starting at s[i], or 0 when it is malformed.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    std::uint32_t cp;
    if (c < 0xC2) return 0;
    if (c < 0xE0) { n = 2; cp = c & 0x1F; }
    else if (c < 0xF0) { n = 3; cp = c & 0x0F; }
    else if (c < 0xF5) { n = 4; cp = c & 0x07; }
    else return 0;
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return n;
}

void append_int(std::string& out, std::int32_t value) {
    char buf[12];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
}

void append_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

void append_opt_int(std::string& out, const std::optional<std::int32_t>& value) {
    if (value) append_int(out, *value);
    else out += "null";
}

void append_opt_string(std::string& out, const std::optional<std::string>& value) {
    if (value) append_json_string(out, *value);
    else out += "null";
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        // Copy the longest run that needs no escaping in one go.
        std::size_t run = i;
        while (run < text.size()) {
            auto c = static_cast<unsigned char>(text[run]);
            if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
            ++run;
        }
        out.append(text.data() + i, run - i);
        i = run;
        if (i >= text.size()) break;
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // Stored text is normally UTF-8; a stray byte must not make the answer unreadable.
            std::size_t n = utf8_sequence(text, i);
            if (n == 0) {
                out += "\\ufffd";
                ++i;
            } else {
                out.append(text.data() + i, n);
                i += n;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
        }
        ++i;
    }
    out += '"';
}

void append_json(std::string& out, const Sprint& s) {
    out += "{\"id\":";
    append_int(out, s.id);
    out += ",\"is_current\":";
    append_bool(out, s.is_current);
    out += ",\"active_task_id\":";
    append_opt_int(out, s.active_task_id);
    out += ",\"active_task_started_at\":";
    append_opt_string(out, s.active_task_started_at);
    out += ",\"active_task_note\":";
    append_opt_string(out, s.active_task_note);
    out += ",\"created_at\":";
    append_json_string(out, s.created_at);
    out += ",\"updated_at\":";
    append_json_string(out, s.updated_at);
    out += '}';
}

void append_json(std::string& out, const Task& t) {
    out += "{\"id\":";
    append_int(out, t.id);
    out += ",\"sprint_id\":";
    append_int(out, t.sprint_id);
    out += ",\"parent_task_id\":";
    append_opt_int(out, t.parent_task_id);
    out += ",\"text\":";
    append_json_string(out, t.text);
    out += ",\"order\":";
    append_int(out, t.order);
    out += ",\"is_completed\":";
    append_bool(out, t.is_completed);
    out += ",\"is_blocked\":";
    append_bool(out, t.is_blocked);
    out += ",\"time_spent_in_minutes\":";
    append_int(out, t.time_spent_in_minutes);
    out += ",\"time_estimate_in_minutes\":";
    append_int(out, t.time_estimate_in_minutes);
    out += ",\"created_at\":";
    append_json_string(out, t.created_at);
    out += ",\"updated_at\":";
    append_json_string(out, t.updated_at);
    out += '}';
}

void append_json(std::string& out, const TimeEntry& e) {
    out += "{\"id\":";
    append_int(out, e.id);
    out += ",\"task_id\":";
    append_int(out, e.task_id);
    out += ",\"note\":";
    append_opt_string(out, e.note);
    out += ",\"created_at\":";
    append_json_string(out, e.created_at);
    out += ",\"ended_at\":";
    append_json_string(out, e.ended_at);
    out += ",\"updated_at\":";
    append_json_string(out, e.updated_at);
    out += '}';
}

// ---- reading ----------------------------------------------------------------------------

namespace {

std::string describe(const InJson& value) {
    switch (value.type()) {
        case InJson::value_t::null: return "null";
        case InJson::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case InJson::value_t::string: return "string " + value.dump();
        case InJson::value_t::number_integer:
        case InJson::value_t::number_unsigned: return "integer `" + value.dump() + "`";
        case InJson::value_t::number_float: return "floating point `" + value.dump() + "`";
        case InJson::value_t::array: return "a sequence";
        case InJson::value_t::object: return "a map";
        default: return "an unsupported value";
    }
}

[[noreturn]] void type_error(const InJson& value, const char* expected) {
    throw DecodeError("invalid type: " + describe(value) + ", expected " + expected);
}

bool decode_bool(const InJson& value) {
    if (!value.is_boolean()) type_error(value, "a boolean");
    return value.get<bool>();
}

// Reads the fields of one record object by name; keys that name no field are left alone.
class FieldReader {
public:
    FieldReader(const InJson& object, const char* record) : object_(object), record_(record) {
        if (!object.is_object()) type_error(object, record);
    }

    template <typename F>
    auto required(const char* field, F decode) {
        auto it = object_.find(field);
        if (it == object_.end()) throw DecodeError(std::string("missing field `") + field + "`");
        return wrap(field, [&] { return decode(*it); });
    }

    template <typename F>
    auto optional(const char* field, F decode) -> std::optional<decltype(decode(std::declval<const InJson&>()))> {
        auto it = object_.find(field);
        if (it == object_.end() || it->is_null()) return std::nullopt;
        return wrap(field, [&] { return decode(*it); });
    }

private:
    template <typename G>
    auto wrap(const char* field, G get) {
        try {
            return get();
        } catch (const DecodeError& e) {
            throw DecodeError(std::string(e.what()) + " at field `" + field + "` of " + record_);
        }
    }
    const InJson& object_;
    const char* record_;
};

}  // namespace

std::int32_t decode_i32(const InJson& value) {
    constexpr const char* expected = "a whole number between -2147483648 and 2147483647";
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            auto v = value.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) type_error(value, expected);
            return static_cast<std::int32_t>(v);
        }
        auto v = value.get<std::int64_t>();
        if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
            type_error(value, expected);
        return static_cast<std::int32_t>(v);
    }
    if (value.is_number_float()) {
        double v = value.get<double>();
        if (std::isfinite(v) && std::trunc(v) == v && v >= std::numeric_limits<std::int32_t>::min() &&
            v <= std::numeric_limits<std::int32_t>::max())
            return static_cast<std::int32_t>(v);
    }
    type_error(value, expected);
}

std::string decode_string(const InJson& value) {
    if (!value.is_string()) type_error(value, "a string");
    return value.get<std::string>();
}

Sprint decode_sprint(const InJson& value) {
    FieldReader r(value, "Sprint");
    Sprint s;
    s.id = r.required("id", decode_i32);
    s.is_current = r.required("is_current", decode_bool);
    s.active_task_id = r.optional("active_task_id", decode_i32);
    s.active_task_started_at = r.optional("active_task_started_at", decode_string);
    s.active_task_note = r.optional("active_task_note", decode_string);
    s.created_at = r.required("created_at", decode_string);
    s.updated_at = r.required("updated_at", decode_string);
    return s;
}

Task decode_task(const InJson& value) {
    FieldReader r(value, "Task");
    Task t;
    t.id = r.required("id", decode_i32);
    t.sprint_id = r.required("sprint_id", decode_i32);
    t.parent_task_id = r.optional("parent_task_id", decode_i32);
    t.text = r.required("text", decode_string);
    t.order = r.required("order", decode_i32);
    t.is_completed = r.required("is_completed", decode_bool);
    t.is_blocked = r.required("is_blocked", decode_bool);
    t.time_spent_in_minutes = r.required("time_spent_in_minutes", decode_i32);
    t.time_estimate_in_minutes = r.required("time_estimate_in_minutes", decode_i32);
    t.created_at = r.required("created_at", decode_string);
    t.updated_at = r.required("updated_at", decode_string);
    return t;
}

TimeEntry decode_time_entry(const InJson& value) {
    FieldReader r(value, "TimeEntry");
    TimeEntry e;
    e.id = r.required("id", decode_i32);
    e.task_id = r.required("task_id", decode_i32);
    e.note = r.optional("note", decode_string);
    e.created_at = r.required("created_at", decode_string);
    e.ended_at = r.required("ended_at", decode_string);
    e.updated_at = r.required("updated_at", decode_string);
    return e;
}

std::vector<TaskPlace> decode_task_places(const InJson& value) {
    if (!value.is_array()) type_error(value, "a sequence of task places");
    std::vector<TaskPlace> places;
    places.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        try {
            FieldReader r(value[i], "TaskPlace");
            TaskPlace place;
            place.id = r.required("id", decode_i32);
            place.parent_task_id = r.optional("parent_task_id", decode_i32);
            place.order = r.required("order", decode_i32);
            places.push_back(place);
        } catch (const DecodeError& e) {
            throw DecodeError(std::string(e.what()) + " at element " + std::to_string(i));
        }
    }
    return places;
}

}  // namespace quenlark
