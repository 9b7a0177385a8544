/*
 * Writes JSON text by appending to a string, and turns parsed JSON into typed values with strict
 * checks. The writing side escapes strings and replaces malformed UTF-8, so stored bytes cannot
 * break the output. On the reading side each decoder either returns a value or throws a
 * DecodeError that describes what it found and what it expected. Outer levels catch that error and
 * rethrow it with the field or element added, so the message grows from the inside out.
 */
#include "models.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace quenlark {

// ---- writing ----------------------------------------------------------------------------

namespace {

// Length of a well-formed UTF-8 sequence starting at s[i], or 0 when it is malformed.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    std::uint32_t cp;
    // Turns away stray continuation bytes and also C0 and C1, which could only start overlong
    // forms; that is why the range check below skips two-byte sequences.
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

}  // namespace

void append_json_int(std::string& out, std::int32_t value) {
    // The longest value, -2147483648, takes 11 characters. to_chars writes no terminator, so the
    // length comes from `end`.
    char buf[12];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
}

void append_json_string(std::string& out, std::string_view text) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        // Copy the longest run that needs no escaping in one go.
        std::size_t run = i;
        while (run < text.size()) {
            auto c = static_cast<unsigned char>(text[run]);
            // Bytes from 0x80 up also end the run, because they must be checked as UTF-8 before
            // they are copied.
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

// ---- reading ----------------------------------------------------------------------------

namespace {

// Arrays and objects are only named, not dumped, which keeps the message short however large the
// value is.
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

}  // namespace

void type_error(const InJson& value, std::string_view expected) {
    throw DecodeError("invalid type: " + describe(value) + ", expected " + std::string(expected));
}

bool decode_bool(const InJson& value) {
    if (!value.is_boolean()) type_error(value, "a boolean");
    return value.get<bool>();
}

namespace detail {

// The pointer refers into `object` and is good only while that object lives unchanged.
const InJson* find_member(const InJson& object, std::string_view field) {
    auto it = object.find(field);
    return it == object.end() ? nullptr : &*it;
}

// Throws a new error with the longer text; the one passed in is not altered.
void rethrow_at_field(const DecodeError& error, std::string_view field, std::string_view record) {
    throw DecodeError(std::string(error.what()) + " at field `" + std::string(field) + "` of " + std::string(record));
}

}  // namespace detail

std::int32_t decode_i32(const InJson& value) {
    constexpr const char* expected = "a whole number between -2147483648 and 2147483647";
    if (value.is_number_integer()) {
        // is_number_integer is true for unsigned values too. They are read as unsigned first,
        // since one above the int64 range would change its value if read as signed.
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
        // Accepts a float only when it is whole and in range: 3.0 becomes 3, while 2.5 and 1e10
        // are refused. A double holds both int32 limits exactly, so the comparison does not round.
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

// One bad element fails the whole list, and an empty array gives an empty list. The index added to
// the message counts from 0, so a fault in the third entry ends with "at element 2".
std::vector<TaskPlace> decode_task_places(const InJson& value) {
    if (!value.is_array()) type_error(value, "a sequence of task places");
    std::vector<TaskPlace> places;
    places.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        try {
            places.push_back(decode_record<TaskPlace>(value[i]));
        } catch (const DecodeError& e) {
            throw DecodeError(std::string(e.what()) + " at element " + std::to_string(i));
        }
    }
    return places;
}

}  // namespace quenlark
