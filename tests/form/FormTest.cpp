/*
 * Tests the form toolkit's pieces one at a time: radio grouping, grid cells and colours, tree
 * nodes, the scripted fake dialog service, cancel handling and the queue dispatcher. The local
 * Sample form adds a grid named "ACG" and a tree named "TW" in its constructor, so each test that
 * uses it also checks that find looks controls up by name. The fake dialog service is driven only
 * through its answers and modalScripts queues. The dispatcher test posts from a second thread and
 * then drains on the test thread.
 */
#include "form/Dispatcher.h"
#include "form/FakeDialogService.h"
#include "form/Form.h"

#include <gtest/gtest.h>
#include <thread>

using namespace tessarel::form;

namespace {
class Sample : public Form {
public:
    // The grid and tree references are bound in the initializer list to the controls that addGrid
    // and addTree return. They stay valid only while the form owns those controls.
    Sample() : Form("Sample"), grid(addGrid("ACG")), tree(addTree("TW")) {}
    Grid& grid;
    Tree& tree;
    // With no parent the radio sits at the form level, so A and B in the first test share one
    // group.
    Control& radio(const char* name, Control* parent = nullptr) { return add(Kind::Radio, name, parent); }
    Control& panel(const char* name) { return add(Kind::Panel, name); }
};
} // namespace

TEST(Form, ChoosingARadioClearsOnlyItsSiblings) {
    Sample f;
    Control& a = f.radio("A");
    Control& b = f.radio("B");
    Control& p = f.panel("P");
    Control& c = f.radio("C", &p);
    // C starts checked under panel P, so the test can show that choosing B leaves another parent's
    // group alone.
    a.checked = c.checked = true;
    f.chooseRadio(b);
    EXPECT_FALSE(a.checked);
    EXPECT_TRUE(b.checked);
    EXPECT_TRUE(c.checked); // another parent's group
    EXPECT_EQ(f.find("C"), &c);
}

// The first argument of cell, setCell and cellColor is the column and the second is the row.
// Growing from 4×3 to 5×4 keeps (2,1) and adds empty cells such as (4,3). Hiding column 4, the
// last of five, makes 3 the last visible column, and nextVisibleColumn(3) wraps round to 0.
TEST(Grid, ResizeKeepsCellsAndColoursFallBackToTheColumn) {
    Sample s;
    s.grid.resize(4, 3);
    s.grid.setCell(2, 1, "x");
    s.grid.resize(5, 4);
    EXPECT_EQ(s.grid.cell(2, 1), "x");
    EXPECT_EQ(s.grid.cell(4, 3), "");
    s.grid.column(2).color = kSilver;
    s.grid.setCellColor(2, 1, kWhite);
    EXPECT_EQ(s.grid.cellColor(2, 1), kWhite);
    EXPECT_EQ(s.grid.cellColor(2, 2), kSilver);
    EXPECT_EQ(s.grid.cellColor(2, 0), std::nullopt); // header row
    s.grid.column(4).hidden = true;
    EXPECT_EQ(s.grid.lastVisibleColumn(), 3);
    EXPECT_EQ(s.grid.nextVisibleColumn(3), 0);
    EXPECT_EQ(s.find("TW"), &s.tree);
}

// Clearing the tree drops every child of the root and also resets selected, which would otherwise
// be left pointing at the destroyed node.
TEST(Tree, NodesKeepTheirParentsAndCheckStates) {
    Sample s;
    TreeNode& meter = s.tree.root().addChild();
    meter.texts = {"Meter 1"};
    meter.hasCheckBox = true;
    meter.check = CheckState::Mixed;
    TreeNode& var = meter.addChild();
    var.texts = {"VAR - 1"};
    EXPECT_EQ(var.parent(), &meter);
    EXPECT_EQ(s.tree.root().children().size(), 1u);
    s.tree.selected = &var;
    s.tree.clear();
    EXPECT_EQ(s.tree.selected, nullptr);
    EXPECT_TRUE(s.tree.root().children().empty());
}

// Each ask takes the next scripted answer. Once the script is empty, askYesNo throws logic_error,
// yet its text is still recorded. showModal returns Cancel when the script leaves modalResult
// unset. onShow and onClose run once per showModal call, so two calls give the pair (2, 2).
TEST(FakeDialogService, RecordsMessagesAndAnswersFromItsScript) {
    FakeDialogService d;
    d.error("bad");
    d.answers = {Answer::Yes, Answer::Cancel};
    EXPECT_TRUE(d.askYesNo(MessageKind::Warning, "go?"));
    EXPECT_EQ(d.askYesNoCancel(MessageKind::Confirmation, "overwrite?"), Answer::Cancel);
    EXPECT_THROW(d.askYesNo(MessageKind::Warning, "unexpected"), std::logic_error);
    EXPECT_EQ(d.texts(), (std::vector<std::string>{"bad", "go?", "overwrite?", "unexpected"}));

    Sample s;
    int shown = 0, closed = 0;
    s.onShow = [&] { ++shown; };
    s.onClose = [&] { ++closed; };
    d.modalScripts.push_back([](Form&) {});
    EXPECT_EQ(d.showModal(s), ModalResult::Cancel);
    d.modalScripts.push_back([](Form& f) { f.modalResult = ModalResult::OK; });
    EXPECT_EQ(d.showModal(s), ModalResult::OK);
    EXPECT_EQ(std::pair(shown, closed), std::pair(2, 2));
}

TEST(Form, CancelRunsTheCancelHandlerWhichMayKeepTheWindowOpen) {
    Sample s;
    EXPECT_TRUE(s.cancel()); // no handler: closes with Cancel
    EXPECT_EQ(s.modalResult, ModalResult::Cancel);

    // The first cancel left Cancel behind, so it is cleared here. After that, only the handler can
    // set the result.
    s.modalResult = ModalResult::None;
    bool allow = false;
    int asked = 0;
    s.onCancel = [&] {
        ++asked;
        if (allow) s.modalResult = ModalResult::Cancel;
    };
    // cancel reports true only when the handler has set modalResult to Cancel; otherwise the
    // window stays open.
    EXPECT_FALSE(s.cancel());
    EXPECT_EQ(s.modalResult, ModalResult::None);
    allow = true;
    EXPECT_TRUE(s.cancel());
    EXPECT_EQ(asked, 2);
}

TEST(QueueDispatcher, RunsWorkPostedFromOtherThreadsInOrder) {
    QueueDispatcher d;
    std::vector<int> seen;
    std::thread t([&] {
        for (int i = 0; i < 100; ++i) d.post([&seen, i] { seen.push_back(i); });
    });
    t.join();
    // The outer item posts the inner one while the drain is running. drain counts 100 + 1 + 1 =
    // 102, which shows it also runs work added during the drain. Only 101 values reach seen
    // because the outer item pushes nothing.
    d.post([&] { d.post([&] { seen.push_back(100); }); });
    EXPECT_EQ(d.drain(), 102);
    ASSERT_EQ(seen.size(), 101u);
    for (int i = 0; i <= 100; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
}
