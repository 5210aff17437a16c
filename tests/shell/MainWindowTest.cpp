/*
 * Drives the main window through AppFixture. Each test prepares the test folder (settings file,
 * project folders, language files) and calls start(). It then clicks buttons and reads captions,
 * timer state, the dialogs shown and the settings file that FormClose writes. setStepActions
 * replaces what the step buttons run, so tests can count calls or choose the options result, while
 * dialogs.answers and modalScripts answer questions and close modal windows in the order queued.
 * The update check runs against a local HTTP server whose reply deliverAnswer hands over, and
 * Start_Program is tested on its own with real shell processes.
 */
#include "shell/SettingsFile.h"
#include "shell/UTessareleFirmWare.h"

#include "app/AppFixture.h"
#include "HttpTestServer.h"

#include <chrono>
#include <sys/stat.h>
#include <thread>

using namespace tessarel;
using namespace tessarel::shell;
using namespace std::chrono_literals;

namespace {
// writeSettings asserts that writeSettingsFile returns an empty string, so a settings file that
// fails to write stops the test before start() reads it.
struct MainWindow : test::AppFixture {
    void writeSettings(const std::string& project, const std::string& language = "English") {
        Settings s;
        s.Active_Project_Name = project;
        s.Language_Name = language;
        ASSERT_EQ(writeSettingsFile(dir / "Tessarel.xml", s), "");
    }
};
// The document for default Settings is built once, so the first-start test can compare the file
// written at close byte for byte against it.
const std::string kDefaultSettings = [] { return settingsDocument(Settings{}); }();
} // namespace

TEST_F(MainWindow, FirstStartInAnEmptyFolder) {
    start();
    for (const char* f : {"MASTER", "PROJECTS", "LANGUAGE"}) EXPECT_TRUE(std::filesystem::is_directory(dir / f)) << f;
    EXPECT_FALSE(state().projectOpen());
    EXPECT_EQ(state().Language_Name, "English");
    EXPECT_FALSE(main().Timer_Update.enabled);
    // The interval is already one minute (60000 ms) while the timer is still off.
    EXPECT_EQ(main().Timer_Update.intervalMs, 60000);
    EXPECT_EQ(main().caption, "Tavlen - Configurator ZQ5280 - M-Bus Master / MQTT ");
    EXPECT_EQ(main().L_Name_Conf.caption, "None Configuration Opened ");
    EXPECT_EQ(main().L_Name_Conf_L2.caption, "Use Step1 to open or create new configuration");
    main().FormClose();
    // FormClose writes the settings file even when nothing was changed during the run.
    EXPECT_EQ(dir.read("Tessarel.xml"), kDefaultSettings);
}

TEST_F(MainWindow, EveryDialogWearsTheMainWindowsBackground) {
    start();
    // Every window the app holds must exist, and each must carry the same background color as the
    // main window.
    for (form::Form* w : app->windows()) {
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->color, (form::Rgb{248, 247, 237})) << w->name();
    }
}

