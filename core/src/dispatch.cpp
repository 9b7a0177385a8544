#include <quenlark/dispatch.hpp>
#include <quenlark/error.hpp>

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "commands.hpp"
#include "connection.hpp"

namespace quenlark {

namespace {

// Decodes the arguments of one call in table order; the first failure rejects the call.
class Args {
public:
    Args(std::string_view command, const InJson& object) : command_(command), object_(object) {}

    template <typename F>
    auto required(const char* key, F decode) {
        const InJson* value = find(key);
        if (!value)
            reject(key, "command " + std::string(command_) + " missing required key " + key);
        return decodeAs(key, *value, decode);
    }

    // previousTask and newTask: missing and null both mean no task.
    template <typename F>
    auto nullable(const char* key, F decode) -> std::optional<decltype(decode(std::declval<const InJson&>()))> {
        const InJson* value = find(key);
        if (!value || value->is_null()) return std::nullopt;
        return decodeAs(key, *value, decode);
    }

private:
    struct Rejection {
        std::string text;
    };

public:
    using RejectionType = Rejection;

private:
    const InJson* find(const char* key) const {
        if (!object_.is_object()) return nullptr;
        auto it = object_.find(key);
        return it == object_.end() ? nullptr : &*it;
    }

    template <typename F>
    auto decodeAs(const char* key, const InJson& value, F decode) {
        try {
            return decode(value);
        } catch (const DecodeError& e) {
            reject(key, e.what());
        }
    }

    [[noreturn]] void reject(const char* key, const std::string& description) const {
        throw Rejection{"invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
                        "`: " + description};
    }

