/*
 * Row operations and small helpers for the editing tables, plus an IPv4 check, the serial port
 * list and PPP authentication codes. The row routines touch data cells only, columns from
 * fixedCols and rows from fixedRows on, and never change rowCount, so deleting or inserting shifts
 * contents within a table of fixed size. Copy_Row_Grid fills a clipboard that Paste_Row_Grid later
 * reads from the shell's Row_Clipboard, after checking that its width matches the table.
 */
#include "shell/UComon.h"

#include "form/TextMetrics.h"
#include "platform/SerialPorts.h"
#include "shell/IntegerText.h"
#include "shell/Text.h"

#include <algorithm>

namespace tessarel::shell {

namespace {
constexpr int kTxtPasteOverwrite = 1100;
constexpr int kTxtPasteBadCopy = 1101;
constexpr int kTxtPasteNothing = 1102;

void copyRow(form::Grid& grid, int from, int to) {
    for (int c = grid.fixedCols; c < grid.colCount(); ++c) grid.cell(c, to) = grid.cell(c, from);
}
void clearRow(form::Grid& grid, int row) {
    for (int c = grid.fixedCols; c < grid.colCount(); ++c) grid.cell(c, row).clear();
}
bool validRow(const form::Grid& grid, int row) { return row >= grid.fixedRows && row < grid.rowCount(); }
} // namespace

// Moves each row below `row` up by one and clears the last row: with 5 rows and 1 fixed row,
// deleting row 2 copies row 3 into 2 and row 4 into 3, then clears row 4. Rows outside the data
// range are ignored.
void Del_Row_Grid(int row, form::Grid& grid) {
    if (!validRow(grid, row)) return;
    for (int r = row; r < grid.rowCount() - 1; ++r) copyRow(grid, r + 1, r);
    clearRow(grid, grid.rowCount() - 1);
}

// Works from the bottom up so that no row is overwritten before it has moved: inserting at row 2
// of 5 copies 3 into 4, then 2 into 3, then clears row 2, so the former last row's contents are
// lost.
void Ins_Row_Grid(int row, form::Grid& grid) {
    if (!validRow(grid, row)) return;
    for (int r = grid.rowCount() - 2; r >= row; --r) copyRow(grid, r, r + 1);
    clearRow(grid, row);
}

void Copy_Row_Grid(form::Grid& grid, int row, RowClipboard& clipboard) {
    // Emptied first, so an invalid row leaves an empty clipboard, which then fails the width check
    // in Paste_Row_Grid.
    clipboard.clear();
    if (!validRow(grid, row)) return;
    for (int c = grid.fixedCols; c < grid.colCount(); ++c) clipboard.push_back(grid.cell(c, row));
}

void Paste_Row_Grid(Shell& shell, form::Grid& grid, int row, bool copied) {
    if (!copied) {
        shell.error(kTxtPasteNothing);
        return;
    }
    const int dataCols = grid.colCount() - grid.fixedCols;
    if (static_cast<int>(shell.Row_Clipboard.size()) != dataCols) {
        shell.error(kTxtPasteBadCopy);
        return;
    }
    if (!validRow(grid, row)) return;
    // Check columns are skipped and whitespace-only cells count as empty when deciding whether the
    // target row already holds data.
    bool inUse = false;
    for (int c = grid.fixedCols; c < grid.colCount() && !inUse; ++c)
        inUse = !grid.isCheckColumn(c) && !trim(grid.cell(c, row)).empty();
    if (inUse && !shell.dialogs.askDiscard(form::MessageKind::Confirmation, shell.text(kTxtPasteOverwrite))) return;
    for (int c = grid.fixedCols; c < grid.colCount(); ++c)
        grid.cell(c, row) = shell.Row_Clipboard[static_cast<std::size_t>(c - grid.fixedCols)];
}

void Jump_Next_Cell(form::Grid& grid, char32_t& key, bool enabled) {
    if (!enabled || key != 13) return;
    if (grid.currentCol > 0 && grid.currentRow > 0) {
        if (grid.currentCol != grid.lastVisibleColumn()) {
            grid.currentCol = grid.nextVisibleColumn(grid.currentCol);
        } else {
            grid.currentCol = grid.firstVisibleColumn();
            grid.currentRow = grid.currentRow >= grid.rowCount() - 1 ? grid.fixedRows : grid.currentRow + 1;
        }
    }
    key = 0;
}

void Auto_Size_Col_DblClick(form::Grid& grid, int row, int col, bool enabled) {
    if (!enabled || row != 0 || col < 0 || col >= grid.colCount()) return;
    int widest = 0;
    for (int r = 0; r < grid.rowCount(); ++r) widest = std::max(widest, form::textWidth(grid.cell(col, r)));
    grid.column(col).width = widest;
}

// The first three parts each end at a dot, and everything after the third dot, further dots
// included, becomes the fourth part. On a missing dot the result is false and `parts` keeps only
// what was filled so far.
bool Check_IP_Address(const std::string& text, std::array<std::string, 4>& parts) {
    std::string_view rest = trim(text);
    for (int i = 0; i < 3; ++i) {
        std::size_t dot = rest.find('.');
        if (dot == std::string_view::npos) return false;
        parts[static_cast<std::size_t>(i)] = std::string(trim(rest.substr(0, dot)));
        rest = trim(rest.substr(dot + 1));
    }
    parts[3] = std::string(rest);
    return std::all_of(parts.begin(), parts.end(), [](const std::string& p) {
        // The fallback 1000 lies outside 0..255, so a part that does not parse fails the check.
        std::int64_t v = parseIntegerOr(p, 1000);
        return v >= 0 && v <= 255;
    });
}

std::vector<std::string> List_COM_Ports() { return platform::listSerialPorts(); }

namespace {
struct AuthCode {
    std::string_view name;
    std::string_view code;
};
constexpr std::array<AuthCode, 4> kAuthCodes{{
    {"NONE", "0"},
    {"PAP", "1"},
    {"CHAP", "2"},
    {"PAP OR CHAP", "3"},
}};
} // namespace

// The name is compared as given, without trimming; an unknown name gives "0", the same as NONE.
std::string PPP_Auth_Code(const std::string& name) {
    for (const auto& a : kAuthCodes)
        if (equalsNoCase(name, a.name)) return std::string(a.code);
    return "0";
}

} // namespace tessarel::shell
