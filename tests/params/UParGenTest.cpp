/*
 * Drives the TFParGen window through its controls as a user would: set a value, then call that
 * control's handler. The fixture builds the window on the ProjectShell's sh, and the window reads
 * ParGen.xml from the shell's folder, so tests prepare the file with dir.write before FormShow and
 * inspect it after Btn_OKClick. shownRows turns the visible lead of each row into a row number, so
 * a choice that shows, hides or moves rows appears as a changed list. Chosen files and answers go
 * through the fake dialog service, queued before the click that consumes them.
 */
#include "params/UParGen.h"

#include "form/FakeDialogService.h"
#include "params/ParGenFile.h"
#include "platform/Files.h"

#include "ProjectShell.h"

#include <gtest/gtest.h>

using namespace tessarel;
using namespace tessarel::params;
using form::Control;

namespace {

struct ParGenWindow : ::testing::Test, test::ProjectShell {
    std::unique_ptr<TFParGen> w = std::make_unique<TFParGen>(sh);
    // Dereferences the result of find unchecked, so the name must exist in the window.
    Control& c(std::string_view name) { return *w->find(name); }
    // Visible leads of one section, top to bottom, with their rows.
    std::vector<std::pair<std::string, int>> shownRows(std::string_view section) {
        std::vector<std::pair<std::string, int>> rows;
        for (const auto& ctl : w->controls()) {
            const Control& x = *ctl;
            // Only visible controls placed directly in the named section panel count.
            if (!x.parent() || x.parent()->name() != section || !x.visible) continue;
            // A row's lead is its label, skipping labels whose name contains "_Dot", or a check
            // box for rows that have no label.
            const bool lead = x.name().starts_with("L_") ? x.name().find("_Dot") == std::string::npos
                                                         : x.kind() == form::Kind::CheckBox;
            if (!lead) continue;
            // Check boxes sit 2 pixels above the labels' top, so adding 2 puts them on the labels'
            // grid.
            const int top = x.kind() == form::Kind::CheckBox ? x.bounds.top + 2 : x.bounds.top;
            // Inverts the grid: a lead at rowTop(1) gives row 1, and one kRowPitch lower gives row
            // 2.
            rows.emplace_back(x.name(), (top - rowTop(1)) / kRowPitch + 1);
        }
        // Sorted by row, because controls() order need not follow the layout.
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        return rows;
    }
    using Rows = std::vector<std::pair<std::string, int>>;
};

} // namespace

TEST_F(ParGenWindow, CreationComposesHeadingsAndFixesTheFrame) {
    EXPECT_EQ(w->caption, "Set Communication");
    EXPECT_EQ(w->clientWidth, 460);
    EXPECT_EQ(w->clientHeight, 700);
    EXPECT_EQ(w->border, form::Border::SizeableHeight);
    // Section captions carry their number; sections[0] is the first heading.
    EXPECT_EQ(w->sections[0]->caption, "1. Select Device");
    EXPECT_EQ(w->sections[7]->caption, "8. TLS (Transport Layer Security)");
    EXPECT_EQ(w->sections[9]->caption, "10. GSM / GPRS / LTE");
    EXPECT_EQ(c("L_SW_Desc").caption, "Set Communication Setting");
    EXPECT_EQ(c("Btn_OK").hint, "Confirm and Save the current configuration");
    EXPECT_EQ(c("CB_Select_Device_Device").items.front(), "Only Ethernet Cable ");
    EXPECT_EQ(c("CB_WiFi_Channel").items.size(), 12u);
    EXPECT_EQ(c("CB_WiFi_Channel").items.front(), "Auto Search");
    EXPECT_TRUE(c("E_MQTT_Password").password);
    EXPECT_EQ(c("E_GSM_GPRS_UserName2").maxLength, 32);
    // Headings keep the language of creation.
    sh.Language_Table.applyLanguageText("STR4247 = Dispositivo\r\nSTR4248 = Tipo");
    // After the language table changes, Set_Lang re-reads it: the heading stays as created while
    // the label takes the new text.
    w->Set_Lang();
    EXPECT_EQ(w->sections[0]->caption, "1. Select Device");
    EXPECT_EQ(c("L_Select_Device_Device").caption, "Tipo");
}

