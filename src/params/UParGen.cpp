/*
 * Builds and runs the converter's parameter window: a scroll box of ten collapsible sections whose
 * controls hold the 113 values of "ParGen.xml". The constructor and buildSections create every
 * control once and record, in fields_, the control of each parameter in parDefs() order, so
 * values() and setValues() can walk all 113 by position. Move_GroupBoxs recomputes the layout from
 * the current choices: it hides a section's rows, places the chosen ones by row number, measures
 * the section's full height, then stacks the sections. FormShow loads the file into the controls
 * and lays them out, and Btn_OKClick checks the values, keeps an unreadable file as a backup and
 * saves. The certificate buttons copy a chosen file into the project's Certificates folder.
 */
#include "params/UParGen.h"

#include "params/ParGenCheck.h"
#include "platform/Files.h"

#include <filesystem>

namespace tessarel::params {
namespace {

namespace fs = std::filesystem;
using form::Control;
using form::Kind;

// The scroll box gets the height the title and button panels leave: 700 - 69 - 40 = 591 pixels.
constexpr int kClientWidth = 460;
constexpr int kClientHeight = 700;
constexpr int kTitleHeight = 69;
constexpr int kButtonPanelHeight = 40;
constexpr int kSectionWidth = 440;

constexpr int kLabelLeft = 14;
// Every row's right edge lands at 429: a field at 191 + 238, a narrow field at 328 + 101, the last
// octet at 374 + 55, and a certificate button at 406 + 23.
constexpr int kFieldLeft = 191;
constexpr int kFieldWidth = 238;
constexpr int kNarrowLeft = 328;
constexpr int kNarrowWidth = 101;
constexpr int kCheckWidth = 415;
constexpr int kCheckHeight = 17;
constexpr int kLeadCheckWidth = 175;
// Octet boxes are 61 pixels apart: a 55-pixel box, then a 6-pixel gap that holds the point label.
constexpr int kOctetLeft[4] = {191, 252, 313, 374};
constexpr int kOctetWidth = 55;
constexpr int kCertWidth = 211;
constexpr int kCertButtonLeft = 406;
constexpr int kCertButtonSize = 23;
constexpr int kLabelHeight = 13;

// Section values index both sections and kSections, so kSections must keep this order.
enum Section { SelectDevice, WorkingMode, MBus, WMBus, Mqtt, Ethernet, WiFi, Tls, Ntp, Gsm };

struct SectionDef {
    std::string_view name;
    int heading;
};
// Names of the section controls and the language-table numbers of their headings, in Section
// order.
constexpr SectionDef kSections[] = {
    {"CP_Select_Device", 4247}, {"CP_Working_Mode", 619}, {"CP_MBus", 406}, {"CP_wMBus", 419},
    {"CP_MQTT", 428}, {"CP_Ethernet", 455}, {"CP_WiFi", 478}, {"CP_TLS", 554},
    {"CP_NTP", 569}, {"CP_GSM_GPRS", 4150},
};

// Shown by Btn_CertificateClick when the chosen name already exists in the folder; it is fixed
// English, not a language-table text.
constexpr std::string_view kOverwriteQuestion =
    "This file is already present in Certificates folder. Do you want to overwrite?";

// Applied by Set_Lang through applyTexts; each certificate edit and its "..." button carry the
// same last number.
constexpr shell::ControlText kTexts[] = {
    {"", 400},
    {"L_SW_Desc", 401},
    {"Btn_OK", 402, 404},
    {"Btn_Cancel", 403, 405},
    {"L_Select_Device_Device", 4248}, {"CB_Select_Device_Device", -1, 4249},
    {"L_WorkMode_WorkMode", 620}, {"CB_WorkMode_WorkMode", -1, 623},
    {"L_MBus_OnWire_Present", 407}, {"CB_MBus_OnWire_Present", -1, 410},
    {"L_MBus_Baud", 411}, {"CB_MBus_Baud", -1, 412},
    {"L_MBus_Parity", 413}, {"CB_MBus_Parity", -1, 414},
    {"L_MBus_Cyclic_Delay", 415}, {"E_MBus_Cyclic_Delay", -1, 416},
    {"L_MBus_NodeState", 417}, {"E_MBus_NodeState", -1, 418},
    {"CB_MBus_Request_on_MQTT", 4245, 4246},
    {"L_MBus_Extention_TO", 4271}, {"E_MBus_Ext_TimeOut", -1, 4272},
    {"L_wMBus_Wireless_Present", 420}, {"CB_wMBus_Wireless_Present", -1, 423},
    {"L_wMBus_Mode", 424}, {"CB_wMBus_Mode", -1, 425},
    {"L_wMBus_Radio_Channel", 426}, {"CB_wMBus_Radio_Channel", -1, 427},
    {"L_MQTT_Server", 429}, {"E_MQTT_Server", -1, 430},
    {"L_MQTT_Server_Port", 431}, {"E_MQTT_Server_Port", -1, 432},
    {"L_MQTT_Client_ID", 433}, {"E_MQTT_Client_ID", -1, 434},
    {"L_MQTT_Keep_Alive", 435}, {"E_MQTT_Keep_Alive", -1, 436},
    {"CB_MQTT_Clean_Session", 437, 438},
    {"CB_MQTT_WillFlag", 439, 440},
    {"L_MQTT_Will_TopicName", 441}, {"E_MQTT_Will_TopicName", -1, 442},
    {"L_MQTT_Will_Message", 443}, {"E_MQTT_Will_Message", -1, 444},
    {"CB_MQTT_Will_Retained", 445, 446},
    {"L_MQTT_Will_QoS", 447}, {"CB_MQTT_Will_QoS", -1, 448},
    {"L_MQTT_Username", 449}, {"E_MQTT_Username", -1, 450},
    {"L_MQTT_Password", 451}, {"E_MQTT_Password", -1, 452},
    {"CB_MQTT_Single_Subsribe_for_Topics", 4269, 4270},
    {"L_Ethernet_IP", 456},
    {"E_Ethernet_IP1", -1, 457}, {"E_Ethernet_IP2", -1, 458}, {"E_Ethernet_IP3", -1, 459}, {"E_Ethernet_IP4", -1, 460},
    {"L_Ethernet_SM", 461},
    {"E_Ethernet_SM1", -1, 462}, {"E_Ethernet_SM2", -1, 463}, {"E_Ethernet_SM3", -1, 464}, {"E_Ethernet_SM4", -1, 465},
    {"CB_Ethernet_En_GAT", 466, 467},
    {"E_Ethernet_GAT1", -1, 468}, {"E_Ethernet_GAT2", -1, 469}, {"E_Ethernet_GAT3", -1, 470}, {"E_Ethernet_GAT4", -1, 471},
    {"CB_Ethernet_Reset_24h", 4243, 4244},
    {"L_WiFi_Type", 479}, {"CB_WiFi_Type", -1, 480},
    {"CB_WiFi_IP_Auto", 484, 485},
    {"L_WiFi_IP", 486},
    {"E_WiFi_IP1", -1, 487}, {"E_WiFi_IP2", -1, 488}, {"E_WiFi_IP3", -1, 489}, {"E_WiFi_IP4", -1, 490},
    {"L_WiFi_SM", 491},
    {"E_WiFi_SM1", -1, 492}, {"E_WiFi_SM2", -1, 493}, {"E_WiFi_SM3", -1, 494}, {"E_WiFi_SM4", -1, 495},
    {"CB_WiFi_En_Gat", 496, 497},
    {"E_WiFi_GAT1", -1, 498}, {"E_WiFi_GAT2", -1, 499}, {"E_WiFi_GAT3", -1, 500}, {"E_WiFi_GAT4", -1, 501},
    {"CB_WiFi_En_DNS", 502, 503},
    {"E_WiFi_DNS1", -1, 504}, {"E_WiFi_DNS2", -1, 505}, {"E_WiFi_DNS3", -1, 506}, {"E_WiFi_DNS4", -1, 507},
    {"L_WiFi_Port", 508}, {"E_WiFi_Port", -1, 509},
    {"L_WiFi_SSID", 512}, {"E_WiFi_SSID", -1, 513},
    {"L_WiFi_Password", 514}, {"E_WiFi_Password", -1, 515},
    {"L_WiFi_Secure_Type", 516}, {"CB_WiFi_Secure_Type", -1, 517},
    {"CB_WiFi_En_DHCP", 522, 523},
    {"L_WiFi_DHCP_First_IP", 524},
    {"E_WiFi_DHCP_First_IP1", -1, 525}, {"E_WiFi_DHCP_First_IP2", -1, 526},
    {"E_WiFi_DHCP_First_IP3", -1, 527}, {"E_WiFi_DHCP_First_IP4", -1, 528},
    {"L_WiFi_DHCP_SM", 529},
    {"E_WiFi_DHCP_SM1", -1, 530}, {"E_WiFi_DHCP_SM2", -1, 531}, {"E_WiFi_DHCP_SM3", -1, 532}, {"E_WiFi_DHCP_SM4", -1, 533},
    {"L_WiFi_Lease_Time", 534}, {"E_WiFi_Lease_Time", -1, 535},
    {"L_WiFi_Name", 536}, {"E_WiFi_Name", -1, 537},
    {"L_WiFi_Max_Client", 538}, {"CB_WiFi_Max_Client", -1, 539},
    {"L_WiFi_Channel", 540}, {"CB_WiFi_Channel", -1, 541},
    {"CB_TLS_Enable", 555, 556},
    {"CB_TLS_En_Server_Auth", 557, 558},
    {"L_TLS_Server_Cert", 559}, {"E_TLS_Server_Cert", -1, 560}, {"Btn_TLS_Server_Cert", -1, 560},
    {"CB_TLS_En_Client_Auth", 561, 562},
    {"L_TLS_CA_Cert", 5246}, {"E_TLS_CA_Cert", -1, 5247}, {"Btn_TLS_CA_Cert", -1, 5247},
    {"L_TLS_Client_Cert", 563}, {"E_TLS_Client_Cert", -1, 564}, {"Btn_TLS_Client_Cert", -1, 564},
    {"L_TLS_Client_Cert_Key", 565}, {"E_TLS_Client_Cert_Key", -1, 566}, {"Btn_TLS_Client_Cert_Key", -1, 566},
    {"L_TLS_Client_Cert_Key_Pass", 567}, {"E_TLS_Client_Cert_Key_Pass", -1, 568},
    {"L_NTP_Server_URL", 570}, {"E_NTP_Server_URL", -1, 571},
    {"L_NTP_Poll_Time", 572}, {"E_NTP_Poll_Time", -1, 573},
    {"L_GSM_GPRS_PIN", 4151}, {"E_GSM_GPRS_PIN", -1, 4152},
    {"L_GSM_GPRS_APN", 4153}, {"E_GSM_GPRS_APN", -1, 4154},
    {"L_GSM_GPRS_AuthType", 4220}, {"CB_GSM_GPRS_AuthType", -1, 4221},
    {"L_GSM_GPRS_UserName", 4222}, {"E_GSM_GPRS_UserName", -1, 4223},
    {"L_GSM_GPRS_Password", 4224}, {"E_GSM_GPRS_Password", -1, 4225},
    {"CB_GSM_GPRS_En_Second_SIM", 5232, 5233},
    {"L_GSM_GPRS_PIN2", 5234}, {"E_GSM_GPRS_PIN2", -1, 5235},
    {"L_GSM_GPRS_APN2", 5236}, {"E_GSM_GPRS_APN2", -1, 5237},
    {"L_GSM_GPRS_AuthType2", 5238}, {"CB_GSM_GPRS_AuthType2", -1, 5239},
    {"L_GSM_GPRS_UserName2", 5240}, {"E_GSM_GPRS_UserName2", -1, 5241},
    {"L_GSM_GPRS_Password2", 5242}, {"E_GSM_GPRS_Password2", -1, 5243},
    {"L_GSM_GPRS_Main_SIM", 5244}, {"CB_GSM_GPRS_Main_SIM", -1, 5245},
};

// Octet fields that a typed point moves through, in order.
constexpr std::string_view kEthernetOctets[] = {
    "E_Ethernet_IP1", "E_Ethernet_IP2", "E_Ethernet_IP3", "E_Ethernet_IP4",
    "E_Ethernet_SM1", "E_Ethernet_SM2", "E_Ethernet_SM3", "E_Ethernet_SM4",
    "E_Ethernet_GAT1", "E_Ethernet_GAT2", "E_Ethernet_GAT3", "E_Ethernet_GAT4",
    "E_Ethernet_DNS1", "E_Ethernet_DNS2", "E_Ethernet_DNS3", "E_Ethernet_DNS4",
};

// Edit names, not element names; these controls are masked while typed.
constexpr std::string_view kPasswordFields[] = {
    "E_MQTT_Password", "E_WiFi_Password", "E_TLS_Client_Cert_Key_Pass", "E_GSM_GPRS_Password", "E_GSM_GPRS_Password2",
};
// buildSections limits these to kPinLength characters and to digits.
constexpr std::string_view kPinFields[] = {"E_GSM_GPRS_PIN", "E_GSM_GPRS_PIN2"};
// Both password edits of the cellular section are here as well as in kPasswordFields, so they are
// masked and also capped at kGsmTextLength.
constexpr std::string_view kLongTextFields[] = {
    "E_GSM_GPRS_UserName", "E_GSM_GPRS_Password", "E_GSM_GPRS_UserName2", "E_GSM_GPRS_Password2",
};
constexpr int kPinLength = 8;
constexpr int kGsmTextLength = 32;

// Certificate buttons and the field each fills.
struct CertButton {
    // field is the edit that receives the copied file's name; the button names match what addRow
    // builds, "Btn_" plus the edit name without its "E_".
    std::string_view button, field;
};
constexpr CertButton kCertButtons[] = {
    {"Btn_TLS_Server_Cert", "E_TLS_Server_Cert"},
    {"Btn_TLS_CA_Cert", "E_TLS_CA_Cert"},
    {"Btn_TLS_Client_Cert", "E_TLS_Client_Cert"},
    {"Btn_TLS_Client_Cert_Key", "E_TLS_Client_Cert_Key"},
};

// A list kind gets a combo box, a flag kind a check box and a text an edit; a Fixed value gets a
// check box only when its control name starts with "CB_". The return after the switch covers a
// value outside the enum.
Kind kindOf(const ParDef& def) {
    switch (def.kind) {
    case ParKind::Index:
    case ParKind::ItemText: return Kind::ComboBox;
    case ParKind::Flag:
    case ParKind::NumFlag: return Kind::CheckBox;
    case ParKind::Text: return Kind::Edit;
    case ParKind::Fixed: return def.control.starts_with("CB_") ? Kind::CheckBox : Kind::Edit;
    }
    return Kind::Edit;
}

// Linear search of the 113 definitions; nullptr means no parameter uses the control, which tells
// addRow that a row's lead is a plain label.
const ParDef* defOfControl(std::string_view control) {
    for (const ParDef& d : parDefs())
        if (d.control == control) return &d;
    return nullptr;
}

// Bottom edge, used by finishSection to measure a section.
int bottomOf(const Control& c) { return c.bounds.top + c.bounds.height; }

} // namespace

// addTitlePanel runs inside CPG's initializer, through the comma operator, so the title panel is
// added before the scroll box.
TFParGen::TFParGen(shell::Shell& s)
    : Window("TFParGen", s), CPG((addTitlePanel(8, 4, 44), add(Kind::ScrollBox, "CPG"))) {
    clientWidth = kClientWidth;
    clientHeight = kClientHeight;
    border = form::Border::SizeableHeight;
    // The scroll box fills the space between the title and the button panel, and its four anchors
    // make it grow with the window.
    CPG.bounds = {0, kTitleHeight, kClientWidth, kClientHeight - kTitleHeight - kButtonPanelHeight};
    CPG.anchors = form::AnchorLeft | form::AnchorTop | form::AnchorRight | form::AnchorBottom;
    buildSections();
    // Buttons are 28 high and sit 6 pixels into the panel, at 700 - 40 + 6 = 666; Cancel starts at
    // 460 - 8 - 110 = 342, and OK sits 6 pixels to its left at 226.
    const int buttonTop = kClientHeight - kButtonPanelHeight + 6;
    Btn_Cancel = &button("Btn_Cancel", kClientWidth - 8 - 110, buttonTop, 110, 28);
    Btn_OK = &button("Btn_OK", kClientWidth - 8 - 110 - 6 - 110, buttonTop, 110, 28);
    Btn_Cancel->anchors = Btn_OK->anchors = form::AnchorRight | form::AnchorBottom;
    Btn_OK->onClick = [this] { Btn_OKClick(); };
    setCancel(*Btn_Cancel, [this] { Btn_CancelClick(); });
    onShow = [this] { FormShow(); };

    // Headings are composed once, in the language of the moment.
    for (std::size_t i = 0; i < sections.size(); ++i)
        sections[i]->caption = std::to_string(i + 1) + ". " + text(kSections[i].heading);
    // Fixed-text lists are filled and set to their first item before the first layout reads the
    // choices; Set_Lang fills the language lists afterwards.
    fillLists(false);
    Move_GroupBoxs();
    Set_Lang();
}

// Looks a parameter's control up by element name; an unknown name throws std::out_of_range.
form::Control& TFParGen::field(std::string_view element) const {
    const std::size_t i = parIndex(element);
    if (i == kParCount) throw std::out_of_range("unknown parameter " + std::string(element));
    return *fields_[i];
}

// find() below is called with names addRow has already created, so the rows must exist before the
// typing rules and handlers are attached.
void TFParGen::buildSections() {
    for (std::size_t i = 0; i < sections.size(); ++i) {
        Control& sec = add(Kind::Section, std::string(kSections[i].name), &CPG);
        // A new section starts at heading height; stackSections later sets its top and height.
        sec.bounds = {0, 0, kSectionWidth, kHeadingHeight};
        sections[i] = &sec;
        // A click on the MQTT heading while it is expanded redoes the whole layout; any other
        // heading click only restacks, using the heights finishSection last measured.
        sec.onClick = [this, i] {
            if (i == Mqtt && sections[i]->expanded) Move_GroupBoxs();
            else stackSections();
        };
    }
    using R = RowStyle;
    // Each call gives the section, the row style, the lead control (label or check box) and the
    // element; place() later finds the row by that lead name.
    addRow(SelectDevice, R::Field, "L_Select_Device_Device", "Select_Device");
    addRow(WorkingMode, R::Field, "L_WorkMode_WorkMode", "Working_Mode");

    addRow(MBus, R::Field, "L_MBus_OnWire_Present", "Meter_Present");
    addRow(MBus, R::Field, "L_MBus_Baud", "Meter_Baud");
    addRow(MBus, R::Field, "L_MBus_Parity", "Meter_Par");
    addRow(MBus, R::Field, "L_MBus_Cyclic_Delay", "Meter_Req_Delay");
    addRow(MBus, R::Narrow, "L_MBus_NodeState", "Meter_NS_Error_Code");
    addRow(MBus, R::Check, "CB_MBus_Request_on_MQTT", "Meter_Request_When_MQTT");
    addRow(MBus, R::Narrow, "L_MBus_Extention_TO", "Meter_Extention_TimeOut");

    addRow(WMBus, R::Field, "L_wMBus_Wireless_Present", "wMBus_Present");
    addRow(WMBus, R::Field, "L_wMBus_Mode", "wMBus_Mode");
    addRow(WMBus, R::Field, "L_wMBus_Radio_Channel", "wMBus_Radio_Channel");

    addRow(Mqtt, R::Field, "L_MQTT_Server", "MQTT_Server_URL");
    addRow(Mqtt, R::Field, "L_MQTT_Server_Port", "MQTT_Server_Port");
    addRow(Mqtt, R::Field, "L_MQTT_Client_ID", "MQTT_Client_ID");
    addRow(Mqtt, R::Field, "L_MQTT_Keep_Alive", "MQTT_Keep_Alive");
    addRow(Mqtt, R::Check, "CB_MQTT_Clean_Session", "MQTT_Clean_Session");
    addRow(Mqtt, R::Check, "CB_MQTT_WillFlag", "MQTT_WillFlag");
    addRow(Mqtt, R::Field, "L_MQTT_Will_TopicName", "MQTT_Will_Topic_Name");
    addRow(Mqtt, R::Field, "L_MQTT_Will_Message", "MQTT_Will_Message");
    addRow(Mqtt, R::Check, "CB_MQTT_Will_Retained", "MQTT_Will_Retained");
    addRow(Mqtt, R::Field, "L_MQTT_Will_QoS", "MQTT_Will_QoS");
    addRow(Mqtt, R::Field, "L_MQTT_Username", "MQTT_Username");
    addRow(Mqtt, R::Field, "L_MQTT_Password", "MQTT_Password");
    addRow(Mqtt, R::Check, "CB_MQTT_Single_Subsribe_for_Topics", "MQTT_Enable_Single_Subscribe");

    // Octets rows use the element as a prefix: "Ethernet_IP" creates Ethernet_IP1 to Ethernet_IP4.
    // A lead such as CB_Ethernet_En_GAT that is a parameter's own check box becomes that
    // parameter's control.
    addRow(Ethernet, R::Octets, "L_Ethernet_IP", "Ethernet_IP");
    addRow(Ethernet, R::Octets, "L_Ethernet_SM", "Ethernet_SM");
    addRow(Ethernet, R::Octets, "CB_Ethernet_En_GAT", "Ethernet_GAT");
    addRow(Ethernet, R::Octets, "CB_Ethernet_En_DNS", "Ethernet_DNS");
    addRow(Ethernet, R::Check, "CB_Ethernet_Reset_24h", "Ethernet_Reset_24h");

    addRow(WiFi, R::Field, "L_WiFi_Type", "WiFi_Type");
    addRow(WiFi, R::Check, "CB_WiFi_IP_Auto", "WiFi_IP_Auto");
    addRow(WiFi, R::Octets, "L_WiFi_IP", "WiFi_IP");
    addRow(WiFi, R::Octets, "L_WiFi_SM", "WiFi_SM");
    addRow(WiFi, R::Octets, "CB_WiFi_En_Gat", "WiFi_GAT");
    addRow(WiFi, R::Octets, "CB_WiFi_En_DNS", "WiFi_DNS");
    addRow(WiFi, R::Field, "L_WiFi_Port", "WiFi_Port");
    addRow(WiFi, R::Field, "L_WiFi_SSID", "WiFi_SSID");
    addRow(WiFi, R::Field, "L_WiFi_Password", "WiFi_PWD");
    addRow(WiFi, R::Field, "L_WiFi_Secure_Type", "WiFi_Secure_Type");
    addRow(WiFi, R::Check, "CB_WiFi_En_DHCP", "WiFi_EN_DHCP");
    addRow(WiFi, R::Octets, "L_WiFi_DHCP_First_IP", "WiFi_DHCP_First_IP");
    addRow(WiFi, R::Octets, "L_WiFi_DHCP_SM", "WiFi_DHCP_SM");
    addRow(WiFi, R::Field, "L_WiFi_Lease_Time", "WiFi_Lease_Time");
    addRow(WiFi, R::Field, "L_WiFi_Name", "WiFi_Name");
    addRow(WiFi, R::Field, "L_WiFi_Max_Client", "WiFi_Max_Client");
    addRow(WiFi, R::Field, "L_WiFi_Channel", "WiFi_Channel");

    addRow(Tls, R::Check, "CB_TLS_Enable", "TLS_Enable");
    addRow(Tls, R::Check, "CB_TLS_En_Server_Auth", "TLS_En_Server_Auth");
    addRow(Tls, R::Cert, "L_TLS_Server_Cert", "TLS_Server_Auth_Certificate");
    addRow(Tls, R::Check, "CB_TLS_En_Client_Auth", "TLS_En_Client_Auth");
    addRow(Tls, R::Cert, "L_TLS_CA_Cert", "TLS_Client_CA_Certificate");
    addRow(Tls, R::Cert, "L_TLS_Client_Cert", "TLS_Client_Auth_Certificate");
    addRow(Tls, R::Cert, "L_TLS_Client_Cert_Key", "TLS_Client_Auth_Key");
    addRow(Tls, R::Field, "L_TLS_Client_Cert_Key_Pass", "TLS_Client_Auth_Key_Password");

    addRow(Ntp, R::Field, "L_NTP_Server_URL", "NTP_Server_URL");
    addRow(Ntp, R::Field, "L_NTP_Poll_Time", "NTP_Poll_Time");

    addRow(Gsm, R::Field, "L_GSM_GPRS_PIN", "GSM_GPRS_PIN");
    addRow(Gsm, R::Field, "L_GSM_GPRS_APN", "GSM_GPRS_APN");
    addRow(Gsm, R::Field, "L_GSM_GPRS_AuthType", "GSM_GPRS_AUTHTYPE");
    addRow(Gsm, R::Field, "L_GSM_GPRS_UserName", "GSM_GPRS_USERNAME");
    addRow(Gsm, R::Field, "L_GSM_GPRS_Password", "GSM_GPRS_PASSWORD");
    addRow(Gsm, R::Check, "CB_GSM_GPRS_En_Second_SIM", "GSM_GPRS_ENABLE_SECOND_SIM");
    addRow(Gsm, R::Field, "L_GSM_GPRS_PIN2", "GSM_GPRS_PIN_2");
    addRow(Gsm, R::Field, "L_GSM_GPRS_APN2", "GSM_GPRS_APN_2");
    addRow(Gsm, R::Field, "L_GSM_GPRS_AuthType2", "GSM_GPRS_AUTHTYPE_2");
    addRow(Gsm, R::Field, "L_GSM_GPRS_UserName2", "GSM_GPRS_USERNAME_2");
    addRow(Gsm, R::Field, "L_GSM_GPRS_Password2", "GSM_GPRS_PASSWORD_2");
    addRow(Gsm, R::Field, "L_GSM_GPRS_Main_SIM", "GSM_GPRS_MAIN_SIM");

    // Values that travel through the file without a visible control.
    for (std::size_t i = 0; i < kParCount; ++i) {
        const ParDef& def = parDefs()[i];
        // Only hidden parameters are handled here; addRow filled every other slot, and values()
        // and setValues() dereference all 113 slots.
        if (!def.hidden) continue;
        // A hidden control goes into the WiFi section when its element starts with "WiFi",
        // otherwise into the MQTT section. It is not in rows_, so it is never placed and never
        // counts toward a section's height.
        Control& c = add(kindOf(def), std::string(def.control),
                         sections[def.element.starts_with("WiFi") ? WiFi : Mqtt]);
        c.visible = false;
        fields_[i] = &c;
    }

    // Typing rules.
    for (std::string_view name : kEthernetOctets)
        find(name)->onKeyPress = [this, c = find(name)](char32_t& key) { octetKey(*c, key); };
    // In WiFi octet rows a typed point is only dropped, since only the Ethernet boxes move the
    // focus on. The Edit test skips the point labels among the parts.
    for (const auto& [section, row] : rows_)
        if (section == WiFi && row.style == RowStyle::Octets)
            for (Control* part : row.parts)
                if (part->kind() == Kind::Edit) part->onKeyPress = [](char32_t& key) { if (key == U'.') key = 0; };
    // The password flag masks what is typed in these edits.
    for (std::string_view name : kPasswordFields) find(name)->password = true;
    for (std::string_view name : kPinFields) {
        Control* c = find(name);
        c->maxLength = kPinLength;
        // Printable keys other than digits are dropped; keys below 0x20, such as backspace, still
        // pass so the text can be edited.
        c->onKeyPress = [](char32_t& key) {
            if (key >= 0x20 && (key < U'0' || key > U'9')) key = 0;
        };
    }
    // Caps these cellular texts at 32 characters.
    for (std::string_view name : kLongTextFields) find(name)->maxLength = kGsmTextLength;
    // The DNS check box gets its caption here because kTexts has no entry for it.
    find("CB_Ethernet_En_DNS")->caption = "DNS";

    // Choices that change the layout.
    for (std::string_view name : {"CB_MBus_OnWire_Present", "CB_wMBus_Wireless_Present", "CB_WiFi_Type",
                                  "CB_WiFi_Secure_Type", "CB_Select_Device_Device"})
        find(name)->onChange = [this] { Move_GroupBoxs(); };
    // These check boxes decide which rows show, so they redo the layout on click, as the combo
    // boxes above do on change.
    for (std::string_view name : {"CB_MQTT_WillFlag", "CB_TLS_Enable", "CB_TLS_En_Server_Auth", "CB_TLS_En_Client_Auth",
                                  "CB_WiFi_IP_Auto", "CB_WiFi_En_DHCP", "CB_GSM_GPRS_En_Second_SIM"})
        find(name)->onClick = [this] { Move_GroupBoxs(); };
    // Each certificate button passes itself to Btn_CertificateClick, which looks its edit up in
    // kCertButtons.
    for (const CertButton& cb : kCertButtons)
        find(cb.button)->onClick = [this, b = find(cb.button)] { Btn_CertificateClick(*b); };
}

// Creates one row's controls under its section and records the row in rows_ and rowByLead_. Every
// element name given must be in parDefs(), because paramControl uses parIndex's position directly.
TFParGen::RowGroup& TFParGen::addRow(int section, RowStyle style, const std::string& lead, std::string_view element) {
    Control* parent = sections[static_cast<std::size_t>(section)];
    auto paramControl = [this, parent](std::string_view name) -> Control& {
        const std::size_t i = parIndex(name);
        const ParDef& def = parDefs()[i];
        Control& c = add(kindOf(def), std::string(def.control), parent);
        fields_[i] = &c;
        return c;
    };
    RowGroup row{style, nullptr, {}};
    // A Check row is only its check box, which is the parameter's own control; it has no parts.
    if (style == RowStyle::Check) {
        row.lead = &paramControl(element);
    } else if (const ParDef* leadDef = defOfControl(lead)) {
        row.lead = &paramControl(leadDef->element);
    } else {
        row.lead = &add(Kind::Label, lead, parent);
    }
    switch (style) {
    case RowStyle::Field:
    case RowStyle::Narrow: row.parts.push_back(&paramControl(element)); break;
    case RowStyle::Check: break;
    case RowStyle::Octets:
        // Boxes and points alternate: for "WiFi_IP" the parts are WiFi_IP1, a point, WiFi_IP2, a
        // point, WiFi_IP3, a point and WiFi_IP4, seven in all. The points are named after the lead
        // plus _Dot1 to _Dot3.
        for (int k = 1; k <= 4; ++k) {
            row.parts.push_back(&paramControl(std::string(element) + std::to_string(k)));
            if (k < 4) {
                Control& dot = add(Kind::Label, lead + "_Dot" + std::to_string(k), parent);
                dot.caption = ".";
                row.parts.push_back(&dot);
            }
        }
        break;
    case RowStyle::Cert: {
        Control& edit = paramControl(element);
        row.parts.push_back(&edit);
        // "E_TLS_Server_Cert" without its first two letters gives "Btn_TLS_Server_Cert", the name
        // kCertButtons expects.
        Control& b = add(Kind::Button, "Btn_" + edit.name().substr(2), parent);
        b.caption = "...";
        row.parts.push_back(&b);
        break;
    }
    }
    // place() finds rows only through this map; a lead used twice would point at the later row.
    rowByLead_[lead] = rows_.size();
    rows_.emplace_back(section, std::move(row));
    return rows_.back().second;
}

// Shows one row at a row number and sets the bounds of each of its parts; the lead must be one
// given to addRow.
void TFParGen::place(std::string_view lead, int rowNumber) {
    RowGroup& row = rows_.at(rowByLead_.find(lead)->second).second;
    const int top = rowTop(rowNumber);
    // Fields sit 3 pixels above the label's top, and check boxes 2 pixels above, so they line up
    // with the label text.
    const int fieldTop = top - 3;
    row.lead->visible = true;
    if (row.lead->kind() == Kind::CheckBox) {
        // A check box standing alone spans the row (14 + 415 = 429); one that leads an octet group
        // is 175 wide, ending at 189, which keeps it clear of the first box at 191.
        const int width = row.style == RowStyle::Check ? kCheckWidth : kLeadCheckWidth;
        row.lead->bounds = {kLabelLeft, top - 2, width, kCheckHeight};
    } else {
        row.lead->bounds = {kLabelLeft, top, 0, kLabelHeight};
    }
    int octet = 0;
    for (Control* part : row.parts) {
        part->visible = true;
        switch (row.style) {
        case RowStyle::Field: part->bounds = {kFieldLeft, fieldTop, kFieldWidth, kFieldHeight}; break;
        case RowStyle::Narrow: part->bounds = {kNarrowLeft, fieldTop, kNarrowWidth, kFieldHeight}; break;
        case RowStyle::Check: break;
        case RowStyle::Octets:
            if (part->kind() == Kind::Edit) {
                // octet counts the boxes placed so far. After the first box it is 1, so the next
                // point lands at 191 + 55 + 1 = 247, inside the gap before the box at 252.
                part->bounds = {kOctetLeft[octet], fieldTop, kOctetWidth, kFieldHeight};
                ++octet;
            } else {
                // The point between two octet boxes.
                part->bounds = {kOctetLeft[octet - 1] + kOctetWidth + 1, top, 0, kLabelHeight};
            }
            break;
        case RowStyle::Cert:
            // A certificate row is a 211-wide edit and the 23-pixel "..." button at 406, both
            // starting at the field top.
            if (part->kind() == Kind::Edit) part->bounds = {kFieldLeft, fieldTop, kCertWidth, kFieldHeight};
            else part->bounds = {kCertButtonLeft, fieldTop, kCertButtonSize, kCertButtonSize};
            break;
        }
    }
}

// Hides every row of a section so that the place() calls after it show only the chosen rows;
// sections laid out without it show all their rows every time.
void TFParGen::hideRows(int section) {
    for (auto& [s, row] : rows_) {
        if (s != section) continue;
        row.lead->visible = false;
        for (Control* part : row.parts) part->visible = false;
    }
}

// Records the height a section has when expanded; it must run after that section's place() calls,
// and stackSections reads the result.
void TFParGen::finishSection(int section) {
    // The section ends 12 pixels below its lowest visible control.
    int bottom = kHeadingHeight;
    for (const auto& [s, row] : rows_) {
        if (s != section) continue;
        // Hidden rows don't count, so a section with no visible row measures kHeadingHeight +
        // kFirstRowTop.
        if (row.lead->visible) bottom = std::max(bottom, bottomOf(*row.lead));
        for (const Control* part : row.parts)
            if (part->visible) bottom = std::max(bottom, bottomOf(*part));
    }
    fullHeight_[static_cast<std::size_t>(section)] = bottom + kFirstRowTop;
}

// Lays the sections out top to bottom in Section order: an expanded section takes its measured
// height and a collapsed one its heading height, so collapsing a section pulls up the ones below
// it.
void TFParGen::stackSections() {
    int top = 0;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        Control& sec = *sections[i];
        sec.bounds.top = top;
        sec.bounds.height = sec.expanded ? fullHeight_[i] : kHeadingHeight;
        top += sec.bounds.height;
    }
}

