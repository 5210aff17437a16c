// Every window the application creates renders on the offscreen platform:
// each is shown once with a project open, its widgets built from its model.
#include "support/Screenshot.h"
#include "form/FakeDialogService.h"
#include "app/Application.h"
#include "image/MemoryMap.h"
#include "ui/FormView.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace tessarel;

class AllWindowsUiTest : public QObject {
    Q_OBJECT
private slots:
    void everyWindowShows() {
        QTemporaryDir dir;
        form::FakeDialogService dialogs;
        shell::Application app(dialogs, nullptr);
        app.start(dir.path().toStdString());
        dialogs.modalScripts.push_back([](form::Form& f) {
            auto& d = static_cast<shell::TFNew_Project&>(f);
            d.E_New_Proj.text = "Site";
            d.Btn_OKClick();
        });
        app.FTessareleFirmWare.Btn_Click(app.FTessareleFirmWare.Btn_New);
        QVERIFY(app.shell.state.projectOpen());

        QVERIFY(app.FMQTT_Set_Topic->FormShow());
        QVERIFY(app.FMeter_Bus->FormShow());
        app.FParGen->FormShow();
        app.FTopicTemplate->FormShow();
        app.FNewIDNode->FormShow();
        app.FSoftOptions->FormShow();
        // The memory map of the example project, drawn.
        {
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
            ui::FormView view(*w, w == &app.FTessareleFirmWare);
            view.show();
            QVERIFY2(QTest::qWaitForWindowExposed(&view), w->name().c_str());
            QCOMPARE(view.windowTitle(), QString::fromStdString(w->caption));
            for (const auto& c : w->controls())
                if (c->kind() != form::Kind::Timer) QVERIFY2(view.widgetOf(c->name()), c->name().c_str());
            test::keepScreenshot(view, QString::fromStdString(w->name()));
            view.close();
        }
    }
};

QTEST_MAIN(AllWindowsUiTest)
#include "AllWindowsUiTest.moc"
