/*
 * Tests the Software Options and About windows through the running application: language files
 * found in the LANGUAGE folder and paged six to a page with flag pictures, the connection and
 * update check boxes, what OK and Cancel store or discard, and the manual update check against a
 * local HTTP test server. The Options fixture adds startWith, which writes the settings file
 * before start so the application reads those values, and openOptions, which queues a script and
 * presses the main window's Options button so the window runs modally. Each update check's answer
 * is held until deliverAnswer hands it over, so a test can inspect the busy state on both sides of
 * it.
 */
#include "shell/SettingsFile.h"
#include "shell/UAbout.h"
#include "shell/USoftOptions.h"

#include "app/AppFixture.h"
#include "HttpTestServer.h"

#include <unistd.h>

using namespace tessarel;
using namespace tessarel::shell;
using test::HttpTestServer;

namespace {
struct Options : test::AppFixture {
    TFSoftOptions& options() { return *app->FSoftOptions; }
    // Starts with these settings in the settings file.
    void startWith(bool internet, bool update, const std::string& language = "English") {
        Settings s;
        s.enable_internet = internet;
        s.enable_update = update;
        s.Language_Name = language;
        // Written before start() because the application reads Tessarel.xml when it starts.
        ASSERT_EQ(writeSettingsFile(dir / "Tessarel.xml", s), "");
        start();
    }
    // The main window's Options button, the options window worked by `script`.
    void openOptions(std::function<void(TFSoftOptions&)> script) {
        // The script receives the generic form; the Options button shows TFSoftOptions, so the
        // cast holds.
        dialogs.modalScripts.push_back([script](form::Form& f) { script(static_cast<TFSoftOptions&>(f)); });
        main().Btn_Click(main().Btn_Opz);
    }
    // Slots on a partly filled page are hidden, so only the visible labels, in slot order, give
    // the current page's languages.
    std::vector<std::string> shownSlots() {
        std::vector<std::string> names;
        for (auto* l : options().L_L)
            if (l->visible) names.push_back(l->caption);
        return names;
    }
};
} // namespace

TEST_F(Options, LayoutAndTexts) {
    start();
    auto& o = options();
    EXPECT_EQ(std::pair(o.clientWidth, o.clientHeight), std::pair(509, 373));
    EXPECT_EQ(o.caption, "Software Options");
    EXPECT_EQ(o.find("L_SW_Code")->caption, "ZQ5280");
    EXPECT_EQ(o.find("L_SW_Desc")->caption, "Software Options");
    EXPECT_EQ(o.TS_Language.caption, "Language");
    EXPECT_EQ(o.TS_Con_Options.caption, "Connection Options");
    EXPECT_EQ(o.TS_Soft_Settings.caption, "Software Settings");
    EXPECT_EQ(o.CB_Update.caption, "Check Software Update at Start of Program");
    EXPECT_EQ(o.Btn_Check_Update.caption, "Check Available Update");
    EXPECT_EQ(o.CB_DoubleClick_Auto_Size.caption, "Enable Auto Size of Table Columns by Double Click");
    EXPECT_EQ(o.Btn_OK.caption, "OK");
    EXPECT_EQ(o.Btn_Cancel.caption, "Cancel");
    // CB_Update is checked to sit further right than CB_En_Con, indented beneath it.
    EXPECT_GT(o.CB_Update.bounds.left, o.CB_En_Con.bounds.left); // indented below the connection box
    // Slots 1 to 3 in a left column, 4 to 6 beside them, rows 54 pixels apart.
    for (int i = 0; i < 3; ++i) {
        // Only i of 0 and 1, because slot i + 1 for i = 2 is slot 3, the top of the right column,
        // not a row below.
        if (i < 2) {
            EXPECT_EQ(o.I_L[i + 1]->bounds.top - o.I_L[i]->bounds.top, 54);
        }
        EXPECT_EQ(o.I_L[i + 3]->bounds.top, o.I_L[i]->bounds.top);
        EXPECT_GT(o.I_L[i + 3]->bounds.left, o.L_L[i]->bounds.left);
        EXPECT_EQ(std::pair(o.I_L[i]->bounds.width, o.I_L[i]->bounds.height), std::pair(48, 48));
    }
}

