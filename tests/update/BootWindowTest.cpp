// The update window: texts and layout, the address edits, the kept
// choices, and what an update start does for each outcome of the check.
#include "form/Dispatcher.h"
#include "form/FakeDialogService.h"
#include "shell/Shell.h"
#include "update/UBoot.h"
#include "update/UMemoryMap.h"
#include "platform/Files.h"

#include "ScriptedEcho.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace tessarel::test {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary program folder. The fake dialog service collects messages and
// shown forms instead of showing them, and the echo client answers from a script starting with
// Reply. started records every program the window asks to run instead of running it.
struct BootWindow : ::testing::Test {
    TempDir dir;
    form::FakeDialogService dialogs;
    shell::Shell sh{dialogs};
    ScriptedEcho echo{{Status::Reply}};
    std::vector<fs::path> started;
    std::unique_ptr<update::TFBoot> boot;

    void SetUp() override {
        // Built-in language texts, so captions and messages compare against the English strings
        // below.
        sh.Language_Table.resetToBuiltIn();
        sh.state.setProgramFolder(dir.path());
        sh.state.Active_Project_Folder = sh.state.Projects_Folder / "Site";
        // The bank files of one compile.
        const std::string bank2(3000, '\x5A');
        dir.write("PROJECTS/Site/bin/bank2.bin", bank2);
        dir.write("PROJECTS/Site/bin/bank3.bin", bank2.substr(0, 2048));
        // A stand-in for the maker's firmware image.
        dir.write("MASTER/Sim5280.sim", std::string(4096, '\x7E'));
        // Without a dispatcher, Btn_UpdateClick finishes the check and the start before it
        // returns. The tests below rely on that when they look at started and working() right
        // after the click.
        make(nullptr);
    }
    void make(form::Dispatcher* dispatcher) {
        // Replaces any earlier window. startProgram is swapped for a recorder that reports Ended,
        // so no process runs in these tests.
        boot = std::make_unique<update::TFBoot>(sh, dispatcher, &echo);
        boot->startProgram = [this](const fs::path& p, int*) {
            started.push_back(p);
            return platform::WaitOutcome::Ended;
        };
    }
    // Only the file's presence matters here, because startProgram never runs it; without it the
    // start stops with the "updater program" error.
    void installUpdater() { dir.write(boot->updaterProgram().filename(), "#!/bin/sh\n"); }
    // An update window that starts a real updater, a shell script of `body`,
    // shown with the address 127.0.0.1 typed in.
    std::unique_ptr<update::TFBoot> withUpdaterScript(const std::string& body) {
        // The script lands under the name the window starts, as
        // ReachableDeviceGetsTheFileAndTheUpdater shows. owner_all makes it executable. The
        // returned window keeps its default startProgram, so the script really runs.
        dir.write("Ethernet_Update", "#!/bin/sh\n" + body + "\n");
        fs::permissions(dir / "Ethernet_Update", fs::perms::owner_all);
        auto real = std::make_unique<update::TFBoot>(sh, nullptr, &echo);
        real->FormShow();
        real->E_IP[0]->text = "127";
        real->E_IP[3]->text = "1";
        real->E_IP[1]->text = real->E_IP[2]->text = "0";
        return real;
    }
    // Sets the four octet edits directly, index 0 to 3.
    void type(const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
        boot->E_IP[0]->text = a;
        boot->E_IP[1]->text = b;
        boot->E_IP[2]->text = c;
        boot->E_IP[3]->text = d;
    }
    // Loads the operation file a start writes into the program folder. A missing or unreadable
    // file fails the test.
    pugi::xml_document operationFile() {
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_file((dir / "Ethernet_Update.xml").c_str()));
        return doc;
    }
};

