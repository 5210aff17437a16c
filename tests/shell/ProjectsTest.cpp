/*
 * Tests the project commands through the running application: the new-project dialog creating a
 * project folder or refusing a name, and the open dialog choosing among the folders under
 * PROJECTS. SetUp starts the application under the fixture's directory `dir`, so state(), main()
 * and dialogs belong to a fresh start in every test. A script queued in dialogs.modalScripts
 * receives the form that the next button click shows modally, and message boxes are recorded in
 * dialogs.messages rather than shown. The checks then read the shared state, window captions and
 * the folders on disk.
 */
#include "shell/Projects.h"

#include "app/AppFixture.h"

using namespace tessarel;
using namespace tessarel::shell;

namespace {
// Every test here acts on a started application, so SetUp calls start(); files made later are seen
// only when a dialog rereads the folder, as FormShow does in the open tests.
struct Projects : test::AppFixture {
    void SetUp() override { start(); }
};
} // namespace

TEST_F(Projects, NewProjectCreatesFolderWithBinAndOpensIt) {
    EXPECT_EQ(newProject("Plant A"), form::ModalResult::OK);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "PROJECTS/Plant A/bin"));
    // The images written there hold passwords: the folder is its owner's alone.
    EXPECT_EQ(std::filesystem::status(dir / "PROJECTS/Plant A/bin").permissions(), std::filesystem::perms::owner_all);
    EXPECT_EQ(state().Active_Project_Name, "Plant A");
    EXPECT_EQ(state().Active_Project_Folder, dir / "PROJECTS/Plant A");
    EXPECT_EQ(state().files.ParGen_File, dir / "PROJECTS/Plant A/ParGen.xml");
    EXPECT_EQ(state().files.MQTT_Set_Topic_File, dir / "PROJECTS/Plant A/MQTT_Set_Topic.xml");
    EXPECT_EQ(state().files.M_Bus_File, dir / "PROJECTS/Plant A/M_Bus.xml");
    EXPECT_EQ(main().L_Name_Conf.caption, "Opened Configuration of the Converter : ");
    EXPECT_EQ(main().L_Name_Conf_L2.caption, "Plant A");
    // Exactly one entry, the bin folder: the three XML paths are set on creation but their files
    // are not yet written.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "PROJECTS/Plant A"), {}), 1);
}

TEST_F(Projects, NewProjectRefusesBadNamesAndKeepsTheDialogOpen) {
    std::filesystem::create_directory(dir / "PROJECTS/TEST");
    struct Case {
        std::string name;
        const char* message;
    };
    // Names are compared to existing folders without regard to case, so Test and test both clash
    // with TEST; the empty name has its own message, with a capital in Name Project.
    const Case cases[] = {
        {"", "Error! Name Project is not valid"},
        {"Test", "Error! Name project is not valid because directory already exists"},
        {"test", "Error! Name project is not valid because directory already exists"},
        {"a/b", "Error! Name project is not valid"},
        {"a\\b", "Error! Name project is not valid"},
        {"x:y", "Error! Name project is not valid"},
        {"what?", "Error! Name project is not valid"},
        {"tab\there", "Error! Name project is not valid"},
        {".", "Error! Name project is not valid"},
        {"..", "Error! Name project is not valid"},
        {"dot.", "Error! Name project is not valid"},
        {"blank ", "Error! Name project is not valid"},
    };
    for (const auto& c : cases) {
        // Cleared on each pass so the assertion below sees only this case's message.
        dialogs.messages.clear();
        // A refused name answers Cancel, and the edit box keeps the typed text so it can be
        // corrected.
        EXPECT_EQ(newProject(c.name), form::ModalResult::Cancel) << c.name;
        ASSERT_EQ(dialogs.texts(), std::vector<std::string>{c.message}) << c.name;
        EXPECT_EQ(dialogs.messages[0].kind, form::MessageKind::Error);
        EXPECT_EQ(app->FNew_Project->E_New_Proj.text, c.name);
    }
    EXPECT_FALSE(state().projectOpen());
    // No refused name left a folder behind, and none of them opened a project.
    EXPECT_EQ(listProjects(state().Projects_Folder), std::vector<std::string>{"TEST"});
    // Blanks inside and in front are kept as typed.
    EXPECT_EQ(newProject(" lead and inner"), form::ModalResult::OK);
    EXPECT_EQ(state().Active_Project_Name, " lead and inner");
}

