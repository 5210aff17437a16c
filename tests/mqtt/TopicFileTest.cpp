/*
 * Checks the MQTT topic file: reading publish and subscribe rows by position with defaults for
 * missing attributes, the errors for files that cannot be loaded, how far a table reaches, the
 * template rule, the saved text and the raw-mode resave. Rows are string arrays indexed by the
 * grid's column constants minus one, because grid column 0 holds the row number. loadText writes a
 * text into a temporary directory and loads it back, so each case goes through the real file
 * reader.
 */
#include "mqtt/TopicFile.h"

#include "shell/LanguageTable.h"

#include "TempDir.h"

#include <gtest/gtest.h>

using namespace tessarel;
using namespace tessarel::mqtt;

namespace {

std::string pubRow(const std::string& topic, const std::string& extra = "") {
    return "<row Topic=\"" + topic + "\" Retained=\"Y\" QoS=\"1\" Mnemonic=\"m\"" + extra + "/>";
}

std::string topicFile(const std::string& pub, const std::string& sub = "", const std::string& options = "") {
    return "<MQTT_Set_Topic><MQTT_Publish>" + pub + "</MQTT_Publish><MQTT_Subscribe>" + sub +
           "</MQTT_Subscribe>" + options + "</MQTT_Set_Topic>";
}

TopicLoad loadText(const test::TempDir& dir, const std::string& text) {
    dir.write("MQTT_Set_Topic.xml", text);
    return loadTopicFile(dir / "MQTT_Set_Topic.xml");
}

} // namespace

TEST(TopicFile, RowsReadByPositionWithDefaultsOfOptionalAttributes) {
    test::TempDir dir;
    const TopicLoad load = loadText(dir, "<!-- before -->" + topicFile(
        pubRow("a", " OnTimer=\"Y\" Time=\"5000\" Template=\"x&#13;&#10;y\"") + "<other " + pubRow("b").substr(5),
        "<row Topic=\"s\" Retained=\"N\" QoS=\"0\" Mnemonic=\"sm\" Port=\"80\"/>",
        "<MQTT_Options><Option_Allow_CR_LF>Y</Option_Allow_CR_LF></MQTT_Options>"));
    ASSERT_EQ(load.error, "");
    ASSERT_EQ(load.data.pub.size(), 2u);
    const PubRow& a = load.data.pub[0];
    EXPECT_EQ(a[PubTopic - 1], "a");
    EXPECT_EQ(a[PubOnTimer - 1], "Y");
    EXPECT_EQ(a[PubTime - 1], "5000");
    // Character references in attributes are decoded, so the template holds a real CR LF.
    EXPECT_EQ(a[PubTemplate - 1], "x\r\ny");
    // Missing flags read as "N" and a missing data type reads as empty.
    EXPECT_EQ(a[PubFormatHex - 1], "N");
    EXPECT_EQ(a[PubOnChange - 1], "N");
    EXPECT_EQ(a[PubDataType - 1], "");
    EXPECT_EQ(load.data.pub[1][PubTopic - 1], "b"); // any element name counts by position
    ASSERT_EQ(load.data.sub.size(), 1u);
    // Subscribe columns follow the saved attribute order, so index 7 is Port.
    EXPECT_EQ(load.data.sub[0][7], "80");
    EXPECT_EQ(load.data.sub[0][10], "N"); // FormatHex
    EXPECT_TRUE(load.data.allowCrLf);
    // Only an uppercase Y turns the option on.
    EXPECT_FALSE(loadText(dir, topicFile("", "", "<MQTT_Options><Option_Allow_CR_LF>y</Option_Allow_CR_LF></MQTT_Options>")).data.allowCrLf);
}