TEST_F(MainWindow, LayoutTextsAndHints) {
    start();
    auto& m = main();
    EXPECT_EQ(std::pair(m.clientWidth, m.clientHeight), std::pair(694, 440));
    EXPECT_EQ(m.color, (form::Rgb{248, 247, 237}));
    EXPECT_EQ(m.Shape1.bounds, (form::Rect{10, 339, 674, 1}));
    EXPECT_EQ(m.L_Tavlen.bounds.top, 304);
    EXPECT_EQ(m.find("L_SW_Code")->caption, "ZQ5280");
    EXPECT_EQ(m.find("L_SW_Desc")->caption, "M-Bus Master / MQTT - Converter");
    EXPECT_EQ(m.L_Begin.caption, "Begin");
    EXPECT_EQ(m.L_Step[4]->caption, "Step 5");
    struct Expect {
        form::Control& button;
        const char* caption;
        const char* hint;
    };
    const Expect expected[] = {
        {m.Btn_New, "New Configuration", "Create a new configuration for the device"},
        {m.Btn_Open, "Open Configuration", "Open an exists configuration"},
        {m.Btn_Prm_Gen, "Set Communication", "Set the main parameters of Protocols"},
        {m.Btn_MQTT_Set_Topic, "MQTT Set Topic", "Set the Topics for MQTT"},
        {m.Btn_MBus, "M-Bus", "Set the Nodes and Variables for M-Bus Network"},
        {m.Btn_CreateBin, "Update Device UDP", "Update the actual Firmware and/or Configuration in the device"},
        {m.Btn_Info, "", "Information"},
        {m.Btn_Opz, "", "Options"},
        {m.Btn_Close, "", "Close Configurator"},
        {m.Btn_ScanDecode, "Scan & Decode", ""},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(e.button.caption, e.caption) << e.button.name();
        EXPECT_EQ(e.button.hint, e.hint) << e.button.name();
    }
    // Buttons whose windows are not supplied are disabled.
    EXPECT_TRUE(m.Btn_New.enabled);
    EXPECT_TRUE(m.Btn_Close.enabled);
    EXPECT_TRUE(m.Btn_Prm_Gen.enabled);
    m.setStepActions({});
    EXPECT_FALSE(m.Btn_Prm_Gen.enabled);
    EXPECT_FALSE(m.Btn_ScanDecode.enabled);
    // The designated initializer fills only parGen, so only Btn_Prm_Gen is enabled again.
    m.setStepActions({.parGen = [] {}});
    EXPECT_TRUE(m.Btn_Prm_Gen.enabled);
}

TEST_F(MainWindow, ReopensTheRememberedProjectAndKeepsAMissingOnesName) {
    std::filesystem::create_directories(dir / "PROJECTS/Kept");
    writeSettings("Kept");
    start();
    EXPECT_EQ(state().Active_Project_Folder, dir / "PROJECTS/Kept");
    EXPECT_EQ(state().files.ParGen_File, dir / "PROJECTS/Kept/ParGen.xml");
    EXPECT_EQ(main().L_Name_Conf_L2.caption, "Kept");

    // The second start names a folder that does not exist. No project opens, and the step reports
    // "Error! Project not Valid" instead of running its action.
    writeSettings("Gone");
    start();
    EXPECT_FALSE(state().projectOpen());
    EXPECT_EQ(main().L_Name_Conf.caption, "None Configuration Opened ");
    bool shown = false;
    main().setStepActions({.parGen = [&] { shown = true; }});
    main().Btn_Click(main().Btn_Prm_Gen);
    EXPECT_FALSE(shown);
    ASSERT_EQ(dialogs.texts(), std::vector<std::string>{"Error! Project not Valid"});
    EXPECT_EQ(dialogs.messages[0].kind, form::MessageKind::Error);
    // A language change must not replace the "none opened" caption with a project name.
    main().Change_Language();
    EXPECT_EQ(main().L_Name_Conf.caption, "None Configuration Opened ");
    main().FormClose();
    // The remembered name is written back unchanged at close, even though its folder is missing.
    EXPECT_EQ(readSettingsFile(dir / "Tessarel.xml").values.Active_Project_Name, "Gone");
}

TEST_F(MainWindow, ARememberedNameThatIsNoProjectNameOpensNothingOutsideTheProjects) {
    std::filesystem::create_directories(dir / "outside/bin");
    std::filesystem::create_directories(dir / "PROJECTS/Site");
    const std::string outside = (dir / "outside").string();
    // An absolute path, a parent reference and a path that climbs out through Site are all
    // refused, so Step 5 writes no bank into outside/bin. At close each such name is saved as
    // empty.
    for (const std::string& name : {outside, std::string("../outside"), std::string("Site/../../outside")}) {
        SCOPED_TRACE(name);
        writeSettings(name);
        start();
        EXPECT_FALSE(state().projectOpen());
        EXPECT_EQ(main().L_Name_Conf.caption, "None Configuration Opened ");
        main().Btn_Click(main().Btn_CreateBin); // Step 5 refuses: no project
        EXPECT_FALSE(std::filesystem::exists(dir / "outside/bin/bank2.bin"));
        main().FormClose();
        EXPECT_EQ(readSettingsFile(dir / "Tessarel.xml").values.Active_Project_Name, "");
        // Each round adds Step 5's refusal message, so the list is emptied before the next name is
        // tried.
        dialogs.messages.clear();
    }
    // Found without regard to letter case, and named as its folder is.
    writeSettings("SITE");
    start();
    EXPECT_EQ(state().Active_Project_Folder, dir / "PROJECTS/Site");
    EXPECT_EQ(main().L_Name_Conf_L2.caption, "Site");
}

