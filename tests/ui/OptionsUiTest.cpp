// The options and About windows as real widgets: language slots and links
// clicked with the mouse, the version check answered through the Qt dispatcher.
#include "form/FakeDialogService.h"
#include "app/Application.h"
#include "ui/FormView.h"
#include "ui/QtServices.h"

#include "HttpTestServer.h"
#include "support/RecordingBrowser.h"
#include "support/Screenshot.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace tessarel;
using test::keepScreenshot;
using test::RecordingBrowser;

namespace {

// Builds a temporary application folder, starts the application on it and turns on internet and
// update. Members are initialised in declaration order, so dialogs, browser and dispatcher exist
// before app receives them. They are destroyed in reverse, so app goes first.
struct StartedApp {
    QTemporaryDir dir;
    form::FakeDialogService dialogs;
    RecordingBrowser browser;
    ui::QtDispatcher dispatcher;
    shell::Application app{dialogs, &browser, &dispatcher};
    StartedApp() {
        // The language files are created empty; the test below expects the flag of slot 2 to be
        // shown and slot 4 to be hidden.
        QDir(dir.path()).mkpath("LANGUAGE");
        for (const char* name : {"Deutsch.lng", "English.lng", "Italiano.lng"}) {
            QFile f(dir.filePath(QString("LANGUAGE/") + name));
            // QVERIFY returns from the enclosing function on failure. Here that means the
            // constructor stops early and the application is never started, so later checks fail
            // too.
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // A solid 48x48 bitmap saved as the default flag; the language test checks that the flag
        // label ends up with a non-null pixmap.
        QImage flag(48, 48, QImage::Format_RGB32);
        flag.fill(QColor(40, 90, 160));
        QVERIFY(flag.save(dir.filePath("LANGUAGE/DefaultFlag.bmp"), "BMP"));
        app.start(dir.path().toStdString());
        // Both switches are set on the started shell; the manual check test expects
        // Btn_Check_Update to be enabled before it is clicked.
        app.shell.state.enable_internet = app.shell.state.enable_update = true;
    }
};
} // namespace

class OptionsUiTest : public QObject {
    Q_OBJECT
private slots:
    // Both the label and the flag of slot 2 react to a click, and each click asks for
    // confirmation. Return then closes the form with OK.
    void languageSlotsAreClickedWithTheMouse() {
        StartedApp a;
        shell::TFSoftOptions& options = *a.app.FSoftOptions;
        options.FormShow();
        ui::FormView view(options);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.size(), QSize(509, 373));
        auto* flag = qobject_cast<QLabel*>(view.widgetOf("I_L2"));
        QVERIFY(flag && flag->isVisible() && !flag->pixmap().isNull());
        QVERIFY(!view.widgetOf("I_L4")->isVisible());
        keepScreenshot(view, "TFSoftOptions-languages");

        // One scripted No per click. With No the language stays English, which is why both prompts
        // read "from English to English".
        a.dialogs.answers = {form::Answer::No, form::Answer::No};
        QTest::mouseClick(view.widgetOf("L_L2"), Qt::LeftButton);
        QTest::mouseClick(flag, Qt::LeftButton);
        QCOMPARE(a.dialogs.texts(), (std::vector<std::string>{
                                        "Do you want to change the Language from English to English?",
                                        "Do you want to change the Language from English to English?"}));

        // Enter presses OK.
        QTest::keyClick(&view, Qt::Key_Return);
        QVERIFY(options.modalResult == form::ModalResult::OK);
        QVERIFY(!view.isVisible());
    }

    void manualCheckAnswersThroughTheDispatcherAndTheLinkIsClicked() {
        StartedApp a;
        test::HttpTestServer server("Ver. 2.000");
        // The vendor site points at the local server, so the version check and the link both go
        // there.
        a.app.shell.state.Vendor_Site = server.site();
        shell::TFSoftOptions& options = *a.app.FSoftOptions;
        options.FormShow();
        ui::FormView view(options);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The update controls sit on the second tab of PC_Options.
        qobject_cast<QTabWidget*>(view.widgetOf("PC_Options"))->setCurrentIndex(1);
        auto* check = qobject_cast<QPushButton*>(view.widgetOf("Btn_Check_Update"));
        auto* notice = qobject_cast<QLabel*>(view.widgetOf("LL_Check_Update"));
        QVERIFY(check->isEnabled());
        QVERIFY(!notice->isVisible());

        QTest::mouseClick(check, Qt::LeftButton);
        QVERIFY(!check->isEnabled());
        QCOMPARE(view.cursor().shape(), Qt::BusyCursor);
        // QTRY_VERIFY_WITH_TIMEOUT keeps processing events while it polls, which lets the Qt
        // dispatcher deliver the answer; 15 s is only an upper bound.
        QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), 15000);
        QCOMPARE(notice->text(), QString("New Version Available. Click Here for more Details"));
        QVERIFY(check->isEnabled());
        QCOMPARE(view.cursor().shape(), Qt::ArrowCursor);
        keepScreenshot(view, "TFSoftOptions-connection");

        QTest::mouseClick(notice, Qt::LeftButton);
        // The link is the vendor site followed by the fixed download path and anchor, and it goes
        // to the recording browser instead of a real one.
        QCOMPARE(a.browser.opened, std::vector<std::string>{server.site() + "/Home/download/download.asp#ZG5280"});
        QTest::keyClick(&view, Qt::Key_Escape);
        QVERIFY(options.modalResult == form::ModalResult::Cancel);
    }

    // The logo and the address label each open one page in the recording browser, so two clicks
    // give two entries.
    void aboutLogoAndAddressOpenTheHomePage() {
        StartedApp a;
        ui::FormView view(*a.app.FAbout);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.size(), QSize(425, 148));
        QTest::mouseClick(view.widgetOf("Image2"), Qt::LeftButton);
        QTest::mouseClick(view.widgetOf("Label4"), Qt::LeftButton);
        QCOMPARE(a.browser.opened.size(), std::size_t{2});
        QVERIFY(qobject_cast<QLabel*>(view.widgetOf("Label4"))->font().underline());
        QTest::keyClick(&view, Qt::Key_Return);
        QVERIFY(a.app.FAbout->modalResult == form::ModalResult::OK);
    }
};

QTEST_MAIN(OptionsUiTest)
#include "OptionsUiTest.moc"
