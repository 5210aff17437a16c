/*
 * Builds and runs the topic window: a publish grid and a subscribe grid on two tab pages, each
 * with a row-number column followed by one column per field of a topic-file row. The constructor
 * creates the controls with only a header row. FormShow must run before the window is shown: it
 * reads the working mode, gives each grid its rows and fills them from the topic file. OK checks
 * the templates, rebuilds the tables from the grids and saves them, and the window closes only
 * when that succeeds. Double-clicks on the publish grid open the shared template window on one
 * cell, and copy and paste go through the shell's row clipboard.
 */
#include "mqtt/UMQTT_Set_Topic.h"

#include "params/ParGenFile.h"
#include "shell/UComon.h"

namespace tessarel::mqtt {
namespace {

using form::CellEditor;
using form::Rgb;

// One column of a topic grid: header text, width, shown, editor, items, hint, colour.
struct ColumnDef {
    int header;                  // language entry; -1 for a fixed header
    std::string_view fixedHeader;
    int width;
    // Turned into the column's hidden flag by showColumns each time the window is shown; a hidden
    // column keeps its values, so they are still loaded and saved.
    bool shown;
    CellEditor editor;
    std::span<const std::string_view> items;
    int hint;                    // -1 for none
    std::optional<Rgb> color;
};

constexpr Rgb kNumberColor{255, 216, 176};
constexpr Rgb kTopicColor{224, 250, 254};
constexpr Rgb kFlagColor{213, 213, 255};
constexpr Rgb kTemplateColor{255, 255, 168};

constexpr std::string_view kQoS[] = {"0", "1", "2"};
constexpr std::string_view kDataTypes[] = {"Int", "SInt", "Float", "String", "Base64"};
constexpr std::string_view kTemplateOffer[] = {"$VALUE$"};
constexpr std::string_view kEthTypes[] = {"TCP", "UDP"};

// Entry c describes grid column c: column 0 holds the row number and has no editor, and entry f +
// 1 shows field f of a PubRow, the mapping rowsOf and fillRows rely on.
constexpr ColumnDef kPubColumns[] = {
    {-1, "", 40, true, CellEditor::None, {}, -1, kNumberColor},
    {715, "", 300, true, CellEditor::Text, {}, 719, kTopicColor},
    {716, "", 60, true, CellEditor::CheckBox, {}, 720, kFlagColor},
    {717, "", 80, true, CellEditor::ComboBox, kQoS, 721, kFlagColor},
    {737, "", 80, false, CellEditor::ComboBox, kDataTypes, -1, {}},
    {738, "", 80, false, CellEditor::Text, {}, -1, {}},
    {739, "", 80, false, CellEditor::Text, {}, -1, {}},
    {762, "", 80, false, CellEditor::Text, {}, -1, {}},
    {5000, "", 60, false, CellEditor::CheckBox, {}, -1, {}},
    {763, "", 80, false, CellEditor::Text, {}, -1, {}},
    {735, "", 130, true, CellEditor::TextWithList, kTemplateOffer, 736, kTemplateColor},
    {781, "", 60, false, CellEditor::CheckBox, {}, -1, {}},
    {783, "", 60, false, CellEditor::CheckBox, {}, -1, {}},
    {784, "", 60, false, CellEditor::CheckBox, {}, -1, {}},
    {785, "", 80, false, CellEditor::Text, {}, -1, {}},
    {718, "", 170, true, CellEditor::Text, {}, 722, form::kWhite},
};
// The same layout for SubRow fields; the two lists differ in length and order, so a column index
// of one grid does not apply to the other.
constexpr ColumnDef kSubColumns[] = {
    {-1, "", 40, true, CellEditor::None, {}, -1, kNumberColor},
    {715, "", 300, true, CellEditor::Text, {}, 719, kTopicColor},
    {716, "", 60, false, CellEditor::CheckBox, {}, 720, kFlagColor},
    {717, "", 80, true, CellEditor::ComboBox, kQoS, 721, kFlagColor},
    {737, "", 80, false, CellEditor::ComboBox, kDataTypes, -1, {}},
    {738, "", 80, false, CellEditor::Text, {}, -1, {}},
    {739, "", 80, false, CellEditor::Text, {}, -1, {}},
    {762, "", 80, false, CellEditor::Text, {}, -1, {}},
    {-1, "Port", 60, false, CellEditor::Text, {}, -1, {}},
    {-1, "Type", 60, false, CellEditor::ComboBox, kEthTypes, -1, {}},
    {763, "", 80, false, CellEditor::Text, {}, -1, {}},
    {5000, "", 60, false, CellEditor::CheckBox, {}, -1, {}},
    {735, "", 130, false, CellEditor::Text, {}, 736, kTemplateColor},
    {718, "", 170, true, CellEditor::Text, {}, 722, form::kWhite},
};
// One column per field plus the number column; a mismatch would shift fields into the wrong
// columns or drop the last ones.
static_assert(std::size(kPubColumns) == kPubFieldCount + 1 && std::size(kSubColumns) == kSubFieldCount + 1);

// Language entries of the delete question and of the two texts that enclose the row number in the
// template error.
constexpr int kAskDeleteRow = 723;
constexpr int kErrorRow = 751;
constexpr int kTemplateNotCorrect = 778;
constexpr int kRawMode = 1;

constexpr shell::ControlText kTexts[] = {
    {"", 700},
    {"L_SW_Desc", 701},
    {"TS_Publish", 733},
    {"TS_Subscribe", 734},
    {"Btn_OK", 702, 708},
    {"Btn_Cancel", 703, 709},
    {"Btn_DelRow", 704, 710},
    {"Btn_InsRow", 705, 711},
    {"Btn_CopyRow", 706, 712},
    {"Btn_PasteRow", 707, 713},
    {"CB_Allow_CR_LF", 799},
};

// Sizes the grid to one column per definition and `rows` rows, then copies width, editor, list
// items and colour; headers and visibility are set later by applyHeaders and showColumns.
void setUpColumns(form::Grid& grid, std::span<const ColumnDef> columns, int rows) {
    grid.resize(static_cast<int>(columns.size()), rows);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        form::GridColumn& col = grid.column(static_cast<int>(c));
        col.width = columns[c].width;
        col.editor = columns[c].editor;
        col.comboItems.assign(columns[c].items.begin(), columns[c].items.end());
        col.color = columns[c].color;
    }
}

// Writes each header into row 0 along with the column's hint; an entry of -1 falls back to the
// fixed header or to an empty hint. Set_Lang calls it, so a language change relabels both grids.
void applyHeaders(const shell::Shell& sh, form::Grid& grid, std::span<const ColumnDef> columns) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const ColumnDef& d = columns[c];
        grid.setCell(static_cast<int>(c), 0, d.header >= 0 ? sh.text(d.header) : std::string(d.fixedHeader));
        grid.column(static_cast<int>(c)).headerHint = d.hint >= 0 ? sh.text(d.hint) : std::string();
    }
}