TEST_F(ParGenWindow, NewProjectLayout) {
    // No ParGen.xml exists yet, so FormShow loads the new project's values and this is the new
    // project's layout.
    w->FormShow();
    EXPECT_EQ(shownRows("CP_MBus"), (Rows{{"L_MBus_OnWire_Present", 1}}));
    EXPECT_EQ(shownRows("CP_wMBus"), (Rows{{"L_wMBus_Wireless_Present", 1}}));
    // The default type is the access point: eleven rows, with no password or DHCP detail rows.
    EXPECT_EQ(shownRows("CP_WiFi"),
              (Rows{{"L_WiFi_Type", 1}, {"L_WiFi_IP", 2}, {"L_WiFi_SM", 3}, {"CB_WiFi_En_Gat", 4}, {"CB_WiFi_En_DNS", 5},
                    {"L_WiFi_Port", 6}, {"L_WiFi_SSID", 7}, {"L_WiFi_Secure_Type", 8}, {"CB_WiFi_En_DHCP", 9},
                    {"L_WiFi_Max_Client", 10}, {"L_WiFi_Channel", 11}}));
    EXPECT_EQ(shownRows("CP_TLS"), (Rows{{"CB_TLS_Enable", 1}}));
    // Field geometry of the grid.
    EXPECT_EQ(c("L_WiFi_Port").bounds.left, 14);
    // Fields sit 3 pixels above their row's label, kFieldHeight tall; the port is one wide box,
    // while an address row splits into four octet boxes, the last at 374 and 55 wide.
    EXPECT_EQ(c("E_WiFi_Port").bounds, (form::Rect{191, rowTop(6) - 3, 238, kFieldHeight}));
    EXPECT_EQ(c("E_WiFi_IP3").bounds.left, 313);
    EXPECT_EQ(c("E_WiFi_IP4").bounds, (form::Rect{374, rowTop(2) - 3, 55, kFieldHeight}));
    EXPECT_EQ(c("CB_WiFi_En_Gat").bounds.width, 175);
    EXPECT_EQ(c("CB_WiFi_En_DHCP").bounds.width, 415);
    // Heights: lowest field's bottom plus 12; sections stacked without gaps.
    const Control& mbus = *w->sections[2];
    // The single field ends at rowTop(1) - 3 + kFieldHeight, and 12 more gives the section's
    // height.
    EXPECT_EQ(mbus.bounds.height, rowTop(1) - 3 + kFieldHeight + 12);
    EXPECT_EQ(mbus.bounds.top, w->sections[1]->bounds.top + w->sections[1]->bounds.height);
    // The cellular section is closed to a device without a mobile connection.
    Control& gsm = *w->sections[9];
    // With the default device the cellular section is disabled and collapsed to its heading.
    EXPECT_FALSE(gsm.enabled);
    EXPECT_FALSE(gsm.expanded);
    EXPECT_EQ(gsm.bounds.height, kHeadingHeight);
    // Item 2 of the device list, followed by its onChange, enables and expands the cellular
    // section.
    c("CB_Select_Device_Device").itemIndex = 2;
    c("CB_Select_Device_Device").onChange();
    EXPECT_TRUE(gsm.enabled);
    EXPECT_TRUE(gsm.expanded);
    // One SIM gives six rows; ticking the second SIM adds six more, ending at the main SIM choice
    // in row 12.
    EXPECT_EQ(shownRows("CP_GSM_GPRS").back(), (std::pair<std::string, int>{"CB_GSM_GPRS_En_Second_SIM", 6}));
    c("CB_GSM_GPRS_En_Second_SIM").checked = true;
    c("CB_GSM_GPRS_En_Second_SIM").onClick();
    EXPECT_EQ(shownRows("CP_GSM_GPRS").back(), (std::pair<std::string, int>{"L_GSM_GPRS_Main_SIM", 12}));
}

