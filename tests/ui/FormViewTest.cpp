// The generic binding: widgets mirror the models and events reach the handlers.
#include "form/Form.h"
#include "ui/FormView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

using namespace tessarel;

namespace {
class Sample : public form::Form {
public:
    Sample()
        : form::Form("Sample"),
          edit(add(form::Kind::Edit, "E_Name")),
          tick(add(form::Kind::CheckBox, "CB_On")),
          combo(add(form::Kind::ComboBox, "CB_Kind")),
          list(add(form::Kind::ListBox, "LB")),
          ok(add(form::Kind::Button, "Btn_OK")),
          grid(addGrid("ACG")),
          tree(addTree("TW")) {
        clientWidth = 500;
        clientHeight = 400;
        edit.bounds = {10, 10, 200, 22};
        tick.bounds = {10, 40, 200, 22};
        combo.bounds = {10, 70, 200, 22};
        combo.items = {"one", "two"};
        combo.itemIndex = 0;
        list.bounds = {250, 10, 200, 80};
        ok.bounds = {10, 100, 80, 30};
        ok.caption = "OK";
        ok.onClick = [this] { modalResult = form::ModalResult::OK; };
        grid.bounds = {10, 140, 480, 120};
        grid.resize(4, 4);
        grid.setCell(1, 0, "Topic");
        grid.setCell(2, 0, "Retained");
        grid.setCell(3, 0, "QoS");
        grid.column(2).editor = form::CellEditor::CheckBox;
        grid.column(3).editor = form::CellEditor::ComboBox;
        grid.column(3).comboItems = {"0", "1", "2"};
        grid.column(3).headerHint = "Quality of service";
        for (int r = 1; r < 4; ++r) {
            grid.setCell(0, r, std::to_string(r));
            grid.setCell(2, r, "N");
        }
        tree.bounds = {10, 270, 480, 120};
        auto& node = tree.root().addChild();
        node.texts = {"Meter"};
        node.hasCheckBox = true;
    }
    form::Control& edit;
    form::Control& tick;
    form::Control& combo;
    form::Control& list;
    form::Control& ok;
    form::Grid& grid;
    form::Tree& tree;
};
} // namespace

class FormViewTest : public QObject {
    Q_OBJECT
private slots:
    void widgetsFollowTheModelAndEventsReachIt() {
        Sample s;
        int edits = 0, cellEdits = 0, checks = 0;
        s.edit.onChange = [&] { ++edits; };
        s.grid.onCellEdited = [&](int, int) { ++cellEdits; };
        s.tree.onChecked = [&](form::TreeNode&) { ++checks; };
        ui::FormView view(s);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        auto* edit = qobject_cast<QLineEdit*>(view.widgetOf("E_Name"));
        QTest::keyClicks(edit, "abc");
        QCOMPARE(QString::fromStdString(s.edit.text), QString("abc"));
        QCOMPARE(edits, 3);

        qobject_cast<QCheckBox*>(view.widgetOf("CB_On"))->click();
        QVERIFY(s.tick.checked);

        // Model changes reach the widgets after any handler.
        s.list.items = {"x", "y"};
        s.list.itemIndex = 1;
        s.combo.itemIndex = 1;
        s.grid.setCell(1, 2, "meters/1");
        view.refresh();
        QCOMPARE(qobject_cast<QListWidget*>(view.widgetOf("LB"))->currentRow(), 1);
        QCOMPARE(qobject_cast<QComboBox*>(view.widgetOf("CB_Kind"))->currentText(), QString("two"));
        auto* table = qobject_cast<QTableWidget*>(view.widgetOf("ACG"));
        QCOMPARE(table->item(1, 0)->text(), QString("meters/1"));
        QCOMPARE(table->horizontalHeaderItem(2)->toolTip(), QString("Quality of service"));

        // A tick-box cell writes "Y"; a text cell writes its text.
        table->item(0, 1)->setCheckState(Qt::Checked);
        QCOMPARE(QString::fromStdString(s.grid.cell(2, 1)), QString("Y"));
        table->item(0, 0)->setText("typed");
        QCOMPARE(QString::fromStdString(s.grid.cell(1, 1)), QString("typed"));
        QCOMPARE(cellEdits, 2);

        auto* tree = qobject_cast<QTreeWidget*>(view.widgetOf("TW"));
        tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
        QVERIFY(s.tree.root().children()[0]->check == form::CheckState::Checked);
        QCOMPARE(checks, 1);

        QTest::mouseClick(qobject_cast<QPushButton*>(view.widgetOf("Btn_OK")), Qt::LeftButton);
        QVERIFY(s.modalResult == form::ModalResult::OK);
        QVERIFY(!view.isVisible());
    }

    void acceleratorMarksFollowTheCaptionConvention() {
        Sample s;
        s.ok.caption = "&Save && close";
        ui::FormView view(s);
        QCOMPARE(qobject_cast<QPushButton*>(view.widgetOf("Btn_OK"))->text(), QString("&Save && close"));
        s.ok.showAccelChar = false;
        view.refresh();
        QCOMPARE(qobject_cast<QPushButton*>(view.widgetOf("Btn_OK"))->text(), QString("&&Save &&&& close"));
    }

    void keyPressHandlerCanConsumeTheKey() {
        Sample s;
        s.edit.onKeyPress = [](char32_t& key) {
            if (key < U'0' || key > U'9') key = 0;
        };
        ui::FormView view(s);
        view.show();
        QTest::keyClicks(qobject_cast<QLineEdit*>(view.widgetOf("E_Name")), "a1b2");
        QCOMPARE(QString::fromStdString(s.edit.text), QString("12"));
    }
};

QTEST_MAIN(FormViewTest)
#include "FormViewTest.moc"
