/*
 * Checks the ParGen.xml file layer: loadParGen reads a file into a ParSet with defaults for
 * whatever is missing or unreadable, parGenDocument and saveParGen write a set back, and
 * readWorkingMode and readWorkingModeWithReason read just the mode. Each test writes a text into a
 * TempDir and reads it back, showing how an element's text maps to a ParValue field by its ParDef
 * kind and how that field is written again. The round-trip test shows which texts survive byte for
 * byte and which come back in a plain form.
 */
#include "params/ParGenFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

using namespace tessarel;
using namespace tessarel::params;

namespace {

// A parameter file holding only the given elements (name, text).
std::string fileWith(std::initializer_list<std::pair<const char*, const char*>> elements, std::string before = {}) {
    // Element texts are pasted in unescaped, so callers pass text already in XML form; elements
    // not listed are absent and load their defaults.
    std::string s = before + "<Par_Gen>";
    for (const auto& [name, text] : elements) s += std::string("<") + name + ">" + text + "</" + name + ">";
    return s + "</Par_Gen>";
}

ParSet loadText(const test::TempDir& dir, const std::string& text) {
    // Overwrites the same file name on every call, so one TempDir serves a whole table of cases.
    dir.write("ParGen.xml", text);
    ParLoad load = loadParGen(dir / "ParGen.xml");
    // A load that reports an error still returns values; this line fails the test instead of
    // letting those defaults pass unnoticed.
    EXPECT_TRUE(load.error.empty()) << load.error;
    return load.values;
}

} // namespace

TEST(ParGenFile, NoFileGivesTheDefaultsOfANewProject) {
    test::TempDir dir;
    const ParLoad load = loadParGen(dir / "ParGen.xml");
    // A missing file is not an error: only fileExists tells it apart from a file that exists.
    EXPECT_FALSE(load.fileExists);
    const ParSet& v = load.values;
    EXPECT_EQ(v["Meter_Present"].index, 0);
    EXPECT_EQ(v["Meter_Baud"].index, 0);
    EXPECT_EQ(v["Meter_Par"].index, 2);
    EXPECT_EQ(v["Meter_Req_Delay"].text, "100");
    EXPECT_EQ(v["MQTT_Server_Port"].text, "1883");
    EXPECT_EQ(v["MQTT_ASync_Send_Time"].text, "10");
    EXPECT_EQ(v["Ethernet_IP4"].text, "10");
    EXPECT_EQ(v["Ethernet_SM1"].text, "255");
    EXPECT_EQ(v["WiFi_IP4"].text, "11");
    EXPECT_EQ(v["WiFi_Port"].text, "502");
    EXPECT_EQ(v["WiFi_DHCP_First_IP4"].text, "200");
    EXPECT_EQ(v["WiFi_Lease_Time"].text, "86400");
    EXPECT_EQ(v["WiFi_Max_Client"].index, 0);
    EXPECT_EQ(v["WiFi_Channel"].index, 1);
    // The new project's poll time is empty, a value ParGenCheck refuses.
    EXPECT_EQ(v["NTP_Poll_Time"].text, "");
    EXPECT_EQ(v["GSM_GPRS_MAIN_SIM"].index, 0);
}

TEST(ParGenFile, EveryElementEmpty) {
    test::TempDir dir;
    std::string text = "<Par_Gen>";
    // A self-closing element for every definition, so each one is present but empty.
    for (const ParDef& d : parDefs()) text += "<" + std::string(d.element) + "/>";
    const ParSet v = loadText(dir, text + "</Par_Gen>");
    for (std::size_t i = 0; i < kParCount; ++i) {
        const ParDef& d = parDefs()[i];
        const ParValue& value = v.values[i];
        SCOPED_TRACE(std::string(d.element));
        switch (d.kind) {
        // An empty element reads as the kind's zero value, not as the default a missing element
        // gets; WiFi_Channel alone reads 1, though the next test shows "0" reading as 0.
        case ParKind::Index: EXPECT_EQ(value.index, d.element == "WiFi_Channel" ? 1 : 0); break;
        case ParKind::ItemText: EXPECT_EQ(value.index, 0); break;
        case ParKind::Text: EXPECT_EQ(value.text, ""); break;
        case ParKind::Flag:
        case ParKind::NumFlag: EXPECT_FALSE(value.checked); break;
        // Fixed values are left unchecked.
        case ParKind::Fixed: break;
        }
    }
}

