/*
 * Implements sizing, visible-column stepping and cell style lookup for the string grid. Column
 * settings and cell text are kept in vectors that resize sizes together, while colour and picture
 * overrides are held in maps keyed by (col, row).
 */
#include "form/Grid.h"

namespace tessarel::form {

Grid::Grid(Form& owner, std::string name, Control* parent)
    : Control(owner, Kind::Grid, std::move(name), parent) {
    resize(2, 2);
}

void Grid::resize(int cols, int rows) {
    columns_.resize(static_cast<std::size_t>(cols));
    cells_.resize(static_cast<std::size_t>(rows));
    for (auto& row : cells_) row.resize(static_cast<std::size_t>(cols));
    // Each resize makes column 0 read-only again, even if its editor was changed earlier.
    if (!columns_.empty()) columns_[0].editor = CellEditor::None;
}

int Grid::lastVisibleColumn() const {
    for (int c = colCount() - 1; c >= fixedCols; --c)
        if (!columns_[static_cast<std::size_t>(c)].hidden) return c;
    // 0 means no visible data column, because data columns start at fixedCols.
    return 0;
}

// The scan starts at fixedCols, so with fixedCols 1 the first candidate is column 1.
int Grid::firstVisibleColumn() const { return nextVisibleColumn(fixedCols - 1); }

int Grid::nextVisibleColumn(int col) const {
    for (int c = col + 1; c < colCount(); ++c)
        if (c >= fixedCols && !columns_[static_cast<std::size_t>(c)].hidden) return c;
    return 0;
}

std::optional<Rgb> Grid::cellColor(int col, int row) const {
    if (auto it = cellColors_.find({col, row}); it != cellColors_.end()) return it->second;
    // Only data cells fall back to their column's colour; header and fixed-column cells get a
    // colour only from an explicit override.
    if (row >= fixedRows && col >= fixedCols) return column(col).color;
    return std::nullopt;
}

std::string Grid::cellPicture(int col, int row) const {
    auto it = cellPictures_.find({col, row});
    return it == cellPictures_.end() ? std::string() : it->second;
}

} // namespace tessarel::form
