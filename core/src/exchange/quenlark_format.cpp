// Reading Quenlark's export back (docs/export-format.md).
#include "quenlark_format.hpp"

#include <quenlark/error.hpp>

namespace quenlark::exchange {

namespace {

// Decodes one required array and stops at the first record that fails, so a caller never gets part
// of a list. The index in the message counts from zero: a failure in the second task is reported
// as tasks[1].
template <typename T, typename F>
std::vector<T> decode_section(const InJson& document, const char* name, F decode) {
    auto it = document.find(name);
    if (it == document.end() || !it->is_array())
        throw Fatal(ErrorKind::invalid, std::string("The file has no \"") + name + "\" list: it is not a Quenlark export");
    std::vector<T> rows;
    rows.reserve(it->size());
    for (std::size_t i = 0; i < it->size(); ++i) {
        try {
            rows.push_back(decode((*it)[i]));
        } catch (const DecodeError& e) {
            throw Fatal(ErrorKind::invalid, std::string(name) + "[" + std::to_string(i) + "] in the file is not valid: " + e.what());
        }
    }
    return rows;
}

}  // namespace

ImportRows read_quenlark_export(std::string_view text) {
    // With exceptions off, a syntax error yields a discarded value, which the next check turns
    // into a Fatal.
    InJson document = InJson::parse(text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded() || !document.is_object())
        throw Fatal(ErrorKind::invalid, "The file is not JSON: it is not a Quenlark export");
    auto format = document.find("format");
    if (format == document.end() || *format != kFormatName) throw Fatal(ErrorKind::invalid, "The file is not a Quenlark export");
    auto version = document.find("version");
    if (version == document.end() || !version->is_number_integer())
        throw Fatal(ErrorKind::invalid, "The export has no version number");
    // Any other version is refused, older or newer, before a section is decoded.
    if (*version != kFormatVersion)
        throw Fatal(ErrorKind::invalid, "The export is of version " + version->dump() + "; this Quenlark reads version " +
                                            std::to_string(kFormatVersion));

    ImportRows rows;
    // Only the records themselves are decoded here; references between them are checked later by
    // check_rows.
    rows.sprints = decode_section<Sprint>(document, "sprints", decode_sprint);
    rows.tasks = decode_section<Task>(document, "tasks", decode_task);
    rows.entries = decode_section<TimeEntry>(document, "time_entries", decode_time_entry);
    // This only permits keeping the ids: store_rows still requires a file with sprints and a
    // database without tasks or entries.
    rows.keepIdsWhenEmpty = true;
    return rows;
}

}  // namespace quenlark::exchange