TEST_F(MainWindow, StepsThatNeedAProjectRefuseWithoutOne) {
    start();
    int calls = 0;
    main().setStepActions({.parGen = [&] { ++calls; },
                           .mqttSetTopic = [&] { ++calls; },
                           .mBus = [&] { ++calls; },
                           .scanDecode = [&](const ScanDecodeRequest&) { ++calls; },
                           .updateDevice = [&] { ++calls; }});
    for (auto* b : {&main().Btn_Prm_Gen, &main().Btn_MQTT_Set_Topic, &main().Btn_MBus, &main().Btn_ScanDecode,
                    &main().Btn_CreateBin})
        main().Btn_Click(*b);
    EXPECT_EQ(calls, 0);
    // Each of the five refused clicks shows its own message.
    EXPECT_EQ(dialogs.messages.size(), 5u);

    ASSERT_EQ(newProject("P"), form::ModalResult::OK);
    dialogs.messages.clear();
    for (auto* b : {&main().Btn_Prm_Gen, &main().Btn_MQTT_Set_Topic, &main().Btn_MBus, &main().Btn_ScanDecode,
                    &main().Btn_CreateBin})
        main().Btn_Click(*b);
    EXPECT_EQ(calls, 5);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(MainWindow, ScanAndDecodeAsksBeforeReplacingANetwork) {
    start();
    ASSERT_EQ(newProject("P"), form::ModalResult::OK);
    std::vector<ScanDecodeRequest> opened;
    main().setStepActions({.scanDecode = [&](const ScanDecodeRequest& r) { opened.push_back(r); }});
    main().Btn_Click(main().Btn_ScanDecode); // no M_Bus.xml: no question
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(dialogs.messages.empty());

    dir.write("PROJECTS/P/M_Bus.xml", "<M_Bus/>");
    // Answers are used in order: the first click gets No and opens nothing, and the second gets
    // Yes and opens the window.
    dialogs.answers = {form::Answer::No, form::Answer::Yes};
    main().Btn_Click(main().Btn_ScanDecode);
    EXPECT_EQ(opened.size(), 1u);
    main().Btn_Click(main().Btn_ScanDecode);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].XML_Code_Dev, 18);
    EXPECT_EQ(opened[1].Form_Type, 1);
    EXPECT_EQ(opened[1].FileName_MBus, dir / "PROJECTS/P/M_Bus.xml");
    // Both clicks asked the same Warning question. The first click, made without M_Bus.xml, asked
    // nothing.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].kind, form::MessageKind::Warning);
    EXPECT_EQ(dialogs.messages[0].text,
              "M_Bus network configuration already exists for this configuration. Do you want to continue?");
}

TEST_F(MainWindow, OptionsOkSavesSettingsAndSetsTheTimer) {
    start();
    bool ok = false;
    // The action sets both internet flags but returns ok. With false, neither the timer nor the
    // settings file reflects the flags, and with true both do.
    main().setStepActions({.options = [&] {
        state().enable_internet = state().enable_update = true;
        return ok;
    }});
    main().Btn_Click(main().Btn_Opz);
    EXPECT_FALSE(main().Timer_Update.enabled);
    EXPECT_FALSE(std::filesystem::exists(dir / "Tessarel.xml"));
    ok = true;
    main().Btn_Click(main().Btn_Opz);
    EXPECT_TRUE(main().Timer_Update.enabled);
    EXPECT_TRUE(readSettingsFile(dir / "Tessarel.xml").values.enable_update);
}

