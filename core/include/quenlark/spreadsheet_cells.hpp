#pragma once
// Cells of the exported CSV, safe to open in a spreadsheet: text that a spreadsheet would read
// as a formula is kept as text, and nothing inside a cell splits it into two cells or rows.
#include <string>
#include <string_view>
#include <vector>

namespace quenlark {

// A cell starting with "=", "+", "-", "@", a tab or a carriage return gets a leading apostrophe;
// tabs and line ends inside become spaces. Then quoted for CSV when it holds a comma or a quote.
std::string spreadsheet_cell(std::string_view text);
// The cells joined by commas, ended by CRLF (RFC 4180).
std::string csv_row(const std::vector<std::string>& cells);

}  // namespace quenlark
