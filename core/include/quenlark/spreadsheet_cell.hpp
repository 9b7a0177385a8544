#pragma once
// Cells of the report's copied rows, its saved CSV files and the exported CSV, made inert for spreadsheets. Task names
// arrive from pasted spreadsheet rows, so they are not always the user's own words: a cell a
// spreadsheet would read as a formula (=, +, -, @) or as one whose leading tab or carriage
// return it strips before reading a formula gets a leading apostrophe, which spreadsheets show
// as nothing and take as "this is text". Tabs and line ends inside a cell would split it into
// two cells or rows, so each becomes a space. Nothing is trimmed: a leading blank keeps a cell
// inert too.
#include <string>
#include <string_view>
#include <vector>

namespace quenlark {

std::string spreadsheet_safe_cell(std::string_view text);

// A safe cell as a CSV field: quoted (with its quotes doubled) when it holds a comma or a quote.
std::string csv_field(std::string_view safeCell);

// The one writer of rows of cells, each cell made safe first: a CSV row (commas, ended by CRLF
// as RFC 4180 and spreadsheets expect) and a copied row (tabs, ended by "\n" as pasted text is).
std::string csv_row(const std::vector<std::string>& cells);
std::string tsv_row(const std::vector<std::string>& cells);

}  // namespace quenlark
