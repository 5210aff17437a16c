// Drives the real main window on the offscreen platform.
#include "form/FakeDialogService.h"
#include "app/Application.h"
#include "ui/FormView.h"
#include "ui/QtServices.h"

#include "HttpTestServer.h"
#include "support/RecordingBrowser.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace tessarel;
using test::RecordingBrowser;

namespace {
// The application started in a temporary program folder, its main window shown.
struct ShownApp {
    QTemporaryDir dir;
    form::FakeDialogService dialogs;
    RecordingBrowser browser;
    ui::QtDispatcher dispatcher;
    // Members are built in declaration order, so dialogs, browser and dispatcher exist before app
    // receives them.
    shell::Application app{dialogs, &browser, &dispatcher};
    std::unique_ptr<ui::FormView> view;
    explicit ShownApp(shell::StepActions actions = {}) {
        // The temporary folder serves as the program folder, so files the app writes land in dir.
        app.start(dir.path().toStdString());
        // Step actions are installed after start, and the main form's view is built only after
        // that.
        app.FTessareleFirmWare.setStepActions(std::move(actions));
        view = std::make_unique<ui::FormView>(app.FTessareleFirmWare, true);
        view->show();
    }
    QPushButton* button(const char* name) const { return qobject_cast<QPushButton*>(view->widgetOf(name)); }
    QLabel* label(const char* name) const { return qobject_cast<QLabel*>(view->widgetOf(name)); }
};
} // namespace

class MainWindowUiTest : public QObject {
    Q_OBJECT
private slots:
    void stepWithoutProjectShowsTheErrorThroughTheDialogService() {
        bool shown = false;
        // parGen records whether the step ran. Without a project it must not run.
        ShownApp a({.parGen = [&] { shown = true; }});
        auto& dialogs = a.dialogs;
        QVERIFY(QTest::qWaitForWindowExposed(a.view.get()));
        QCOMPARE(a.view->size(), QSize(694, 440));
        QCOMPARE(a.view->windowTitle(), QString("Tavlen - Configurator ZQ5280 - M-Bus Master / MQTT "));

        auto* button = a.button("Btn_Prm_Gen");
        QVERIFY(button);
        QVERIFY(button->isEnabled());
        QCOMPARE(button->text(), QString("Set Communication"));
        QCOMPARE(button->geometry(), QRect(80, 156, 170, 36));
        QCOMPARE(button->toolTip(), QString("Set the main parameters of Protocols"));
        QCOMPARE(a.label("L_Name_Conf")->text(), QString("None Configuration Opened "));
        QVERIFY(!a.button("Btn_MBus")->isEnabled());
        // The caption is shown as is: Qt's "&&" is one "&".
        QCOMPARE(a.button("Btn_ScanDecode")->text(), QString("Scan && Decode"));

        QTest::mouseClick(button, Qt::LeftButton);
        // The step was blocked, and the fake service recorded a single error message instead.
        QVERIFY(!shown);
        QCOMPARE(dialogs.messages.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(dialogs.messages[0].text), QString("Error! Project not Valid"));
        QVERIFY(dialogs.messages[0].kind == form::MessageKind::Error);
    }

    void newProjectThroughTheButtonUpdatesTheLabels() {
        ShownApp a;
        // The queued script runs when the app shows the new-project dialog modally. It fills in
        // the name and presses OK. The static_cast assumes that form is a TFNew_Project.
        a.dialogs.modalScripts.push_back([](form::Form& f) {
            auto& d = static_cast<shell::TFNew_Project&>(f);
            d.E_New_Proj.text = "Site";
            d.Btn_OKClick();
        });
        QTest::mouseClick(a.button("Btn_New"), Qt::LeftButton);
        QCOMPARE(a.label("L_Name_Conf_L2")->text(), QString("Site"));
        // Creating the project also makes PROJECTS/Site/bin in the program folder.
        QVERIFY(QDir(a.dir.filePath("PROJECTS/Site/bin")).exists());
    }

    void clickOnTheVendorAddressOpensTheHomePage() {
        ShownApp a;
        QVERIFY(QTest::qWaitForWindowExposed(a.view.get()));
        QLabel* address = a.label("L_Tavlen");
        QCOMPARE(address->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(address, Qt::LeftButton);
        // The click reaches the recording browser exactly once.
        QCOMPARE(a.browser.opened.size(), std::size_t{1});
        QVERIFY(a.browser.opened[0].find("/HOME/default.asp?frompg=ZQ5280") != std::string::npos);
    }

    void updateNoticeFromTheTimerIsALinkToTheDownloadPage() {
        test::HttpTestServer server("Ver. 2.000");
        ShownApp a;
        QVERIFY(QTest::qWaitForWindowExposed(a.view.get()));
        // Vendor_Site is pointed at the local server, which answers with the version text given
        // above.
        a.app.shell.state.Vendor_Site = server.site();
        QLabel* notice = a.label("LL_Update");
        QVERIFY(!notice->isVisible());
        // onTimer is called directly instead of waiting for a tick. The check finishes later, so
        // QTRY waits up to 15 s for the notice to appear.
        a.app.FTessareleFirmWare.Timer_Update.onTimer(); // as a tick would
        QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), 15000);
        QCOMPARE(notice->text(), QString("New Version Available. Click Here for more Details"));
        // The notice fits between the title and the header buttons.
        QVERIFY(!notice->geometry().intersects(a.button("Btn_Info")->geometry()));
        test::keepScreenshot(*a.view, "TFTessareleFirmWare-update");
        QTest::mouseClick(notice, Qt::LeftButton);
        // Clicking the notice opens the download page on the same server, exactly once.
        QCOMPARE(a.browser.opened, std::vector<std::string>{server.site() + "/Home/download/download.asp#ZG5280"});
    }

    void closeButtonClosesAndWritesTheSettings() {
        ShownApp a;
        QTest::mouseClick(a.button("Btn_Close"), Qt::LeftButton);
        QVERIFY(!a.view->isVisible());
        // Closing writes Tessarel.xml into the program folder.
        QVERIFY(QFile::exists(a.dir.filePath("Tessarel.xml")));
    }
};

QTEST_MAIN(MainWindowUiTest)
#include "MainWindowUiTest.moc"