// Runs after loading and on every choice that changes the layout. In each section the row numbers
// shift up when optional rows are left out.
void TFParGen::Move_GroupBoxs() {
    // on reads a check box, and choice reads a list's position; a negative position matches none
    // of the positions tested below.
    auto on = [this](std::string_view name) { return find(name)->checked; };
    auto choice = [this](std::string_view name) { return find(name)->itemIndex; };

    place("L_Select_Device_Device", 1);
    finishSection(SelectDevice);
    place("L_WorkMode_WorkMode", 1);
    finishSection(WorkingMode);

    hideRows(MBus);
    place("L_MBus_OnWire_Present", 1);
    // Position 1 of the M-Bus presence list shows the six further rows; any other position shows
    // only the first row.
    if (choice("CB_MBus_OnWire_Present") == 1) {
        place("L_MBus_Baud", 2);
        place("L_MBus_Parity", 3);
        place("L_MBus_Cyclic_Delay", 4);
        place("L_MBus_NodeState", 5);
        place("CB_MBus_Request_on_MQTT", 6);
        place("L_MBus_Extention_TO", 7);
    }
    finishSection(MBus);

    hideRows(WMBus);
    place("L_wMBus_Wireless_Present", 1);
    if (choice("CB_wMBus_Wireless_Present") == 1) {
        place("L_wMBus_Mode", 2);
        place("L_wMBus_Radio_Channel", 3);
    }
    finishSection(WMBus);

    hideRows(Mqtt);
    place("L_MQTT_Server", 1);
    place("L_MQTT_Server_Port", 2);
    place("L_MQTT_Client_ID", 3);
    place("L_MQTT_Keep_Alive", 4);
    place("CB_MQTT_Clean_Session", 5);
    place("CB_MQTT_WillFlag", 6);
    // With the will flag clear, Username takes row 7, Password 8 and Single Subscribe 9. With it
    // set, the four will rows take 7 to 10 and these three move to 11 to 13.
    int row = 7;
    if (on("CB_MQTT_WillFlag")) {
        place("L_MQTT_Will_TopicName", row++);
        place("L_MQTT_Will_Message", row++);
        place("CB_MQTT_Will_Retained", row++);
        place("L_MQTT_Will_QoS", row++);
    }
    place("L_MQTT_Username", row++);
    place("L_MQTT_Password", row++);
    place("CB_MQTT_Single_Subsribe_for_Topics", row);
    finishSection(Mqtt);

    // Ethernet is laid out without hideRows, so its five rows always show.
    place("L_Ethernet_IP", 1);
    place("L_Ethernet_SM", 2);
    place("CB_Ethernet_En_GAT", 3);
    place("CB_Ethernet_En_DNS", 4);
    place("CB_Ethernet_Reset_24h", 5);
    finishSection(Ethernet);

    // "WiFi Direct" keeps the arrangement and height the section had.
    if (const int wifiType = choice("CB_WiFi_Type"); wifiType == 0 || wifiType == 1) wifiArrangement_ = wifiType;
    if (wifiArrangement_ == 0) { // Access Point
        hideRows(WiFi);
        place("L_WiFi_Type", 1);
        place("L_WiFi_IP", 2);
        place("L_WiFi_SM", 3);
        place("CB_WiFi_En_Gat", 4);
        place("CB_WiFi_En_DNS", 5);
        place("L_WiFi_Port", 6);
        place("L_WiFi_SSID", 7);
        place("L_WiFi_Secure_Type", 8);
        // Example: an open network with DHCP off puts DHCP on row 9, Max Client on 10 and Channel
        // on 11. A secured network with DHCP on puts Password on 9, DHCP on 10, the three DHCP
        // rows on 11 to 13, Max Client on 14 and Channel on 15.
        row = 9;
        if (choice("CB_WiFi_Secure_Type") != 0) place("L_WiFi_Password", row++);
        place("CB_WiFi_En_DHCP", row++);
        if (on("CB_WiFi_En_DHCP")) {
            place("L_WiFi_DHCP_First_IP", row++);
            place("L_WiFi_DHCP_SM", row++);
            place("L_WiFi_Lease_Time", row++);
        }
        place("L_WiFi_Max_Client", row++);
        place("L_WiFi_Channel", row);
        finishSection(WiFi);
    } else { // Client Mode
        hideRows(WiFi);
        place("L_WiFi_Type", 1);
        place("CB_WiFi_IP_Auto", 2);
        // With automatic IP, Name and Port replace the address rows, so SSID lands on 5 and
        // Password on 6 instead of 8 and 9.
        if (on("CB_WiFi_IP_Auto")) {
            place("L_WiFi_Name", 3);
            place("L_WiFi_Port", 4);
            row = 5;
        } else {
            place("L_WiFi_IP", 3);
            place("L_WiFi_SM", 4);
            place("CB_WiFi_En_Gat", 5);
            place("CB_WiFi_En_DNS", 6);
            place("L_WiFi_Port", 7);
            row = 8;
        }
        place("L_WiFi_SSID", row++);
        place("L_WiFi_Password", row);
        finishSection(WiFi);
    }

    hideRows(Tls);
    place("CB_TLS_Enable", 1);
    // With TLS disabled only its check box shows; each certificate row follows the auth check box
    // that enables it and takes the next free row.
    if (on("CB_TLS_Enable")) {
        place("CB_TLS_En_Server_Auth", 2);
        row = 3;
        if (on("CB_TLS_En_Server_Auth")) place("L_TLS_Server_Cert", row++);
        place("CB_TLS_En_Client_Auth", row++);
        if (on("CB_TLS_En_Client_Auth")) {
            place("L_TLS_CA_Cert", row++);
            place("L_TLS_Client_Cert", row++);
            place("L_TLS_Client_Cert_Key", row++);
            place("L_TLS_Client_Cert_Key_Pass", row);
        }
    }
    finishSection(Tls);

    place("L_NTP_Server_URL", 1);
    place("L_NTP_Poll_Time", 2);
    finishSection(Ntp);

    hideRows(Gsm);
    place("L_GSM_GPRS_PIN", 1);
    place("L_GSM_GPRS_APN", 2);
    place("L_GSM_GPRS_AuthType", 3);
    place("L_GSM_GPRS_UserName", 4);
    place("L_GSM_GPRS_Password", 5);
    place("CB_GSM_GPRS_En_Second_SIM", 6);
    if (on("CB_GSM_GPRS_En_Second_SIM")) {
        place("L_GSM_GPRS_PIN2", 7);
        place("L_GSM_GPRS_APN2", 8);
        place("L_GSM_GPRS_AuthType2", 9);
        place("L_GSM_GPRS_UserName2", 10);
        place("L_GSM_GPRS_Password2", 11);
        place("L_GSM_GPRS_Main_SIM", 12);
    }
    finishSection(Gsm);

    // Only a device with a mobile connection has the cellular section.
    Control& gsm = *sections[Gsm];
    // Device position 2 enables and expands the cellular section, and any other position disables
    // and collapses it. Every pass sets this again, so any expansion the user toggled on that
    // heading is replaced.
    const bool mobile = choice("CB_Select_Device_Device") == 2;
    gsm.enabled = mobile;
    gsm.expanded = mobile;
    // Restacking comes last so it uses the heights just measured and the cellular section's new
    // state.
    stackSections();
}