// 13 files at six per page give three pages holding 6, 6 and 1 languages.
TEST_F(Options, ThirteenLanguagesMakeThreePages) {
    for (int i = 0; i < 13; ++i) dir.write("LANGUAGE/Lang" + std::string(1, char('A' + i)) + ".lng", "");
    start();
    options().FormShow();
    const struct {
        const char* page;
        std::vector<std::string> slots;
        bool prev, next;
    } pages[] = {
        {"Page 1 / 3", {"LangA", "LangB", "LangC", "LangD", "LangE", "LangF"}, false, true},
        {"Page 2 / 3", {"LangG", "LangH", "LangI", "LangJ", "LangK", "LangL"}, true, true},
        {"Page 3 / 3", {"LangM"}, true, false},
    };
    for (const auto& p : pages) {
        EXPECT_EQ(options().L_Page_Lang.caption, p.page);
        EXPECT_EQ(shownSlots(), p.slots) << p.page;
        EXPECT_EQ(options().Btn_Prev.visible, p.prev) << p.page;
        EXPECT_EQ(options().Btn_Next.visible, p.next) << p.page;
        // Pressed on every page, including the last, which checks that Next does not go past page
        // 3.
        options().Btn_NextClick(options().Btn_Next);
    }
    EXPECT_EQ(options().Show_Page, 3); // Next on the last page stays
    // The handler is shared by both buttons and takes its direction from the sender: three presses
    // with Btn_Prev go from page 3 to 2 to 1 and then stay.
    for (int i = 0; i < 3; ++i) options().Btn_NextClick(options().Btn_Prev);
    EXPECT_EQ(options().Show_Page, 1);
    EXPECT_EQ(options().L_Page_Lang.caption, "Page 1 / 3");
}

TEST_F(Options, WhichFilesAreLanguagesAndTheirOrder) {
    start();
    options().FormShow();
    // With no languages the page count is 0 while the current page is still 1.
    EXPECT_EQ(options().L_Page_Lang.caption, "Page 1 / 0");
    EXPECT_TRUE(shownSlots().empty());
    for (auto* c : options().I_L) EXPECT_FALSE(c->visible);
    EXPECT_FALSE(options().Btn_Prev.visible);

    // Only regular files ending in .lng, in any case, count; .Hidden.lng counts, while the bare
    // .lng, the .txt and the .bak do not.
    for (const char* f : {"LANGUAGE/italiano.lng", "LANGUAGE/English.LNG", "LANGUAGE/.Hidden.lng", "LANGUAGE/Deutsch.lng",
                          "LANGUAGE/notes.txt", "LANGUAGE/.lng", "LANGUAGE/Espanol.lng.bak"})
        dir.write(f, "");
    // A folder named like a language file is not listed.
    std::filesystem::create_directories(dir / "LANGUAGE/Folder.lng");
    dir.write("LANGUAGE/Locked.lng", "");
    // A file that cannot be read is left out, unless the process runs as the super-user.
    std::filesystem::permissions(dir / "LANGUAGE/Locked.lng", std::filesystem::perms::none);
    // Sorted without regard to case, with the leading dot first: .Hidden, Deutsch, English,
    // italiano.
    std::vector<std::string> expected = {".Hidden.lng", "Deutsch.lng", "English.LNG", "italiano.lng"};
    if (::geteuid() == 0) expected.push_back("Locked.lng"); // the super-user reads every file
    options().FormShow();
    EXPECT_EQ(options().SL_Languages, expected);
    std::vector<std::string> labels;
    // Each label drops the last four characters, the .lng extension in whatever case it has.
    for (const auto& name : expected) labels.push_back(name.substr(0, name.size() - 4));
    EXPECT_EQ(shownSlots(), labels);
}

TEST_F(Options, FlagPicturesFallBackToTheDefaultFlag) {
    dir.write("LANGUAGE/Italiano.lng", "");
    dir.write("LANGUAGE/Deutsch.lng", "");
    // The picture is matched to the language by name without regard to case: Italiano.lng finds
    // italiano.BMP.
    dir.write("LANGUAGE/italiano.BMP", "BM");
    start();
    options().FormShow();
    // Deutsch sorts first, so it takes slot 0; with no picture of its own and no default flag, its
    // image is hidden.
    EXPECT_EQ(options().I_L[0]->visible, false); // Deutsch: no picture of its own, no default
    EXPECT_EQ(options().I_L[1]->pictureFile, (dir / "LANGUAGE/italiano.BMP").string());

    dir.write("LANGUAGE/DefaultFlag.bmp", "BM");
    // FormShow looks for the pictures again, so the default flag now added fills slot 0.
    options().FormShow();
    EXPECT_TRUE(options().I_L[0]->visible);
    EXPECT_EQ(options().I_L[0]->pictureFile, (dir / "LANGUAGE/DefaultFlag.bmp").string());
    EXPECT_EQ(options().I_L[1]->pictureFile, (dir / "LANGUAGE/italiano.BMP").string());
}

