#pragma once
// String grid model: fixed header row and fixed first column, hidden
// columns, per-column cell editors, per-cell colours, current cell and
// header hints. Row 0 is the header row, column 0 the fixed column.
#include "form/Control.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tessarel::form {

enum class CellEditor {
    None,         // read-only
    Text,         // free text
    CheckBox,     // "Y" / "N"
    ComboBox,     // one of comboItems
    TextWithList, // free text, with comboItems offered in a drop-down
};

struct GridColumn {
    int width = 64;
    bool hidden = false;
    CellEditor editor = CellEditor::Text;
    std::vector<std::string> comboItems; // items of a drop-down cell editor
    std::string headerHint;              // hint shown over the header cell
    std::optional<Rgb> color;            // background of the column's data cells
};

// Cell values of a tick-box column.
inline constexpr const char* kCellChecked = "Y";
inline constexpr const char* kCellUnchecked = "N";

class Grid : public Control {
public:
    Grid(Form& owner, std::string name, Control* parent = nullptr);

    int rowCount() const { return static_cast<int>(cells_.size()); }
    int colCount() const { return static_cast<int>(columns_.size()); }
    // Resizes the grid; existing cells keep their text, new cells are empty.
    void resize(int cols, int rows);

    const std::string& cell(int col, int row) const { return cells_.at(row).at(col); }
    std::string& cell(int col, int row) { return cells_.at(row).at(col); }
    void setCell(int col, int row, std::string value) { cell(col, row) = std::move(value); }

    GridColumn& column(int col) { return columns_.at(col); }
    const GridColumn& column(int col) const { return columns_.at(col); }
    bool isCheckColumn(int col) const { return column(col).editor == CellEditor::CheckBox; }
    int lastVisibleColumn() const;  // last data column that is not hidden, or 0
    int firstVisibleColumn() const; // first data column that is not hidden, or 0
    int nextVisibleColumn(int col) const; // next data column after col that is not hidden, or 0

    std::optional<Rgb> cellColor(int col, int row) const;
    void setCellColor(int col, int row, Rgb color) { cellColors_[{col, row}] = color; }
    void clearCellColor(int col, int row) { cellColors_.erase({col, row}); }
    // A symbolic picture shown in a cell; empty for none.
    std::string cellPicture(int col, int row) const;
    void setCellPicture(int col, int row, std::string picture) { cellPictures_[{col, row}] = std::move(picture); }
    void clearCellStyles() {
        cellColors_.clear();
        cellPictures_.clear();
    }

    int rowHeight = 20;
    int fixedRows = 1;
    int fixedCols = 1;
    int currentCol = 1;
    int currentRow = 1;

    // Handlers; the current cell is set before they run.
    std::function<void(int col, int row)> onCellDblClick;
    std::function<void(int col, int row)> onCellEdited; // after the user changed a cell
    std::function<void(int col, int row, bool& allow)> onSelectCell;

private:
    std::vector<GridColumn> columns_;
    std::vector<std::vector<std::string>> cells_; // [row][col]
    std::map<std::pair<int, int>, Rgb> cellColors_;
    std::map<std::pair<int, int>, std::string> cellPictures_;
};

} // namespace tessarel::form
