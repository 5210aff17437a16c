// The topic window on the offscreen platform: a row filled through the
// grid's cell editors, then saved.
#include "mqtt/TopicFile.h"
#include "mqtt/UMQTT_Set_Topic.h"
#include "ui/FormView.h"

#include "ProjectShell.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

using namespace tessarel;

class TopicUiTest : public QObject {
    Q_OBJECT
    // Opens the cell's editor, lets `edit` work on it, and commits with Enter.
    template <class Editor, class Edit> static void editCell(QTableWidget* t, int row, int col, Edit edit) {
        t->setCurrentCell(row, col);
        t->editItem(t->item(row, col));
        auto* editor = qobject_cast<Editor*>(QApplication::focusWidget());
        QVERIFY2(editor, "no cell editor");
        edit(editor);
        QTest::keyClick(editor, Qt::Key_Return);
    }

private slots:
    void gridScrollsInItsPageAndTheWindowKeepsEveryControlInSight() {
        test::ProjectShell project;
        auto& [dir, dialogs, sh] = project;
        mqtt::TFTopicTemplate tmpl(sh);
        mqtt::TFMQTT_Set_Topic window(sh, tmpl);
        QVERIFY(window.FormShow());
        ui::FormView view(window);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* table = qobject_cast<QTableWidget*>(view.widgetOf("ACG_Pub"));
        QVERIFY(table);
        // The grid fills its page, so its scroll bars are on screen: 1024 rows scroll.
        QVERIFY(table->parentWidget()->rect().contains(table->geometry()));
        QVERIFY(table->verticalScrollBar()->isVisible());

        // The smallest window still shows the whole button row and the tick box.
        view.resize(200, 100);
        QCoreApplication::processEvents();
        for (const char* name : {"Btn_PasteRow", "CB_Allow_CR_LF", "Btn_OK"}) {
            QWidget* w = view.widgetOf(name);
            QVERIFY2(view.rect().contains(w->geometry()), name);
        }
        QVERIFY(view.width() < 1100 && view.height() < 337); // smaller than designed, all the same
        // Columns wider than the narrowed grid (a topic column sized to a long topic) bring its horizontal scroll bar.
        QVERIFY(table->parentWidget()->rect().contains(table->geometry()));
        QVERIFY(!table->horizontalScrollBar()->isVisible());
        view.run([&] { window.ACG_Pub.column(mqtt::PubTopic).width = 900; });
        QTRY_VERIFY(table->horizontalScrollBar()->isVisible());
        view.run([&] { window.ACG_Pub.column(mqtt::PubTopic).width = 300; });
        view.resize(1100, 337);
        QCoreApplication::processEvents();

        // Row numbers and tick boxes sit in the middle of their cells; a click there ticks.
        QCOMPARE(table->verticalHeaderItem(0)->textAlignment(), int(Qt::AlignCenter));
        const int retained = mqtt::PubRetained - 1;
        const QRect cell = table->visualRect(table->model()->index(1, retained));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(3, cell.height() / 2));
        QVERIFY(window.ACG_Pub.cell(mqtt::PubRetained, 2) != "Y"); // beside the box: not ticked
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(QString::fromStdString(window.ACG_Pub.cell(mqtt::PubRetained, 2)), QString("Y"));
    }

    void rowFilledThroughTheCellEditorsIsSaved() {
        test::ProjectShell project;
        auto& [dir, dialogs, sh] = project;
        mqtt::TFTopicTemplate tmpl(sh);
        mqtt::TFMQTT_Set_Topic window(sh, tmpl);
        QVERIFY(window.FormShow());
        ui::FormView view(window);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));

        auto* table = qobject_cast<QTableWidget*>(view.widgetOf("ACG_Pub"));
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 1024);
        QVERIFY(table->isColumnHidden(mqtt::PubDataType - 1));
        editCell<QLineEdit>(table, 0, mqtt::PubTopic - 1, [](QLineEdit* e) { QTest::keyClicks(e, "site/$PRIMARY$/energy"); });
        editCell<QComboBox>(table, 0, mqtt::PubQoS - 1, [](QComboBox* box) { box->setCurrentIndex(2); });
        editCell<QLineEdit>(table, 0, mqtt::PubMnemonic - 1, [](QLineEdit* e) { QTest::keyClicks(e, "Energy"); });
        table->item(0, mqtt::PubRetained - 1)->setCheckState(Qt::Checked);
        QCOMPARE(QString::fromStdString(window.ACG_Pub.cell(mqtt::PubTopic, 1)), QString("site/$PRIMARY$/energy"));

        QTest::mouseClick(qobject_cast<QPushButton*>(view.widgetOf("Btn_OK")), Qt::LeftButton);
        QVERIFY(!view.isVisible());
        const mqtt::TopicData saved = mqtt::loadTopicFile(sh.state.files.MQTT_Set_Topic_File).data;
        QCOMPARE(saved.pub.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(saved.pub[0][mqtt::PubTopic - 1]), QString("site/$PRIMARY$/energy"));
        QCOMPARE(QString::fromStdString(saved.pub[0][mqtt::PubRetained - 1]), QString("Y"));
        QCOMPARE(QString::fromStdString(saved.pub[0][mqtt::PubQoS - 1]), QString("2"));
        QCOMPARE(QString::fromStdString(saved.pub[0][mqtt::PubMnemonic - 1]), QString("Energy"));
    }
};

QTEST_MAIN(TopicUiTest)
#include "TopicUiTest.moc"
