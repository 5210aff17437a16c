/*
 * Drives the MQTT topic window through its buttons and grid, then reads back the topic file it
 * saved. The TopicWindow fixture builds the template dialog first and passes it to the window. It
 * writes ParGen.xml to choose the working mode and MQTT_Set_Topic.xml to choose the rows, and
 * reloads the saved file through loadTopicFile. Each test writes its files before FormShow, which
 * loads them into the publish grid.
 */
#include "mqtt/UMQTT_Set_Topic.h"

#include "form/FakeDialogService.h"

#include "ProjectShell.h"

#include <gtest/gtest.h>

using namespace tessarel;
using namespace tessarel::mqtt;

namespace {

struct TopicWindow : ::testing::Test, test::ProjectShell {
    // tmpl is declared before w, which keeps a reference to it, so it is built first and destroyed
    // last.
    std::unique_ptr<TFTopicTemplate> tmpl = std::make_unique<TFTopicTemplate>(sh);
    std::unique_ptr<TFMQTT_Set_Topic> w = std::make_unique<TFMQTT_Set_Topic>(sh, *tmpl);
    void workingMode(int mode) {
        dir.write("ParGen.xml", "<Par_Gen><Working_Mode>" + std::to_string(mode) + "</Working_Mode></Par_Gen>");
    }
    static std::string row(const std::string& topic, const std::string& extra = "") {
        // Each row's mnemonic is m followed by its topic, so the rows stay distinct.
        return "<row Topic=\"" + topic + "\" Retained=\"Y\" QoS=\"1\" Mnemonic=\"m" + topic + "\"" + extra + "/>";
    }
    void topics(const std::string& pub, const std::string& sub = "") {
        dir.write("MQTT_Set_Topic.xml", "<MQTT_Set_Topic><MQTT_Publish>" + pub + "</MQTT_Publish><MQTT_Subscribe>" + sub +
                                            "</MQTT_Subscribe></MQTT_Set_Topic>");
    }
    TopicData saved() { return loadTopicFile(sh.state.files.MQTT_Set_Topic_File).data; }
    form::Grid& pub() { return w->ACG_Pub; }
};

} // namespace

TEST_F(TopicWindow, ShowingLaysOutAnEmptyStandardTable) {
    ASSERT_TRUE(w->FormShow());
    EXPECT_EQ(w->caption, "Set MQTT Topics");
    // One header row plus 1024 numbered rows, with the numbers in column 0.
    EXPECT_EQ(pub().rowCount(), 1025);
    EXPECT_EQ(pub().cell(0, 1024), "1024");
    EXPECT_EQ(pub().cell(PubTopic, 0), "Topic");
    EXPECT_EQ(pub().column(PubRetained).headerHint, "Enable/Disabel the Retained value");
    std::vector<int> shown;
    for (int c = 0; c < pub().colCount(); ++c)
        if (!pub().column(c).hidden) shown.push_back(c);
    // Only the row number and these five columns are visible; the other columns are kept but
    // hidden.
    EXPECT_EQ(shown, (std::vector<int>{0, PubTopic, PubRetained, PubQoS, PubTemplate, PubMnemonic}));
    EXPECT_EQ(pub().column(PubTopic).width, 300);
    EXPECT_EQ(pub().column(PubQoS).editor, form::CellEditor::ComboBox);
    EXPECT_FALSE(w->TS_Subscribe.visible);
    EXPECT_EQ(w->Btn_PasteRow.bounds.left, 606);
    w->Btn_OKClick();
    EXPECT_EQ(w->modalResult, form::ModalResult::OK);
    // Saving an empty table writes a file with no publish rows.
    EXPECT_TRUE(saved().pub.empty());
}

