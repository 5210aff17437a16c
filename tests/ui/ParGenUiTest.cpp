// The parameter window on the offscreen platform: typing into the octet
// boxes through the real widgets and confirming.
#include "params/ParGenFile.h"
#include "params/UParGen.h"
#include "ui/FormView.h"

#include "ProjectShell.h"

#include <QApplication>
#include <algorithm>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tessarel;

class ParGenUiTest : public QObject {
    Q_OBJECT
private slots:
    void typedAddressFillsTheOctetsAndOkWritesTheFile() {
        test::ProjectShell project;
        auto& [dir, dialogs, sh] = project;
        params::TFParGen window(sh);
        window.FormShow();
        ui::FormView view(window);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QCOMPARE(view.width(), 460);

        // Fields at the right of the sections are on screen, not clipped by the scrolled content.
        QVERIFY(!view.widgetOf("E_MQTT_Server")->visibleRegion().isEmpty());
        auto* ip1 = qobject_cast<QLineEdit*>(view.widgetOf("E_Ethernet_IP1"));
        QVERIFY(ip1 && ip1->isVisible());
        ip1->setFocus();
        ip1->selectAll();
        // Each key goes to whichever box has the focus: the point moves it on.
        for (QChar ch : QString("10.1.2.33")) QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
        QCOMPARE(ip1->text(), QString("10"));
        QCOMPARE(qobject_cast<QLineEdit*>(view.widgetOf("E_Ethernet_IP4"))->text(), QString("33"));

        // The wheel over a drop-down of the section list scrolls the list.
        auto* area = qobject_cast<QScrollArea*>(view.widgetOf("CPG"));
        auto* combo = qobject_cast<QComboBox*>(view.widgetOf("CB_WorkMode_WorkMode"));
        QVERIFY(area && combo);
        QWheelEvent wheel(QPointF(5, 5), combo->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(combo, &wheel);
        QCOMPARE(combo->currentIndex(), 0);
        QVERIFY(area->verticalScrollBar()->value() > 0);

        auto* ok = qobject_cast<QPushButton*>(view.widgetOf("Btn_OK"));
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(dialogs.messages.size(), std::size_t{1}); // a new project lacks the poll time
        QVERIFY(view.isVisible());

        auto* poll = qobject_cast<QLineEdit*>(view.widgetOf("E_NTP_Poll_Time"));
        poll->setFocus();
        QTest::keyClicks(poll, "60");
        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(!view.isVisible());
        const params::ParSet saved = params::loadParGen(sh.state.files.ParGen_File).values;
        QCOMPARE(QString::fromStdString(saved["Ethernet_IP1"].text), QString("10"));
        QCOMPARE(QString::fromStdString(saved["Ethernet_IP2"].text), QString("1"));
        QCOMPARE(QString::fromStdString(saved["Ethernet_IP3"].text), QString("2"));
        QCOMPARE(QString::fromStdString(saved["Ethernet_IP4"].text), QString("33"));
        QCOMPARE(QString::fromStdString(saved["NTP_Poll_Time"].text), QString("60"));
    }

    void scrollRangeFollowsTheLayoutAndTheFocusedFieldIsInView() {
        test::ProjectShell project;
        auto& [dir, dialogs, sh] = project;
        params::TFParGen window(sh);
        window.FormShow();
        ui::FormView view(window);
        view.resize(460, 400);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        auto* area = qobject_cast<QScrollArea*>(view.widgetOf("CPG"));
        QVERIFY(area);
        // The content ends at the lowest section, whatever the layout did.
        auto contentFits = [&] {
            int bottom = 0;
            for (form::Control* s : window.sections)
                if (s->visible) bottom = std::max(bottom, s->bounds.top + s->bounds.height);
            return area->widget()->height() == bottom;
        };
        QVERIFY(contentFits());
        // Choices that make sections taller: M-Bus present, TLS, a device with a mobile connection.
        view.run([&] {
            form::Control& present = *window.find("CB_MBus_OnWire_Present");
            present.itemIndex = 1;
            present.onChange();
            window.find("CB_TLS_Enable")->checked = true;
            window.find("CB_TLS_Enable")->onClick();
            form::Control& device = *window.find("CB_Select_Device_Device");
            device.itemIndex = 2;
            device.onChange();
        });
        QVERIFY(contentFits());

        // Tab from the NTP server field reaches the poll time, which is scrolled into view.
        area->verticalScrollBar()->setValue(0);
        auto* server = view.widgetOf("E_NTP_Server_URL");
        server->setFocus();
        QTest::keyClick(server, Qt::Key_Tab);
        auto* poll = view.widgetOf("E_NTP_Poll_Time");
        QCOMPARE(QApplication::focusWidget(), poll);
        const QRect shown(poll->mapTo(area->viewport(), QPoint(0, 0)), poll->size());
        QVERIFY(area->viewport()->rect().contains(shown));
        // The lowest field of the last section can be scrolled to.
        auto* last = view.widgetOf("E_GSM_GPRS_Password");
        last->setFocus();
        QVERIFY(area->viewport()->rect().contains(QRect(last->mapTo(area->viewport(), QPoint(0, 0)), last->size())));

        // A collapsed section leaves no gap at the end.
        auto* heading = view.findChild<QWidget*>("CP_TLS.heading");
        QVERIFY(heading);
        QTest::mouseClick(heading, Qt::LeftButton);
        QVERIFY(!window.sections[7]->expanded);
        QVERIFY(contentFits());
    }
};

QTEST_MAIN(ParGenUiTest)
#include "ParGenUiTest.moc"
