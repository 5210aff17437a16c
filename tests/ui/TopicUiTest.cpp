// The topic window on the offscreen platform: a row filled through the
// grid's cell editors, then saved.
#include "mqtt/TopicFile.h"
#include "mqtt/UMQTT_Set_Topic.h"
#include "ui/FormView.h"

#include "ProjectShell.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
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
