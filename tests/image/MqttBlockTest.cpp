// The MQTT block: header, string area, publish records and their texts,
// pointers as converter addresses, and the certificate texts.
#include "image/MqttBlock.h"

#include "ImageTestSupport.h"

namespace tessarel::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Offsets of the header pointers that hold B + 220 when their text is empty.
constexpr std::size_t kPlainPointers[] = {8, 129, 141, 149, 161, 165, 212};
// Offsets of the header's MQTT strings.
constexpr std::size_t kMqttStrings[] = {23, 47, 59, 73, 85, 174, 186, 200};

// With no texts and no topics the block is the 220-byte header plus one zero byte at offset 220.
// Every pointer whose text is empty points at that shared zero, so the block is 221 bytes. A
// pointer value is the block's base plus an offset in the block.
TEST(MqttBlock, AllTextsEmptyAndNoTopicsIs221Bytes) {
    ProjectDir p;
    image::Image img = p.compile();
    Bytes q = mqttBlock(img);
    const std::uint32_t base = mqttBase(img);
    ASSERT_EQ(q.size(), 221u);
    // Plain pointers with an empty text hold the address of the shared zero at base + 220, not 0.
    for (std::size_t at : kPlainPointers) EXPECT_EQ(le32(q, at), base + 220) << at;
    // Each MQTT string takes 12 bytes: a pointer, the byte length at +4 and the pointer again at
    // +8. An empty one is all zero, unlike the plain pointers above.
    for (std::size_t at : kMqttStrings) EXPECT_EQ(slice(q, at, 12), Bytes(12, 0)) << at;
    // With no topics these four fields hold the block's own start. Once a topic exists, 117 holds
    // the address of the first publish record.
    for (std::size_t at : {101, 105, 109, 117}) EXPECT_EQ(le32(q, at), base) << at;
    EXPECT_EQ(slice(q, 14, 4), bytesOf("MQTC"));
    EXPECT_EQ(slice(q, 39, 4), bytesOf("MQTW"));
    EXPECT_EQ(q[22], 4);
    // Without "ParGen.xml" the record keeps its reset values.
    for (std::size_t at : {0, 4, 97, 113, 121, 125, 133, 137, 145, 153, 157, 169, 216}) EXPECT_EQ(le32(q, at), 0u) << at;
    // The port reads 0 here, while HeaderNumbersFromParGen gets 1883 from a ParGen.xml that lacks
    // the element. So defaults such as 1883, 10 and 1000 come from reading that file, not from the
    // reset.
    EXPECT_EQ(le16(q, 12), 0u);
    // This is the shared terminator that every empty text points at.
    EXPECT_EQ(q[220], 0);
}

// A 3-byte text makes the block 221 + 3 + 1 = 225 bytes. The text starts right after the shared
// zero and brings its own terminator.
TEST(MqttBlock, ThreeCharacterBrokerAddress) {
    ProjectDir p;
    p.parGen({{"MQTT_Server_URL", "abc"}});
    image::Image img = p.compile();
    Bytes q = mqttBlock(img);
    ASSERT_EQ(q.size(), 225u);
    EXPECT_EQ(le32(q, 8), mqttBase(img) + 221);
    EXPECT_EQ(slice(q, 220, 5), (Bytes{0, 'a', 'b', 'c', 0}));
    // The NTP server text at 165 stays empty and keeps pointing at the shared zero, not at the
    // broker text.
    EXPECT_EQ(le32(q, 165), mqttBase(img) + 220);
}