TEST_F(Options, ConnectionBoxesEnableEachOther) {
    start();
    const struct {
        bool internet, update;
        bool updateEnabled, checkEnabled;
    } cases[] = {
        {false, false, false, false},
        {false, true, false, false},
        {true, false, true, false},
        {true, true, true, true},
    };
    // CB_Update is enabled only while the internet box is checked, and the check button only when
    // both boxes are checked.
    for (const auto& c : cases) {
        options().CB_En_Con.checked = c.internet;
        options().CB_Update.checked = c.update;
        options().CB_En_Con.onClick();
        EXPECT_EQ(options().CB_Update.enabled, c.updateEnabled) << c.internet << c.update;
        EXPECT_EQ(options().Btn_Check_Update.enabled, c.checkEnabled) << c.internet << c.update;
        EXPECT_EQ(options().CB_Update.checked, c.update); // disabling keeps the check mark
    }
}

TEST_F(Options, OkStoresTheChoicesAndUncheckingTheInternetStopsTheTimer) {
    // Both flags start on, so the main window's update timer runs from the start.
    startWith(true, true);
    ASSERT_TRUE(main().Timer_Update.enabled);
    openOptions([](TFSoftOptions& o) {
        EXPECT_TRUE(o.CB_En_Con.checked);
        EXPECT_TRUE(o.Btn_Check_Update.enabled);
        // The update notice stays hidden until a check has been made.
        EXPECT_FALSE(o.LL_Check_Update.visible);
        o.CB_En_Con.checked = false;
        o.CB_En_Con.onClick();
        o.CB_Soft_Set_Jump_Table.checked = true;
        o.Btn_OKClick();
    });
    EXPECT_FALSE(main().Timer_Update.enabled);
    EXPECT_FALSE(state().enable_internet);
    // Clearing the internet box disables CB_Update but does not clear it, so OK stores
    // enable_update unchanged.
    EXPECT_TRUE(state().enable_update); // kept although its box was disabled
    const Settings saved = readSettingsFile(dir / "Tessarel.xml").values;
    EXPECT_FALSE(saved.enable_internet);
    EXPECT_TRUE(saved.enable_update);
    EXPECT_TRUE(saved.enable_jump_field_tables);

    // Changes made before Cancel are forgotten: the boxes start again from the settings.
    openOptions([](TFSoftOptions& o) {
        o.CB_DoubleClick_Auto_Size.checked = true;
        o.Btn_CancelClick();
    });
    EXPECT_FALSE(state().Double_Click_Auto_Size);
    openOptions([](TFSoftOptions& o) {
        EXPECT_FALSE(o.CB_DoubleClick_Auto_Size.checked);
        // The box is disabled because the saved settings now have the internet off.
        EXPECT_FALSE(o.CB_Update.enabled);
        o.CB_En_Con.checked = true;
        o.CB_En_Con.onClick();
        o.Btn_OKClick();
    });
    EXPECT_TRUE(main().Timer_Update.enabled);
    // 60000 ms is one minute between update checks.
    EXPECT_EQ(main().Timer_Update.intervalMs, 60000);
}