TEST_F(ParGenWindow, ChoicesMoveTheRows) {
    // choose and tick set a control's value and then call its handler, so the layout is rebuilt as
    // after a user change.
    auto choose = [this](const char* name, int index) {
        c(name).itemIndex = index;
        c(name).onChange();
    };
    auto tick = [this](const char* name, bool on) {
        c(name).checked = on;
        c(name).onClick();
    };
    choose("CB_MBus_OnWire_Present", 1);
    // Marking wired M-Bus present grows its section from one row to seven.
    EXPECT_EQ(shownRows("CP_MBus").size(), 7u);
    EXPECT_EQ(c("E_MBus_NodeState").bounds, (form::Rect{328, rowTop(5) - 3, 101, kFieldHeight}));
    EXPECT_EQ(c("E_MBus_Ext_TimeOut").bounds.top, rowTop(7) - 3);

    EXPECT_EQ(c("L_MQTT_Username").bounds.top, rowTop(7));
    // The will flag puts the will rows from row 7, pushes the user name four rows down and hides
    // the asynchronous send time field.
    tick("CB_MQTT_WillFlag", true);
    EXPECT_EQ(c("L_MQTT_Will_TopicName").bounds.top, rowTop(7));
    EXPECT_EQ(c("L_MQTT_Username").bounds.top, rowTop(11));
    EXPECT_FALSE(c("E_MQTT_ASync_Send_Time").visible);

    // Secure type 2 adds the password row, and DHCP adds first IP, SM and lease time rows beneath
    // its box: 15 rows in all.
    choose("CB_WiFi_Secure_Type", 2);
    tick("CB_WiFi_En_DHCP", true);
    EXPECT_EQ(shownRows("CP_WiFi"),
              (Rows{{"L_WiFi_Type", 1}, {"L_WiFi_IP", 2}, {"L_WiFi_SM", 3}, {"CB_WiFi_En_Gat", 4}, {"CB_WiFi_En_DNS", 5},
                    {"L_WiFi_Port", 6}, {"L_WiFi_SSID", 7}, {"L_WiFi_Secure_Type", 8}, {"L_WiFi_Password", 9},
                    {"CB_WiFi_En_DHCP", 10}, {"L_WiFi_DHCP_First_IP", 11}, {"L_WiFi_DHCP_SM", 12},
                    {"L_WiFi_Lease_Time", 13}, {"L_WiFi_Max_Client", 14}, {"L_WiFi_Channel", 15}}));
    // Client mode adds the automatic IP box as row 2 and drops the DHCP, client count and channel
    // rows, keeping the password.
    choose("CB_WiFi_Type", 1);
    EXPECT_EQ(shownRows("CP_WiFi"), (Rows{{"L_WiFi_Type", 1}, {"CB_WiFi_IP_Auto", 2}, {"L_WiFi_IP", 3}, {"L_WiFi_SM", 4},
                                          {"CB_WiFi_En_Gat", 5}, {"CB_WiFi_En_DNS", 6}, {"L_WiFi_Port", 7},
                                          {"L_WiFi_SSID", 8}, {"L_WiFi_Password", 9}}));
    // Automatic IP replaces the IP, SM, gateway and DNS rows with a single name row.
    tick("CB_WiFi_IP_Auto", true);
    const Rows clientAuto{{"L_WiFi_Type", 1}, {"CB_WiFi_IP_Auto", 2}, {"L_WiFi_Name", 3},
                          {"L_WiFi_Port", 4}, {"L_WiFi_SSID", 5}, {"L_WiFi_Password", 6}};
    EXPECT_EQ(shownRows("CP_WiFi"), clientAuto);
    const int height = w->sections[6]->bounds.height;
    // Direct keeps the client rows, so the section height does not change.
    choose("CB_WiFi_Type", 2); // WiFi Direct keeps everything
    EXPECT_EQ(shownRows("CP_WiFi"), clientAuto);
    EXPECT_EQ(w->sections[6]->bounds.height, height);

    tick("CB_TLS_Enable", true);
    EXPECT_EQ(shownRows("CP_TLS"), (Rows{{"CB_TLS_Enable", 1}, {"CB_TLS_En_Server_Auth", 2}, {"CB_TLS_En_Client_Auth", 3}}));
    tick("CB_TLS_En_Server_Auth", true);
    tick("CB_TLS_En_Client_Auth", true);
    EXPECT_EQ(shownRows("CP_TLS"),
              (Rows{{"CB_TLS_Enable", 1}, {"CB_TLS_En_Server_Auth", 2}, {"L_TLS_Server_Cert", 3},
                    {"CB_TLS_En_Client_Auth", 4}, {"L_TLS_CA_Cert", 5}, {"L_TLS_Client_Cert", 6},
                    {"L_TLS_Client_Cert_Key", 7}, {"L_TLS_Client_Cert_Key_Pass", 8}}));
    EXPECT_EQ(c("E_TLS_CA_Cert").bounds.width, 211);
    // The 23-pixel button ends at 406 + 23 = 429, the same right edge as the port field's 191 +
    // 238.
    EXPECT_EQ(c("Btn_TLS_CA_Cert").bounds, (form::Rect{406, rowTop(5) - 3, 23, 23}));

    // A collapsed section keeps only its heading; those below move up.
    const int below = w->sections[8]->bounds.top;
    Control& tls = *w->sections[7];
    const int full = tls.bounds.height;
    tls.expanded = false;
    tls.onClick();
    // The next section rises by the height given up: the full height minus the kHeadingHeight that
    // stays.
    EXPECT_EQ(w->sections[8]->bounds.top, below - full + kHeadingHeight);
}