TEST_F(MainWindow, TimerRunsOnlyWithInternetAndUpdate) {
    dir.write("Tessarel.xml", "<Conf_Settings><lastinternet><enable_internet>1</enable_internet>"
                              "<enable_update>1</enable_update></lastinternet></Conf_Settings>");
    start();
    EXPECT_TRUE(main().Timer_Update.enabled);
    // The second file lacks enable_update, so the timer stays off, yet the other flags in it are
    // still read.
    dir.write("Tessarel.xml", "<Conf_Settings><lastinternet><enable_internet>1</enable_internet>"
                              "<enable_jump_field_tables>1</enable_jump_field_tables></lastinternet></Conf_Settings>");
    start();
    EXPECT_FALSE(main().Timer_Update.enabled);
    EXPECT_TRUE(state().enable_internet);
    EXPECT_TRUE(state().enable_jump_field_tables);
}

TEST_F(MainWindow, BrokenSettingsFileStartsWithDefaults) {
    // The settings text is cut off mid-tag. The state falls back to defaults, the windows are
    // still created, and a single Warning that starts with "Tessarel.xml: " reports the failure.
    dir.write("Tessarel.xml", "<Conf_Settings><lastlang><language>Italiano</lang");
    start();
    EXPECT_EQ(static_cast<Settings&>(state()), Settings{});
    EXPECT_EQ(main().L_Begin.caption, "Begin");
    ASSERT_NE(app->FOpenConf, nullptr);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, form::MessageKind::Warning);
    EXPECT_EQ(dialogs.messages[0].text.rfind("Tessarel.xml: ", 0), 0u);
}

TEST_F(MainWindow, LanguageChangeReachesEveryRegisteredWindow) {
    // The file sets entries 0, 100 and 200. Entry 100 becomes the caption of FNew_Project, so the
    // start applies the language to other windows besides the main one.
    dir.write("LANGUAGE/Italiano.lng", "STR0 = Inizio\r\nSTR100 = Nuova Configurazione\r\nSTR200 = Apri\r\n");
    writeSettings("", "Italiano");
    start();
    EXPECT_EQ(main().L_Begin.caption, "Inizio");
    EXPECT_EQ(app->FNew_Project->caption, "Nuova Configurazione");

    struct Probe : Localizable {
        Probe(std::vector<std::string>& l, std::string n) : log(l), name(std::move(n)) {}
        std::vector<std::string>& log;
        std::string name;
        void Set_Lang() override { log.push_back(name); }
    };
    std::vector<std::string> log;
    Probe scan(log, "scan"), parGen(log, "parGen");
    main().registerLanguageWindow(LanguageSlot::ScanDecode, scan);
    main().registerLanguageWindow(LanguageSlot::ParGen, parGen);

    state().Language_Name = "Missing";
    app->shell.Language_Table.Load_Language(state().Language_Folder, state().Language_Name);
    main().Change_Language();
    EXPECT_EQ(state().Language_Name, "English");
    EXPECT_EQ(main().L_Begin.caption, "Begin");
    EXPECT_EQ(app->FNew_Project->caption, "Create New Configuration");
    EXPECT_EQ(app->FOpenConf->caption, "Open Configuration");
    // The probes are called ParGen first, although ScanDecode was registered first, so the order
    // follows the slots and not registration.
    EXPECT_EQ(log, (std::vector<std::string>{"parGen", "scan"}));
    main().FormClose();
    EXPECT_EQ(readSettingsFile(dir / "Tessarel.xml").values.Language_Name, "English");
}

TEST_F(MainWindow, CloseButtonClosesAndUnwritableSettingsAreReported) {
    start();
    main().Btn_Click(main().Btn_Close);
    EXPECT_NE(main().modalResult, form::ModalResult::None);
    // A folder with the file's name makes the settings write fail at close. One Error naming the
    // file is expected.
    std::filesystem::create_directory(dir / "Tessarel.xml"); // cannot be replaced by a file
    main().FormClose();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, form::MessageKind::Error);
    EXPECT_NE(dialogs.messages[0].text.find("Tessarel.xml"), std::string::npos);
}