// One 49-byte publish record follows the header at 221. Its texts start at 270: "de" takes 3 bytes
// with its zero, "a/b" takes 4 and "$VALUE$" takes 8, so 221 + 49 + 15 = 285.
TEST(MqttBlock, OneTopicIs285BytesWithItsOffsets) {
    ProjectDir p;
    p.topics(publishRow("a/b", {{"Template", "$VALUE$"}}, "de"));
    image::Image img = p.compile();
    Bytes q = mqttBlock(img);
    const std::uint32_t base = mqttBase(img);
    ASSERT_EQ(q.size(), 285u);
    // Offset 113 counts the publish records, and 117 points at the first of them.
    EXPECT_EQ(le32(q, 113), 1u);
    EXPECT_EQ(le32(q, 117), base + 221);
    EXPECT_EQ(le32(q, 221), base + 270); // description
    // The topic at +4 is an MQTT string like the header's: pointer 273, byte length 3 for "a/b"
    // without its zero, and the pointer again at +12.
    EXPECT_EQ(le32(q, 221 + 4), base + 273);
    EXPECT_EQ(le32(q, 221 + 8), 3u);
    EXPECT_EQ(le32(q, 221 + 12), base + 273);
    EXPECT_EQ(le32(q, 221 + 21), base + 220); // input template: empty
    // The template text follows the topic text: 273 + 4 = 277.
    EXPECT_EQ(le32(q, 221 + 25), base + 277);
    EXPECT_EQ(slice(q, 270, 15), bytesOf(std::string("de\0a/b\0$VALUE$\0", 15)));
}

// Each case compiles a ParGen.xml holding only its elements and reads one little-endian field of
// the given width. Switches must be exactly "1": "01" at offset 0 gives 0, yet TLS_Enable "01"
// reads as 1. An empty or non-numeric value keeps the default (10, 1883). Port 65537 keeps its low
// 16 bits: 65537 − 65536 = 1. Working_Mode and single subscribe together give 0x101.
TEST(MqttBlock, HeaderNumbersFromParGen) {
    struct Case {
        ParGenElements elements;
        std::size_t offset;
        std::size_t width;
        std::uint32_t value;
    };
    const std::vector<Case> cases{
        {{}, 0, 4, 0},
        {{{"Working_Mode", "1"}, {"MQTT_Enable_Single_Subscribe", "1"}}, 0, 4, 0x101},
        {{{"MQTT_Enable_Single_Subscribe", "01"}}, 0, 4, 0},
        {{}, 4, 4, 10},
        {{{"MQTT_ASync_Send_Time", ""}}, 4, 4, 10},
        {{{"MQTT_ASync_Send_Time", "25"}}, 4, 4, 25},
        {{}, 12, 2, 1883},
        {{{"MQTT_Server_Port", "x"}}, 12, 2, 1883},
        {{{"MQTT_Server_Port", "65537"}}, 12, 2, 1},
        {{{"MQTT_Keep_Alive", "60"}}, 35, 2, 60},
        {{{"MQTT_Clean_Session", "1"}}, 37, 1, 1},
        {{{"MQTT_WillFlag", "1"}}, 38, 1, 1},
        {{{"MQTT_Will_Retained", "1"}}, 71, 1, 1},
        {{{"MQTT_Will_QoS", "2"}}, 72, 1, 2},
        {{{"TLS_Enable", "01"}}, 121, 4, 1},
        {{{"TLS_En_Server_Auth", "1"}}, 125, 4, 1},
        {{{"TLS_En_Client_Auth", "1"}}, 137, 4, 1},
        {{}, 169, 4, 1000},
        {{{"NTP_Poll_Time", "3600"}}, 169, 4, 3600},
        {{{"MQTT_PublishTopicConnection", "1"}}, 173, 1, 1},
        {{{"MQTT_Connection_Retained", "1"}}, 198, 1, 1},
        {{}, 199, 1, 0},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh project, so no element carries over from an earlier case.
        ProjectDir p;
        p.parGen(c.elements);
        Bytes q = mqttBlock(p.compile());
        EXPECT_EQ(le(q, c.offset, c.width), c.value) << "offset " << c.offset;
    }
}