// A project saved with "WiFi Direct" opens with the fields of a type the
// section had before, at creation those of "Client Mode": never an empty section.
TEST_F(ParGenWindow, WiFiDirectKeepsTheArrangementOfTheTypeBefore) {
    // Only WiFi_Type is in the file; every other value loads its default.
    dir.write("ParGen.xml", "<Par_Gen><WiFi_Type>2</WiFi_Type></Par_Gen>");
    w->FormShow();
    ASSERT_EQ(c("CB_WiFi_Type").itemIndex, 2);
    const Rows client{{"L_WiFi_Type", 1}, {"CB_WiFi_IP_Auto", 2}, {"L_WiFi_IP", 3},   {"L_WiFi_SM", 4},
                      {"CB_WiFi_En_Gat", 5}, {"CB_WiFi_En_DNS", 6}, {"L_WiFi_Port", 7}, {"L_WiFi_SSID", 8},
                      {"L_WiFi_Password", 9}};
    EXPECT_EQ(shownRows("CP_WiFi"), client);
    // The height follows row 9: its field's bottom plus kFirstRowTop, and the next section starts
    // directly beneath.
    EXPECT_EQ(w->sections[6]->bounds.height, rowTop(9) - 3 + kFieldHeight + kFirstRowTop);
    EXPECT_EQ(w->sections[7]->bounds.top, w->sections[6]->bounds.top + w->sections[6]->bounds.height);

    // After "Access Point", "WiFi Direct" keeps the access point's fields, also in the next showing.
    c("CB_WiFi_Type").itemIndex = 0;
    c("CB_WiFi_Type").onChange();
    const Rows accessPoint = shownRows("CP_WiFi");
    EXPECT_EQ(accessPoint.back(), (std::pair<std::string, int>{"L_WiFi_Channel", 11}));
    c("CB_WiFi_Type").itemIndex = 2;
    c("CB_WiFi_Type").onChange();
    // Direct keeps the access point's eleven rows, and a second FormShow on the same window keeps
    // them too.
    EXPECT_EQ(shownRows("CP_WiFi"), accessPoint);
    w->FormShow();
    EXPECT_EQ(shownRows("CP_WiFi"), accessPoint);
}

