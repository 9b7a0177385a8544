#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <quenlark/config.hpp>

namespace quenlark {

struct ImportedTsvRow {
    std::int32_t time_estimate_in_minutes;
    std::string description;
    bool operator==(const ImportedTsvRow&) const = default;
};

inline constexpr const char* kTsvColumnsError =
    "Could not parse TSV. Rows must be between 2-5 columns long. First column should be the time "
    "estimate in hours and the last column should be the task description.";

struct ParsedRows {
    std::vector<ImportedTsvRow> rows;
    std::optional<std::string> error;  // set: nothing may be imported
    // One per row: the estimate column, trimmed, when it holds text that is not a number (the
    // row then gets 0 minutes: a header row such as "Hours<tab>Task"); empty otherwise.
    std::vector<std::string> unread_estimates;
};

// Pure apart from the diagnostic lines it writes to the sink (the application's by default: the
// clipboard import is the window's).
ParsedRows parse_clipboard_rows(std::string_view text, DiagnosticsSink diagnostics = appConfig().diagnostics);

// What the question before an import shows beside its count: the first `shown` rows as they will
// become tasks (estimate, then name), a warning on each whose estimate column is not a number, and
// how many rows follow. Plain text, one row a line; names are cut to 60 characters and control
// and direction characters become U+FFFD, so a pasted text cannot break or reorder the lines.
std::string import_preview(const ParsedRows& parsed, std::size_t shown = 5);

// Creates a new current sprint holding one task per row, in order, in one transaction; answers
// the new sprint's id. Throws Fatal with the message ("Error saving new task: ...", "Error saving
// new sprint: ...") when anything fails, and then nothing of the import is stored.
std::int32_t import_sprint(const AppConfig& config, const std::vector<ImportedTsvRow>& rows);

}  // namespace quenlark

namespace quenlark {
// Exposed for tests: the estimate column's number (absent when it does not parse) and its
// conversion to whole minutes.
std::optional<float> parse_hours(std::string_view text);
std::int32_t hours_to_minutes(float hours);
}  // namespace quenlark