TEST_F(Projects, NewProjectDialogStartsEmptyAndEnterConfirms) {
    auto& d = *app->FNew_Project;
    d.E_New_Proj.text = "left over";
    d.FormShow();
    EXPECT_EQ(d.E_New_Proj.text, "");
    EXPECT_EQ(d.focusControl, "E_New_Proj");
    d.E_New_Proj.text = "ByEnter";
    // Character 13 is Enter; the handler clears the key to 0 so the edit box does not take it, and
    // then confirms as OK would.
    char32_t key = 13;
    d.E_New_Proj.onKeyPress(key);
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(d.modalResult, form::ModalResult::OK);
    EXPECT_EQ(state().Active_Project_Name, "ByEnter");
}

TEST_F(Projects, OpenListsSortedAndSelectsTheOpenProject) {
    // The mixed case checks the sort: Alpha comes before ALPHA2 because, with case ignored, alpha
    // is a prefix of alpha2.
    for (const char* n : {"beta", "Alpha", "gamma", "ALPHA2"}) std::filesystem::create_directory(dir / "PROJECTS" / n);
    dir.write("PROJECTS/not-a-project.txt", "x");
    auto& d = *app->FOpenConf;
    d.FormShow();
    // Only folders are listed; the text file is left out.
    EXPECT_EQ(d.SL, (std::vector<std::string>{"Alpha", "ALPHA2", "beta", "gamma"}));
    EXPECT_EQ(d.ListBox1.items, d.SL);
    EXPECT_EQ(d.Name_Conf, "Alpha"); // none open: the first

    ASSERT_EQ(newProject("Delta"), form::ModalResult::OK);
    d.FormShow();
    EXPECT_EQ(d.Name_Conf, "Delta");
    // Delta sorts between beta and gamma, so the open project sits at index 3.
    EXPECT_EQ(d.ListBox1.itemIndex, 3);

    d.ListBox1.itemIndex = 2;
    d.ListBox1Click();
    EXPECT_EQ(d.Name_Conf, "beta");
}

TEST_F(Projects, OpenConfirmedOpensTheChoiceAndCancelKeepsTheProject) {
    std::filesystem::create_directory(dir / "PROJECTS/one");
    std::filesystem::create_directory(dir / "PROJECTS/two");
    // With no project open, the first folder, one, is preselected, so pressing OK at once opens
    // it.
    dialogs.modalScripts.push_back([](form::Form& f) { static_cast<TFOpenConf&>(f).Btn_OKClick(); });
    main().Btn_Click(main().Btn_Open);
    EXPECT_EQ(state().Active_Project_Folder, dir / "PROJECTS/one");
    EXPECT_EQ(state().files.M_Bus_File, dir / "PROJECTS/one/M_Bus.xml");
    EXPECT_EQ(main().L_Name_Conf_L2.caption, "one");

    // Choosing two and then pressing Cancel leaves one as the open project.
    dialogs.modalScripts.push_back([](form::Form& f) {
        auto& d = static_cast<TFOpenConf&>(f);
        d.ListBox1.itemIndex = 1;
        d.ListBox1Click();
        d.Btn_CancelClick();
    });
    main().Btn_Click(main().Btn_Open);
    EXPECT_EQ(state().Active_Project_Name, "one");
}

TEST_F(Projects, OpenWithNoProjectsLeavesNoneOpen) {
    ASSERT_EQ(newProject("Only"), form::ModalResult::OK);
    // The open project's folder is deleted, so the dialog lists nothing and selects index -1; OK
    // then leaves no project open.
    std::filesystem::remove_all(dir / "PROJECTS/Only");
    dialogs.modalScripts.push_back([](form::Form& f) { static_cast<TFOpenConf&>(f).Btn_OKClick(); });
    main().Btn_Click(main().Btn_Open);
    EXPECT_EQ(app->FOpenConf->ListBox1.itemIndex, -1);
    EXPECT_FALSE(state().projectOpen());
    EXPECT_EQ(main().L_Name_Conf.caption, "None Configuration Opened ");
}