TEST_F(ParGenWindow, TypingRules) {
    // onKeyPress changes the key it is handed; returning it shows what the field let through, 0
    // meaning the key was swallowed.
    auto type = [this](const char* name, char32_t key) {
        c(name).onKeyPress(key);
        return key;
    };
    // A dot in the fourth Ethernet IP box is swallowed and asks for focus on the first SM box.
    EXPECT_EQ(type("E_Ethernet_IP4", U'.'), 0u);
    EXPECT_EQ(w->focusRequest, "E_Ethernet_SM1");
    w->focusRequest.clear();
    // In the last DNS box and in the first WiFi IP box the dot is swallowed, but no focus move is
    // requested.
    EXPECT_EQ(type("E_Ethernet_DNS4", U'.'), 0u);
    EXPECT_EQ(w->focusRequest, "");
    EXPECT_EQ(type("E_WiFi_IP1", U'.'), 0u);
    EXPECT_EQ(w->focusRequest, "");
    EXPECT_EQ(type("E_Ethernet_IP1", U'7'), U'7');
    // The PIN boxes take digits and backspace only, up to 8 characters.
    EXPECT_EQ(type("E_GSM_GPRS_PIN", U'a'), 0u);
    EXPECT_EQ(type("E_GSM_GPRS_PIN2", U'5'), U'5');
    EXPECT_EQ(type("E_GSM_GPRS_PIN", 8), 8u); // backspace
    EXPECT_EQ(c("E_GSM_GPRS_PIN").maxLength, 8);
}

TEST_F(ParGenWindow, OkChecksThenWritesCancelWritesNothing) {
    w->FormShow();
    w->Btn_OKClick();
    // The new project's empty poll time fails the check: one message, no file written, and no
    // modal result, so the window stays open.
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Error NTP!! Poll Time must be between 0 and 10000000 seconds"});
    EXPECT_FALSE(std::filesystem::exists(sh.state.files.ParGen_File));
    EXPECT_EQ(w->modalResult, form::ModalResult::None);

    c("E_NTP_Poll_Time").text = "60";
    // "007" passes the check and is saved as typed, not as 7.
    c("E_Ethernet_IP4").text = "007";
    w->Btn_OKClick();
    EXPECT_EQ(w->modalResult, form::ModalResult::OK);
    const ParSet saved = loadParGen(sh.state.files.ParGen_File).values;
    EXPECT_EQ(saved["NTP_Poll_Time"].text, "60");
    EXPECT_EQ(saved["Ethernet_IP4"].text, "007");

    // The window is reused, so the result is reset before the next button is judged.
    w->modalResult = form::ModalResult::None;
    w->FormShow();
    c("E_NTP_Poll_Time").text = "1";
    w->Btn_CancelClick();
    EXPECT_EQ(w->modalResult, form::ModalResult::Cancel);
    w->FormShow();
    // Cancel wrote nothing, so showing the window again reloads the 60 saved earlier.
    EXPECT_EQ(c("E_NTP_Poll_Time").text, "60");
}

TEST_F(ParGenWindow, HiddenValuesTravelAndAnUnreadableFileIsKept) {
    dir.write("ParGen.xml", "<Par_Gen><NTP_Poll_Time>5</NTP_Poll_Time><WiFi_EN_WPS>1</WiFi_EN_WPS>"
                            "<MQTT_Topic_DALI_Answer>dali</MQTT_Topic_DALI_Answer><WiFi_Channel>40</WiFi_Channel>"
                            "<MQTT_PublishTopicConnection>1</MQTT_PublishTopicConnection></Par_Gen>");
    w->FormShow();
    // Index 40 lies past the twelve channel items, so the first item is shown, and OK saves what
    // is shown.
    EXPECT_EQ(c("CB_WiFi_Channel").itemIndex, 0); // beyond the list: first item, saved as shown
    w->Btn_OKClick();
    ASSERT_EQ(w->modalResult, form::ModalResult::OK);
    const std::string doc = platform::readFile(sh.state.files.ParGen_File).value();
    // Values the test never touches are saved as loaded, while MQTT_PublishTopicConnection comes
    // out as 0, as in the file tests.
    for (const char* e : {"<WiFi_EN_WPS>1</WiFi_EN_WPS>", "<MQTT_Topic_DALI_Answer>dali</MQTT_Topic_DALI_Answer>",
                          "<WiFi_Channel>0</WiFi_Channel>", "<MQTT_PublishTopicConnection>0</MQTT_PublishTopicConnection>"})
        EXPECT_NE(doc.find(e), std::string::npos) << e;

    const std::string broken = "<Par_Gen><NTP_Poll_Time>5</Par_Gen>";
    dir.write("ParGen.xml", broken);
    w->FormShow();
    // The unreadable file gives exactly one message naming it, and the fields show their defaults.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].text.find("ParGen.xml"), std::string::npos);
    EXPECT_EQ(c("E_NTP_Poll_Time").text, "");
    c("E_NTP_Poll_Time").text = "9";
    w->Btn_OKClick();
    // Saving over the unreadable file keeps its exact text as ParGen.xml.bak beside the new file.
    EXPECT_EQ(platform::readFile(dir / "ParGen.xml.bak").value(), broken);
    EXPECT_EQ(loadParGen(sh.state.files.ParGen_File).values["NTP_Poll_Time"].text, "9");
}