TEST_F(Options, AChosenLanguageShowsAtOnceAndIsSavedOnlyOnOk) {
    // Each line maps an STR number to a text: STR0 is the main window's Begin label and STR302 the
    // Language tab caption, both checked below.
    dir.write("LANGUAGE/Italiano.lng", "STR0 = Inizio\r\nSTR302 = Lingua\r\n");
    start();
    // No: nothing changes.
    openOptions([this](TFSoftOptions& o) {
        // Answers are queued before the click so the confirmation box that LangClick raises takes
        // them.
        dialogs.answers = {form::Answer::No};
        o.LangClick(*o.L_L[0]);
        o.Btn_CancelClick();
    });
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Do you want to change the Language from English to Italiano?");
    EXPECT_EQ(dialogs.messages[0].kind, form::MessageKind::Confirmation);
    EXPECT_EQ(main().L_Begin.caption, "Begin");

    // Yes, then Cancel: the windows show the new language, the settings keep the old one.
    openOptions([this](TFSoftOptions& o) {
        dialogs.answers = {form::Answer::Yes};
        // Clicking the flag image picks the language just as clicking its label does.
        o.LangClick(*o.I_L[0]);
        EXPECT_EQ(o.Language_In_Use, "Italiano");
        EXPECT_EQ(o.L_Sel_Lang.caption, "Selected Language : Italiano");
        EXPECT_EQ(o.TS_Language.caption, "Lingua");
        // The choice lives in the window's Language_In_Use; the shared setting changes only on OK.
        EXPECT_EQ(state().Language_Name, "English");
        o.Btn_CancelClick();
    });
    // The main window keeps the translated texts even though Cancel left the setting English.
    EXPECT_EQ(main().L_Begin.caption, "Inizio");
    EXPECT_EQ(state().Language_Name, "English");
    // Closing the main window saves the settings, which still name English.
    main().FormClose();
    EXPECT_EQ(readSettingsFile(dir / "Tessarel.xml").values.Language_Name, "English");

    // Yes, then OK: the language becomes the setting.
    openOptions([this](TFSoftOptions& o) {
        // On reopening, the selection starts again from the setting, not from the language last
        // shown.
        EXPECT_EQ(o.L_Sel_Lang.caption, "Selected Language : English");
        dialogs.answers = {form::Answer::Yes};
        o.LangClick(*o.L_L[0]);
        o.Btn_OKClick();
    });
    EXPECT_EQ(readSettingsFile(dir / "Tessarel.xml").values.Language_Name, "Italiano");
}

TEST_F(Options, ManualCheckShowsItsAnswerAndTheLinkOpensTheDownloadPage) {
    const struct {
        const char* body;
        int status;
        const char* notice;
        bool link;
    } cases[] = {
        {"Ver. 2.000", 200, "New Version Available. Click Here for more Details", true},
        {"ver. 0.000", 200, "No Update Available", false},
        {"Error", 200, "No Update Available", false},
        {"Ver. 2.000", 404, "No Update Available", false},
    };
    startWith(true, true);
    for (const auto& c : cases) {
        HttpTestServer server(c.body, c.status);
        // Each case gets its own server, and the site is switched so that the check asks it.
        state().Vendor_Site = server.site();
        auto& o = options();
        o.FormShow();
        // Cleared so that each case sees only what its own click on the notice opened.
        browser.opened.clear();
        o.Btn_Check_UpdateClick();
        // Checking: the button is off and the window busy until the answer is handed over.
        EXPECT_TRUE(o.busy);
        EXPECT_FALSE(o.Btn_Check_Update.enabled);
        EXPECT_FALSE(o.LL_Check_Update.visible);
        ASSERT_TRUE(deliverAnswer()) << c.body;
        EXPECT_FALSE(o.busy);
        EXPECT_TRUE(o.Btn_Check_Update.enabled);
        EXPECT_TRUE(o.LL_Check_Update.visible);
        EXPECT_EQ(o.LL_Check_Update.caption, c.notice) << c.body << ' ' << c.status;
        EXPECT_EQ(o.LL_Check_Update.clickable, c.link);
        // Clicking the notice opens the download page only when it is clickable.
        o.LL_Check_Update.onClick();
        EXPECT_EQ(browser.opened, c.link ? std::vector<std::string>{server.site() + "/Home/download/download.asp#ZG5280"}
                                         : std::vector<std::string>{});
    }
    // No case, not even the 404, raises a message box.
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Options, ARefusedConnectionIsNoUpdateWithoutAMessage) {
    startWith(true, true);
    // A refused connection ends as no update, shown only in the notice.
    state().Vendor_Site = HttpTestServer::refusingSite();
    options().FormShow();
    options().Btn_Check_UpdateClick();
    ASSERT_TRUE(deliverAnswer());
    EXPECT_EQ(options().LL_Check_Update.caption, "No Update Available");
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Options, ASiteThatNeverAnswersEndsAtTheTimeOutAndTheWindowStaysUsable) {
    // Seven languages make two pages, so Next has somewhere to go while the check is waiting.
    for (int i = 0; i < 7; ++i) dir.write("LANGUAGE/L" + std::to_string(i) + ".lng", "");
    startWith(true, true);
    // The silent server never answers, so only the request's own time-out ends the check.
    HttpTestServer silent("", 200, HttpTestServer::Mode::Silent);
    state().Vendor_Site = silent.site();
    auto& o = options();
    o.FormShow();
    o.Btn_Check_UpdateClick();
    // While the site is silent the window's handlers run as usual.
    o.Btn_NextClick(o.Btn_Next);
    EXPECT_EQ(o.L_Page_Lang.caption, "Page 2 / 2");
    o.CB_Soft_Set_Jump_Table.checked = true;
    o.CB_Soft_Set_Jump_Table.onClick();
    // Only one request may be open at a time; a second press while busy is ignored, and the server
    // sees a single request.
    o.Btn_Check_UpdateClick(); // a second press while checking starts nothing
    EXPECT_TRUE(o.busy);
    EXPECT_FALSE(o.Btn_Check_Update.enabled);
    // The request's own time-out ends the wait.
    ASSERT_TRUE(deliverAnswer());
    EXPECT_FALSE(o.busy);
    EXPECT_EQ(o.LL_Check_Update.caption, "No Update Available");
    EXPECT_EQ(silent.requests().size(), 1u);
}

