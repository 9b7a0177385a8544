/*
 * Builds CSV and TSV rows from plain text. Cells pass through spreadsheet_safe_cell first, which
 * leaves no tab or line end in them, so TSV needs no quoting and csv_field has to care about
 * commas and quotes alone.
 */
#include <quenlark/spreadsheet_cell.hpp>

namespace quenlark {

std::string spreadsheet_safe_cell(std::string_view text) {
    std::string cell;
    cell.reserve(text.size() + 1);
    if (!text.empty()) {
        // Judged before the loop turns a leading tab into a space: "=1+2" comes out as "'=1+2".
        switch (text.front()) {
            case '=': case '+': case '-': case '@': case '\t': case '\r':
                cell += '\'';
                break;
            default:
                break;
        }
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            cell += ' ';  // one line end, one space
            ++i;
        } else if (c == '\t' || c == '\r' || c == '\n') {
            cell += ' ';
        } else {
            cell += c;
        }
    }
    return cell;
}

std::string csv_field(std::string_view safeCell) {
    // Expects line ends already gone, as they would not cause quoting here.
    if (safeCell.find_first_of(",\"") == std::string_view::npos) return std::string(safeCell);
    std::string field = "\"";
    for (char c : safeCell) {
        // A quote is doubled: a"b becomes "a""b".
        if (c == '"') field += '"';
        field += c;
    }
    return field + '"';
}

std::string csv_row(const std::vector<std::string>& cells) {
    std::string row;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i) row += ',';
        row += csv_field(spreadsheet_safe_cell(cells[i]));
    }
    return row + "\r\n";
}

std::string tsv_row(const std::vector<std::string>& cells) {
    std::string row;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i) row += '\t';
        row += spreadsheet_safe_cell(cells[i]);
    }
    return row + '\n';
}

}  // namespace quenlark