TEST_F(MainWindow, VendorLinkOpensTheHomePage) {
    start();
    main().L_TavlenClick();
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_NE(browser.opened[0].find("/HOME/default.asp?frompg=ZQ5280"), std::string::npos);
}

// Start_Program returns long before its 5 s limit once the program ends. With true and a 300 ms
// limit it waits at least the limit, but not the 3 s the script sleeps. A program that does not
// exist returns within a second.
TEST(StartProgram, WaitsForTheEndOrGivesUpAtTheLimit) {
    auto t0 = std::chrono::steady_clock::now();
    TFTessareleFirmWare::Start_Program("/bin/sh", "-c \"exit 3\"", false, 5s);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 4s);

    test::TempDir dir;
    const auto marker = dir / "started";
    t0 = std::chrono::steady_clock::now();
    TFTessareleFirmWare::Start_Program("/bin/sh", "-c \"exec >/dev/null 2>&1; touch '" + marker.string() + "'; sleep 3\"", true, 300ms);
    auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, 3s);
    // Started, and left running (a loaded machine may need a moment to run it).
    for (int i = 0; i < 300 && !std::filesystem::exists(marker); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(std::filesystem::exists(marker));

    t0 = std::chrono::steady_clock::now();
    TFTessareleFirmWare::Start_Program((dir / "no-such-program").string(), "", false, 5s);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
}

TEST_F(MainWindow, StepsOpenTheirWindowsAndStepFiveCompiles) {
    start();
    ASSERT_EQ(newProject("P"), form::ModalResult::OK);
    dialogs.shownForms.clear();
    for (auto* b : {&main().Btn_Prm_Gen, &main().Btn_MQTT_Set_Topic, &main().Btn_MBus}) {
        // Each step window gets a script that closes it without a choice, so the clicks return and
        // the shown window names can be compared in click order.
        dialogs.modalScripts.push_back([](form::Form&) {}); // closed without a choice
        main().Btn_Click(*b);
    }
    EXPECT_EQ(dialogs.shownForms, (std::vector<std::string>{"TFParGen", "TFMQTT_Set_Topic", "TFMeter_Bus"}));
    // A new project has none of its files yet: the compile writes the two banks all the
    // same, then the update window opens in its Ethernet mode.
    int formType = 0;
    dialogs.modalScripts.push_back([&formType](form::Form& f) { formType = static_cast<update::TFBoot&>(f).Form_Type; });
    main().Btn_Click(main().Btn_CreateBin);
    EXPECT_TRUE(std::filesystem::exists(dir / "PROJECTS/P/bin/bank2.bin"));
    EXPECT_TRUE(std::filesystem::exists(dir / "PROJECTS/P/bin/bank3.bin"));
    EXPECT_EQ(dialogs.shownForms.back(), "TFBoot");
    EXPECT_EQ(formType, 1);
}

TEST_F(MainWindow, StepFiveStopsAtACompileErrorWithoutTheUpdateWindow) {
    start();
    ASSERT_EQ(newProject("P"), form::ModalResult::OK);
    dialogs.shownForms.clear();
    // A ParGen.xml that lacks what the compile needs gives one Error. No window is shown
    // afterwards, so the update window stays closed.
    dir.write("PROJECTS/P/ParGen.xml", "<Par_Gen></Par_Gen>"); // lacks the elements a compile needs
    main().Btn_Click(main().Btn_CreateBin);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, form::MessageKind::Error);
    EXPECT_TRUE(dialogs.shownForms.empty());
}

