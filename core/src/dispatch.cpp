// The JSON adapter between the wire and the commands (quenlark/commands.hpp): a command's name
// picks its row of CommandTable, its arguments are decoded by the table's keys and types, and
// its result is written as JSON or its failure as the rejection text.
#include <quenlark/commands.hpp>
#include <quenlark/dispatch.hpp>
#include <quenlark/error.hpp>

#include <algorithm>
#include <functional>
#include <unordered_map>

#include <quenlark/connection.hpp>
#include <quenlark/london_clock.hpp>
#include "models.hpp"
#include "shared_queries.hpp"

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

// The wire's form of each argument type; a value that cannot become it is refused by the
// DecodeError's text.
void decode_arg(const InJson& value, std::int32_t& out) { out = decode_i32(value); }
void decode_arg(const InJson& value, std::string& out) { out = decode_string(value); }
void decode_arg(const InJson& value, bool& out) { out = decode_bool(value); }
template <StoredRecord R>
void decode_arg(const InJson& value, R& out) {
    out = decode_record<R>(value);
}
template <StoredRecord R>
void decode_arg(const InJson& value, std::vector<R>& out) {
    out = decode_list(decode_record<R>)(value);
}
void decode_arg(const InJson& value, std::vector<TaskPlace>& out) { out = decode_task_places(value); }

// A report's days are London calendar days, written "yyyy-MM-dd".
void decode_arg(const InJson& value, CivilDay& out) {
    const auto day = value.is_string() ? parse_civil_day(value.get_ref<const std::string&>()) : std::nullopt;
    if (!day) throw DecodeError("expected a day written yyyy-MM-dd");
    out = *day;
}

void decode_arg(const InJson& value, ReportTextFormat& out) {
    const std::string text = decode_string(value);
    if (text == "tsv") out = ReportTextFormat::Tsv;
    else if (text == "csv") out = ReportTextFormat::Csv;
    else if (text == "json") out = ReportTextFormat::Json;
    else throw DecodeError("expected \"tsv\", \"csv\" or \"json\"");
}

void decode_arg(const InJson& value, PageSize& out) {
    out.value = decode_i32(value);
    if (out.value < 1 || out.value > 1000) throw DecodeError("expected a page size from 1 to 1000");
}

void decode_arg(const InJson& value, PageOffset& out) {
    out.value = decode_i32(value);
    if (out.value < 0) throw DecodeError("expected an offset of 0 or more");
}

template <typename T>
T decoded(const InJson& value) {
    T out{};
    decode_arg(value, out);
    return out;
}

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Decodes one argument by its key: an optional one may be missing or null.
template <typename T>
T decode_key(Args& args, std::string_view key) {
    if constexpr (IsOptional<T>::value)
        return args.nullable(key.data(), decoded<typename T::value_type>);
    else
        return args.required(key.data(), decoded<T>);
}

// Decodes the command's arguments in table order (the first that fails rejects the call), calls
// it and writes its result.
template <typename C>
struct Runner;
template <FixedName Name, auto Function, typename... A>
struct Runner<Command<Name, Function, A...>> {
    using C = Command<Name, Function, A...>;
    static std::string run(const AppConfig& config, Args& args) {
        // A braced list is evaluated left to right.
        typename C::Arguments arguments{decode_key<typename A::type>(args, A::key)...};
        if constexpr (std::is_void_v<typename C::Result>) {
            C::call(config, arguments);
            return "null";
        } else {
            return to_json(C::call(config, arguments));
        }
    }
};

using Handler = std::string (*)(const AppConfig&, Args&);

const std::unordered_map<std::string_view, Handler>& command_table() {
    static const std::unordered_map<std::string_view, Handler> table = [] {
        std::unordered_map<std::string_view, Handler> out;
        for_each_command([&]<typename C>(std::type_identity<C>) { out.emplace(C::name, &Runner<C>::run); });
        return out;
    }();
    return table;
}

// No text at all means no arguments; text that is not JSON answers nothing.
std::optional<InJson> parse_args(std::string_view argsJson) {
    if (argsJson.empty()) return InJson::object();
    InJson args = InJson::parse(argsJson, nullptr, /*allow_exceptions=*/false);
    if (args.is_discarded()) return std::nullopt;
    return args;
}

// A call that cannot be read: the command does not run.
Reply refused(std::string text) { return {false, std::move(text), error_kind_name(ErrorKind::bad_request)}; }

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
    if (!args) return refused(not_json_text(kCommand));
    try {
        Args decoder(kCommand, *args);
        return {true, decoder.required("url", decode_string)};
    } catch (const Args::RejectionType& rejection) {
        return refused(rejection.text);
    }
}

Reply dispatch(const AppConfig& config, std::string_view command, std::string_view argsJson) {
    const auto& table = command_table();
    auto it = table.find(command);
    if (it == table.end()) return refused("command " + std::string(command) + " not found");

    auto parsed = parse_args(argsJson);
    if (!parsed) return refused(not_json_text(command));
    const InJson& args = *parsed;

    try {
        Args decoder(command, args);
        return {true, it->second(config, decoder)};
    } catch (const Args::RejectionType& rejection) {
        return refused(rejection.text);
    } catch (const Fatal& fatal) {
        err_line(config, fatal.what());
        return {false, fatal.what(), error_kind_name(fatal.kind())};
    } catch (const DbError& e) {
        // A statement outside any command's own context: still told by what SQLite said.
        std::string message = std::string("command ") + std::string(command) + " failed: " + e.what();
        err_line(config, message);
        return {false, message, error_kind_name(e.kind())};
    } catch (const std::exception& e) {
        // Anything else is still a failure of this one call, never of the application.
        std::string message = std::string("command ") + std::string(command) + " failed: " + e.what();
        err_line(config, message);
        return {false, message, error_kind_name(ErrorKind::database)};
    }
}

}  // namespace quenlark