void showColumns(form::Grid& grid, std::span<const ColumnDef> columns) {
    for (std::size_t c = 0; c < columns.size(); ++c) grid.column(static_cast<int>(c)).hidden = !columns[c].shown;
}

// Every data row empty but its number.
void emptyRows(form::Grid& grid, int rows) {
    // Shrinking to the header row first drops the rows of an earlier showing, so the second resize
    // adds only empty rows.
    grid.resize(grid.colCount(), 1);
    grid.resize(grid.colCount(), rows);
    // Column 0 numbers the data rows from 1: with rows 4 the cells read "1", "2", "3".
    for (int r = 1; r < rows; ++r) grid.setCell(0, r, std::to_string(r));
}

// One Row per data row, skipping the header: grid row r + 1 becomes rows[r] and grid column f + 1
// becomes field f, so cell (1, 1) lands in rows[0][0]. Empty rows and hidden columns are read too.
template <class Row> std::vector<Row> rowsOf(const form::Grid& grid) {
    std::vector<Row> rows(static_cast<std::size_t>(grid.rowCount() - 1));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t f = 0; f < rows[r].size(); ++f)
            rows[r][f] = grid.cell(static_cast<int>(f) + 1, static_cast<int>(r) + 1);
    return rows;
}

template <class Row> void fillRows(form::Grid& grid, const std::vector<Row>& rows) {
    // With 12 rows loaded and 10 data rows, only the first 10 appear, and only they come back
    // through tableData.
    const std::size_t n = std::min(rows.size(), static_cast<std::size_t>(grid.rowCount() - 1));
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t f = 0; f < rows[r].size(); ++f)
            grid.setCell(static_cast<int>(f) + 1, static_cast<int>(r) + 1, rows[r][f]);
}

} // namespace

