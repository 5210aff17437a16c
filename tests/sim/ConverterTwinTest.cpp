// The simulated converter's own work on the example building: which
// messages a cycle yields, with which values, when they are due again, and
// what it says of a meter that is missing or a variable that finds no record.
#include "mqtt/TopicKeywords.h"
#include "scan/HexText.h"
#include "sim/ConverterTwin.h"
#include "sim/TwinTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace tessarel::test {
namespace {

using sim::Publication;
using namespace std::chrono_literals;

TEST(TopicKeywords, ExpandFilterAndMatch) {
    mqtt::TKeywordValues v;
    v[mqtt::TKeyword::Primary] = "3";
    v[mqtt::TKeyword::Secondary] = "10380010";
    v[mqtt::TKeyword::Value] = "12.5";
    std::string out;
    mqtt::Expand_Keywords("m/$PRIMARY$/$SECONDARY$: $VALUE$ $$VALUE$ $UNKNOWN$ $", v, out);
    EXPECT_EQ(out, "m/3/10380010: 12.5 $12.5 $UNKNOWN$ $");

    struct Case {
        const char* topicTemplate;
        const char* filter;
    };
    for (const Case& c : {Case{"building/flat-1/$SECONDARY$", "building/flat-1/+"},
                          Case{"a/meter_$PRIMARY$_x/b", "a/+/b"}, Case{"plain/topic", "plain/topic"},
                          Case{"$VALUE$", "+"}, Case{"cost/$5/x", "cost/$5/x"}})
        EXPECT_EQ(mqtt::Topic_Filter(c.topicTemplate), c.filter) << c.topicTemplate;

    std::string primary, secondary;
    EXPECT_TRUE(mqtt::Topic_Matches("a/meter_$PRIMARY$_x/$SECONDARY$", "a/meter_12_x/00000042", &primary, &secondary));
    EXPECT_EQ(primary, "12");
    EXPECT_EQ(secondary, "00000042");
    EXPECT_FALSE(mqtt::Topic_Matches("a/$PRIMARY$", "a/1/2"));
    EXPECT_FALSE(mqtt::Topic_Matches("a/$PRIMARY$/b", "a/1/c"));
    EXPECT_TRUE(mqtt::Topic_Matches("a/$PRIMARY$", "a/"));
    EXPECT_TRUE(mqtt::Topic_Matches("m-$PRIMARY$-$VALUE$-end", "m-7-a-b-end", &primary));
    EXPECT_EQ(primary, "7");
    EXPECT_FALSE(mqtt::Topic_Matches("m-$PRIMARY$-x", "m-7-y"));
    // A topic from the network against a template of adjacent keywords: one
    // pass, not a search over every way to split the level.
    const std::string hostile(60000, 'a');
    EXPECT_FALSE(mqtt::Topic_Matches("x/$PRIMARY$$SECONDARY$$VALUE$$UNIT1$$UNIT2$$DIF$$VIF$b", "x/" + hostile));
    EXPECT_TRUE(mqtt::Topic_Matches("x/$PRIMARY$$SECONDARY$$VALUE$$UNIT1$$UNIT2$$DIF$$VIF$a", "x/" + hostile));
}

TEST(ConverterTwin, VariableValueConvertsBcdOnlyWhenAskedAndAppliesThePostOperation) {
    scan::TVariable_MBus r;
    r.ValueStr = "1234.5";
    r.totdati = "45230100";
    struct Case {
        bool bcd;
        std::uint8_t bcdToInt, postOperation;
        const char* value;
    };
    for (const Case& c : {Case{false, 0, 0, "1234.5"}, Case{false, 0, 1, "123.45"}, Case{false, 0, 3, "1.2345"},
                          Case{false, 0, 7, "12345"}, Case{false, 0, 12, "1234500000"},
                          Case{true, 1, 0, "1234.5"},
                          // BCD the variable does not convert: the bytes 45 23 01 00 as a binary number.
                          Case{true, 0, 0, "74565"}}) {
        r.Is_BCD = c.bcd;
        image::TMBus_Variabile v;
        v.BCDtoINT = c.bcdToInt;
        v.Post_Ope = c.postOperation;
        EXPECT_EQ(sim::Variable_Value(r, v), c.value) << "post-operation " << int(c.postOperation);
    }
    r.Is_BCD = false;
    r.ValueStr = "06/06/12 20:50";
    image::TMBus_Variabile divided;
    divided.Post_Ope = 2;
    EXPECT_EQ(sim::Variable_Value(r, divided), "06/06/12 20:50"); // a date is not divided
}

TEST(ConverterTwin, ACycleOfTheExampleYieldsEveryVariableOnceThenOnlyWhatIsDue) {
    const Building b;
    sim::ConverterTwin twin(b.image(), scenario(), telegrams());
    std::vector<Publication> out;
    const auto start = sim::TwinClock::now();
    twin.Cycle(start, 1.0, out);
    EXPECT_TRUE(twin.Problems().empty()) << twin.Problems().front().message;
    // 12 wired and 4 radio meters, 56 enabled variables, each with a topic.
    ASSERT_EQ(out.size(), 56u);
    std::map<std::string, int> perTopic;
    for (const Publication& p : out) {
        ++perTopic[p.topic];
        EXPECT_EQ(p.qos, 1);
        EXPECT_FALSE(p.retained);
    }
    EXPECT_EQ(perTopic.size(), 16u);
    EXPECT_EQ(perTopic["building/flat-1-heat/10380010"], 4);
    EXPECT_EQ(perTopic["building/flat-4-heat/02205100"], 4); // eight digits
    EXPECT_EQ(perTopic["building/heat-pump-electricity/02020202"], 3); // the encrypted radio meter
    EXPECT_EQ(valueOf(out[0].payload), "10380010");

    // Nothing changed and the timers (900 s) are not due.
    out.clear();
    twin.Cycle(start + 1s, 1.0, out);
    EXPECT_TRUE(out.empty());
    // At a time scale of 1/1000 the 900 s timer runs out after 0.9 s.
    twin.Cycle(start + 2s, 0.001, out);
    EXPECT_EQ(out.size(), 56u);
}

TEST(ConverterTwin, EveryKeywordOfATemplateTakesItsMetersText) {
    const Building b;
    std::string all;
    for (std::string_view k : mqtt::Keyword_Names) all += std::string(all.empty() ? "" : "|") + std::string(k);
    b.editXml("MQTT_Set_Topic.xml", [&](pugi::xml_node root) {
        for (pugi::xml_node row : root.child("MQTT_Publish").children()) row.attribute("Template").set_value(all.c_str());
    });
    sim::ConverterTwin twin(b.image(), scenario(), telegrams());
    twin.Set_Wall_Clock([] { return std::chrono::system_clock::time_point(std::chrono::seconds(1797163200)); });
    std::vector<Publication> out;
    twin.Cycle(sim::TwinClock::now(), 1.0, out);
    ASSERT_EQ(out.size(), 56u);
    // Flat 1's heat meter, its first record: 04 78 EA 62 9E 00 (fabrication number),
    // in a frame with the access number 1E and the status 00.
    EXPECT_EQ(out[0].payload, "1|10380010|10380010|23|Fabrication No|0||0|30||78||04||EA629E00|2026-12-13T12:00:00Z|1");
    // The shop's radio meter, its second variable: 0B 2B 30 03 00 (power, 330 W in BCD) at
    // position 4; short transport header with access number 0; Telit's signal byte 0x46.
    const auto shop = std::find_if(out.begin(), out.end(), [](const Publication& p) {
        return p.topic == "building/shop-electricity/10101010" && p.variable == 1;
    });
    ASSERT_NE(shop, out.end());
    EXPECT_EQ(shop->payload, "|10101010|330|6|Power W|0||0|0|-72|2B||0B||300300|2026-12-13T12:00:00Z|4");
}

TEST(ConverterTwin, InRawModeEachMeterPublishesItsReadoutOnTheFirstTopic) {
    const Building b;
    b.parGen("Working_Mode", "1");
    const sim::Scenario s = scenario();
    sim::ConverterTwin twin(b.image(), s, telegrams());
    std::vector<Publication> out;
    twin.Cycle(sim::TwinClock::now(), 1.0, out);
    ASSERT_EQ(out.size(), 16u);
    for (const Publication& p : out) EXPECT_TRUE(p.topic.starts_with("building/flat-1-heat/")) << p.topic;
    EXPECT_EQ(valueOf(out[0].payload), scan::hexText(s.slaves[0].frames[0]));
    // A radio meter: the datagram as the module forwards it (Telit: telegram, status byte, signal byte).
    EXPECT_EQ(valueOf(out[12].payload), scan::hexText(telegrams()[0]) + "0046");
}

TEST(ConverterTwin, AMissingMeterPublishesTheNodeStateOfThePortSettings) {
    const Building b;
    b.parGen("Meter_NS_Error_Code", "222");
    b.editXml("MQTT_Set_Topic.xml", [](pugi::xml_node root) {
        root.child("MQTT_Publish").first_child().attribute("Template").set_value("$NODE_STATE$|$VALUE$");
    });
    sim::Scenario s = scenario();
    s.slaves.erase(s.slaves.begin()); // flat 1's heat meter, primary address 1
    std::vector<Publication> out;
    {
        sim::ConverterTwin twin(b.image(), s, {});
        twin.Cycle(sim::TwinClock::now(), 1.0, out);
        ASSERT_FALSE(twin.Problems().empty());
        EXPECT_EQ(twin.Problems().front().kind, "no-answer");
        EXPECT_EQ(twin.Problems().front().message, "wired node 1 (primary address 1) does not answer");
    }
    ASSERT_FALSE(out.empty());
    // Never read: the node state alone, on the topic of the node's own address text.
    EXPECT_EQ(out[0].topic, "building/flat-1-heat/");
    EXPECT_EQ(out[0].payload, "222|");
}

TEST(ConverterTwin, AVariableThatFindsNoRecordIsNamedWithWhatItLooksFor) {
    const Building b;
    b.editXml("M_Bus.xml", [](pugi::xml_node root) {
        pugi::xml_node first = root.first_child().first_child(); // flat 1, "Fabrication No"
        first.attribute("StoNumber").set_value("7");
        pugi::xml_node second = root.first_child().next_sibling().first_child(); // flat 2 by position
        root.first_child().next_sibling().attribute("Var_List_Type").set_value("1");
        second.attribute("Position").set_value("99");
    });
    sim::ConverterTwin twin(b.image(), scenario(), telegrams());
    std::vector<Publication> out;
    twin.Cycle(sim::TwinClock::now(), 1.0, out);
    ASSERT_EQ(twin.Problems().size(), 2u);
    EXPECT_EQ(twin.Problems()[0].message,
              "wired node 1 (primary address 1), variable 1: no record of the readout is of type 23 \"Fabrication No\", "
              "function 0, data field 32, unit 0, storage 7, tariff 0, VIFE 0");
    EXPECT_EQ(twin.Problems()[1].kind, "no-record");
    EXPECT_NE(twin.Problems()[1].message.find("variable 1: the readout has "), std::string::npos);
    EXPECT_NE(twin.Problems()[1].message.find("records, none at position 99"), std::string::npos);
    EXPECT_EQ(out.size(), 54u);
}

} // namespace
} // namespace tessarel::test