TEST(ParGenFile, EachElementIsReadByItsKindOrFallsBackAlone) {
    struct Case {
        const char* element;
        const char* text; // nullptr: element missing
        int index = 0;
        bool checked = false;
        const char* expectedText = "";
    };
    // A number flag is true for any nonzero number, "01" and "0x1" included, while a plain flag
    // wants exactly "1". An index reads as a number ("$7" gives 7), takes its default when
    // missing, and 0 when unreadable or past the end of the list. An item text is matched against
    // the item texts regardless of letter case, unknown text giving 0. A text kind is kept as
    // written, blanks included.
    const Case cases[] = {
        {"TLS_Enable", "01", 0, true},       // number flag
        {"MQTT_WillFlag", "01", 0, false},   // flag: only exactly "1"
        {"MQTT_WillFlag", "1", 0, true},
        {"WiFi_IP_Auto", "0x1", 0, true},
        {"Meter_Par", nullptr, 2},
        {"Meter_Par", "x", 0},
        {"Meter_Par", "1", 1},
        {"Meter_Baud", "$7", 7},
        {"Meter_Baud", "8", 0},              // beyond the list: first item
        {"WiFi_Max_Client", nullptr, 0},
        {"WiFi_Channel", nullptr, 1},
        {"WiFi_Channel", "0", 0},
        {"WiFi_Channel", "11", 11},
        {"GSM_GPRS_AUTHTYPE", "PAP OR CHAP", 3},
        {"GSM_GPRS_AUTHTYPE", "chap", 2},
        {"GSM_GPRS_AUTHTYPE", "Kerberos", 0},
        {"GSM_GPRS_MAIN_SIM", "sim 2", 1},
        {"MQTT_ASync_Send_Time", nullptr, 0, false, ""},
        {"MQTT_ASync_Send_Time", "7", 0, false, "7"},
        {"NTP_Poll_Time", "  ", 0, false, "  "}, // blanks-only text kept
        {"Ethernet_IP1", " 007 ", 0, false, " 007 "},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " = " + (c.text ? c.text : "(missing)"));
        // A null text writes a file without the element, which is how the missing-element defaults
        // are reached.
        const ParSet v = loadText(dir, c.text ? fileWith({{c.element, c.text}}) : fileWith({}));
        const ParValue& got = v[c.element];
        const ParDef& def = parDefs()[parIndex(c.element)];
        // The kind decides which of the three ParValue fields holds the result, so only that field
        // is compared.
        if (def.kind == ParKind::Text) {
            EXPECT_EQ(got.text, c.expectedText);
        } else if (def.kind == ParKind::Flag || def.kind == ParKind::NumFlag) {
            EXPECT_EQ(got.checked, c.checked);
        } else {
            EXPECT_EQ(got.index, c.index);
        }
    }
}

TEST(ParGenFile, TheFirstElementIsTheRootWhateverPrecedesIt) {
    test::TempDir dir;
    // An XML declaration and a comment come before the root, and the value still reads.
    const ParSet v = loadText(dir, fileWith({{"Meter_Req_Delay", "5"}}, "<?xml version=\"1.0\"?>\n<!-- saved elsewhere -->\n"));
    EXPECT_EQ(v["Meter_Req_Delay"].text, "5");
    // An element holding markup is unreadable and takes its default.
    const ParSet w = loadText(dir, fileWith({{"Meter_Req_Delay", "5<b/>"}}));
    // 100 is the no-file default, so the whole element falls back rather than keeping the "5".
    EXPECT_EQ(w["Meter_Req_Delay"].text, "100");
}

TEST(ParGenFile, NotWellFormedGivesTheParserMessageAndTheDefaults) {
    test::TempDir dir;
    dir.write("ParGen.xml", "<Par_Gen><Meter_Req_Delay>5</Par_Gen>");
    const ParLoad load = loadParGen(dir / "ParGen.xml");
    // The file exists but does not parse: the error names the file, and nothing from the partial
    // document is kept, not even the Meter_Req_Delay before the break.
    EXPECT_TRUE(load.fileExists);
    EXPECT_NE(load.error.find("ParGen.xml"), std::string::npos);
    EXPECT_EQ(load.values, defaultParSet());
}

