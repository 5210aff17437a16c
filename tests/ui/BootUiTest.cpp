// The update window on the offscreen platform: the "." key between the
// octets, Tab order, Escape, and the window locked while the check runs.
#include "support/Screenshot.h"
#include "form/FakeDialogService.h"
#include "shell/Shell.h"
#include "ui/FormView.h"
#include "ui/QtServices.h"
#include "update/UBoot.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

using namespace tessarel;

namespace {
// Answers after a while, so that the window can be seen waiting.
class SlowEcho : public platform::EchoTransport {
public:
    std::atomic<int> requests{0};
    platform::EchoResult echo(const std::string&, std::span<const std::uint8_t>, std::chrono::milliseconds) override {
        ++requests;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return {platform::EchoResult::Status::Timeout, ""};
    }
    // Each request counts as three seconds: two of them end the check.
    std::chrono::steady_clock::time_point now() const override {
        return std::chrono::steady_clock::time_point{} + std::chrono::seconds(3 * requests.load());
    }
};

struct Shown {
    QTemporaryDir dir;
    form::FakeDialogService dialogs;
    shell::Shell sh{dialogs};
    ui::QtDispatcher dispatcher;
    SlowEcho echo;
    update::TFBoot boot{sh, &dispatcher, &echo};
    std::unique_ptr<ui::FormView> view;
    Shown() {
        sh.Language_Table.resetToBuiltIn();
        sh.state.setProgramFolder(dir.path().toStdString());
        sh.state.Last_IP_Address = "10.0.0.9";
        boot.FormShow();
        view = std::make_unique<ui::FormView>(boot);
        view->show();
    }
    QLineEdit* edit(int i) const { return qobject_cast<QLineEdit*>(view->widgetOf("E_IP" + std::to_string(i))); }
};
} // namespace

class BootUiTest : public QObject {
    Q_OBJECT
private slots:
    void dotMovesOnAndTabFollowsTheControls() {
        Shown s;
        QVERIFY(QTest::qWaitForWindowExposed(s.view.get()));
        QCOMPARE(s.view->size(), QSize(449, 230));
        QVERIFY(s.edit(1)->hasFocus());
        QCOMPARE(s.edit(1)->text(), QString("10"));
        s.edit(1)->selectAll();
        QTest::keyClicks(s.edit(1), "192.");
        QCOMPARE(s.edit(1)->text(), QString("192"));
        QVERIFY(s.edit(2)->hasFocus()); // with its text selected: typing replaces it
        QTest::keyClicks(QApplication::focusWidget(), "168.");
        QCOMPARE(s.edit(2)->text(), QString("168"));
        QVERIFY(s.edit(3)->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), "1.");
        QVERIFY(s.edit(4)->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), "20.");
        QVERIFY(s.edit(4)->hasFocus()); // the last octet keeps the focus, and no "."
        QCOMPARE(s.boot.ipAddress(), std::string("192.168.1.20"));
        // Tab from the last octet goes on to the options, then the buttons.
        s.edit(4)->setFocus();
        QTest::keyClick(s.edit(4), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), s.view->widgetOf("CB_Update_Options"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), s.view->widgetOf("CB_Update_Option_Read_Back"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), s.view->widgetOf("Btn_Cancel"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), s.view->widgetOf("Btn_Update"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), s.view->widgetOf("Btn_Memory_Map"));
        test::keepScreenshot(*s.view, "TFBoot-typed");
    }

    void enterChecksWhileTheWindowStaysLockedAndEscapeCloses() {
        Shown s;
        QVERIFY(QTest::qWaitForWindowExposed(s.view.get()));
        QTest::keyClick(s.edit(1), Qt::Key_Return); // the default button: Execute Update
        QVERIFY(s.boot.working());
        QVERIFY(!s.view->isEnabled());
        QTest::keyClick(s.view.get(), Qt::Key_Escape);
        s.view->close();
        QVERIFY(s.view->isVisible()); // neither Escape nor the close box ends the wait
        QTRY_VERIFY_WITH_TIMEOUT(!s.boot.working(), 10000);
        QVERIFY(s.view->isEnabled());
        QCOMPARE(s.dialogs.texts(), std::vector<std::string>{"Device Not Found!"});
        QTest::keyClick(s.edit(1), Qt::Key_Escape);
        QVERIFY(!s.view->isVisible());
        QCOMPARE(s.boot.modalResult, form::ModalResult::Cancel);
    }
};

QTEST_MAIN(BootUiTest)
#include "BootUiTest.moc"