    std::string_view command_;
    const InJson& object_;
};

// A JSON array of records, each decoded as one; the first that fails names its place.
template <typename F>
auto decode_list(F decode) {
    return [decode](const InJson& value) {
        if (!value.is_array()) throw DecodeError("expected an array");
        std::vector<decltype(decode(value))> out;
        out.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            try {
                out.push_back(decode(value[i]));
            } catch (const DecodeError& e) {
                throw DecodeError("item " + std::to_string(i) + ": " + e.what());
            }
        }
        return out;
    };
}

using Handler = std::function<std::string(const AppConfig&, Args&)>;

std::string null_result() { return "null"; }

// A report's days are London calendar days, written "yyyy-MM-dd".
CivilDay decode_day(const InJson& value) {
    const auto day = value.is_string() ? parse_civil_day(value.get_ref<const std::string&>()) : std::nullopt;
    if (!day) throw DecodeError("expected a day written yyyy-MM-dd");
    return *day;
}

ReportTextFormat decode_report_format(const InJson& value) {
    const std::string text = decode_string(value);
    if (text == "tsv") return ReportTextFormat::Tsv;
    if (text == "csv") return ReportTextFormat::Csv;
    if (text == "json") return ReportTextFormat::Json;
    throw DecodeError("expected \"tsv\", \"csv\" or \"json\"");
}

// A page of entries: from 1 to 1,000 at a time.
std::int32_t decode_page_size(const InJson& value) {
    const auto size = decode_i32(value);
    if (size < 1 || size > 1000) throw DecodeError("expected a page size from 1 to 1000");
    return size;
}

std::int32_t decode_offset(const InJson& value) {
    const auto offset = decode_i32(value);
    if (offset < 0) throw DecodeError("expected an offset of 0 or more");
    return offset;
}

const std::unordered_map<std::string_view, Handler>& command_table() {
    using namespace commands;
    static const std::unordered_map<std::string_view, Handler> table{
        {"js_get_latest_sprint", [](const AppConfig& c, Args&) { return to_json(js_get_latest_sprint(c)); }},
        {"get_sprint",
         [](const AppConfig& c, Args& a) { return to_json(get_sprint(c, a.required("sprintId", decode_i32))); }},
        {"get_sprints", [](const AppConfig& c, Args&) { return to_json(get_sprints(c)); }},
        {"create_new_sprint", [](const AppConfig& c, Args&) { return to_json(commands::create_new_sprint(c)); }},
        {"js_update_sprint",
         [](const AppConfig& c, Args& a) {
             js_update_sprint(c, a.required("sprint", decode_sprint));
             return null_result();
         }},
        {"get_task",
         [](const AppConfig& c, Args& a) { return to_json(get_task(c, a.required("taskId", decode_i32))); }},
        {"js_get_tasks",
         [](const AppConfig& c, Args& a) { return to_json(js_get_tasks(c, a.required("sprintId", decode_i32))); }},
        {"js_create_task",
         [](const AppConfig& c, Args& a) {
             return to_json(js_create_task(c, a.required("selectedSprintId", decode_i32)));
         }},
        {"js_create_sub_task",
         [](const AppConfig& c, Args& a) {
             auto sprintId = a.required("selectedSprintId", decode_i32);
             auto parentId = a.required("parentId", decode_i32);
             return to_json(js_create_sub_task(c, sprintId, parentId));
         }},
        {"js_update_task",
         [](const AppConfig& c, Args& a) {
             js_update_task(c, a.required("task", decode_task));
             return null_result();
         }},
        {"update_task_places",
         [](const AppConfig& c, Args& a) {
             return to_json(update_task_places(c, a.required("places", decode_task_places)));
         }},
        {"js_delete_task",
         [](const AppConfig& c, Args& a) {
             js_delete_task(c, a.required("task", decode_task));
             return null_result();
         }},
        {"js_toggle_active_task",
         [](const AppConfig& c, Args& a) {
             auto previous = a.nullable("previousTask", decode_task);
             auto next = a.nullable("newTask", decode_task);
             auto sprint = a.required("sprint", decode_sprint);
             auto [latest, entry] = js_toggle_active_task(c, previous, next, sprint);
             std::string out = "[";
             append_json(out, latest);
             out += ',';
             append_json(out, entry);
             return out + "]";
         }},
        {"get_time_entries_for_task",
         [](const AppConfig& c, Args& a) {
             return to_json(get_time_entries_for_task(c, a.required("selectedTaskId", decode_i32)));
         }},
        {"get_time_entries_for_sprint",
         [](const AppConfig& c, Args& a) {
             return to_json(get_time_entries_for_sprint(c, a.required("selectedSprintId", decode_i32)));
         }},
        {"get_time_entries_for_sprint_between_time",
         [](const AppConfig& c, Args& a) {
             auto sprintId = a.required("selectedSprintId", decode_i32);
             auto start = a.required("startDate", decode_string);
             auto end = a.required("endDate", decode_string);
             return to_json(get_time_entries_for_sprint_between_time(c, sprintId, start, end));
         }},
        {"update_time_entry",
         [](const AppConfig& c, Args& a) {
             update_time_entry(c, a.required("timeEntry", decode_time_entry));
             return null_result();
         }},
        {"delete_time_entry",
         [](const AppConfig& c, Args& a) {
             delete_time_entry(c, a.required("timeEntryId", decode_i32));
             return null_result();
         }},
        {"get_task_bundle",
         [](const AppConfig& c, Args& a) {
             auto bundle = get_task_bundle(c, a.required("taskId", decode_i32));
             std::string out = "{\"tasks\":";
             append_json(out, bundle.tasks);
             out += ",\"time_entries\":";
             append_json(out, bundle.time_entries);
             return out + "}";
         }},
        {"restore_tasks",
         [](const AppConfig& c, Args& a) {
             TaskBundle bundle;
             bundle.tasks = a.required("tasks", decode_list(decode_task));
             bundle.time_entries = a.required("timeEntries", decode_list(decode_time_entry));
             restore_tasks(c, bundle);
             return null_result();
         }},
        {"set_tracking",
         [](const AppConfig& c, Args& a) {
             TrackingChange change;
             change.from = a.required("from", decode_sprint);
             change.to = a.required("to", decode_sprint);
             change.remove_entries = a.required("removeTimeEntries", decode_list(decode_time_entry));
             change.add_entries = a.required("addTimeEntries", decode_list(decode_time_entry));
             return to_json(set_tracking(c, change));
         }},
        {"get_recent_tasks",
         [](const AppConfig& c, Args& a) {
             auto sprintId = a.required("sprintId", decode_i32);
             auto limit = a.required("limit", decode_i32);
             return to_json(get_recent_tasks(c, sprintId, limit));
         }},
        {"get_report",
         [](const AppConfig& c, Args& a) {
             auto sprintId = a.required("sprintId", decode_i32);
             auto start = a.required("startedAt", decode_string);
             auto end = a.required("endedAt", decode_string);
             auto [entries, tasks] = get_report(c, sprintId, start, end);
             std::string out = "[";
             append_json(out, entries);
             out += ',';
             append_json(out, tasks);
             return out + "]";
         }},
        {"get_report_cards",
         [](const AppConfig& c, Args& a) {
             auto sprintId = a.required("sprintId", decode_i32);
             auto from = a.required("fromDay", decode_day);
             auto to = a.required("toDay", decode_day);
             return to_json(get_report_cards(c, sprintId, from, to));
         }},
        {"get_report_timesheet",
         [](const AppConfig& c, Args& a) {
             auto sprintId = a.required("sprintId", decode_i32);
             auto from = a.required("fromDay", decode_day);
             auto to = a.required("toDay", decode_day);
             return to_json(get_report_timesheet(c, sprintId, from, to));
         }},
        {"get_report_entries",
         [](const AppConfig& c, Args& a) {
             auto sprintId = a.required("sprintId", decode_i32);
             auto from = a.required("fromDay", decode_day);
             auto to = a.required("toDay", decode_day);
             auto taskId = a.nullable("taskId", decode_i32);
             auto offset = a.required("offset", decode_offset);
             auto limit = a.required("limit", decode_page_size);
             return to_json(get_report_entries(c, sprintId, from, to, taskId, offset, limit));
         }},
        {"get_report_text",
         [](const AppConfig& c, Args& a) {
             auto sprintId = a.required("sprintId", decode_i32);
             auto from = a.required("fromDay", decode_day);
             auto to = a.required("toDay", decode_day);
             auto format = a.required("format", decode_report_format);
             std::string out;
             append_json_string(out, get_report_text(c, sprintId, from, to, format));
             return out;
         }},
    };
    return table;
}

// No text at all means no arguments; text that is not JSON answers nothing.
std::optional<InJson> parse_args(std::string_view argsJson) {
    if (argsJson.empty()) return InJson::object();
    InJson args = InJson::parse(argsJson, nullptr, /*allow_exceptions=*/false);
    if (args.is_discarded()) return std::nullopt;
    return args;
}

std::string not_json_text(std::string_view command) {
    return "invalid args for command `" + std::string(command) + "`: the arguments are not valid JSON";
}

}  // namespace