// The comma expression adds the title panel first; PageControl is the first control member to be
// initialized, so the panel comes ahead of every other control.
TFMQTT_Set_Topic::TFMQTT_Set_Topic(shell::Shell& s, TFTopicTemplate& topicTemplate)
    : Window("TFMQTT_Set_Topic", s),
      PageControl((addTitlePanel(8, 4, 44), add(form::Kind::PageControl, "PageControl"))),
      TS_Publish(add(form::Kind::TabPage, "TS_Publish", &PageControl)),
      TS_Subscribe(add(form::Kind::TabPage, "TS_Subscribe", &PageControl)),
      ACG_Pub(addGrid("ACG_Pub", &TS_Publish)),
      ACG_Sub(addGrid("ACG_Sub", &TS_Subscribe)),
      Btn_OK(button("Btn_OK", 16, 301, 110, 28)),
      Btn_Cancel(button("Btn_Cancel", 134, 301, 110, 28)),
      Btn_DelRow(button("Btn_DelRow", 252, 301, 110, 28)),
      Btn_InsRow(button("Btn_InsRow", 370, 301, 110, 28)),
      Btn_CopyRow(button("Btn_CopyRow", 488, 301, 110, 28)),
      Btn_PasteRow(button("Btn_PasteRow", 606, 301, 110, 28)),
      CB_Allow_CR_LF(add(form::Kind::CheckBox, "CB_Allow_CR_LF")),
      template_(topicTemplate) {
    clientWidth = 1100;
    clientHeight = 337;
    border = form::Border::Sizeable;
    PageControl.bounds = {8, 72, 1084, 221};
    PageControl.anchors = form::AnchorLeft | form::AnchorTop | form::AnchorRight | form::AnchorBottom;
    for (form::Grid* g : {&ACG_Pub, &ACG_Sub}) {
        g->bounds = {0, 0, 1076, 190};
        g->anchors = PageControl.anchors;
        // Each lambda captures its own grid, so one pair of handlers serves both grids.
        g->onKeyPress = [this, g](char32_t& key) { ACG_MQTT_KeyPress(*g, key); };
        g->onCellDblClick = [this, g](int col, int row) { ACG_MQTT_DblClickCell(*g, col, row); };
    }
    // Only the header row until the window is shown: FormShow gives the grids their rows.
    setUpColumns(ACG_Pub, kPubColumns, 1);
    setUpColumns(ACG_Sub, kSubColumns, 1);
    CB_Allow_CR_LF.bounds = {736, 306, 300, 17};
    for (form::Control* b : {&Btn_OK, &Btn_Cancel, &Btn_DelRow, &Btn_InsRow, &Btn_CopyRow, &Btn_PasteRow, &CB_Allow_CR_LF})
        b->anchors = form::AnchorLeft | form::AnchorBottom;
    Btn_OK.onClick = [this] { Btn_OKClick(); };
    setCancel(Btn_Cancel, [this] { Btn_CancelClick(); });
    Btn_DelRow.onClick = [this] { Btn_DelRowClick(); };
    Btn_InsRow.onClick = [this] { Btn_InsRowClick(); };
    Btn_CopyRow.onClick = [this] { Btn_CopyRowClick(); };
    Btn_PasteRow.onClick = [this] { Btn_PasteRowClick(); };
    Set_Lang();
}

void TFMQTT_Set_Topic::Set_Lang() {
    applyTexts(kTexts);
    applyHeaders(shell(), ACG_Pub, kPubColumns);
    applyHeaders(shell(), ACG_Sub, kSubColumns);
}

bool TFMQTT_Set_Topic::FormShow() {
    // Read first, because the number of publish rows depends on it.
    Working_Mode = params::readWorkingMode(shell().state.files.ParGen_File);
    showColumns(ACG_Pub, kPubColumns);
    showColumns(ACG_Sub, kSubColumns);
    // The subscribe page is hidden, but its grid still gets rows and the loaded data, so tableData
    // writes the subscribe table back as it was read.
    TS_Subscribe.visible = false;
    PageControl.activePage = 0;
    // Each size includes one extra row for the header: the publish grid gets the capacity of the
    // working mode, the subscribe grid gets kTopicRows.
    emptyRows(ACG_Pub, pubCapacity(Working_Mode) + 1);
    emptyRows(ACG_Sub, kTopicRows + 1);
    ACG_Pub.currentRow = ACG_Sub.currentRow = 1;
    ACG_Pub.currentCol = ACG_Sub.currentCol = 1;
    CB_Allow_CR_LF.checked = false;
    const TopicLoad load = loadTopicFile(shell().state.files.MQTT_Set_Topic_File);
    // Returns before showData, leaving the grids empty; the message names the file without its
    // folder.
    if (!load.error.empty()) {
        shell().dialogs.error(shell().state.files.MQTT_Set_Topic_File.filename().string() + ": " + load.error);
        return false;
    }
    showData(load.data);
    Do_Copy_Pub = Do_Copy_Sub = false;
    return true;
}

