// The network editor on the offscreen platform: a wired node and a variable
// added through the real widgets, then saved.
#include "mbus/Network.h"
#include "form/FakeDialogService.h"
#include "mbus/UMeter_Bus.h"
#include "ui/FormView.h"

#include "ProjectShell.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeWidget>

using namespace tessarel;
using test::keepScreenshot;

namespace {
// A project whose "M_Bus.xml" holds `network`, and the network editor loaded from it.
struct EditorOn : test::ProjectShell {
    mbus::TFNewIDNode newId{sh};
    mbus::TFMeter_Bus editor{sh, newId};
    bool loaded;
    // The base ProjectShell is built first, then newId, editor and loaded. The comma expression
    // writes M_Bus.xml before FormShow reads it, and loaded keeps FormShow's result.
    explicit EditorOn(const char* network) : loaded((dir.write("M_Bus.xml", network), editor.FormShow())) {}
};
} // namespace

class NetworkEditorUiTest : public QObject {
    Q_OBJECT
    static void type(ui::FormView& view, const char* name, const QString& text) {
        auto* e = qobject_cast<QLineEdit*>(view.widgetOf(name));
        QVERIFY2(e && e->isVisible(), name);
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    // The helper requires the button to be visible before clicking it.
    static void click(ui::FormView& view, const char* name) {
        auto* b = qobject_cast<QPushButton*>(view.widgetOf(name));
        QVERIFY2(b && b->isVisible(), name);
        QTest::mouseClick(b, Qt::LeftButton);
    }

private slots:
    void wiredNodeAndVariableAddedAndSaved() {
        test::ProjectShell project;
        // The structured binding exposes the shell's folder, fake dialogs and shared state.
        auto& [dir, dialogs, sh] = project;
        mbus::TFNewIDNode newId(sh);
        mbus::TFMeter_Bus editor(sh, newId);
        // FormShow must succeed before a view is built on the editor.
        QVERIFY(editor.FormShow());
        ui::FormView view(editor);
        view.show();
        view.activateWindow();
        // The window must be active so that setFocus inside type takes effect.
        QVERIFY(QTest::qWaitForWindowActive(&view));

        type(view, "E_New_Node_Desc", "Heat meter");
        type(view, "E_New_Node_ID_Pri", "17");
        click(view, "btn_Add_Node");
        // An empty message list means the node was accepted without an error.
        QVERIFY(dialogs.messages.empty());

        auto* tree = qobject_cast<QTreeWidget*>(view.widgetOf("TW"));
        QTreeWidgetItem* root = tree->topLevelItem(0);
        QCOMPARE(root->childCount(), 1);
        QTreeWidgetItem* node = root->child(0);
        // The node's label combines its primary ID and its description.
        QCOMPARE(node->text(0), QString("ID 17 - Heat meter"));
        // Clicking the node selects it: IND_NODO becomes 0 and the add button switches to modify.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
        QCOMPARE(editor.IND_NODO, 0);
        QCOMPARE(qobject_cast<QPushButton*>(view.widgetOf("btn_Add_Node"))->text(), QString("MODIFY NODE"));

        // Index 1 is the Variables tab, where the variable fields live.
        qobject_cast<QTabWidget*>(view.widgetOf("PC"))->setCurrentIndex(1);
        type(view, "E_New_Var_Desc", "Energy");
        type(view, "E_Tariff", "2");
        click(view, "btn_Add_Var");
        QVERIFY(dialogs.messages.empty());
        QCOMPARE(tree->topLevelItem(0)->child(0)->childCount(), 1);
        QCOMPARE(tree->topLevelItem(0)->child(0)->child(0)->text(0), QString("VAR - Energy"));
        // The new variable stays selected and in sight, on the Variables tab.
        QCOMPARE(tree->currentItem(), tree->topLevelItem(0)->child(0)->child(0));
        QVERIFY(tree->topLevelItem(0)->child(0)->isExpanded());
        QCOMPARE(qobject_cast<QTabWidget*>(view.widgetOf("PC"))->currentIndex(), 1);

        // Escape asks before the changes are lost; No keeps the window open.
        dialogs.answers.push_back(form::Answer::No);
        QTest::keyClick(view.widgetOf("E_New_Var_Desc"), Qt::Key_Escape);
        QCOMPARE(dialogs.messages.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(dialogs.messages[0].text), QString("Do you want to exit without saving changes?"));
        QVERIFY(view.isVisible());
        dialogs.answers.push_back(form::Answer::No);
        // The close box asks the same question. With No queued, close() returns false.
        QVERIFY(!view.close()); // the close box asks the same
        QCOMPARE(dialogs.messages.size(), std::size_t{2});
        QVERIFY(view.isVisible());
        dialogs.messages.clear();

        // OK saves the network. It is then read back from M_Bus.xml to check what was written.
        click(view, "Btn_OK");
        QVERIFY(!view.isVisible());
        const mbus::NetworkLoad saved = mbus::Load_Network(sh.state.files.M_Bus_File);
        QCOMPARE(saved.nodes.size(), std::size_t{1});
        QCOMPARE(saved.nodes[0].Node_ID_Primary, 17);
        QCOMPARE(QString::fromStdString(saved.nodes[0].Description), QString("Heat meter"));
        QCOMPARE(saved.nodes[0].Var_List.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(saved.nodes[0].Var_List[0].Description), QString("Energy"));
        // A variable added this way is saved as enabled, with tariff 2.
        QVERIFY(saved.nodes[0].Var_List[0].Enable);
        QCOMPARE(saved.nodes[0].Var_List[0].Tariff, 2);
    }

    void aWiderWindowWidensTheTreeAndLongLabelsScroll() {
        // A long node description, so the tree needs more than its own width.
        EditorOn on("<M-Bus_Network><Nodo Descrizione=\"Water meter of the north staircase, flat 12\" "
                    "MBus_Type=\"0\" wMBus_Add=\"0x12345678\"/></M-Bus_Network>");
        QVERIFY(on.loaded);
        mbus::TFMeter_Bus& editor = on.editor;
        ui::FormView view(editor);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* tree = qobject_cast<QTreeWidget*>(view.widgetOf("TW"));
        QWidget* tabs = view.widgetOf("PC");
        // The widths are recorded before resizing, to compare after growing and shrinking.
        const int treeWidth = tree->width(), tabsWidth = tabs->width();
        // The label is not cut: the column takes its width and the tree scrolls.
        QTreeWidgetItem* node = tree->topLevelItem(0)->child(0);
        QVERIFY(node->text(0).endsWith("flat 12"));
        QVERIFY(tree->header()->sectionSize(0) >= tree->fontMetrics().horizontalAdvance(node->text(0)));
        // The column keeps the whole label, and the tree scrolls sideways to show it.
        QVERIFY(tree->horizontalScrollBar()->maximum() > 0);

        const QSize design(834, 662);
        QCOMPARE(view.size(), design);
        keepScreenshot(view, "TFMeter_Bus-design");
        QWidget* add = view.widgetOf("btn_Add_Node");
        // The gap from the add button's bottom to its parent's bottom must stay the same when the
        // window grows.
        const int addGap = add->parentWidget()->height() - add->geometry().bottom();
        // Growing by 300 by 200: the tree takes all of the extra width, and the tabs keep their
        // width. The tabs stay 9 pixels from the right edge and 9 pixels above the OK button.
        view.resize(view.width() + 300, view.height() + 200);
        QCoreApplication::processEvents();
        keepScreenshot(view, "TFMeter_Bus-large");
        QCOMPARE(tree->width(), treeWidth + 300);
        QCOMPARE(tabs->width(), tabsWidth);
        QCOMPARE(tabs->geometry().right(), view.width() - 9);
        QCOMPARE(tabs->geometry().bottom(), view.widgetOf("Btn_OK")->geometry().top() - 9);
        QCOMPARE(add->parentWidget()->height() - add->geometry().bottom(), addGap); // at the foot of its page
        // Back to the design size, where every control is where it was designed.
        view.resize(design);
        QCoreApplication::processEvents();
        QCOMPARE(view.size(), design);
        QCOMPARE(tree->width(), treeWidth);
        // Never smaller than what shows the tabs whole.
        view.resize(100, 100);
        QCoreApplication::processEvents();
        keepScreenshot(view, "TFMeter_Bus-small");
        QVERIFY(view.width() < design.width());
        QVERIFY(view.rect().contains(tabs->geometry()));
        QVERIFY(view.rect().contains(view.widgetOf("Btn_Cancel")->geometry()));
        QVERIFY(view.rect().contains(view.widgetOf("Btn_ImportNet")->geometry()));
        QVERIFY(!tree->geometry().intersects(tabs->geometry()));

        // Left enlarged, it opens again at its design size.
        view.resize(design + QSize(200, 100));
        view.close();
        // Reopened after being left enlarged, the window comes back at its design size, with
        // minimums no larger than that size.
        QVERIFY(editor.FormShow());
        ui::FormView again(editor);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.size(), design);
        QVERIFY(again.minimumWidth() < design.width());
        QVERIFY(again.minimumHeight() <= design.height());
    }

