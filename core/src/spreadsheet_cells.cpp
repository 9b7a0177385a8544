#include <quenlark/spreadsheet_cells.hpp>

namespace quenlark {

std::string spreadsheet_cell(std::string_view text) {
    std::string cell;
    if (!text.empty()) {
        char first = text.front();
        // Checked on the text as written: a leading tab is itself a formula trigger in some
        // spreadsheets, so it earns the apostrophe before it becomes a space.
        if (first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r')
            cell += '\'';
    }
    for (char c : text) cell += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
    if (cell.find_first_of(",\"") == std::string::npos) return cell;
    std::string quoted = "\"";
    for (char c : cell) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string csv_row(const std::vector<std::string>& cells) {
    std::string row;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i) row += ',';
        row += spreadsheet_cell(cells[i]);
    }
    return row + "\r\n";
}

}  // namespace quenlark