TEST_F(BootWindow, TextsHintsAndLayout) {
    boot->FormShow();
    auto& b = *boot;
    EXPECT_EQ(b.caption, "Update Device by Ethernet (UDP)");
    EXPECT_EQ(b.find("L_SW_Code")->caption, "ZQ5280");
    EXPECT_EQ(b.find("L_SW_Desc")->caption, "Update Device Using the Ethernet Port");
    EXPECT_EQ(b.L_IP_Address.caption, "Insert the IP Address of Device");
    EXPECT_EQ(b.L_Update_Option.caption, "Select Update Options");
    EXPECT_EQ(b.CB_Update_Options.items,
              (std::vector<std::string>{"Firmware + Configuration", "Firmware", "Configuration"}));
    EXPECT_EQ(b.CB_Update_Option_Read_Back.caption, "Read Back");
    EXPECT_EQ(b.Btn_Cancel.caption, "Cancel");
    EXPECT_EQ(b.Btn_Update.caption, "Execute Update Firmware");
    const char* hints[] = {"Insert first byte of IP Address", "Insert second byte of IP Address",
                           "Insert third byte of IP Address", "Insert fourth byte of IP Address"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b.E_IP[static_cast<std::size_t>(i)]->hint, hints[i]);
    EXPECT_EQ(b.CB_Update_Options.hint, "Select the operation to do in update");
    EXPECT_EQ(b.CB_Update_Option_Read_Back.hint,
              "Enable or disable the possibility to read back the Firmware/Configuration");
    EXPECT_EQ(b.Btn_Cancel.hint, "Exit without to do the Update");
    EXPECT_EQ(b.Btn_Update.hint, "Start the update of Device");

    EXPECT_EQ(std::pair(b.clientWidth, b.clientHeight), std::pair(449, 230));
    EXPECT_EQ(b.P_IP_Address.bounds.top, 69);
    EXPECT_EQ(b.P_Options.bounds.top, 118);
    EXPECT_EQ(b.P_Button.bounds.top, 190);
    // Edit names count from 1 while E_IP indexes from 0, so E_IP1 is E_IP[0].
    EXPECT_EQ(b.focusControl, "E_IP1");
    // The defaults of a start: option 0, read back on; the default address's octets.
    EXPECT_EQ(b.CB_Update_Options.itemIndex, 0);
    EXPECT_TRUE(b.CB_Update_Option_Read_Back.checked);
    // No Last_IP_Address is set, so the default octets are shown; ipAddress joins the four edits
    // with dots.
    EXPECT_EQ(b.ipAddress(), "192.168.2.205");
}

TEST_F(BootWindow, LastAddressOnlyWhenValid) {
    const struct {
        const char* last;
        const char* shown;
    } cases[] = {{"10.0.0.9", "10.0.0.9"}, {" 10 . 1.2.3 ", "10.1.2.3"}, {"10.0.0", "0.0.0.0"}, {"300.1.1.1", "0.0.0.0"}};
    for (const auto& c : cases) {
        // SetUp rebuilds the window and rewrites the files, so no case sees the edits of the one
        // before.
        SetUp(); // a fresh window: its edits start at "0"
        sh.state.Last_IP_Address = c.last;
        boot->FormShow();
        EXPECT_EQ(boot->ipAddress(), c.shown) << c.last;
    }
}

TEST_F(BootWindow, DotMovesToTheNextOctetAndNeverEntersAnEdit) {
    for (std::size_t i = 0; i < 4; ++i) {
        boot->focusRequest.clear();
        char32_t key = U'.';
        // The dot is swallowed (key set to 0) and focus is requested for the next edit, named i +
        // 2. The fourth edit requests none, and a digit passes through unchanged.
        boot->E_IP[i]->onKeyPress(key);
        EXPECT_EQ(key, 0u);
        EXPECT_EQ(boot->focusRequest, i < 3 ? "E_IP" + std::to_string(i + 2) : "");
        char32_t digit = U'7';
        boot->E_IP[i]->onKeyPress(digit);
        EXPECT_EQ(digit, U'7');
    }
}

