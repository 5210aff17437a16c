#pragma once
// A started application in a temporary program folder, with a scripted dialog service.
#include "form/Dispatcher.h"
#include "form/FakeDialogService.h"
#include "app/Application.h"

#include "TempDir.h"
#include "support/RecordingBrowser.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tessarel::test {

struct AppFixture : ::testing::Test {
    TempDir dir;
    form::FakeDialogService dialogs;
    RecordingBrowser browser;
    form::QueueDispatcher dispatcher; // answers of worker threads wait here until the test drains them
    std::unique_ptr<shell::Application> app;

    void start() {
        app.reset(); // the windows of an earlier start go first
        app = std::make_unique<shell::Application>(dialogs, &browser, &dispatcher);
        app->start(dir.path());
    }
    shell::ShellState& state() { return app->shell.state; }
    shell::TFTessareleFirmWare& main() { return app->FTessareleFirmWare; }
    // Waits (bounded) for a worker thread's answer and runs it on this thread.
    bool deliverAnswer() {
        if (!dispatcher.waitForWork(std::chrono::seconds(30))) return false;
        return dispatcher.drain() > 0;
    }
    // Creates a project through the new-project dialog typing `name`.
    form::ModalResult newProject(const std::string& name) {
        dialogs.modalScripts.push_back([name](form::Form& f) {
            auto& d = static_cast<shell::TFNew_Project&>(f);
            d.E_New_Proj.text = name;
            d.Btn_OKClick();
        });
        main().Btn_Click(main().Btn_New);
        return app->FNew_Project->modalResult;
    }
};

} // namespace tessarel::test
