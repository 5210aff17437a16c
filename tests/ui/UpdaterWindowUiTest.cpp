// The updater's window on the offscreen platform: an outcome of any length
// is shown whole inside the window, below the progress bar, and the status
// line tells how the run ended.
#include "support/Screenshot.h"
#include "updater/Window.h"

#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace tessarel;

class UpdaterWindowUiTest : public QObject {
    Q_OBJECT
private slots:
    void outcomeIsShownWholeBelowTheBar_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("scrolls");
        const QString line = QStringLiteral("No answer from 127.0.0.9 port 1470 after 3 attempts of 2000 ms each. ");
        QTest::newRow("completed") << QString() << false;
        QTest::newRow("one line") << QStringLiteral("No answer from 127.0.0.9.") << false;
        QTest::newRow("wrapped") << line.repeated(5) << false;
        QTest::newRow("longer than the screen") << line.repeated(200) << true;
        QTest::newRow("markup") << QStringLiteral("QoS=\"<a href=\"https://tavlen.example\">2</a>\"") << false;
    }
    void outcomeIsShownWholeBelowTheBar() {
        QFETCH(QString, error);
        QFETCH(bool, scrolls);
        updater::UpdaterWindow window(QStringLiteral("Update"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.showStep(0, QStringLiteral("Operation 1 of 2: connecting to 127.0.0.9"));
        window.showOutcome(error.toStdString());
        QCoreApplication::processEvents();
        test::keepScreenshot(window, QStringLiteral("Ethernet_Update-%1").arg(QTest::currentDataTag()));

        auto* step = window.findChild<QLabel*>("L_Step");
        auto* bar = window.findChild<QProgressBar*>("PB_Progress");
        auto* area = window.findChild<QScrollArea*>("SB_Outcome");
        auto* outcome = window.findChild<QLabel*>("L_Outcome");
        QVERIFY(step && bar && area && outcome);
        QCOMPARE(outcome->text(), error.isEmpty() ? QStringLiteral("Update completed.") : error);
        QCOMPARE(outcome->textFormat(), Qt::PlainText);
        if (error.isEmpty()) QCOMPARE(bar->value(), 1000);
        else QCOMPARE(step->text(), QStringLiteral("The update failed."));
        // Inside the window, below the bar, above the Close button.
        QVERIFY(window.rect().contains(area->geometry()));
        QVERIFY(area->geometry().top() > bar->geometry().bottom());
        QVERIFY(area->geometry().bottom() < window.findChild<QWidget*>("Btn_Close")->geometry().top());
        // Whole, or scrolled within its area when longer than the screen has room for.
        QCOMPARE(area->verticalScrollBar()->maximum() > 0, scrolls);
        if (!scrolls) QVERIFY(area->viewport()->height() >= outcome->heightForWidth(area->viewport()->width()));
        QVERIFY(window.height() <= window.screen()->availableGeometry().height());
    }
};

QTEST_MAIN(UpdaterWindowUiTest)
#include "UpdaterWindowUiTest.moc"