TEST_F(BootWindow, ReachableDeviceGetsTheFileAndTheUpdater) {
    installUpdater();
    boot->FormShow();
    type("127", "0", "0", "1");
    boot->CB_Update_Options.itemIndex = 2;
    boot->CB_Update_Option_Read_Back.checked = false;
    boot->Btn_UpdateClick();

    // On failure the first message text is printed.
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.texts().front();
    // The device is checked twice, both times at the typed address.
    EXPECT_EQ(echo.hosts, (std::vector<std::string>{"127.0.0.1", "127.0.0.1"}));
    EXPECT_EQ(started, std::vector<fs::path>{dir / "Ethernet_Update"});
    auto doc = operationFile();
    auto root = doc.child("Ethernet_Update");
    EXPECT_STREQ(root.child("IP_Address_Dev").text().get(), "127.0.0.1");
    std::vector<std::string> files;
    for (auto op : root.child("Operations").children("Operation")) {
        files.push_back(op.child("Ope_FileName").text().get());
        EXPECT_STREQ(op.child("Ope_Read_Back").text().get(), "0");
    }
    // Bank3 comes before bank2, each with its full path in the active project's bin folder. Read
    // back is written as "0" because it was unticked.
    EXPECT_EQ(files, (std::vector<std::string>{(sh.state.Active_Project_Folder / "bin" / "bank3.bin").string(),
                                               (sh.state.Active_Project_Folder / "bin" / "bank2.bin").string()}));
    // Only a start that got past the check stores the address.
    EXPECT_EQ(sh.state.Last_IP_Address, "127.0.0.1");
    EXPECT_FALSE(boot->working());

    // Shown again: the last address and the kept choices.
    type("0", "0", "0", "0");
    boot->CB_Update_Options.itemIndex = 0;
    boot->CB_Update_Option_Read_Back.checked = true;
    boot->FormShow();
    EXPECT_EQ(boot->ipAddress(), "127.0.0.1");
    EXPECT_EQ(boot->CB_Update_Options.itemIndex, 2);
    EXPECT_FALSE(boot->CB_Update_Option_Read_Back.checked);
}

// The firmware image is not shipped: an option that writes it, without it,
// names the file and the option that writes the configuration alone, and
// starts nothing.
TEST_F(BootWindow, EveryFileTheUpdaterNeedsIsThereBeforeItStarts) {
    // Without the image, options 0 and 1 are refused and option 2 starts; with it, options 0 and 1
    // start. Each case removes the image first, through error_code so an absent file is not an
    // error, and writes it again when the case needs it.
    installUpdater();
    const fs::path firmware = sh.state.Master_Folder / "Sim5280.sim";
    const struct {
        int option;
        bool withFirmware;
        bool starts;
    } cases[] = {{0, false, false}, {1, false, false}, {2, false, true}, {0, true, true}, {1, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.option) + (c.withFirmware ? " with" : " without") + " firmware");
        std::error_code ec;
        fs::remove(firmware, ec);
        if (c.withFirmware) dir.write("MASTER/Sim5280.sim", std::string(4096, '\x7E'));
        dialogs.messages.clear();
        started.clear();
        boot->FormShow();
        type("127", "0", "0", "1");
        boot->CB_Update_Options.itemIndex = c.option;
        boot->Btn_UpdateClick();
        EXPECT_EQ(started.size(), c.starts ? 1u : 0u);
        EXPECT_FALSE(boot->working());
        if (c.starts) {
            EXPECT_TRUE(dialogs.messages.empty()) << dialogs.texts().front();
            continue;
        }
        ASSERT_EQ(dialogs.messages.size(), 1u);
        // The message carries the full path of the image in the master folder.
        EXPECT_EQ(dialogs.messages[0].text, "The firmware image \"" + firmware.string() +
                                                "\" is missing: it comes from the maker of the converter.\n"
                                                "The option \"Configuration\" writes the configuration alone.\n"
                                                "The update was not started.");
    }
}

TEST_F(BootWindow, BankFilesOfTwoCompilesAreNotHandedOver) {
    installUpdater();
    // Bank3 no longer matches the start of bank2. The window refuses the pair and writes no
    // operation file.
    dir.write("PROJECTS/Site/bin/bank3.bin", std::string(2048, '\x11'));
    boot->FormShow();
    type("127", "0", "0", "1");
    boot->CB_Update_Options.itemIndex = 2;
    boot->Btn_UpdateClick();
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{
                                   "the bank files do not belong together: compile again.\nThe update was not started."});
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(fs::exists(dir / "Ethernet_Update.xml"));
}