TEST(ParGenFile, SavedDocumentShape) {
    const std::string doc = parGenDocument(defaultParSet());
    // rfind from position 0 can only match at the start, so this is a prefix check: no
    // declaration, root first, two-space indent, one element per line.
    EXPECT_EQ(doc.rfind("<Par_Gen>\n  <Select_Device>0</Select_Device>\n  <Working_Mode>0</Working_Mode>\n", 0), 0u) << doc;
    EXPECT_NE(doc.find("<Meter_Par>2</Meter_Par>"), std::string::npos);
    EXPECT_NE(doc.find("<WiFi_Channel>1</WiFi_Channel>"), std::string::npos);
    // An item-text value is saved as the item's text, not as its index.
    EXPECT_NE(doc.find("<GSM_GPRS_AUTHTYPE>None</GSM_GPRS_AUTHTYPE>"), std::string::npos);
    // A comment line follows the root, then a final newline.
    const std::string tail = "  <GSM_GPRS_MAIN_SIM>SIM 1</GSM_GPRS_MAIN_SIM>\n</Par_Gen>\n<!--SW_VERSION = 1.023-->\n";
    EXPECT_EQ(doc.substr(doc.size() - tail.size()), tail);
    // 113 elements in table order.
    std::size_t at = 0;
    for (const ParDef& d : parDefs()) {
        // Each search starts just past the previous match, so an element written out of table
        // order is found too late or not at all.
        const std::size_t next = doc.find("<" + std::string(d.element), at);
        ASSERT_NE(next, std::string::npos) << d.element;
        at = next + 1;
    }
}

TEST(ParGenFile, LoadThenSaveKeepsTextsAndWritesPlainForms) {
    test::TempDir dir;
    const std::string original = fileWith({
        {"Meter_Req_Delay", " 0x10 "}, {"MQTT_Password", "p&amp;w&lt;&gt;"}, {"WiFi_SSID", "  "},
        {"MQTT_Server_URL", "br\xC3\xB6ker"}, {"TLS_Enable", "01"}, {"MQTT_WillFlag", "01"},
        {"Meter_Present", "0001"}, {"GSM_GPRS_AUTHTYPE", "pap"},
        {"MQTT_PublishTopicConnection", "1"}, {"MQTT_Connection_Topic_Name", "t"}, {"MQTT_Connection_Message", "m"},
        {"MQTT_Topic_DALI_Answer", "dali"}, {"MQTT_Enable_Reprogram", "1"}, {"WiFi_EN_WPS", "1"},
        {"MQTT_ASync_Send_Time", "30"},
    });
    const ParSet v = loadText(dir, original);
    // An empty string from saveParGen means success.
    ASSERT_EQ(saveParGen(v, dir / "out.xml"), "");
    const ParSet again = loadParGen(dir / "out.xml").values;
    const std::string doc = parGenDocument(v);
    // Texts come back as loaded: the blanks around " 0x10 ", a blanks-only text, UTF-8 bytes, and
    // the escaped &, < and > escaped again. Flags and choices are rewritten plainly: the number
    // flag "01" as 1, the plain flag "01" as 0, "0001" as 1, "pap" as the item text PAP.
    // MQTT_PublishTopicConnection and its topic name and message come out as 0 and empty elements,
    // although the file held 1, t and m.
    for (const char* expected : {"<Meter_Req_Delay> 0x10 </Meter_Req_Delay>", "<MQTT_Password>p&amp;w&lt;&gt;</MQTT_Password>",
                                 "<WiFi_SSID>  </WiFi_SSID>", "<MQTT_Server_URL>br\xC3\xB6ker</MQTT_Server_URL>",
                                 "<TLS_Enable>1</TLS_Enable>", "<MQTT_WillFlag>0</MQTT_WillFlag>",
                                 "<Meter_Present>1</Meter_Present>", "<GSM_GPRS_AUTHTYPE>PAP</GSM_GPRS_AUTHTYPE>",
                                 "<MQTT_PublishTopicConnection>0</MQTT_PublishTopicConnection>",
                                 "<MQTT_Connection_Topic_Name />", "<MQTT_Connection_Message />",
                                 "<MQTT_Topic_DALI_Answer>dali</MQTT_Topic_DALI_Answer>",
                                 "<MQTT_Enable_Reprogram>1</MQTT_Enable_Reprogram>", "<WiFi_EN_WPS>1</WiFi_EN_WPS>",
                                 "<MQTT_ASync_Send_Time>30</MQTT_ASync_Send_Time>"})
        EXPECT_NE(doc.find(expected), std::string::npos) << expected;
    // Loading the saved file returns the same texts, so unescaping on load and escaping on save
    // cancel out.
    for (const char* element : {"Meter_Req_Delay", "MQTT_Password", "WiFi_SSID", "MQTT_Server_URL", "MQTT_Topic_DALI_Answer"})
        EXPECT_EQ(again[element].text, v[element].text) << element;
    // A second round trip changes nothing.
    EXPECT_EQ(parGenDocument(again), doc);
}

