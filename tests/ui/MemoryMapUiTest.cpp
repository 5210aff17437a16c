// The memory map window on the offscreen platform: its picture scrolls as
// every other scrolled view does.
#include "form/FakeDialogService.h"
#include "image/MemoryMap.h"
#include "image/UCompile.h"
#include "support/Screenshot.h"
#include "ui/FormView.h"
#include "update/UMemoryMap.h"

#include "ProjectShell.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace tessarel;

class MemoryMapUiTest : public QObject {
    Q_OBJECT
private slots:
    // The thumb at the top shows the top of the picture; moved down, it shows
    // what lies lower, and back up the top again.
    void scrollBarFollowsTheContent() {
        test::ProjectShell project;
        auto& [dir, dialogs, sh] = project;
        const auto compiled = image::Compile_Image(TESSAREL_EXAMPLES_DIR "/building/Building");
        QVERIFY2(compiled.ok(), compiled.error.c_str());
        update::TFMemoryMap map(sh);
        map.Show_Map(image::Memory_Map(*compiled.image));
        ui::FormView view(map);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* area = qobject_cast<QScrollArea*>(view.widgetOf("SB_Map"));
        QVERIFY(area);
        QScrollBar* bar = area->verticalScrollBar();
        QWidget* body = area->widget();
        test::keepScreenshot(view, "TFMemoryMap-top");
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(body->pos().y(), 0);
        // The thumb, at the top, stands out from the groove below it.
        const QImage shown = bar->grab().toImage();
        const int thumb = QColor(shown.pixel(bar->width() / 2, bar->height() / 4)).lightness();
        const int groove = QColor(shown.pixel(bar->width() / 2, bar->height() - bar->width() - 4)).lightness();
        QVERIFY2(groove - thumb >= 24, qPrintable(QString("thumb %1, groove %2").arg(thumb).arg(groove)));
        const struct {
            int value;
        } steps[] = {{bar->maximum() / 2}, {bar->maximum()}, {0}};
        for (const auto& step : steps) {
            bar->setValue(step.value);
            QCoreApplication::processEvents();
            QCOMPARE(body->pos().y(), -step.value);
        }
        // The keyboard: Page Down shows what lies lower, Page Up the top again.
        area->setFocus();
        QTest::keyClick(area, Qt::Key_PageDown);
        QVERIFY(body->pos().y() < 0);
        test::keepScreenshot(view, "TFMemoryMap-lower");
        QTest::keyClick(area, Qt::Key_PageUp);
        QCOMPARE(body->pos().y(), 0);
    }
};

QTEST_MAIN(MemoryMapUiTest)
#include "MemoryMapUiTest.moc"