TEST(TopicFile, FilesThatCannotBeLoaded) {
    test::TempDir dir;
    EXPECT_FALSE(loadTopicFile(dir / "none.xml").fileExists);
    const struct {
        std::string text, error;
    } cases[] = {
        {"<MQTT_Set_Topic><MQTT_Publish>", "not well-formed XML"},
        {"<MQTT_Set_Topic><MQTT_Subscribe/></MQTT_Set_Topic>", "the element \"MQTT_Publish\" is missing"},
        {"<MQTT_Set_Topic><MQTT_Publish/></MQTT_Set_Topic>", "the element \"MQTT_Subscribe\" is missing"},
        {topicFile(pubRow("a") + "<row Topic=\"b\" Retained=\"Y\" Mnemonic=\"m\"/>"),
         "MQTT_Publish row 2: the attribute \"QoS\" is missing"},
        {topicFile("", "<row Topic=\"s\" Retained=\"N\" QoS=\"0\"/>"), "MQTT_Subscribe row 1: the attribute \"Mnemonic\" is missing"},
    };
    for (const auto& c : cases) {
        const TopicLoad load = loadText(dir, c.text);
        // rfind from position 0 matches only at the start, so each error must begin with the
        // expected text, and any failure leaves the rows empty.
        EXPECT_EQ(load.error.rfind(c.error, 0), 0u) << load.error;
        EXPECT_TRUE(load.data.pub.empty());
    }
}

TEST(TopicFile, ExtentEndsAtTheFirstBlankTopic) {
    TopicData d;
    // PubRow{t} sets only the topic; every other column is empty.
    for (const char* t : {"a", "b", " \t", "d"}) d.pub.push_back(PubRow{t});
    // The third topic is a space and a tab, which counts as blank, so the table reaches two rows
    // and the fourth is neither counted nor written.
    EXPECT_EQ(topicExtent(d.pub), 2u);
    const std::string doc = topicDocument(d);
    EXPECT_NE(doc.find("Topic=\"b\""), std::string::npos);
    EXPECT_EQ(doc.find("Topic=\"d\""), std::string::npos);
}

TEST(TopicFile, TemplateDollarRule) {
    const struct {
        const char* text;
        bool refused;
    } cases[] = {{"", false}, {"plain", false}, {"$A$ $B", true}, {"$A$$B$", false}, {"$X$ $Y$ not keywords", false}, {"$", true}};
    for (const auto& c : cases) EXPECT_EQ(Error_In_Topic_Template(c.text), c.refused) << c.text;

    TopicData d;
    d.pub = {PubRow{"t1"}, PubRow{"t2"}, PubRow{"t3"}, PubRow{""}, PubRow{"t5"}};
    d.pub[4][PubTemplate - 1] = "$$$"; // beyond the extent: not checked
    EXPECT_EQ(firstBadTemplateRow(d), 0);
    d.pub[2][PubTemplate - 1] = " $VALUE$ $ ";
    d.pub[1][PubTemplate - 1] = "$$$$";
    // Rows are 1-based and 0 means none; row 2's four signs pass, row 3's three fail.
    EXPECT_EQ(firstBadTemplateRow(d), 3);
    shell::LanguageTable texts;
    texts.resetToBuiltIn();
    test::TempDir dir;
    ASSERT_EQ(saveTopicFile(d, dir / "t.xml"), "");
    // The check reads the saved file and builds its message from the language table, which is why
    // the table is reset to its built-in texts.
    EXPECT_EQ(checkTopicFile(dir / "t.xml", 0, texts), "Error row 3!! [MQTT Publish] Template not Correct, Check the Keywords");
    // Raw Mode keeps only the first publish row, and so does the check.
    EXPECT_EQ(checkTopicFile(dir / "t.xml", 1, texts), "");
    // Making row 1 bad shows that raw mode does check the row it keeps.
    d.pub[0][PubTemplate - 1] = "$";
    ASSERT_EQ(saveTopicFile(d, dir / "t.xml"), "");
    EXPECT_EQ(checkTopicFile(dir / "t.xml", 1, texts), "Error row 1!! [MQTT Publish] Template not Correct, Check the Keywords");
}