// Texts follow the header in a fixed order, each with its own zero, starting at 221 because 220
// holds the shared terminator. Plain fields hold only a pointer; MQTT strings also hold the byte
// length and the pointer again. Lengths count UTF-8 bytes, so the client ID's length is 7, not 6.
// A certificate name with no file under Certificates is stored as the name itself.
TEST(MqttBlock, StringAreaOrderPointersAndUtf8Lengths) {
    ProjectDir p;
    p.parGen({{"MQTT_Server_URL", "b"},
              {"MQTT_Client_ID", "Z\xC3\xBCrich"}, // 6 characters, 7 bytes
              {"MQTT_Will_Topic_Name", "wt"},
              {"MQTT_Will_Message", "wm"},
              {"MQTT_Username", "u"},
              {"MQTT_Password", " "},
              {"TLS_Server_Auth_Certificate", "s.pem"},
              {"TLS_Client_Auth_Certificate", "c.pem"},
              {"TLS_Client_Auth_Key", "k.pem"},
              {"TLS_Client_Auth_Key_Password", "kp"},
              {"NTP_Server_URL", "ntp"},
              {"MQTT_Connection_Topic_Name", "ct"},
              {"MQTT_Connection_Message", "cm"},
              {"TLS_Client_CA_Certificate", "ca"}});
    image::Image img = p.compile();
    Bytes q = mqttBlock(img);
    const std::uint32_t b = mqttBase(img);
    struct Text {
        std::size_t field;
        bool plain;
        std::string text;
    };
    // In the order of the string area; certificates without a file are their names.
    const std::vector<Text> texts{{8, true, "b"},       {23, false, "Z\xC3\xBCrich"}, {47, false, "wt"},
                                  {59, false, "wm"},    {73, false, "u"},             {85, false, " "},
                                  {129, true, "s.pem"}, {141, true, "c.pem"},         {149, true, "k.pem"},
                                  {161, true, "kp"},    {165, true, "ntp"},           {174, false, "ct"},
                                  {186, false, "cm"},   {212, true, "ca"}};
    // This is the running offset of the next text: "b" takes 221 and 222, so the client ID starts
    // at 223.
    std::size_t at = 221;
    for (const Text& t : texts) {
        EXPECT_EQ(le32(q, t.field), b + at) << t.text;
        if (!t.plain) {
            // size() counts bytes, so this checks that the stored length is in bytes, not
            // characters.
            EXPECT_EQ(le32(q, t.field + 4), t.text.size()) << t.text;
            EXPECT_EQ(le32(q, t.field + 8), b + at) << t.text;
        }
        EXPECT_EQ(slice(q, at, t.text.size() + 1), bytesOf(std::string(t.text) + '\0')) << t.text;
        at += t.text.size() + 1;
    }
    // The block ends right after the last terminator; nothing pads it.
    EXPECT_EQ(q.size(), at);
    EXPECT_EQ(slice(q, 200, 12), Bytes(12, 0)); // answer topic: always empty
    // Each certificate length sits 4 bytes after its pointer (129, 141, 149, 212) and counts the
    // stored text: 5 bytes for each ".pem" name and 2 for "ca".
    EXPECT_EQ(le32(q, 133), 5u);                  // certificate lengths
    EXPECT_EQ(le32(q, 145), 5u);
    EXPECT_EQ(le32(q, 153), 5u);
    EXPECT_EQ(le32(q, 216), 2u);
}

// Retained is 1 only for "y" or "Y"; "Yes" gives 0. QoS is stored as parsed, hexadecimal 0x102
// included. The timer takes Time only when OnTimer is y or Y and Time is a number, with blanks
// around it allowed. "5 s" or a missing Time gives 0, while OnTimer still sets option value 4.
// OnChange with OnCMD gives 3.
TEST(PublishRecords, FieldsFromTheRowAttributes) {
    struct Case {
        Attrs attrs;
        std::uint8_t retained;
        std::uint32_t qos;
        std::uint32_t timer;
        std::uint32_t options;
    };
    const std::vector<Case> cases{
        {{{"Retained", "y"}, {"QoS", "2"}}, 1, 2, 0, 0},
        {{{"Retained", "Yes"}, {"QoS", "1"}}, 0, 1, 0, 0},
        {{{"Retained", "N"}, {"QoS", "0x102"}}, 0, 0x102, 0, 0},
        {{{"Retained", "Y"}, {"QoS", "0"}, {"OnTimer", "Y"}, {"Time", " 500 "}}, 1, 0, 500, 4},
        {{{"Retained", "N"}, {"QoS", "0"}, {"OnTimer", "N"}, {"Time", "500"}}, 0, 0, 0, 0},
        {{{"Retained", "N"}, {"QoS", "0"}, {"OnTimer", "y"}, {"Time", "5 s"}}, 0, 0, 0, 4},
        {{{"Retained", "N"}, {"QoS", "0"}, {"OnTimer", "y"}}, 0, 0, 0, 4},
        {{{"Retained", "N"}, {"QoS", "0"}, {"OnChange", "y"}, {"OnCMD", "Y"}}, 0, 0, 0, 3},
    };
    for (const Case& c : cases) {
        // Every row needs Topic and Mnemonic besides Retained and QoS, as
        // RowsThatCannotBeCompiledStopTheCompile shows.
        Attrs a{{"Topic", "t"}};
        for (const auto& x : c.attrs) a.push_back(x);
        a.push_back({"Mnemonic", "m"});
        ProjectDir p;
        p.topics(element("row", a));
        image::Image img = p.compile();
        // This takes only the first record's 49 bytes, from 221 to 269.
        Bytes r = slice(mqttBlock(img), 221, 49);
        EXPECT_EQ(r[16], c.retained);
        EXPECT_EQ(le32(r, 17), c.qos);
        EXPECT_EQ(le32(r, 41), c.timer);
        EXPECT_EQ(le32(r, 45), c.options);
        EXPECT_EQ(slice(r, 29, 12), Bytes(12, 0)); // source address, position, length, data type
    }
}