TEST_F(TopicWindow, RawModeKeepsTheFirstTopicAndTheSubscribeRows) {
    workingMode(1);
    topics(row("1") + row("2") + row("3") + row("4") + row("5"),
           "<row Topic=\"s\" Retained=\"N\" QoS=\"0\" Mnemonic=\"sm\" Port=\"80\" EthType=\"UDP\"/>");
    ASSERT_TRUE(w->FormShow());
    // Raw mode shows the header and one row, holding the first topic only.
    EXPECT_EQ(pub().rowCount(), 2);
    EXPECT_EQ(pub().cell(PubTopic, 1), "1");
    w->Btn_OKClick();
    const TopicData d = saved();
    ASSERT_EQ(d.pub.size(), 1u);
    ASSERT_EQ(d.sub.size(), 1u);
    EXPECT_EQ(d.sub[0][7], "80");
    EXPECT_EQ(d.sub[0][8], "UDP");
}

TEST_F(TopicWindow, RowOperationsCarryHiddenFields) {
    topics(row("a", " OnTimer=\"Y\" Time=\"5000\"") + row("b") + row("c"));
    ASSERT_TRUE(w->FormShow());
    w->Btn_PasteRowClick(); // nothing copied in this showing
    EXPECT_EQ(dialogs.messages.back().text, sh.text(1102));

    pub().currentRow = 1;
    w->Btn_CopyRowClick();
    EXPECT_TRUE(w->Do_Copy_Pub);
    pub().currentRow = 3;
    dialogs.answers.push_back(form::Answer::Yes); // overwrite row 3
    // The queued Yes confirms overwriting row 3 with the copy of row 1.
    w->Btn_PasteRowClick();
    pub().currentRow = 2;
    dialogs.answers.push_back(form::Answer::Yes);
    // Deleting row 2 removes b, so both saved rows are a, each carrying OnTimer and Time, columns
    // the grid hides.
    w->Btn_DelRowClick();
    EXPECT_EQ(dialogs.messages.back().text, "Are you sure to delete the Row number 2");
    EXPECT_EQ(dialogs.messages.back().defaultAnswer, form::Answer::No);
    w->Btn_OKClick();
    const TopicData d = saved();
    ASSERT_EQ(d.pub.size(), 2u);
    for (const PubRow& r : d.pub) {
        EXPECT_EQ(r[PubTopic - 1], "a");
        EXPECT_EQ(r[PubOnTimer - 1], "Y");
        EXPECT_EQ(r[PubTime - 1], "5000");
    }
    // A copy does not outlive the showing.
    ASSERT_TRUE(w->FormShow());
    // A new showing clears the copy flag.
    EXPECT_FALSE(w->Do_Copy_Pub);

    pub().setCell(PubTopic, 1024, "last");
    pub().currentRow = 1024;
    // Inserting at the last row pushes its content out of the grid, leaving an empty topic while
    // the row number stays 1024.
    w->Btn_InsRowClick();
    EXPECT_EQ(pub().cell(PubTopic, 1024), "");
    EXPECT_EQ(pub().cell(0, 1024), "1024");
}

TEST_F(TopicWindow, TemplatesAreCheckedBeforeSaving) {
    topics(row("a", " Template=\"$VALUE$\"") + row("b", " Template=\"$$$$\"") + row("c", " Template=\"$VALUE$ $\"") +
           row(" ") + row("e", " Template=\"$\""));
    ASSERT_TRUE(w->FormShow());
    w->Btn_OKClick();
    // Only row 3 is reported: row 2's four dollar signs pass, and row 5 lies beyond the blank
    // topic in row 4.
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Error row 3!! [MQTT Publish] Template not Correct, Check the Keywords"});
    // A bad template keeps the window open.
    EXPECT_EQ(w->modalResult, form::ModalResult::None);
    pub().setCell(PubTemplate, 3, "$VALUE$");
    w->Btn_OKClick();
    EXPECT_EQ(w->modalResult, form::ModalResult::OK);
    // The blank topic in row 4 ends the table, so row 5 is not saved.
    EXPECT_EQ(saved().pub.size(), 3u); // the blank topic ends the table
}