TEST_F(Options, AnAnswerArrivingAfterTheWindowClosedIsDropped) {
    startWith(true, true);
    HttpTestServer server("Ver. 2.000");
    state().Vendor_Site = server.site();
    // Closing the window while checking clears busy and enables the button again at once.
    openOptions([](TFSoftOptions& o) { o.Btn_Check_UpdateClick(); }); // closed while checking
    EXPECT_FALSE(options().busy);
    EXPECT_TRUE(options().Btn_Check_Update.enabled);
    // Waits up to two seconds for posted work; draining then runs anything posted, and the notice
    // staying hidden shows the late answer was dropped.
    dispatcher.waitForWork(std::chrono::seconds(2)); // an answer posted before the close would be here
    dispatcher.drain();
    EXPECT_FALSE(options().LL_Check_Update.visible);
}

TEST_F(Options, AboutWindowShowsFixedTextsAndOpensTheHomePage) {
    start();
    TFAbout& about = *app->FAbout;
    EXPECT_EQ(std::pair(about.clientWidth, about.clientHeight), std::pair(425, 148));
    EXPECT_EQ(about.caption, "About...");
    const std::pair<form::Control*, const char*> texts[] = {
        {&about.Label1, "Software Tessarel "}, {&about.Label2, "M-Bus Master / MQTT - Converter"},
        {&about.Label6, "Software Code : "},   {&about.Label9, "ZQ5280"},
        {&about.Label3, "Version :"},          {&about.Label10, "1.023"},
        {&about.Label8, "Document Code :"},    {&about.Label12, "ZU5280"},
        {&about.LbButton1, "OK"},
    };
    for (const auto& [c, t] : texts) EXPECT_EQ(c->caption, t) << c->name();
    EXPECT_EQ(about.Label1.font, (form::Font{13, true, std::nullopt}));
    EXPECT_EQ(std::pair(about.Image2.bounds.width, about.Image2.bounds.height), std::pair(81, 81));

    // Fixed texts: a language change leaves them alone.
    dir.write("LANGUAGE/Italiano.lng", "STR312 = Bene\r\n");
    state().Language_Name = "Italiano";
    app->shell.Language_Table.Load_Language(state().Language_Folder, state().Language_Name);
    main().Change_Language();
    EXPECT_EQ(about.LbButton1.caption, "OK");

    // The image and Label4 each open the home page; the button then closes the window with OK.
    dialogs.modalScripts.push_back([](form::Form& f) {
        auto& a = static_cast<TFAbout&>(f);
        a.Image2.onClick();
        a.Label4.onClick();
        a.LbButton1.onClick();
    });
    main().Btn_Click(main().Btn_Info);
    EXPECT_EQ(dialogs.shownForms.back(), "TFAbout");
    EXPECT_EQ(about.modalResult, form::ModalResult::OK);
    // Label4 shows the default site without its scheme.
    EXPECT_TRUE(defaultVendorSite().ends_with("://" + about.Label4.caption)) << about.Label4.caption;
    EXPECT_TRUE(about.Label4.clickable);
    const std::string home = std::string(defaultVendorSite()) + "/HOME/default.asp?frompg=ZQ5280";
    // Two entries, one for each of the two clicks.
    EXPECT_EQ(browser.opened, (std::vector<std::string>{home, home}));
}