// The second argument of topics decides line breaks in templates: only "Y" keeps CR LF, while "N"
// and lowercase "y" drop them. A missing Template attribute is stored as "$VALUE$". An empty one
// stores no text and points at the shared zero. In every case here the topic loses its line
// breaks.
TEST(PublishRecords, TemplatesTopicsAndLineBreaks) {
    struct Case {
        std::optional<std::string> templ; // nullopt: no attribute
        std::string option;
        std::string storedTemplate;
    };
    const std::vector<Case> cases{
        {std::nullopt, "N", "$VALUE$"},
        {"", "N", ""},
        {"{\r\n\"v\":$VALUE$\r\n}", "N", "{\"v\":$VALUE$}"},
        {"{\r\n\"v\":$VALUE$\r\n}", "Y", "{\r\n\"v\":$VALUE$\r\n}"},
        {"{\r\n\"v\":$VALUE$\r\n}", "y", "{\"v\":$VALUE$}"},
    };
    for (const Case& c : cases) {
        Attrs extra;
        if (c.templ) extra.push_back({"Template", *c.templ});
        ProjectDir p;
        p.topics(publishRow("a\r\nb", extra, "m\r\n"), c.option);
        image::Image img = p.compile();
        Bytes q = mqttBlock(img);
        const std::uint32_t base = mqttBase(img);
        // Description "m\r\n" keeps its line break; the topic never does.
        EXPECT_EQ(slice(q, 270, 4), bytesOf(std::string("m\r\n\0", 4)));
        // The topic length is 2 because "a\r\nb" is stored as "ab".
        EXPECT_EQ(le32(q, 221 + 8), 2u);
        EXPECT_EQ(slice(q, 274, 3), bytesOf(std::string("ab\0", 3)));
        if (c.storedTemplate.empty()) {
            // With an empty template, the 4-byte description and 3-byte topic after the record at
            // 270 end the block at 277.
            EXPECT_EQ(le32(q, 221 + 25), base + 220);
            EXPECT_EQ(q.size(), 277u);
        } else {
            EXPECT_EQ(le32(q, 221 + 25), base + 277);
            EXPECT_EQ(slice(q, 277, q.size() - 277), bytesOf(c.storedTemplate + '\0'));
        }
    }
}

// An empty description points at the shared zero, and an empty topic leaves its 12-byte field all
// zero. Both records come before any text, so the second record starts at 270 and its texts at
// 319.
TEST(PublishRecords, EmptyTopicAndDescriptionAndTheOrderOfTexts) {
    ProjectDir p;
    p.topics(publishRow("", {{"Template", ""}}, "") + publishRow("t2", {}, "d2"));
    image::Image img = p.compile();
    Bytes q = mqttBlock(img);
    const std::uint32_t base = mqttBase(img);
    EXPECT_EQ(le32(q, 113), 2u);
    EXPECT_EQ(le32(q, 221), base + 220);
    EXPECT_EQ(slice(q, 225, 12), Bytes(12, 0));
    // Texts of the second topic after both records (221 + 98 = 319): description, topic, template.
    EXPECT_EQ(le32(q, 270), base + 319);
    // 319 plus 3 bytes for "d2" and its zero gives 322 for the topic; 322 + 3 = 325 gives the
    // template.
    EXPECT_EQ(le32(q, 270 + 4), base + 322);
    EXPECT_EQ(le32(q, 270 + 25), base + 325);
    EXPECT_EQ(slice(q, 319, q.size() - 319), bytesOf(std::string("d2\0t2\0$VALUE$\0", 14)));
}