    // Reopened with nothing selected, the node fields hold no earlier node's
    // values, and Tab goes from the tree through the fields to the buttons.
    void nothingSelectedClearsTheNodeFieldsAndTabEndsOnTheButtons() {
        // A network with one node whose primary ID is 5.
        EditorOn on("<M-Bus_Network><Nodo Descrizione=\"Heat\" MBus_Type=\"1\" ID_Primary=\"5\" "
                    "ID_Secondary=\"12345678\"/></M-Bus_Network>");
        QVERIFY(on.loaded);
        mbus::TFMeter_Bus& editor = on.editor;
        form::FakeDialogService& dialogs = on.dialogs;
        // Selecting node 0 fills the node fields from that node, including "5".
        editor.select(0);
        QCOMPARE(QString::fromStdString(editor.find("E_New_Node_ID_Pri")->text), QString("5"));
        // FormShow opens with nothing selected, so the button reads ADD NODE and the ID fields are
        // empty.
        QVERIFY(editor.FormShow());
        ui::FormView view(editor);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QCOMPARE(qobject_cast<QPushButton*>(view.widgetOf("btn_Add_Node"))->text(), QString("ADD NODE"));
        for (const char* id : {"E_New_Node_ID_Pri", "E_New_Node_ID_Sec"})
            QVERIFY2(qobject_cast<QLineEdit*>(view.widgetOf(id))->text().isEmpty(), id);
        type(view, "E_New_Node_ID_Pri", "6");
        click(view, "btn_Add_Node");
        QVERIFY(dialogs.messages.empty());
        // Adding ID 6 gives two nodes, with no message shown.
        QCOMPARE(editor.Nodi_List.size(), std::size_t{2});

        // Tab from the tree, once round the window.
        editor.select(-1);
        view.refresh();
        view.widgetOf("TW")->setFocus();
        QStringList order;
        // Tab is pressed at most 60 times, stopping once Btn_ImportNet has the focus. Each focused
        // widget's name is recorded.
        for (int i = 0; i < 60 && !order.contains("Btn_ImportNet"); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        keepScreenshot(view, "TFMeter_Bus-tab-end");
        const qsizetype add = order.indexOf("btn_Add_Node"), ok = order.indexOf("Btn_OK"),
                        cancel = order.indexOf("Btn_Cancel"), import = order.indexOf("Btn_ImportNet");
        // The buttons come after the add button in this order: OK, Cancel, then Import.
        QVERIFY2(add >= 0 && add < ok && ok < cancel && cancel < import, qPrintable(order.join(' ')));
        // Every node field comes before the add button in the Tab order.
        for (const char* field : {"CB_Enable_Node", "E_New_Node_Desc", "CB_MBus_Type", "E_New_Node_ID_Pri"})
            QVERIFY2(order.indexOf(field) >= 0 && order.indexOf(field) < add, field);
    }
};

QTEST_MAIN(NetworkEditorUiTest)
#include "NetworkEditorUiTest.moc"
