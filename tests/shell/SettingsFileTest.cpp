/*
 * Tests the settings XML on its own, without the application: settingsDocument renders a Settings
 * value as text, writeSettingsFile saves it and returns an empty string on success, and
 * readSettingsFile parses it back into a SettingsRead holding fileFound, error and values. Reading
 * finds elements by group and name whatever the root is called, and any value that is missing or
 * unreadable keeps its Settings{} default.
 */
#include "shell/SettingsFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

using namespace tessarel::shell;
using tessarel::test::TempDir;

TEST(SettingsFile, WritesTheGroupsInOrderWithoutDeclaration) {
    Settings s;
    s.Active_Project_Name = "Plant A";
    s.enable_update = true;
    s.Double_Click_Auto_Size = true;
    // Fields left unset are written with their defaults, flags are written as 0 or 1, and the
    // groups come in a fixed order with two-space indentation.
    EXPECT_EQ(settingsDocument(s),
              "<Conf_Settings>\n"
              "  <lastproj>\n    <projectname>Plant A</projectname>\n  </lastproj>\n"
              "  <lastipadd>\n    <ipaddress>192.168.2.205</ipaddress>\n  </lastipadd>\n"
              "  <lastlang>\n    <language>English</language>\n  </lastlang>\n"
              "  <lastinternet>\n"
              "    <enable_internet>0</enable_internet>\n"
              "    <enable_update>1</enable_update>\n"
              "    <enable_jump_field_tables>0</enable_jump_field_tables>\n"
              "    <Double_Click_Auto_Size>1</Double_Click_Auto_Size>\n"
              "  </lastinternet>\n"
              "</Conf_Settings>\n");
}

TEST(SettingsFile, RoundTripsEveryValue) {
    TempDir dir;
    Settings s;
    // The ampersand, the angle brackets and the blanks at both ends must survive escaping and
    // reading back.
    s.Active_Project_Name = "  spaced & <odd> ";
    s.Last_IP_Address = "10.0.0.9";
    s.Language_Name = "Italiano";
    s.enable_internet = s.enable_update = s.enable_jump_field_tables = s.Double_Click_Auto_Size = true;
    // An empty string means the write succeeded; anything else is its error message.
    ASSERT_EQ(writeSettingsFile(dir / "Tessarel.xml", s), "");
    SettingsRead r = readSettingsFile(dir / "Tessarel.xml");
    EXPECT_TRUE(r.fileFound);
    EXPECT_EQ(r.values, s);
}

TEST(SettingsFile, MissingOrUnreadableValuesTakeTheirDefaults) {
    TempDir dir;
    // Another root name, a declaration and a comment before it, an extra
    // element, enable_update missing, flags that are not exactly "1".
    dir.write("Tessarel.xml",
              "<?xml version=\"1.0\"?><!-- saved elsewhere --><Other>"
              "<lastproj><projectname>P1</projectname><extra>x</extra></lastproj>"
              "<lastinternet><enable_internet>1</enable_internet>"
              "<enable_jump_field_tables> 1</enable_jump_field_tables>"
              "<Double_Click_Auto_Size>yes</Double_Click_Auto_Size></lastinternet></Other>");
    // The root name, the declaration, the comment and the extra element are all ignored; a flag is
    // true only when its text is exactly 1, so " 1" and "yes" read as false.
    SettingsRead r = readSettingsFile(dir / "Tessarel.xml");
    EXPECT_EQ(r.values.Active_Project_Name, "P1");
    EXPECT_EQ(r.values.Last_IP_Address, "192.168.2.205");
    EXPECT_EQ(r.values.Language_Name, "English");
    EXPECT_TRUE(r.values.enable_internet);
    EXPECT_FALSE(r.values.enable_update);
    EXPECT_FALSE(r.values.enable_jump_field_tables);
    EXPECT_FALSE(r.values.Double_Click_Auto_Size);

    dir.write("broken.xml", "<Conf_Settings><lastproj><projectname>P1</proj");
    SettingsRead broken = readSettingsFile(dir / "broken.xml");
    EXPECT_TRUE(broken.fileFound);
    EXPECT_FALSE(broken.error.empty());
    // A parse failure keeps every default, even the P1 project name that comes before the break.
    EXPECT_EQ(broken.values, Settings{});

    EXPECT_FALSE(readSettingsFile(dir / "absent.xml").fileFound);
}