// Fills one sort of list, chosen by the first item's textNumber: fixed texts when languageLists is
// false, language-table texts when true. Refilling selects position 0, so values must be set after
// the lists are filled.
void TFParGen::fillLists(bool languageLists) {
    for (std::size_t i = 0; i < kParCount; ++i) {
        const ParDef& def = parDefs()[i];
        if (def.items.empty() || (def.items.front().textNumber >= 0) != languageLists) continue;
        Control& c = *fields_[i];
        c.items.clear();
        for (const ListItem& item : def.items)
            c.items.push_back(languageLists ? text(item.textNumber) : std::string(item.fixed));
        c.itemIndex = 0;
    }
}

void TFParGen::Set_Lang() {
    applyTexts(kTexts);
    // Lists of language texts are refilled, which selects their first item.
    fillLists(true);
}

// A point typed in an Ethernet octet box is dropped, and the focus moves to the next box in
// kEthernetOctets when that box is visible and enabled. The loop stops one short, so a point in
// the last DNS box is only dropped.
void TFParGen::octetKey(Control& box, char32_t& key) {
    if (key != U'.') return;
    key = 0;
    for (std::size_t i = 0; i + 1 < std::size(kEthernetOctets); ++i)
        if (kEthernetOctets[i] == box.name()) {
            Control& next = *find(kEthernetOctets[i + 1]);
            if (next.visible && next.enabled) focusRequest = next.name();
            return;
        }
}