// Each case writes only MQTT_Set_Topic.xml and expects the compile to stop with a message naming
// that file. Topic, Retained, QoS and Mnemonic must be present, even when Mnemonic is empty. An
// empty QoS is not an integer, and its row is counted from 1 within the publish list. Both
// MQTT_Publish and MQTT_Subscribe must be present; a file without either reports MQTT_Publish.
TEST(PublishRecords, RowsThatCannotBeCompiledStopTheCompile) {
    struct Case {
        std::string file;
        std::string expected;
    };
    const std::vector<Case> cases{
        {topicsXml(element("row", {{"Retained", "N"}, {"QoS", "0"}, {"Mnemonic", ""}})), "\"Topic\" is missing"},
        {topicsXml(element("row", {{"Topic", "t"}, {"QoS", "0"}, {"Mnemonic", ""}})), "\"Retained\" is missing"},
        {topicsXml(element("row", {{"Topic", "t"}, {"Retained", "N"}, {"Mnemonic", ""}})), "\"QoS\" is missing"},
        {topicsXml(element("row", {{"Topic", "t"}, {"Retained", "N"}, {"QoS", "0"}})), "\"Mnemonic\" is missing"},
        {topicsXml(publishRow("t") + element("row", {{"Topic", "t"}, {"Retained", "N"}, {"QoS", ""}, {"Mnemonic", ""}})),
         "publish row 2: the attribute \"QoS\" holds \"\", which is not an integer"},
        {"<MQTT_Set_Topic><MQTT_Subscribe/></MQTT_Set_Topic>", "\"MQTT_Publish\" is missing"},
        {"<MQTT_Set_Topic><MQTT_Publish/></MQTT_Set_Topic>", "\"MQTT_Subscribe\" is missing"},
        {"<!-- nothing --><Other/>", "\"MQTT_Publish\" is missing"},
    };
    for (const Case& c : cases) {
        ProjectDir p;
        p.write("MQTT_Set_Topic.xml", c.file);
        std::string message = p.stop();
        EXPECT_NE(message.find("MQTT_Set_Topic.xml"), std::string::npos) << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
}

// A subscribe row lacking every publish attribute neither stops the compile nor adds a publish
// record. The file gives no line-break option, so the template's lone LF is dropped.
TEST(PublishRecords, SubscribeRowsAndMissingOptionsAreNotCompiled) {
    ProjectDir p;
    p.write("MQTT_Set_Topic.xml",
            "<MQTT_Set_Topic><MQTT_Publish>" + publishRow("t", {{"Template", "a\nb"}}) +
                "</MQTT_Publish><MQTT_Subscribe><row Topic=\"s\"/></MQTT_Subscribe></MQTT_Set_Topic>");
    Bytes q = mqttBlock(p.compile());
    // Offset 97 keeps its reset value 0 despite the subscribe row.
    EXPECT_EQ(le32(q, 97), 0u);
    EXPECT_EQ(le32(q, 113), 1u);
    // The template, the last text stored, becomes "ab".
    EXPECT_EQ(slice(q, q.size() - 3, 3), bytesOf(std::string("ab\0", 3)));
}

// One Certificate_Text case: the files to write under Certificates, the name asked for, and the
// text expected back.
struct CertificateCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files; // under "Certificates"
    std::string field;
    std::string text;
};

// A failure names the case, not its bytes.
void PrintTo(const CertificateCase& c, std::ostream* os) { *os << c.name; }

class CertificateText : public ::testing::TestWithParam<CertificateCase> {};

