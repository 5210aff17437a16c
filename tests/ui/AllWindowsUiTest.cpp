// Every window the application creates renders on the offscreen platform:
// each is shown once with a project open, its widgets built from its model.
#include "support/Screenshot.h"
#include "form/FakeDialogService.h"
#include "app/Application.h"
#include "image/MemoryMap.h"
#include "ui/FormView.h"

#include "shell/SettingsFile.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace tessarel;

// The data function gives one row per language, so everyWindowShows runs three times, each with a
// fresh folder, application and fake dialogs.
class AllWindowsUiTest : public QObject {
    Q_OBJECT
private slots:
    // In English and in each shipped language; a button's caption fits the button.
    void everyWindowShows_data() {
        QTest::addColumn<QString>("language");
        for (const char* language : {"English", "Italiano", "Deutsch"}) QTest::newRow(language) << QString(language);
    }
    void everyWindowShows() {
        QFETCH(QString, language);
        QTemporaryDir dir;
        form::FakeDialogService dialogs;
        shell::Application app(dialogs, nullptr);
        // Languages and settings are written before start() so that it reads them; the next check
        // proves the chosen language took effect.
        shell::Install_Shipped_Languages(TESSAREL_SOURCE_DIR "/LANGUAGE", dir.filePath("LANGUAGE").toStdString());
        shell::Settings settings;
        settings.Language_Name = language.toStdString();
        // An empty returned string means the settings file was written.
        QCOMPARE(shell::writeSettingsFile(dir.filePath("Tessarel.xml").toStdString(), settings), std::string());
        app.start(dir.path().toStdString());
        QCOMPARE(QString::fromStdString(app.shell.state.Language_Name), language);
        // Queued before the New click: it answers the modal New Project dialog with "Site" and OK,
        // so a project is open afterwards.
        dialogs.modalScripts.push_back([](form::Form& f) {
            auto& d = static_cast<shell::TFNew_Project&>(f);
            d.E_New_Proj.text = "Site";
            d.Btn_OKClick();
        });
        app.FTessareleFirmWare.Btn_Click(app.FTessareleFirmWare.Btn_New);
        QVERIFY(app.shell.state.projectOpen());

        // Only these two FormShow calls return a result to check; the other windows are shown for
        // their effect, so their models are filled before the views are built.
        QVERIFY(app.FMQTT_Set_Topic->FormShow());
        QVERIFY(app.FMeter_Bus->FormShow());
        app.FParGen->FormShow();
        app.FTopicTemplate->FormShow();
        app.FNewIDNode->FormShow();
        app.FSoftOptions->FormShow();
        // The memory map of the example project, drawn.
        {
            // The example project is compiled and its map shown, so the map window has content to
            // draw; a compile error text is printed on failure.
            const auto compiled = image::Compile_Image(TESSAREL_EXAMPLES_DIR "/building/Building");
            QVERIFY2(compiled.ok(), compiled.error.c_str());
            app.FMemoryMap->Show_Map(image::Memory_Map(*compiled.image));
        }
        app.FBoot->FormShow();
        std::vector<form::Form*> windows = {&app.FTessareleFirmWare, app.FNew_Project.get(), app.FOpenConf.get(),
                                            app.FAbout.get(), app.FSoftOptions.get(),
                                            app.FParGen.get(), app.FMQTT_Set_Topic.get(), app.FTopicTemplate.get(),
                                            app.FMeter_Bus.get(), app.FNewIDNode.get(), app.FBoot.get(),
                                            app.FInsertKeyWireless.get(), app.FScanDecode.get(), app.FMemoryMap.get()};
        for (form::Form* w : windows) {
            // Only the main window's view gets true as second argument.
            ui::FormView view(*w, w == &app.FTessareleFirmWare);
            view.show();
            QVERIFY2(QTest::qWaitForWindowExposed(&view), w->name().c_str());
            QCOMPARE(view.windowTitle(), QString::fromStdString(w->caption));
            for (const auto& c : w->controls())
                if (c->kind() != form::Kind::Timer) QVERIFY2(view.widgetOf(c->name()), c->name().c_str());
            QStringList cut;
            for (QPushButton* button : view.findChildren<QPushButton*>()) {
                if (!button->isVisible() || button->text().isEmpty()) continue;
                // Needed width: the caption without its "&" marker plus 8 px, or icon width plus
                // 12 with an icon; a 60 px caption with no icon needs 68 px, so a 64 px button is
                // listed as cut.
                const int needed = button->fontMetrics().horizontalAdvance(QString(button->text()).remove('&')) +
                                   (button->icon().isNull() ? 8 : button->iconSize().width() + 12);
                if (needed > button->width()) cut << QString("%1 (%2 of %3 px)").arg(button->text()).arg(needed).arg(button->width());
            }
            // All cut buttons of the window are listed in one message, not only the first.
            QVERIFY2(cut.isEmpty(), qPrintable(QString::fromStdString(w->name()) + ": " + cut.join(", ")));
            // Named by window and language, e.g. "<window>-Deutsch".
            test::keepScreenshot(view, QString::fromStdString(w->name()) + "-" + language);
            view.close();
        }
    }
};

QTEST_MAIN(AllWindowsUiTest)
#include "AllWindowsUiTest.moc"