// Reads every control into a ParSet by position; a list with no selection counts as its first
// item.
ParSet TFParGen::values() const {
    ParSet set;
    for (std::size_t i = 0; i < kParCount; ++i) {
        const Control& c = *fields_[i];
        ParValue& v = set.values[i];
        switch (parDefs()[i].kind) {
        case ParKind::Index:
        case ParKind::ItemText: v.index = c.itemIndex < 0 ? 0 : c.itemIndex; break;
        case ParKind::Flag:
        case ParKind::NumFlag: v.checked = c.checked; break;
        case ParKind::Text: v.text = c.text; break;
        case ParKind::Fixed:
            v.checked = c.checked;
            // A Fixed value carries both forms: from a check box, checked and the text "1" or "0";
            // from an edit, its text.
            v.text = c.kind() == Kind::CheckBox ? (c.checked ? "1" : "0") : c.text;
            break;
        }
    }
    return set;
}

// Writes a ParSet into the controls. A list position outside the list's current items, negative
// ones included, selects position 0, so the lists must already be filled.
void TFParGen::setValues(const ParSet& set) {
    for (std::size_t i = 0; i < kParCount; ++i) {
        Control& c = *fields_[i];
        const ParValue& v = set.values[i];
        switch (parDefs()[i].kind) {
        case ParKind::Index:
        case ParKind::ItemText:
            c.itemIndex = v.index >= 0 && v.index < static_cast<int>(c.items.size()) ? v.index : 0;
            break;
        case ParKind::Flag:
        case ParKind::NumFlag: c.checked = v.checked; break;
        case ParKind::Text: c.text = v.text; break;
        case ParKind::Fixed:
            if (c.kind() == Kind::CheckBox) c.checked = v.checked;
            else c.text = v.text;
            break;
        }
    }
}