std::vector<std::string_view> command_names() {
    std::vector<std::string_view> names;
    for (const auto& [name, handler] : command_table()) names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

Reply decode_open_window_args(std::string_view argsJson) {
    constexpr std::string_view kCommand = "open_window";
    auto args = parse_args(argsJson);
    if (!args) return {false, not_json_text(kCommand)};
    try {
        Args decoder(kCommand, *args);
        return {true, decoder.required("url", decode_string)};
    } catch (const Args::RejectionType& rejection) {
        return {false, rejection.text};
    }
}

Reply dispatch(const AppConfig& config, std::string_view command, std::string_view argsJson) {
    const auto& table = command_table();
    auto it = table.find(command);
    if (it == table.end()) return {false, "command " + std::string(command) + " not found"};

    auto parsed = parse_args(argsJson);
    if (!parsed) return {false, not_json_text(command)};
    const InJson& args = *parsed;

    try {
        Args decoder(command, args);
        return {true, it->second(config, decoder)};
    } catch (const Args::RejectionType& rejection) {
        return {false, rejection.text};
    } catch (const Fatal& fatal) {
        err_line(fatal.what());
        return {false, fatal.what()};
    } catch (const std::exception& e) {
        // Anything else is still a failure of this one call, never of the application.
        std::string message = std::string("command ") + std::string(command) + " failed: " + e.what();
        err_line(message);
        return {false, message};
    }
}

}  // namespace quenlark