// Certificate_Text looks the name up in the project's Certificates folder and returns the file
// with every line ending in CR LF. LF, CR and CR LF breaks each become CR LF, a last line without
// a break gains one, and a leading byte-order mark is dropped. An exact name wins; otherwise a
// single case-insensitive match is taken, but two are not. Names with a path, ".", "..", a folder,
// or no file found come back unchanged.
TEST_P(CertificateText, IsTheFileAsCrLfLinesOrTheName) {
    ProjectDir p;
    for (const auto& [name, bytes] : GetParam().files) p.certificate(name, bytes);
    // This makes sure the folder exists even in cases that write no file.
    std::filesystem::create_directories(p / "Certificates");
    EXPECT_EQ(image::Certificate_Text(GetParam().field, p.path()), GetParam().text);
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, CertificateText,
    ::testing::Values(
        CertificateCase{"LfLines", {{"ca.pem", "A\nB\n"}}, "ca.pem", "A\r\nB\r\n"},
        CertificateCase{"LastLineWithoutBreak", {{"ca.pem", "A\r\nB"}}, "ca.pem", "A\r\nB\r\n"},
        CertificateCase{"CrLines", {{"ca.pem", "A\rB\r\r"}}, "ca.pem", "A\r\nB\r\n\r\n"},
        CertificateCase{"MixedAndEmptyLines", {{"ca.pem", "\nA\r\n\r\nB"}}, "ca.pem", "\r\nA\r\n\r\nB\r\n"},
        CertificateCase{"ByteOrderMarkDropped", {{"ca.pem", "\xEF\xBB\xBFX\n"}}, "ca.pem", "X\r\n"},
        CertificateCase{"EmptyFile", {{"ca.pem", ""}}, "ca.pem", ""},
        CertificateCase{"Utf8Kept", {{"ca.pem", "\xC3\xA9"}}, "ca.pem", "\xC3\xA9\r\n"},
        CertificateCase{"NoFile", {}, "ca.pem", "ca.pem"},
        CertificateCase{"EmptyName", {{"ca.pem", "A"}}, "", ""},
        CertificateCase{"LetterCase", {{"CA.PEM", "A"}}, "ca.pem", "A\r\n"},
        CertificateCase{"ExactNameFirst", {{"CA.pem", "1"}, {"ca.pem", "2"}}, "ca.pem", "2\r\n"},
        CertificateCase{"TwoCaseVariantsNoneTaken", {{"CA.pem", "1"}, {"Ca.pem", "2"}}, "ca.pem", "ca.pem"},
        CertificateCase{"PathIsTheName", {{"ca.pem", "A"}}, "../Certificates/ca.pem", "../Certificates/ca.pem"},
        CertificateCase{"BackslashIsTheName", {{"ca.pem", "A"}}, "sub\\ca.pem", "sub\\ca.pem"},
        CertificateCase{"DotIsTheName", {}, ".", "."},
        CertificateCase{"DotDotIsTheName", {}, "..", ".."},
        CertificateCase{"FolderIsNotAFile", {{"dir/x", "A"}}, "dir", "dir"}),
    [](const auto& info) { return std::string(info.param.name); });

// The folder is found in lower case as "certificates". "L1\nL2" becomes "L1\r\nL2\r\n", 8 bytes.
// It is the only text, so it starts at 221.
TEST(CertificateText, FolderLetterCaseAndReadingIntoTheBlock) {
    ProjectDir p;
    p.write("certificates/ca.pem", "L1\nL2");
    p.parGen({{"TLS_Client_CA_Certificate", "ca.pem"}});
    image::Image img = p.compile();
    Bytes q = mqttBlock(img);
    EXPECT_EQ(le32(q, 212), mqttBase(img) + 221);
    EXPECT_EQ(le32(q, 216), 8u);
    EXPECT_EQ(slice(q, 221, 9), bytesOf(std::string("L1\r\nL2\r\n\0", 9)));
}

TEST(CertificateText, FileThatIsNotUtf8TextStopsTheCompile) {
    // An embedded zero byte and two other byte strings that are not valid UTF-8 each stop the
    // compile with a message naming the file's path.
    for (const std::string& bytes : {std::string("AB\0CD", 5), std::string("caf\xE9\n"), std::string("\xC3")}) {
        ProjectDir p;
        p.certificate("key.pem", bytes);
        p.parGen({{"TLS_Client_Auth_Key", "key.pem"}});
        std::string message = p.stop();
        EXPECT_NE(message.find("Certificates/key.pem"), std::string::npos) << message;
    }
}

} // namespace
} // namespace tessarel::test