// Each showing reloads the file, so edits dropped by Cancel are gone. A missing file gives the
// defaults without a message; only an existing file that cannot be loaded sets backupOnSave_.
void TFParGen::FormShow() {
    const ParLoad load = loadParGen(shell().state.files.ParGen_File);
    backupOnSave_ = !load.error.empty();
    if (backupOnSave_)
        shell().dialogs.error(load.error + "\nThe default values are shown. Confirming keeps the unreadable file as "
                                           "\"ParGen.xml.bak\" and writes a new one.");
    setValues(load.values);
    // The layout follows the values, so the rows shown match the loaded choices.
    Move_GroupBoxs();
}

// firstRefusedRule gives 0 when every rule passes; otherwise its number goes to shell().error and
// the save stops.
bool TFParGen::Controllo_Dati() {
    const int refused = firstRefusedRule(values());
    if (refused == 0) return true;
    shell().error(refused);
    return false;
}

void TFParGen::Btn_OKClick() {
    if (!Controllo_Dati()) return;
    const fs::path& file = shell().state.files.ParGen_File;
    // The unreadable file is copied to "ParGen.xml.bak", replacing an older backup, before the new
    // file is written. If the copy fails, nothing is saved and the window stays open.
    if (backupOnSave_) {
        std::error_code ec;
        fs::path backup = file;
        backup += ".bak";
        fs::copy_file(file, backup, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            shell().dialogs.error("Cannot keep the unreadable file as " + backup.string() + ": " + ec.message());
            return;
        }
    }
    // saveParGen writes atomically, so a failed write leaves the old file in place and the window
    // open.
    const std::string failure = saveParGen(values(), file);
    if (!failure.empty()) {
        shell().dialogs.error("Cannot write " + file.string() + ": " + failure);
        return;
    }
    // Cleared so that a second save would not copy the new file over the backup.
    backupOnSave_ = false;
    modalResult = form::ModalResult::OK;
}

