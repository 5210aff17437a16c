// A whole small image, byte for byte, worked out by hand from the layout
// tables of the four blocks (not taken from the compiler's own output).
#include "ImageTestSupport.h"

namespace tessarel::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Starts as a zero-filled image of the given size, so only non-zero fields need writing. text
// copies the characters without adding a terminating zero.
struct Expected {
    Bytes bytes;
    explicit Expected(std::size_t size) : bytes(size, 0) {}
    void at(std::size_t offset, const Bytes& b) { std::copy(b.begin(), b.end(), bytes.begin() + static_cast<long>(offset)); }
    void text(std::size_t offset, std::string_view s) { at(offset, Bytes(s.begin(), s.end())); }
};

// Both ParGen and M_Bus.xml end with a comment after the root. The publish row has no Template,
// yet the image gets "$VALUE$" as its output template.
TEST(GoldenImage, SmallProjectByHand) {
    ProjectDir p;
    p.write("ParGen.xml",
            "<Par_Gen><Working_Mode>0</Working_Mode><Meter_Present>1</Meter_Present><Meter_Baud>3</Meter_Baud>"
            "<Meter_Par>2</Meter_Par><Meter_Req_Delay>100</Meter_Req_Delay><Meter_NS_Error_Code>0</Meter_NS_Error_Code>"
            "<wMBus_Present>1</wMBus_Present><wMBus_Mode>1</wMBus_Mode><wMBus_Radio_Channel>2</wMBus_Radio_Channel>"
            "<MQTT_Server_URL>srv</MQTT_Server_URL><MQTT_Server_Port>1883</MQTT_Server_Port>"
            "<MQTT_Client_ID>c1</MQTT_Client_ID><MQTT_Keep_Alive>60</MQTT_Keep_Alive>"
            "<Ethernet_IP1>10</Ethernet_IP1><Ethernet_IP2>0</Ethernet_IP2><Ethernet_IP3>0</Ethernet_IP3>"
            "<Ethernet_IP4>5</Ethernet_IP4><Ethernet_SM1>255</Ethernet_SM1><Ethernet_SM2>255</Ethernet_SM2>"
            "<Ethernet_SM3>255</Ethernet_SM3><Ethernet_SM4>0</Ethernet_SM4><Ethernet_GAT1>10</Ethernet_GAT1>"
            "<Ethernet_GAT2>0</Ethernet_GAT2><Ethernet_GAT3>0</Ethernet_GAT3><Ethernet_GAT4>1</Ethernet_GAT4>"
            "<Ethernet_EN_GAT>1</Ethernet_EN_GAT><Ethernet_EN_DNS>0</Ethernet_EN_DNS><NTP_Server_URL/>"
            "<NTP_Poll_Time>100</NTP_Poll_Time></Par_Gen><!--SW_VERSION = 1.023-->");
    p.write("M_Bus.xml",
            "<M-Bus_Network>"
            "<Nodo Enable_Node=\"1\" ID_Primary=\"5\" ID_Secondary=\"1\" Descrizione=\"heat\" Send_SND_NKE=\"0\" "
            "Reset_App=\"0\" Node_ID_Type=\"0\" Var_List_Type=\"0\" Cut_After=\"0\" Reset_App_Code=\"\" MBus_Type=\"1\">"
            "<Variabile Enable=\"1\" Desc=\"e\" Type=\"21\" Fun_Field=\"1\" Dim=\"2\" Unit=\"0\" StoNumber=\"1\" "
            "Tariff=\"0\" VIFE=\"0\" BCDtoINT=\"0\" VIF_ASCII=\"kWh\" Length=\"0\" Position=\"1\" Topic=\"0\" "
            "Post_Operation=\"0\"/></Nodo>"
            "<Nodo Enable_Node=\"1\" Descrizione=\"water\" MBus_Type=\"0\" wMBus_ManID=\"$2C2D\" "
            "wMBus_Add=\"0x12345678\" wMBus_Ver=\"1\" wMBus_DevType=\"7\" wMBus_En_Key=\"0\" wMBus_Key_1=\"9\">"
            "<Variabile Enable=\"1\" Desc=\"v\" Type=\"0\" Fun_Field=\"0\" Dim=\"1\" Topic=\"-1\"/></Nodo>"
            "</M-Bus_Network><!--SW_VERSION = 1.023-->");
    p.write("MQTT_Set_Topic.xml",
            "<MQTT_Set_Topic><MQTT_Publish><row Topic=\"t/1\" Retained=\"Y\" QoS=\"1\" OnChange=\"Y\" Mnemonic=\"\"/>"
            "</MQTT_Publish><MQTT_Subscribe/><MQTT_Options><Option_Allow_CR_LF>N</Option_Allow_CR_LF></MQTT_Options>"
            "</MQTT_Set_Topic><!--SW_VERSION = 1.023-->");

    // M-Bus block: 13 header + 16 wired entry + 24 record + 3 ASCII + 6 port + 15 wireless entry + 24 record = 101.
    // MQTT block: 221 + "srv\0" + "c1\0" + 49 record + "t/1\0" + "$VALUE$\0" = 289.
    Expected e(3072 + 101 + 289);

    // Parameter block.
    e.at(0x000, {0x48, 0xE8, 0x01, 0x00, 0x48, 0xE8, 0x01, 0x00, 0x80, 0x25, 0x00, 0x00});
    e.at(0x028, {10, 0, 0, 5, 255, 255, 255, 0, 10, 0, 0, 1});
    e.at(0x034, {0x10, 0x27, 0x11, 0x27, 0x11, 0x27, 10, 0, 0x80, 0x25, 0x00, 0x00});
    e.at(0x1F8, {0x00, 0x4B, 0x00, 0x00, 0x60, 0x09, 0x00, 0x00}); // 19200, 2400
    e.at(0x20B, {2});
    e.at(0x210, {1, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8});
    e.at(0x22F, {1, 1, 1, 1});
    e.at(0x234, {1});
    e.at(0x238, {5, 0, 191});
    e.at(0x246, {2, 0, 3, 5, 5});
    e.at(0x24E, {1});
    // Wireless meter table address: 0x80000 + 0x800.
    e.at(0x254, {0x00, 0x08, 0x08, 0x00});
    // The four 255 bytes come first. Then follow the MQTT block address, 0x00080C65 for offset
    // 0xC65, and the M-Bus block address, 0x00080C00.
    e.at(0x2E4, {255, 255, 255, 255, 0x65, 0x0C, 0x08, 0x00, 0x00, 0x0C, 0x08, 0x00});
    e.text(0x370, "PIN=\r\nAPN=\r\nAUTHTYPE=0\r\nUSERNAME=\r\nPASSWORD=\r\n");
    e.at(0x7FC, {0xBE, 0x18, 0x00, 0x00}); // 6334: 3549 for the fields, 2785 for the modem text

    // Wireless meter table.
    e.at(0x800, {0x2D, 0x2C, 0x78, 0x56, 0x34, 0x12, 1, 7});

    // M-Bus block at 0xC00.
    e.at(0xC00, {0x20, 13, 0, 0, 0, 56, 0, 0, 0, 62, 0, 0, 0});
    // Bytes 7 to 10 of the wired entry give 29, the block offset of its variable records.
    e.at(0xC00 + 13, {0, 0, 0, 0, 5, 1, 0, 29, 0, 0, 0, 0, 0, 0, 1, 255});
    // Bytes 16 to 19 of the record give 53, the block offset of the 3-byte unit text. That text is
    // stored without a terminating zero.
    e.at(0xC00 + 29, {21, 2, 4, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 53, 0, 0, 0, 1, 0, 0, 0});
    e.text(0xC00 + 53, "hWk");
    // The last byte is the wired node count, 1.
    e.at(0xC00 + 56, {3, 2, 100, 0, 0, 1});
    // In this entry the address 0x12345678 is big-endian. Bytes 7 to 10 give 77, the block offset
    // of its one record.
    e.at(0xC00 + 62, {0, 0x12, 0x34, 0x56, 0x78, 1, 0, 77, 0, 0, 0, 0, 0, 0, 0});
    // This variable has no unit text, so its text offset is 101, the length of the whole block.
    e.at(0xC00 + 77, {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 101, 0, 0, 0, 1, 0, 0xFF, 0xFF});

    // MQTT block at 0xC65, base address B = 0x00080C65; B + 220 = 0x80D41.
    const std::size_t q = 0xC65;
    // B + 220 = 0x80D41 is the address used for every empty text.
    const Bytes empty{0x41, 0x0D, 0x08, 0x00};
    const Bytes base{0x65, 0x0C, 0x08, 0x00};
    e.at(q + 0, {0, 0, 0, 0, 10, 0, 0, 0});
    // The port 0x075B is 1883.
    e.at(q + 8, {0x42, 0x0D, 0x08, 0x00, 0x5B, 0x07}); // "srv" at 221; port 1883
    e.text(q + 14, "MQTC");
    // The client identifier is stored as a pointer at 23, a length of 2 at 27 and the same pointer
    // again at 31, followed by a keep-alive of 60 at 35.
    e.at(q + 22, {4, 0x46, 0x0D, 0x08, 0x00, 2, 0, 0, 0, 0x46, 0x0D, 0x08, 0x00, 60, 0}); // "c1" at 225
    e.text(q + 39, "MQTW");
    e.at(q + 101, base);
    e.at(q + 105, base);
    e.at(q + 109, base);
    e.at(q + 113, {1, 0, 0, 0, 0x49, 0x0D, 0x08, 0x00}); // one record at 228
    // Each of these fields holds a text that the project leaves empty, so each points at B + 220.
    for (std::size_t at : {129, 141, 149, 161, 165, 212}) e.at(q + at, empty);
    e.at(q + 169, {100, 0, 0, 0});
    e.text(q + 221, std::string("srv\0c1\0", 7));
    e.at(q + 228, empty);                                              // description: empty
    // A topic has the same shape as the client identifier: pointer, length 3, pointer, with B +
    // 277 = 0x80D7A.
    e.at(q + 232, {0x7A, 0x0D, 0x08, 0x00, 3, 0, 0, 0, 0x7A, 0x0D, 0x08, 0x00}); // "t/1" at 277
    e.at(q + 244, {1, 1, 0, 0, 0});
    e.at(q + 249, empty);                                              // input template
    e.at(q + 253, {0x7E, 0x0D, 0x08, 0x00});                           // "$VALUE$" at 281
    e.at(q + 273, {1, 0, 0, 0});                                       // on change
    e.text(q + 277, std::string("t/1\0$VALUE$\0", 12));

    image::Image img = p.compile();
    ASSERT_EQ(img.bank2.size(), e.bytes.size());
    for (std::size_t i = 0; i < e.bytes.size(); ++i)
        ASSERT_EQ(img.bank2[i], e.bytes[i]) << "bank 2 offset 0x" << std::hex << i;
    // Bank 3 is expected to be exactly the first 2048 bytes of the same image.
    EXPECT_EQ(Bytes(img.bank3.begin(), img.bank3.end()), Bytes(e.bytes.begin(), e.bytes.begin() + 2048));
}

} // namespace
} // namespace tessarel::test
