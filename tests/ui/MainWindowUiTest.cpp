// Drives the real main window on the offscreen platform.
#include "form/FakeDialogService.h"
#include "shell/Application.h"
#include "ui/FormView.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace tessarel;

class MainWindowUiTest : public QObject {
    Q_OBJECT
private slots:
    void stepWithoutProjectShowsTheErrorThroughTheDialogService() {
        QTemporaryDir dir;
        form::FakeDialogService dialogs;
        shell::Application app(dialogs, nullptr);
        app.start(dir.path().toStdString());
        bool shown = false;
        app.FTessareleFirmWare.setStepActions({.parGen = [&] { shown = true; }});

        ui::FormView view(app.FTessareleFirmWare, true);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.size(), QSize(694, 440));
        QCOMPARE(view.windowTitle(), QString("Tavlen - Configurator ZQ5280 - M-Bus Master / MQTT "));

        auto* button = qobject_cast<QPushButton*>(view.widgetOf("Btn_Prm_Gen"));
        QVERIFY(button);
        QVERIFY(button->isEnabled());
        QCOMPARE(button->text(), QString("Set Communication"));
        QCOMPARE(button->geometry(), QRect(80, 156, 170, 36));
        QCOMPARE(button->toolTip(), QString("Set the main parameters of Protocols"));
        auto* label = qobject_cast<QLabel*>(view.widgetOf("L_Name_Conf"));
        QCOMPARE(label->text(), QString("None Configuration Opened "));
        QVERIFY(!view.widgetOf("Btn_MBus")->isEnabled());
        // The caption is shown as is: Qt's "&&" is one "&".
        QCOMPARE(qobject_cast<QPushButton*>(view.widgetOf("Btn_ScanDecode"))->text(), QString("Scan && Decode"));

        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!shown);
        QCOMPARE(dialogs.messages.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(dialogs.messages[0].text), QString("Error! Project not Valid"));
        QVERIFY(dialogs.messages[0].kind == form::MessageKind::Error);
    }

    void newProjectThroughTheButtonUpdatesTheLabels() {
        QTemporaryDir dir;
        form::FakeDialogService dialogs;
        shell::Application app(dialogs, nullptr);
        app.start(dir.path().toStdString());
        ui::FormView view(app.FTessareleFirmWare, true);
        view.show();
        dialogs.modalScripts.push_back([](form::Form& f) {
            auto& d = static_cast<shell::TFNew_Project&>(f);
            d.E_New_Proj.text = "Site";
            d.Btn_OKClick();
        });
        QTest::mouseClick(qobject_cast<QPushButton*>(view.widgetOf("Btn_New")), Qt::LeftButton);
        QCOMPARE(qobject_cast<QLabel*>(view.widgetOf("L_Name_Conf_L2"))->text(), QString("Site"));
        QVERIFY(QDir(dir.filePath("PROJECTS/Site/bin")).exists());
    }

    void closeButtonClosesAndWritesTheSettings() {
        QTemporaryDir dir;
        form::FakeDialogService dialogs;
        shell::Application app(dialogs, nullptr);
        app.start(dir.path().toStdString());
        ui::FormView view(app.FTessareleFirmWare, true);
        view.show();
        QTest::mouseClick(qobject_cast<QPushButton*>(view.widgetOf("Btn_Close")), Qt::LeftButton);
        QVERIFY(!view.isVisible());
        QVERIFY(QFile::exists(dir.filePath("Tessarel.xml")));
    }
};

QTEST_MAIN(MainWindowUiTest)
#include "MainWindowUiTest.moc"