void TFParGen::Btn_CancelClick() { modalResult = form::ModalResult::Cancel; }

// Copies a chosen file into the project's Certificates folder and puts its bare name into the edit
// the button belongs to; a button not in kCertButtons does nothing.
void TFParGen::Btn_CertificateClick(Control& button) {
    Control* target = nullptr;
    for (const CertButton& cb : kCertButtons)
        if (cb.button == button.name()) target = find(cb.field);
    if (!target) return;
    const fs::path project = shell().state.Active_Project_Folder;
    const fs::path folder = project / "Certificates";
    // Keys and their passwords are kept here: owner only.
    platform::createFolder(folder, platform::kPrivateFolderMode);
    const auto chosen = shell().dialogs.openFile("", {{"Any Files (*.*)", "*"}}, folder.string());
    std::error_code ec;
    // A cancelled dialog, or a choice that is not a regular file, ends here and leaves the field
    // unchanged.
    if (!chosen || !fs::is_regular_file(*chosen, ec)) return;
    const fs::path source = fs::path(*chosen).lexically_normal();
    const std::string name = source.filename().string();
    const fs::path destination = (folder / name).lexically_normal();
    // Already in place when the file system says the chosen file is the
    // target itself; a folder that differs only in letter case is another folder here.
    const bool inPlace = fs::exists(destination, ec) && fs::equivalent(source, destination, ec);
    if (!inPlace) {
        if (fs::exists(destination, ec)) {
            const form::Answer a = shell().dialogs.askYesNoCancel(form::MessageKind::Confirmation,
                                                                  std::string(kOverwriteQuestion), form::Answer::No);
            // No and Cancel both keep the existing file and leave the field unchanged.
            if (a != form::Answer::Yes) return;
        }
        // The copy stays inside the project: a link standing at the name, or a
        // "Certificates" folder that is a link, must not lead it elsewhere.
        const platform::FileRead read = platform::readRegularFile(source);
        // A read that gives neither bytes nor an error is reported as "no such file".
        const std::string why = read.bytes ? platform::writeFileAtomic(destination, *read.bytes,
                                                                        platform::kPrivateFileMode, project)
                                           : (read.error.empty() ? "no such file" : read.error);
        if (!why.empty()) {
            shell().dialogs.error("Cannot copy " + source.string() + " to " + destination.string() + ": " + why);
            return;
        }
    }
    // Only the file name is stored, whether the file was copied or was already in place.
    target->text = name;
}

} // namespace tessarel::params
