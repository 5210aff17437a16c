// Requests of the wired scan byte for byte, and the answer classes.
#include "scan/ScanFrames.h"
#include "scan/UMBusScanDecode.h"

#include <gtest/gtest.h>

#include <string>

using namespace tessarel::scan;

namespace {
// Joins the bytes as two-digit uppercase hex separated by single spaces, so each expected frame
// reads as written. The buffer of 4 holds two digits, a space and the terminator. The trailing
// space is dropped, and no bytes give an empty string.
std::string hex(const Bytes& b) {
    std::string s;
    char t[4];
    for (auto x : b) {
        std::snprintf(t, sizeof t, "%02X ", x);
        s += t;
    }
    if (!s.empty()) s.pop_back();
    return s;
}
// Takes the characters as they are, with no terminator added, so the line endings in the answers
// below are compared exactly.
Bytes text(std::string_view t) { return Bytes(t.begin(), t.end()); }
} // namespace

// Short frames end with a checksum that is the low byte of C plus A, e.g. 0x40 + 0xFF = 0x13F
// gives 3F. Long frames end with the low byte of the sum of the bytes after the second 68, e.g. 73
// + 03 + 50 = C6.
TEST(ScanFrames, RequestsByteForByte) {
    struct Case {
        const char* name;
        Bytes frame;
        const char* bytes;
    } cases[] = {
        {"SND_NKE to 5", Snd_Nke_Frame(5), "10 40 05 45 16"},
        {"SND_NKE broadcast", Snd_Nke_Frame(0xFF), "10 40 FF 3F 16"},
        {"REQ_UD2 FCB set", Req_Ud2_Frame(0x7B, 1), "10 7B 01 7C 16"},
        {"REQ_UD2 FCB clear to selected", Req_Ud2_Frame(0x5B, 0xFD), "10 5B FD 58 16"},
        {"reset without byte", App_Reset_Frame(0x73, 3, -1), "68 03 03 68 73 03 50 C6 16"},
        {"reset with byte", App_Reset_Frame(0x53, 3, 0x10), "68 04 04 68 53 03 50 10 B6 16"},
        {"reset with byte 0", App_Reset_Frame(0x73, 0xFF, 0), "68 04 04 68 73 FF 50 00 C2 16"},
        {"select A=1 B=2", Select_Frame(0x73, {1, 2, -1, -1, -1, -1, -1, -1}),
         "68 0B 0B 68 73 FD 52 FF FF FF 12 FF FF FF FF CD 16"},
        {"select full number 12345678", Select_Frame(0x53, {1, 2, 3, 4, 5, 6, 7, 8}),
         "68 0B 0B 68 53 FD 52 78 56 34 12 FF FF FF FF B2 16"},
        {"set line 2400 even", Set_Line_Command(2400, 1),
         "54 61 76 6C 65 6E 5F 53 5F 4D 3A 00 00 09 60 2C 02"},
        {"set line 38400 odd", Set_Line_Command(38400, 2),
         "54 61 76 6C 65 6E 5F 53 5F 4D 3A 00 00 96 00 2C 01"},
        {"set line 300 none", Set_Line_Command(300, 0), "54 61 76 6C 65 6E 5F 53 5F 4D 3A 00 00 01 2C 2C 00"},
    };
    // Streaming the case name makes a failing frame identify itself among the twelve.
    for (const auto& c : cases) EXPECT_EQ(hex(c.frame), c.bytes) << c.name;
}

TEST(ScanFrames, CFieldsAlternateOrStayFixed) {
    // Alternating FCB: 0x7B before the first frame and after an even number.
    EXPECT_EQ(Req_Ud2_C(0, false, 0), 0x7B);
    EXPECT_EQ(Req_Ud2_C(1, false, 0), 0x5B);
    EXPECT_EQ(Req_Ud2_C(2, false, 0), 0x7B);
    // With the second argument true the read count no longer matters: the third argument alone
    // picks 0x7B for 1 and 0x5B for 0.
    for (int read : {0, 1, 2}) {
        EXPECT_EQ(Req_Ud2_C(read, true, 1), 0x7B);
        EXPECT_EQ(Req_Ud2_C(read, true, 0), 0x5B);
    }
    // Snd_Ud_C gives 0x73 when not fixed; when fixed it follows the bit, 1 giving 0x73 and 0
    // giving 0x53.
    EXPECT_EQ(Snd_Ud_C(false, 0), 0x73);
    EXPECT_EQ(Snd_Ud_C(true, 1), 0x73);
    EXPECT_EQ(Snd_Ud_C(true, 0), 0x53);
}

// Each check needs the datagram to be exactly the expected content: a doubled E5, an empty buffer,
// a missing line end, reversed CR/LF or one extra byte all fail.
TEST(ScanFrames, AnswerClassesTakeTheWholeDatagram) {
    EXPECT_TRUE(Is_Single_Ack(Bytes{0xE5}));
    EXPECT_FALSE(Is_Single_Ack(Bytes{0xE5, 0xE5}));
    EXPECT_FALSE(Is_Single_Ack(Bytes{}));
    EXPECT_TRUE(Is_No_Slave(text("NO_SLAVE\n\r")));
    EXPECT_FALSE(Is_No_Slave(text("NO_SLAVE")));
    EXPECT_FALSE(Is_No_Slave(text("NO_SLAVE\r\n")));
    EXPECT_TRUE(Is_Text(text("\n\rAnalyzer_Mode Enabled!\n\r"), Reply_Analyzer_Enabled));
    EXPECT_FALSE(Is_Text(text("\n\rAnalyzer_Mode Enabled!"), Reply_Analyzer_Enabled));
    EXPECT_FALSE(Is_Text(text("\n\rAnalyzer_Mode Enabled!\n\r "), Reply_Analyzer_Enabled));
}

TEST(ScanFrames, TimeOutsAtTheirBaudRates) {
    EXPECT_EQ(TimeOut_Text(Add_TimeOut_For(false)), 1000);
    EXPECT_EQ(TimeOut_Short(2400, Add_TimeOut_For(false)), 587);
    EXPECT_EQ(TimeOut_Long(2400, Add_TimeOut_For(false)), 1802);
    // The extra timeout adds exactly 10000 ms to each of the three values, e.g. 587 at 2400 baud
    // becomes 10587.
    EXPECT_EQ(TimeOut_Text(Add_TimeOut_For(true)), 11000);
    EXPECT_EQ(TimeOut_Short(2400, Add_TimeOut_For(true)), 10587);
    EXPECT_EQ(TimeOut_Long(2400, Add_TimeOut_For(true)), 11802);
    // Slower lines wait longer: with no extra time the short wait is 1550 ms at 300 baud against
    // 587 at 2400.
    EXPECT_EQ(TimeOut_Short(300, 0), 1550);
    EXPECT_EQ(TimeOut_Long(38400, 0), 534);
}