TEST_F(BootWindow, MemoryMapShowsTheCompiledImageAndWhatItLeavesOut) {
    update::TFMemoryMap map(sh);
    boot->FMemoryMap = &map;
    dir.write("PROJECTS/Site/ParGen.xml", "<Par_Gen><Meter_Present>1</Meter_Present><Meter_Baud>0</Meter_Baud>"
                                          "<Meter_Par>2</Meter_Par><Meter_Req_Delay>100</Meter_Req_Delay></Par_Gen>");
    dir.write("PROJECTS/Site/M_Bus.xml", "<M-Bus_Network><Nodo Enable_Node=\"1\" MBus_Type=\"1\"/></M-Bus_Network>");
    // The queued script closes the map as soon as it is shown modally, so Btn_Memory_MapClick
    // returns.
    dialogs.modalScripts.push_back([](form::Form& f) { static_cast<update::TFMemoryMap&>(f).Btn_CloseClick(); });
    boot->Btn_Memory_MapClick();
    EXPECT_EQ(dialogs.shownForms, std::vector<std::string>{"TFMemoryMap"});
    // The enabled node has no enabled variable, so it appears among what the image leaves out.
    EXPECT_EQ(map.LB_Left_Out.items, std::vector<std::string>{"node 1 (wired): no enabled variable"});
    EXPECT_EQ(map.IMG_Map.pictureFile, map.Picture_File().string());
    EXPECT_NE(platform::readFile(map.Picture_File())->find("<svg"), std::string::npos);
    EXPECT_EQ(map.caption, "Memory map");
    // A project that does not compile: its message, no map.
    dir.write("PROJECTS/Site/M_Bus.xml", "<M-Bus_Network><Nodo Enable_Node=\"1\" MBus_Type=\"1\"><Variabile Enable=\"1\"/></Nodo></M-Bus_Network>");
    dialogs.shownForms.clear();
    boot->Btn_Memory_MapClick();
    EXPECT_TRUE(dialogs.shownForms.empty());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, form::MessageKind::Error);
}

TEST_F(BootWindow, UnreachableOrUnusable) {
    struct Case {
        const char* what;
        std::deque<Status> script;
        bool withUpdater;
        form::MessageKind kind;
        std::string message;
        bool fileWritten;
    };
    // Timeout gives a warning and Failure an error carrying the client's text. A reachable device
    // without the updater program gets an error after the operation file is already written.
    const Case cases[] = {
        {"never answers", {Status::Timeout}, true, form::MessageKind::Warning, "Device Not Found!", false},
        {"echo client fails", {Status::Failure}, true, form::MessageKind::Error, "Error!!! Check the Ip Address\nno route.", false},
        {"no updater program", {Status::Reply}, false, form::MessageKind::Error, "The updater program \"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case uses its own program folder, so an updater or operation file from an earlier
        // case cannot count.
        TempDir other;
        sh.state.setProgramFolder(other.path());
        dialogs.messages.clear();
        started.clear();
        ScriptedEcho scripted(c.script);
        update::TFBoot b(sh, nullptr, &scripted);
        b.startProgram = [this](const fs::path& p, int*) {
            started.push_back(p);
            return platform::WaitOutcome::Ended;
        };
        if (c.withUpdater) other.write(b.updaterProgram().filename(), "#!/bin/sh\n");
        sh.state.Last_IP_Address = "192.168.2.205";
        b.FormShow();
        for (std::size_t i = 0; i < 4; ++i) b.E_IP[i]->text = std::to_string(10 - i);
        b.Btn_UpdateClick();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].kind, c.kind);
        // Only the start of the message is compared, since the no-updater text goes on with the
        // program's path.
        EXPECT_EQ(dialogs.messages[0].text.substr(0, c.message.size()), c.message);
        EXPECT_TRUE(started.empty());
        EXPECT_EQ(fs::exists(other / "Ethernet_Update.xml"), c.fileWritten);
        // The address is stored only when the check passed, which is the case that writes the
        // file; otherwise the earlier one stays.
        EXPECT_EQ(sh.state.Last_IP_Address, c.fileWritten ? "10.9.8.7" : "192.168.2.205");
        EXPECT_FALSE(b.working());
    }
}

