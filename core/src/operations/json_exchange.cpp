// Everything out as versioned JSON (docs/export-format.md) and back in, row for row.
#include <quenlark/error.hpp>
#include <quenlark/operations.hpp>

#include <map>
#include <set>

#include "../shared_queries.hpp"
#include <quenlark/connection.hpp>
#include <quenlark/london_clock.hpp>
#include "import_rows.hpp"
#include "snapshot.hpp"

namespace quenlark::operations {

namespace {

constexpr const char* kFormatName = "quenlark-export";
// Export writes this number and import accepts no other, so raising it makes import_json refuse
// files written with the old one.
constexpr int kFormatVersion = 1;

// Writes one named list with a row per line. An empty list closes on the same line as "[]";
// otherwise the bracket gets its own line. JSON allows no trailing comma, so the caller marks the
// final section with last.
template <typename T>
void append_section(std::string& out, const char* name, const std::vector<T>& rows, bool last) {
    out += "  \"";
    out += name;
    out += "\": [";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out += i ? ",\n    " : "\n    ";
        append_json(out, rows[i]);
    }
    out += rows.empty() ? "]" : "\n  ]";
    out += last ? "\n" : ",\n";
}

// A missing list is an error, while an empty one is valid and gives no rows. The first row that
// fails to decode stops the import and is named by its zero-based position: "tasks[2]" is the
// third task.
template <typename T, typename F>
std::vector<T> decode_section(const InJson& document, const char* name, F decode) {
    auto it = document.find(name);
    if (it == document.end() || !it->is_array())
        throw Fatal(std::string("The file has no \"") + name + "\" list: it is not a Quenlark export");
    std::vector<T> rows;
    rows.reserve(it->size());
    for (std::size_t i = 0; i < it->size(); ++i) {
        try {
            rows.push_back(decode((*it)[i]));
        } catch (const DecodeError& e) {
            throw Fatal(std::string(name) + "[" + std::to_string(i) + "] in the file is not valid: " + e.what());
        }
    }
    return rows;
}

}  // namespace

std::string export_json(const AppConfig& config) {
    Snapshot all = read_snapshot(config);
    std::string out = "{\n  \"format\": \"";
    out += kFormatName;
    out += "\",\n  \"version\": " + std::to_string(kFormatVersion) + ",\n  \"application\": ";
    // append_json_string supplies the surrounding quotes itself, unlike the fields written by hand
    // around it.
    append_json_string(out, config.productName + " " + config.version);
    out += ",\n  \"exported_at\": \"" + stored_reading(std::time(nullptr)) + "\",\n";
    append_section(out, "sprints", all.sprints, false);
    append_section(out, "tasks", all.tasks, false);
    append_section(out, "time_entries", all.entries, true);
    return out + "}\n";
}

ImportOutcome import_json(const AppConfig& config, const std::string& text) {
    // With exceptions switched off, a syntax error gives a discarded value, which is tested
    // together with valid JSON that is not an object, such as a bare list.
    InJson document = InJson::parse(text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded() || !document.is_object()) throw Fatal("The file is not JSON: it is not a Quenlark export");
    auto format = document.find("format");
    if (format == document.end() || *format != kFormatName) throw Fatal("The file is not a Quenlark export");
    auto version = document.find("version");
    // Only an integer counts as a version: "1" in quotes or 1.0 is refused here. The check
    // precedes the decoding, so a file of another version is reported as such and not as one with
    // broken rows.
    if (version == document.end() || !version->is_number_integer())
        throw Fatal("The export has no version number");
    if (*version != kFormatVersion)
        throw Fatal("The export is of version " + version->dump() + "; this Quenlark reads version " +
                    std::to_string(kFormatVersion));

    ImportRows rows;
    // All three lists are decoded before store_rows is called, so an invalid row anywhere in the
    // file leaves the database untouched.
    rows.sprints = decode_section<Sprint>(document, "sprints", decode_sprint);
    rows.tasks = decode_section<Task>(document, "tasks", decode_task);
    rows.entries = decode_section<TimeEntry>(document, "time_entries", decode_time_entry);
    return store_rows(config, rows);
}

}  // namespace quenlark::operations
