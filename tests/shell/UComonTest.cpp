/*
 * Exercises the shell's grid row helpers on a test grid whose rows 1 to 5 are filled with a text
 * column, a tick-box column, a hidden column and a fourth text column, and also two stand-alone
 * parsers. Each fixture test calls one of Del_Row_Grid, Ins_Row_Grid, Copy_Row_Grid with
 * Paste_Row_Grid, Jump_Next_Cell or Auto_Size_Col_DblClick and then reads the cells back. Paste
 * works through the Shell's Row_Clipboard and a FakeDialogService: the service's queued answers
 * settle each overwrite question, and its recorded messages show what was asked. Check_IP_Address
 * and PPP_Auth_Code are checked against tables of cases.
 */
#include "shell/UComon.h"

#include "form/FakeDialogService.h"
#include "form/TextMetrics.h"

#include <gtest/gtest.h>

using namespace tessarel;
using namespace tessarel::shell;

namespace {
// Builds its grid lazily on the first call to grid(), so later calls return the same grid instead
// of adding another "ACG_Test".
class TestForm : public form::Form {
public:
    TestForm() : form::Form("Test") {}
    form::Grid& grid() {
        if (!grid_) grid_ = &addGrid("ACG_Test");
        return *grid_;
    }

private:
    form::Grid* grid_ = nullptr;
};

// Columns: 1 text, 2 tick box, 3 text (hidden), 4 text.
struct TableFixture : ::testing::Test {
    form::FakeDialogService dialogs;
    // Members are initialised in declaration order, so dialogs exists before shell is built from
    // it, and form exists before g binds to its grid.
    Shell shell{dialogs};
    TestForm form;
    form::Grid& g = form.grid();
    void SetUp() override {
        // Puts the shell's language table back to its built-in state before each test, so changes
        // made by one test cannot leak into the next.
        shell.Language_Table.resetToBuiltIn();
        // The test below expects rowCount() of 6, which makes the second argument the row count:
        // row 0 plus data rows 1 to 5, and columns 0 to 4.
        g.resize(5, 6);
        g.column(2).editor = form::CellEditor::CheckBox;
        g.column(3).hidden = true;
        for (int r = 1; r < 6; ++r) {
            // Column 0 holds each row's number, and the delete test expects it to stay as it is
            // after rows move.
            g.setCell(0, r, std::to_string(r));
            fill(r, "t" + std::to_string(r));
        }
    }
    // Writes one row's pattern; for example, fill(2, "t2") writes t2, Y, t2h and t2x into columns
    // 1 to 4.
    void fill(int r, const std::string& t) {
        g.setCell(1, r, t);
        g.setCell(2, r, "Y");
        g.setCell(3, r, t + "h");
        g.setCell(4, r, t + "x");
    }
    // Returns only columns 1 to 4, leaving out the row-number column.
    std::vector<std::string> row(int r) { return {g.cell(1, r), g.cell(2, r), g.cell(3, r), g.cell(4, r)}; }
};
using Empty = std::vector<std::string>;
} // namespace

TEST_F(TableFixture, DeleteMovesRowsUpAndEmptiesTheLast) {
    // Deleting row 3 moves rows 4 and 5 up one, hidden column included, and blanks row 5, while
    // the row count and the numbers in column 0 stay the same.
    Del_Row_Grid(3, g);
    EXPECT_EQ(row(3), (Empty{"t4", "Y", "t4h", "t4x"}));
    EXPECT_EQ(row(4), (Empty{"t5", "Y", "t5h", "t5x"}));
    EXPECT_EQ(row(5), (Empty{"", "", "", ""}));
    EXPECT_EQ(g.rowCount(), 6);
    EXPECT_EQ(g.cell(0, 5), "5");
    // Deleting the last row only blanks it, so row 4 keeps what it had.
    Del_Row_Grid(5, g);
    EXPECT_EQ(row(4), (Empty{"t5", "Y", "t5h", "t5x"}));
}