TEST_F(ParGenWindow, CertificateImport) {
    Control& field = c("E_TLS_CA_Cert");
    Control& button = c("Btn_TLS_CA_Cert");
    // The same name exists outside and in the Certificates folder with different contents, which
    // forces the overwrite question.
    dir.write("outside/ca.pem", "new");
    dir.write("Certificates/ca.pem", "old");

    // Each click consumes one queued file and one queued answer; after a question whose default is
    // No, both No and Cancel leave the field and the existing copy unchanged.
    for (form::Answer a : {form::Answer::No, form::Answer::Cancel}) {
        dialogs.messages.clear();
        field.text = "before";
        dialogs.files.push_back((dir / "outside/ca.pem").string());
        dialogs.answers.push_back(a);
        w->Btn_CertificateClick(button);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text, "This file is already present in Certificates folder. Do you want to overwrite?");
        EXPECT_EQ(dialogs.messages[0].defaultAnswer, form::Answer::No);
        EXPECT_EQ(field.text, "before");
        EXPECT_EQ(platform::readFile(dir / "Certificates/ca.pem").value(), "old");
    }
    dialogs.files.push_back((dir / "outside/ca.pem").string());
    dialogs.answers.push_back(form::Answer::Yes);
    // Yes copies the outside file over the old one and puts only the file name in the field.
    w->Btn_CertificateClick(button);
    EXPECT_EQ(field.text, "ca.pem");
    EXPECT_EQ(platform::readFile(dir / "Certificates/ca.pem").value(), "new");

    // The file chosen in the Certificates folder itself, by any spelling of
    // its path: in place, no copy, no question.
    for (const char* chosen : {"Certificates/ca.pem", "Certificates/../Certificates/./ca.pem"}) {
        dialogs.messages.clear();
        field.text.clear();
        dialogs.files.push_back((dir / chosen).string());
        w->Btn_CertificateClick(button);
        EXPECT_TRUE(dialogs.messages.empty()) << chosen;
        EXPECT_EQ(field.text, "ca.pem") << chosen;
        EXPECT_EQ(platform::readFile(dir / "Certificates/ca.pem").value(), "new") << chosen;
    }

    // A folder whose name differs only in letter case is another folder: the file is copied.
    dialogs.messages.clear();
    field.text.clear();
    dir.write("CERTIFICATES/x.pem", "x");
    dialogs.files.push_back((dir / "CERTIFICATES/x.pem").string());
    w->Btn_CertificateClick(button);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(field.text, "x.pem");
    // The copy lands in Certificates under its own name.
    EXPECT_EQ(platform::readFile(dir / "Certificates/x.pem").value(), "x");

    dialogs.files.push_back(std::nullopt); // cancelled
    w->Btn_CertificateClick(button);
    // A cancelled chooser leaves the field as it was.
    EXPECT_EQ(field.text, "x.pem");
}