TEST_F(BootWindow, TheWindowWaitsLockedWhileTheWorkRuns) {
    // With a QueueDispatcher, results from the worker wait in a queue until drain runs them on the
    // test thread. That is what lets the test see the window mid-run.
    form::QueueDispatcher dispatcher;
    make(&dispatcher);
    installUpdater();
    boot->FormShow();
    type("127", "0", "0", "1");
    boot->Btn_UpdateClick();
    // The echo requests run on a worker thread: the window is locked and busy.
    EXPECT_TRUE(boot->working());
    EXPECT_TRUE(boot->locked);
    EXPECT_TRUE(boot->busy);
    boot->Btn_CancelClick();
    EXPECT_EQ(boot->modalResult, form::ModalResult::None); // no cancel while it works
    // Each wait is bounded at 30 seconds so a hung worker fails the test instead of blocking it.
    ASSERT_TRUE(dispatcher.waitForWork(std::chrono::seconds(30)));
    dispatcher.drain(); // the check's outcome; the updater starts on the worker
    ASSERT_TRUE(dispatcher.waitForWork(std::chrono::seconds(30)));
    dispatcher.drain(); // the updater has ended
    EXPECT_EQ(started.size(), 1u);
    EXPECT_FALSE(boot->working());
    EXPECT_FALSE(boot->locked);
    EXPECT_FALSE(boot->busy);
    // Once the work has ended, Cancel closes the window as usual.
    boot->Btn_CancelClick();
    EXPECT_EQ(boot->modalResult, form::ModalResult::Cancel);
}

TEST_F(BootWindow, StartProgramRunsTheUpdaterWithAnEmptyCommandLine) {
    // The default start: the program in the program folder, no arguments; it writes them down.
    auto real = withUpdaterScript("echo \"$#\" > \"$(dirname \"$0\")/arguments\"");
    real->Btn_UpdateClick();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(dir.read("arguments"), "0\n");
}

// An updater ended by a signal has not reported in its window: the update
// window says so, naming the signal.
TEST_F(BootWindow, AnUpdaterEndedByASignalIsNamed) {
    // The script sends SIGKILL, signal 9, to its own shell.
    auto real = withUpdaterScript("kill -KILL $$");
    // Option 2 starts with or without the firmware image, so only the signal decides the outcome.
    real->CB_Update_Options.itemIndex = 2;
    real->Btn_UpdateClick();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, form::MessageKind::Error);
    EXPECT_NE(dialogs.texts()[0].find("The updater was ended by signal 9 (SIGKILL) before it reported."),
              std::string::npos)
        << dialogs.texts()[0];
    EXPECT_FALSE(real->working());
}

// The memory map's picture lives in a folder made for the window, the user's
// alone, under a name no one can take first; it goes with the window.
TEST_F(BootWindow, TheMemoryMapPictureIsKeptInAPrivateFolderOfTheWindow) {
    std::filesystem::path folder;
    {
        // Two windows alive at once must not share a folder.
        update::TFMemoryMap first(sh), second(sh);
        image::MemoryMap map;
        first.Show_Map(map);
        second.Show_Map(map);
        folder = first.Picture_File().parent_path();
        EXPECT_NE(folder, second.Picture_File().parent_path());
        // The folder is readable, writable and searchable by its owner only.
        EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
        EXPECT_EQ(first.IMG_Map.pictureFile, first.Picture_File().string());
        EXPECT_NE(platform::readFile(first.Picture_File())->find("<svg"), std::string::npos);
    }
    // Once both windows are destroyed at the end of the block, the folder is gone.
    EXPECT_FALSE(std::filesystem::exists(folder));
}

} // namespace
} // namespace tessarel::test