TEST_F(MainWindow, UpdateTimerAsksTheSiteAndShowsOrHidesTheNotice) {
    dir.write("Tessarel.xml", "<Conf_Settings><lastinternet><enable_internet>1</enable_internet>"
                              "<enable_update>1</enable_update></lastinternet></Conf_Settings>");
    start();
    ASSERT_TRUE(main().Timer_Update.enabled);
    EXPECT_FALSE(main().LL_Update.visible);
    {
        test::HttpTestServer server("Ver. 2.000");
        state().Vendor_Site = server.site();
        main().Timer_Update.onTimer();
        // The timer is off while the answer is pending. deliverAnswer hands the server's reply
        // back, and the timer restarts at 7200000 ms, which is two hours.
        EXPECT_FALSE(main().Timer_Update.enabled); // off while the site is asked
        ASSERT_TRUE(deliverAnswer());
        EXPECT_TRUE(main().Timer_Update.enabled);
        EXPECT_EQ(main().Timer_Update.intervalMs, 7200000);
        EXPECT_TRUE(main().LL_Update.visible);
        EXPECT_TRUE(main().LL_Update.clickable);
        EXPECT_EQ(main().LL_Update.caption, "New Version Available. Click Here for more Details");
        main().LL_Update.onClick();
        EXPECT_EQ(browser.opened, std::vector<std::string>{server.site() + "/Home/download/download.asp#ZG5280"});
    }
    // Once the first server is gone, a reply of "ver. 0.000" hides the notice again and keeps the
    // timer on, without showing any message.
    test::HttpTestServer none("ver. 0.000");
    state().Vendor_Site = none.site();
    main().Timer_Update.onTimer();
    ASSERT_TRUE(deliverAnswer());
    EXPECT_FALSE(main().LL_Update.visible);
    EXPECT_TRUE(main().Timer_Update.enabled);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(MainWindow, OptionsChangedWhileTheSiteIsAskedKeepTheTimerOff) {
    dir.write("Tessarel.xml", "<Conf_Settings><lastinternet><enable_internet>1</enable_internet>"
                              "<enable_update>1</enable_update></lastinternet></Conf_Settings>");
    start();
    test::HttpTestServer server("Ver. 2.000");
    state().Vendor_Site = server.site();
    main().Timer_Update.onTimer();
    // While the answer is still pending, the options window unchecks CB_En_Con and confirms. The
    // answer that arrives later still shows the notice, but must not switch the timer back on.
    dialogs.modalScripts.push_back([](form::Form& f) {
        auto& o = static_cast<TFSoftOptions&>(f);
        o.CB_En_Con.checked = false;
        o.CB_En_Con.onClick();
        o.Btn_OKClick();
    });
    main().Btn_Click(main().Btn_Opz);
    ASSERT_TRUE(deliverAnswer());
    EXPECT_TRUE(main().LL_Update.visible);
    EXPECT_FALSE(main().Timer_Update.enabled);
}

// A window's Cancel button, Escape and its close box take one road: the
// form's cancel handler. Every window with a Cancel button names one.
TEST_F(MainWindow, EveryCancelButtonRunsItsWindowsCancelHandler) {
    start();
    ASSERT_EQ(newProject("P"), form::ModalResult::OK);
    const std::vector<form::Form*> windows = {
        app->FNew_Project.get(), app->FOpenConf.get(), app->FSoftOptions.get(), app->FParGen.get(),
        app->FMQTT_Set_Topic.get(), app->FTopicTemplate.get(), app->FMeter_Bus.get(), app->FNewIDNode.get(),
        app->FInsertKeyWireless.get()};
    for (form::Form* w : windows) {
        SCOPED_TRACE(w->name());
        form::Control* cancel = w->find("Btn_Cancel");
        ASSERT_NE(cancel, nullptr);
        ASSERT_TRUE(w->onCancel);
        int runs = 0;
        // The original handler is wrapped so its runs can be counted while it still does its work.
        w->onCancel = [&runs, handler = w->onCancel] {
            ++runs;
            handler();
        };
        // modalResult is reset first, so the Cancel that follows can only come from this click.
        w->modalResult = form::ModalResult::None;
        cancel->onClick();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(w->modalResult, form::ModalResult::Cancel); // nothing changed: nothing to ask
        EXPECT_TRUE(dialogs.messages.empty());
    }
}