TEST(ParGenFile, WorkingModeAsTheOtherWindowsReadIt) {
    test::TempDir dir;
    // A missing file reads as mode 0.
    EXPECT_EQ(readWorkingMode(dir / "ParGen.xml"), 0);
    dir.write("ParGen.xml", "<?xml version=\"1.0\"?><Par_Gen><Working_Mode>1</Working_Mode></Par_Gen>");
    // The declaration before the root does not hide the element.
    EXPECT_EQ(readWorkingMode(dir / "ParGen.xml"), 1);
    dir.write("ParGen.xml", "<Par_Gen><Working_Mode>x</Working_Mode></Par_Gen>");
    // A non-number also reads as 0, which this function cannot tell apart from a real 0.
    EXPECT_EQ(readWorkingMode(dir / "ParGen.xml"), 0);
}

// The 0 a missing or unreadable mode reads as comes with the reason, for a
// rewrite that must not go on without the real mode.
TEST(ParGenFile, WorkingModeNamesWhyItFellBackToZero) {
    test::TempDir dir;
    // The long number fails the same way letters do, so an out-of-range value is reported as not a
    // number; a malformed file gives a fixed prefix followed by the parser's own words.
    struct Case {
        const char* content; // nullptr: no file
        int mode;
        const char* problem;
    } cases[] = {
        {nullptr, 0, ""},
        {"<Par_Gen><Working_Mode>1</Working_Mode></Par_Gen>", 1, ""},
        {"<Par_Gen/>", 0, "the element \"Working_Mode\" is missing"},
        {"<Par_Gen><Working_Mode>x</Working_Mode></Par_Gen>", 0,
         "the element \"Working_Mode\" holds \"x\", which is not a number"},
        {"<Par_Gen><Working_Mode>99999999999</Working_Mode></Par_Gen>", 0,
         "the element \"Working_Mode\" holds \"99999999999\", which is not a number"},
        {"<Par_Gen><Working_Mode>", 0, "not well-formed XML: "},
    };
    for (const Case& c : cases) {
        // Removing first makes the no-file case real and keeps one case's file from reaching the
        // next; removing a missing path does nothing.
        std::filesystem::remove(dir / "ParGen.xml");
        if (c.content) dir.write("ParGen.xml", c.content);
        const WorkingModeRead read = readWorkingModeWithReason(dir / "ParGen.xml");
        EXPECT_EQ(read.mode, c.mode) << (c.content ? c.content : "no file");
        // Only the expected prefix is compared, since the parser's wording after it can vary; the
        // next check keeps an expected empty problem from matching a non-empty one, as every
        // string starts with "".
        EXPECT_EQ(read.problem.substr(0, std::string(c.problem).size()), c.problem) << (c.content ? c.content : "no file");
        EXPECT_EQ(read.problem.empty(), std::string(c.problem).empty()) << (c.content ? c.content : "no file");
    }
}

TEST(ParGenFile, ANewFileIsReadableByItsOwnerOnly) {
    test::TempDir dir;
    ASSERT_EQ(saveParGen(defaultParSet(), dir / "ParGen.xml"), "");
    // The new file gets owner read and write and no other permission bits.
    EXPECT_EQ(std::filesystem::status(dir / "ParGen.xml").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}