TEST_F(TableFixture, InsertMovesRowsDownAndLosesTheLast) {
    // Inserting at row 2 moves rows 2 to 4 down one, loses the old row 5 ("t5") and leaves row 2
    // empty.
    Ins_Row_Grid(2, g);
    EXPECT_EQ(row(1), (Empty{"t1", "Y", "t1h", "t1x"}));
    EXPECT_EQ(row(2), (Empty{"", "", "", ""}));
    EXPECT_EQ(row(3), (Empty{"t2", "Y", "t2h", "t2x"}));
    EXPECT_EQ(row(5), (Empty{"t4", "Y", "t4h", "t4x"}));
    EXPECT_EQ(g.rowCount(), 6);
    // Inserting at the last row only empties it, because there is no row below to move it into.
    Ins_Row_Grid(5, g);
    EXPECT_EQ(row(5), (Empty{"", "", "", ""}));
}

TEST_F(TableFixture, CopyAndPasteIncludeHiddenColumns) {
    // The clipboard takes all four data columns, including the value of hidden column 3.
    Copy_Row_Grid(g, 2, shell.Row_Clipboard);
    EXPECT_EQ(shell.Row_Clipboard, (Empty{"t2", "Y", "t2h", "t2x"}));
    for (int c = 1; c <= 4; ++c) g.setCell(c, 5, "");
    // "N" in the tick-box column does not count as use, so the paste overwrites without asking.
    g.setCell(2, 5, "N");
    Paste_Row_Grid(shell, g, 5, true); // only "N" in a tick-box column: no question
    EXPECT_EQ(row(5), (Empty{"t2", "Y", "t2h", "t2x"}));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(TableFixture, PasteAsksBeforeOverwritingVisibleOrHiddenText) {
    Copy_Row_Grid(g, 1, shell.Row_Clipboard);
    for (int c = 1; c <= 4; ++c) g.setCell(c, 4, "  ");
    // Cells holding only blanks count as unused, so again no question is shown.
    Paste_Row_Grid(shell, g, 4, true); // blank-only texts: not in use
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(row(4)[0], "t1");

    // Text in a hidden column alone puts the row in use.
    for (int c = 1; c <= 4; ++c) g.setCell(c, 5, "");
    g.setCell(3, 5, "hidden");
    dialogs.answers = {form::Answer::No};
    // Answering No leaves the row as it was, and the hidden text is still there afterwards.
    Paste_Row_Grid(shell, g, 5, true);
    EXPECT_EQ(row(5)[2], "hidden");
    dialogs.messages.clear();

    // The two answers are used in order: No for the first paste keeps "t3", and Yes for the second
    // overwrites the row with "t1".
    dialogs.answers = {form::Answer::No, form::Answer::Yes};
    Paste_Row_Grid(shell, g, 3, true);
    EXPECT_EQ(row(3)[0], "t3");
    Paste_Row_Grid(shell, g, 3, true);
    EXPECT_EQ(row(3)[0], "t1");
    // The messages were cleared earlier, so exactly these two questions are counted here.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].text, "Row Already used. Do you want to overwrite the values?");
    EXPECT_EQ(dialogs.messages[0].buttons, form::Buttons::YesNo);
    EXPECT_EQ(dialogs.messages[0].defaultAnswer, form::Answer::No); // Enter keeps the row
}

TEST_F(TableFixture, PasteRefusesWithoutAValidCopy) {
    // When the flag is false the paste refuses with the first error. A clipboard of two values,
    // fewer than the four columns, gets the second error. Neither call changes row 1.
    Paste_Row_Grid(shell, g, 1, false);
    shell.Row_Clipboard = {"a", "b"};
    Paste_Row_Grid(shell, g, 1, true);
    EXPECT_EQ(dialogs.texts(), (Empty{"Error!!! Copy a valid row before Paste it",
                                      "Error in the Copy values!!! Copy a valid row before Paste it"}));
    EXPECT_EQ(dialogs.messages[0].kind, form::MessageKind::Error);
    EXPECT_EQ(row(1)[0], "t1");
}

TEST_F(TableFixture, EnterMovesThroughVisibleCellsAndWraps) {
    // 13 is the code of carriage return, the Enter key.
    char32_t key = 13;
    g.currentCol = 2;
    g.currentRow = 1;
    // With the flag set, Enter is used up (the key becomes 0) and the cursor moves right, skipping
    // hidden column 3.
    Jump_Next_Cell(g, key, true);
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(g.currentCol, 4); // column 3 is hidden
    key = 13;
    // From the last visible column the cursor goes to column 1 of the next row.
    Jump_Next_Cell(g, key, true);
    EXPECT_EQ(std::pair(g.currentCol, g.currentRow), std::pair(1, 2));
    g.currentCol = 4;
    g.currentRow = 5;
    key = 13;
    // From the last cell of the last row it wraps to column 1 of row 1.
    Jump_Next_Cell(g, key, true);
    EXPECT_EQ(std::pair(g.currentCol, g.currentRow), std::pair(1, 1));

    key = 13;
    // With the flag clear, Enter is left unchanged; any other key, such as 'a' below, passes
    // through even when the flag is set.
    Jump_Next_Cell(g, key, false);
    EXPECT_EQ(key, 13u);
    key = 'a';
    Jump_Next_Cell(g, key, true);
    EXPECT_EQ(key, U'a');
}

TEST_F(TableFixture, DoubleClickOnHeaderFitsTheColumn) {
    g.setCell(4, 2, "a much longer text than the others");
    g.column(4).width = 10;
    // Only a double click on header row 0 with the flag set resizes the column: row 1 or a false
    // flag leaves the width at 10, and the resize sets the width to form::textWidth of the
    // column's longest text.
    Auto_Size_Col_DblClick(g, 1, 4, true);
    EXPECT_EQ(g.column(4).width, 10);
    Auto_Size_Col_DblClick(g, 0, 4, false);
    EXPECT_EQ(g.column(4).width, 10);
    Auto_Size_Col_DblClick(g, 0, 4, true);
    EXPECT_EQ(g.column(4).width, form::textWidth("a much longer text than the others"));
}

TEST(Comon, CheckIpAddress) {
    struct Case {
        const char* text;
        bool valid;
    };
    // Blanks around each part are accepted. Too few or too many parts, a value over 255, an empty
    // part, letters or a minus sign all fail.
    const Case cases[] = {
        {"192.168.2.205", true}, {" 10 . 0 . 0 . 1 ", true}, {"0.0.0.0", true}, {"255.255.255.255", true},
        {"192.168.2", false},    {"192.168.2.256", false},   {"192..2.1", false}, {"1.2.3.4.5", false},
        {"a.b.c.d", false},      {"-1.2.3.4", false},        {"", false},
    };
    for (const auto& c : cases) {
        std::array<std::string, 4> parts;
        EXPECT_EQ(Check_IP_Address(c.text, parts), c.valid) << c.text;
    }
    std::array<std::string, 4> parts;
    // The text is split into at most four parts, with the rest left in the last one, and each part
    // is trimmed: " 10 . 0 .1. 2.3 " gives 10, 0, 1 and "2.3".
    Check_IP_Address(" 10 . 0 .1. 2.3 ", parts);
    EXPECT_EQ(parts, (std::array<std::string, 4>{"10", "0", "1", "2.3"}));
}

TEST(Comon, PppAuthCode) {
    // Case is ignored ("chap" gives 2), but spacing must match exactly: a leading blank or a
    // doubled blank gives "0", as unknown or empty names do.
    const std::pair<const char*, const char*> cases[] = {
        {"NONE", "0"}, {"PAP", "1"}, {"chap", "2"}, {"Pap or Chap", "3"}, {" CHAP", "0"}, {"PAP  OR CHAP", "0"}, {"", "0"},
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(PPP_Auth_Code(name), code) << name;
}
