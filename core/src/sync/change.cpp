/*
 * Defines which columns a synced sprint, task or time entry has and checks values against them.
 * canonical_value is the gate: it finds the column in the constant tables, parses the JSON, has
 * type_problem judge it, and returns the value in one uniform spelling or a reason for refusing
 * it. The json_ helpers go the other way and write values as JSON, while referenced_uuid and
 * json_string_value read strings back out. Nothing here keeps state between calls.
 */
#include <quenlark/sync/change.hpp>

#include <array>
#include <limits>

#include <nlohmann/json.hpp>

#include <quenlark/entry_rules.hpp>
#include <quenlark/sync/rank.hpp>
#include <quenlark/tasks.hpp>

namespace quenlark::sync {

namespace {

using nlohmann::json;

// A column missing from its kind's table is refused by canonical_value, so a new synced column has
// to be added here. columns_of returns views of these tables, which therefore must outlive any
// call.
constexpr std::array kSprintColumns = {
    ColumnSpec{column::deleted, ValueType::boolean},
    ColumnSpec{column::created_at, ValueType::timestamp},
    ColumnSpec{column::is_current, ValueType::boolean},
};

constexpr std::array kTaskColumns = {
    ColumnSpec{column::deleted, ValueType::boolean},
    ColumnSpec{column::created_at, ValueType::timestamp},
    ColumnSpec{column::sprint_id, ValueType::reference},
    ColumnSpec{column::parent_task_id, ValueType::optional_reference},
    ColumnSpec{column::text, ValueType::text},
    ColumnSpec{column::rank, ValueType::rank},
    ColumnSpec{column::is_completed, ValueType::boolean},
    ColumnSpec{column::is_blocked, ValueType::boolean},
    ColumnSpec{column::time_estimate_in_minutes, ValueType::int32},
};

constexpr std::array kTimeEntryColumns = {
    ColumnSpec{column::deleted, ValueType::boolean},
    ColumnSpec{column::created_at, ValueType::timestamp},
    ColumnSpec{column::task_id, ValueType::reference},
    ColumnSpec{column::note, ValueType::optional_text},
    ColumnSpec{column::ended_at, ValueType::optional_timestamp},  // null: the running timer
};

// The string test comes first because get_ref throws on a value of another type.
bool is_timestamp(const json& v) { return v.is_string() && entries::read_stored_time(v.get_ref<const std::string&>()); }
bool is_reference(const json& v) { return v.is_string() && parse_uuid(v.get_ref<const std::string&>()).has_value(); }

// Why the value is not of the type, or empty when it is.
std::string type_problem(ValueType type, const json& v) {
    // The text returned finishes the sentence "the value of ... is not", so it names what was
    // expected.
    switch (type) {
        case ValueType::boolean:
            return v.is_boolean() ? "" : "true or false";
        case ValueType::int32:
            if (v.is_number_integer()) {
                const auto n = v.get<std::int64_t>();
                // The parser stores non-negative integers as unsigned and negative ones as signed:
                // -5 passes here and 5 by the test below. The split matters because
                // 18446744073709551615 read as int64 would turn into -1 and seem in range. 5.0 is
                // a float and is refused.
                if (!v.is_number_unsigned() && n >= std::numeric_limits<std::int32_t>::min() &&
                    n <= std::numeric_limits<std::int32_t>::max()) {
                    return "";
                }
                if (v.is_number_unsigned() && v.get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max()) {
                    return "";
                }
            }
            return "a whole number in the 32-bit range";
        case ValueType::text:
            return v.is_string() ? "" : "a string";
        case ValueType::optional_text:
            return v.is_string() || v.is_null() ? "" : "a string or null";
        case ValueType::timestamp:
            return is_timestamp(v) ? "" : "a time \"yyyy-MM-dd HH:mm:ss\"";
        case ValueType::optional_timestamp:
            return v.is_null() || is_timestamp(v) ? "" : "a time \"yyyy-MM-dd HH:mm:ss\" or null";
        case ValueType::reference:
            return is_reference(v) ? "" : "a row's uuid";
        case ValueType::optional_reference:
            return v.is_null() || is_reference(v) ? "" : "a row's uuid or null";
        case ValueType::rank:
            return v.is_string() && is_valid_rank(v.get_ref<const std::string&>()) ? "" : "a rank";
    }
    // Reached only by a value outside the enum; the text is not empty, so such a column is
    // refused.
    return "a known type";
}

}  // namespace

std::string_view entity_kind_name(EntityKind kind) {
    switch (kind) {
        case EntityKind::sprint: return "sprint";
        case EntityKind::task: return "task";
        case EntityKind::time_entry: return "time_entry";
    }
    return "unknown";
}

std::optional<EntityKind> entity_kind_from_byte(std::uint8_t byte) {
    // The range is checked before the cast, so 0 or 4 gives nothing. The bounds must be kept in
    // step with the values of EntityKind.
    if (byte >= 1 && byte <= 3) return static_cast<EntityKind>(byte);
    return std::nullopt;
}

std::span<const ColumnSpec> columns_of(EntityKind kind) {
    switch (kind) {
        case EntityKind::sprint: return kSprintColumns;
        case EntityKind::task: return kTaskColumns;
        case EntityKind::time_entry: return kTimeEntryColumns;
    }
    // With no columns, find_column finds nothing and the value is refused.
    return {};
}

std::optional<ColumnSpec> find_column(EntityKind kind, std::string_view name) {
    for (const auto& spec : columns_of(kind)) {
        if (spec.name == name) return spec;
    }
    return std::nullopt;
}

std::optional<std::string> canonical_value(EntityKind kind, std::string_view columnName, std::string_view valueJson,
                                           std::string& reason) {
    const auto spec = find_column(kind, columnName);
    if (!spec) {
        reason = "a " + std::string(entity_kind_name(kind)) + " has no column \"" + std::string(columnName) + "\"";
        return std::nullopt;
    }
    // Checked before parsing, so that an overlong value costs no parse.
    if (valueJson.size() > kMaxValueBytes) {
        reason = "the value of \"" + std::string(columnName) + "\" is longer than 64 KiB";
        return std::nullopt;
    }
    // The false turns exceptions off; malformed text gives a discarded value instead.
    const json v = json::parse(valueJson, nullptr, false);
    if (v.is_discarded()) {
        reason = "the value of \"" + std::string(columnName) + "\" is not JSON";
        return std::nullopt;
    }
    std::string problem = type_problem(spec->type, v);
    // The empty problem must be tested first: it proves that v is a string, without which get_ref
    // would throw.
    if (problem.empty() && columnName == column::text && kind == EntityKind::task &&
        tasks::name_characters(v.get_ref<const std::string&>()) > tasks::kMaxNameCharacters) {
        // The number is written out by hand and has to follow kMaxNameCharacters if that changes.
        problem = "a name of at most 500 characters";
    }
    if (!problem.empty()) {
        reason = "the value of \"" + std::string(columnName) + "\" is not " + problem;
        return std::nullopt;
    }
    return v.dump();
}

// Spelled just as dump writes it, so the result matches what canonical_value returns.
std::string json_bool(bool value) { return value ? "true" : "false"; }
std::string json_int(std::int32_t value) { return std::to_string(value); }
// dump adds the quotes and escapes, so a"b becomes "a\"b". The text must be valid UTF-8, or dump
// throws.
std::string json_text(std::string_view value) { return json(std::string(value)).dump(); }
std::string json_null() { return "null"; }
std::string json_uuid(const Uuid& id) { return json(format_uuid(id)).dump(); }

// Null, a value that is no string and a string that is no uuid all give nothing; the caller cannot
// tell them apart here.
std::optional<Uuid> referenced_uuid(std::string_view valueJson) {
    const auto text = json_string_value(valueJson);
    if (!text) return std::nullopt;
    return parse_uuid(*text);
}

std::optional<std::string> json_string_value(std::string_view valueJson) {
    const json v = json::parse(valueJson, nullptr, false);
    // A discarded parse is not a string either, so this one test also covers malformed JSON.
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

}  // namespace quenlark::sync