TEST(TopicFile, SavedDocumentKeepsEveryTextAndTheOrder) {
    TopicData d;
    PubRow r;
    // Every column gets a distinct value so the expected text shows where each one lands.
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = "v" + std::to_string(i);
    r[PubTopic - 1] = " sp ace ";
    r[PubTemplate - 1] = "{\"v\":$VALUE$}\r\nnext\tcol";
    d.pub.push_back(r);
    d.sub.push_back(SubRow{"s", "N", "0"});
    const std::string doc = topicDocument(d);
    // Attributes are written in a fixed order, quotes, CR, LF and tab become entities, and a
    // comment line follows the root.
    EXPECT_EQ(doc,
              "<MQTT_Set_Topic>\n"
              "  <MQTT_Publish>\n"
              "    <row Topic=\" sp ace \" Retained=\"v1\" QoS=\"v2\" DataType=\"v3\" Dimension=\"v4\" Position=\"v5\" "
              "IPAddress=\"v6\" FormatHex=\"v7\" InputTemplate=\"v8\" Template=\"{&quot;v&quot;:$VALUE$}&#13;&#10;next&#09;col\" "
              "OnChange=\"v10\" OnCMD=\"v11\" OnTimer=\"v12\" Time=\"v13\" Mnemonic=\"v14\" />\n"
              "  </MQTT_Publish>\n"
              "  <MQTT_Subscribe>\n"
              "    <row Topic=\"s\" Retained=\"N\" QoS=\"0\" DataType=\"\" Dimension=\"\" Position=\"\" IPAddress=\"\" "
              "Port=\"\" EthType=\"\" InputTemplate=\"\" FormatHex=\"\" Template=\"\" Mnemonic=\"\" />\n"
              "  </MQTT_Subscribe>\n"
              "  <MQTT_Options>\n"
              "    <Option_Allow_CR_LF>N</Option_Allow_CR_LF>\n"
              "  </MQTT_Options>\n"
              "</MQTT_Set_Topic>\n"
              "<!--SW_VERSION = 1.023-->\n");
    test::TempDir dir;
    const TopicLoad back = loadText(dir, doc);
    ASSERT_EQ(back.error, "");
    // Reading the written text back gives the same row, escapes included.
    EXPECT_EQ(back.data.pub[0], r);
    // Empty tables still write all three groups.
    const std::string empty = topicDocument(TopicData{});
    for (const char* e : {"<MQTT_Publish />", "<MQTT_Subscribe />", "<Option_Allow_CR_LF>N</Option_Allow_CR_LF>"})
        EXPECT_NE(empty.find(e), std::string::npos) << e;
}

TEST(TopicFile, RawModeResaveKeepsTheFirstTopic) {
    test::TempDir dir;
    const std::string sub = "<row Topic=\"s\" Retained=\"N\" QoS=\"0\" Mnemonic=\"sm\" Port=\"80\" EthType=\"UDP\"/>";
    dir.write("MQTT_Set_Topic.xml", topicFile(pubRow("1") + pubRow("2") + pubRow("3") + pubRow("4") + pubRow("5"), sub));
    int dropped = 0;
    // In raw mode only the first publish row is kept, and the count of dropped rows comes back
    // through the out parameter: 5 rows keep 1 and drop 4.
    ASSERT_EQ(resaveTopicFile(dir / "MQTT_Set_Topic.xml", 1, dropped), "");
    EXPECT_EQ(dropped, 4);
    const TopicLoad raw = loadTopicFile(dir / "MQTT_Set_Topic.xml");
    ASSERT_EQ(raw.data.pub.size(), 1u);
    EXPECT_EQ(raw.data.pub[0][0], "1");
    ASSERT_EQ(raw.data.sub.size(), 1u);
    // Subscribe rows pass through unchanged, including Port and EthType at indices 7 and 8.
    EXPECT_EQ(raw.data.sub[0][8], "UDP");
}