TopicData TFMQTT_Set_Topic::tableData() const {
    TopicData data;
    data.pub = rowsOf<PubRow>(ACG_Pub);
    data.sub = rowsOf<SubRow>(ACG_Sub);
    data.allowCrLf = CB_Allow_CR_LF.checked;
    return data;
}

void TFMQTT_Set_Topic::showData(const TopicData& data) {
    fillRows(ACG_Pub, data.pub);
    fillRows(ACG_Sub, data.sub);
    CB_Allow_CR_LF.checked = data.allowCrLf;
}

bool TFMQTT_Set_Topic::Controllo_dati() {
    // firstBadTemplateRow gives 0 when every template passes, otherwise a row number: row 3 yields
    // the text of kErrorRow, then "3", then the text of kTemplateNotCorrect.
    const int row = firstBadTemplateRow(tableData());
    if (row == 0) return true;
    shell().dialogs.error(text(kErrorRow) + std::to_string(row) + text(kTemplateNotCorrect));
    return false;
}

void TFMQTT_Set_Topic::Btn_OKClick() {
    // After a refused template or a failed write, modalResult stays unset and the window stays
    // open with the edits.
    if (!Controllo_dati()) return;
    const auto& file = shell().state.files.MQTT_Set_Topic_File;
    const std::string failure = saveTopicFile(tableData(), file);
    if (!failure.empty()) {
        shell().dialogs.error("Cannot write " + file.string() + ": " + failure);
        return;
    }
    modalResult = form::ModalResult::OK;
}

void TFMQTT_Set_Topic::Btn_CancelClick() { modalResult = form::ModalResult::Cancel; }

form::Grid& TFMQTT_Set_Topic::activeGrid() { return PageControl.activePage == 1 ? ACG_Sub : ACG_Pub; }

void TFMQTT_Set_Topic::Btn_DelRowClick() {
    form::Grid& grid = activeGrid();
    const int row = grid.currentRow;
    // The row is deleted only after the user confirms.
    if (shell().dialogs.askDiscard(form::MessageKind::Confirmation, text(kAskDeleteRow) + std::to_string(row)))
        shell::Del_Row_Grid(row, grid);
}

void TFMQTT_Set_Topic::Btn_InsRowClick() {
    form::Grid& grid = activeGrid();
    shell::Ins_Row_Grid(grid.currentRow, grid);
}

void TFMQTT_Set_Topic::Btn_CopyRowClick() {
    form::Grid& grid = activeGrid();
    shell::Copy_Row_Grid(grid, grid.currentRow, shell().Row_Clipboard);
    Do_Copy_Pub = &grid == &ACG_Pub;
    Do_Copy_Sub = &grid == &ACG_Sub;
}

void TFMQTT_Set_Topic::Btn_PasteRowClick() {
    form::Grid& grid = activeGrid();
    // Passes the flag of the target grid, so a row copied from the other grid is pasted with
    // false.
    shell::Paste_Row_Grid(shell(), grid, grid.currentRow, &grid == &ACG_Pub ? Do_Copy_Pub : Do_Copy_Sub);
}

void TFMQTT_Set_Topic::ACG_MQTT_KeyPress(form::Grid& grid, char32_t& key) {
    shell::Jump_Next_Cell(grid, key, shell().state.enable_jump_field_tables);
}

void TFMQTT_Set_Topic::ACG_MQTT_DblClickCell(form::Grid& grid, int col, int row) {
    shell::Auto_Size_Col_DblClick(grid, row, col, shell().state.Double_Click_Auto_Size);
    if (&grid != &ACG_Pub) return;
    // Mode 0 opens the window from any column, raw mode only from the Template column, and other
    // modes never. The column tested is the grid's current column, not the clicked col.
    if (Working_Mode == 0 || (Working_Mode == kRawMode && grid.currentCol == PubTemplate))
        Show_Form_Topic(grid, grid.currentRow, grid.currentCol);
}

void TFMQTT_Set_Topic::Show_Form_Topic(form::Grid& grid, int row, int col) {
    // The inputs are set before showModal because the template window's FormShow reads them to
    // choose its caption and keyword list.
    template_.TopicTemplate = &grid == &ACG_Pub && col == PubTemplate;
    template_.Working_Mode = Working_Mode;
    template_.Pub_Sub = &grid == &ACG_Pub ? 0 : 1;
    template_.setCellText(grid.cell(col, row));
    if (shell().dialogs.showModal(template_) == form::ModalResult::OK) grid.setCell(col, row, template_.cellText());
}

} // namespace tessarel::mqtt