TEST_F(TopicWindow, AFileThatCannotBeLoadedKeepsTheWindowClosed) {
    topics("<row Topic=\"a\" Retained=\"Y\" QoS=\"1\"/>");
    EXPECT_FALSE(w->FormShow());
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"MQTT_Set_Topic.xml: MQTT_Publish row 1: the attribute \"Mnemonic\" is missing"});
}

TEST_F(TopicWindow, DoubleClickOpensTheTemplateWindowByMode) {
    struct Case {
        int mode, col;
        bool opens;
        const char* caption;
        std::vector<std::string> keywords;
    };
    const std::vector<std::string> standard = {"$PRIMARY$", "$SECONDARY$", "$VALUE$", "$UNIT_NUMBER1$", "$UNIT1$", "$UNIT_NUMBER2$",
                                               "$UNIT2$", "$NODE_STATE$", "$ACCESS_NUMBER$", "$RSSI$", "$VIF$", "$VIFE$",
                                               "$DIF$", "$DIFE$", "$DATA$", "$TIME$", "$POSITION$"};
    const Case cases[] = {
        {0, PubTopic, true, "Set Topic", {"$PRIMARY$", "$SECONDARY$"}},
        {0, PubMnemonic, true, "Set Topic", {"$PRIMARY$", "$SECONDARY$"}},
        {0, PubTemplate, true, "Set Template", standard},
        {1, PubTemplate, true, "Set Template", {"$VALUE$"}},
        {1, PubTopic, false, "", {}},
        {2, PubTemplate, false, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " column " + std::to_string(c.col));
        workingMode(c.mode);
        ASSERT_TRUE(w->FormShow());
        dialogs.shownForms.clear();
        std::vector<std::string> keywords;
        // The script runs while the template dialog is shown modally and copies column 0 of each
        // keyword row, skipping the header row.
        dialogs.modalScripts.push_back([&keywords](form::Form& f) {
            auto& t = static_cast<TFTopicTemplate&>(f);
            for (int r = 1; r < t.ASG_Keywords.rowCount(); ++r) keywords.push_back(t.ASG_Keywords.cell(0, r));
        });
        pub().currentCol = c.col;
        pub().currentRow = 1;
        w->ACG_MQTT_DblClickCell(pub(), c.col, 1);
        EXPECT_EQ(dialogs.shownForms.size(), c.opens ? 1u : 0u);
        if (!c.opens) {
            // A script left queued when no dialog opens would run in the next case, so it is
            // dropped.
            dialogs.modalScripts.clear();
            continue;
        }
        EXPECT_EQ(tmpl->caption, c.caption);
        EXPECT_EQ(keywords, c.keywords);
    }
    // After the last opening case, mode 1 on the template column, the only keyword row describes
    // M-Bus values.
    EXPECT_EQ(tmpl->ASG_Keywords.cell(1, 1), "M-Bus Values of Variable");
}

TEST_F(TopicWindow, TemplateTextComesBackWithCrLf) {
    ASSERT_TRUE(w->FormShow());
    pub().setCell(PubTemplate, 2, "one\r\ntwo");
    dialogs.modalScripts.push_back([](form::Form& f) {
        auto& t = static_cast<TFTopicTemplate&>(f);
        // The editor shows the cell's CR LF as a plain LF.
        EXPECT_EQ(t.RE_TopicTemplate.text, "one\ntwo");
        t.RE_TopicTemplate.text = "edited";
        t.Btn_CancelClick();
    });
    w->Show_Form_Topic(pub(), 2, PubTemplate);
    // Cancel leaves the cell as it was.
    EXPECT_EQ(pub().cell(PubTemplate, 2), "one\r\ntwo");
    dialogs.modalScripts.push_back([](form::Form& f) {
        auto& t = static_cast<TFTopicTemplate&>(f);
        t.RE_TopicTemplate.text = "{\n\"v\": $VALUE$\n}";
        t.Btn_OKClick();
    });
    w->Show_Form_Topic(pub(), 2, PubTemplate);
    // OK writes the text back with each LF turned into CR LF.
    EXPECT_EQ(pub().cell(PubTemplate, 2), "{\r\n\"v\": $VALUE$\r\n}");
}
