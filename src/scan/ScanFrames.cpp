/*
 * Builds the M-Bus frames the scan sends, either short frames (0x10, C, A, checksum, 0x16) or long
 * frames through longFrame, plus the converter's line-setting command. It also classifies replies
 * as a single acknowledgement or as a given text. Each checksum is the byte sum modulo 256.
 */
#include "scan/ScanFrames.h"

#include <algorithm>
#include <numeric>

namespace tessarel::scan {
namespace {

std::uint8_t sum(std::span<const std::uint8_t> bytes) {
    // The sum is taken in unsigned int and then cut to a byte: 0x73 + 0xFE + 0x50 = 0x1C1 gives
    // 0xC1.
    return static_cast<std::uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0u));
}

// 0x68 L L 0x68, the user data from C on, CS, 0x16.
Bytes longFrame(std::initializer_list<std::uint8_t> user) {
    // L counts the bytes from C through the user data and must fit in one byte, so user may hold
    // at most 255 bytes.
    const auto l = static_cast<std::uint8_t>(user.size());
    Bytes f;
    f.reserve(user.size() + 6);
    f.push_back(0x68);
    f.push_back(l);
    f.push_back(l);
    f.push_back(0x68);
    for (std::uint8_t b : user) f.push_back(b);
    // The checksum covers the bytes from C (index 4) on and is computed before CS itself is
    // appended.
    f.push_back(sum(std::span(f).subspan(4)));
    f.push_back(0x16);
    return f;
}

// A negative digit becomes 0xF, the wildcard digit of M-Bus secondary selection.
std::uint8_t nibble(int digit) { return digit < 0 ? 0x0F : static_cast<std::uint8_t>(digit & 0x0F); }

} // namespace

Bytes Set_Line_Command(std::int32_t baudrate, std::int32_t parity) {
    Bytes b(Cmd_Set_Line_Prefix.begin(), Cmd_Set_Line_Prefix.end());
    // The baud rate goes most significant byte first: 2400 gives 00 00 09 60.
    const auto u = static_cast<std::uint32_t>(baudrate);
    b.push_back(static_cast<std::uint8_t>(u >> 24));
    b.push_back(static_cast<std::uint8_t>(u >> 16));
    b.push_back(static_cast<std::uint8_t>(u >> 8));
    b.push_back(static_cast<std::uint8_t>(u));
    b.push_back(0x2C);
    // The converter numbers odd and even the other way round.
    b.push_back(parity == 1 ? 2 : parity == 2 ? 1 : 0);
    return b;
}

std::uint8_t Snd_Ud_C(bool fixCField, std::uint8_t fixCFieldValue) {
    return fixCField && fixCFieldValue == 0 ? 0x53 : 0x73;
}

std::uint8_t Req_Ud2_C(int framesRead, bool fixCField, std::uint8_t fixCFieldValue) {
    if (fixCField) return fixCFieldValue == 1 ? 0x7B : 0x5B;
    // Without a fixed C field, the frame count bit alternates: 0 frames read gives 0x7B, 1 gives
    // 0x5B.
    return framesRead % 2 == 0 ? 0x7B : 0x5B;
}

Bytes Snd_Nke_Frame(std::uint8_t address) {
    // The cast truncates the checksum: address 0xFE gives 0x40 + 0xFE = 0x13E, so 0x3E.
    return {0x10, 0x40, address, static_cast<std::uint8_t>(0x40 + address), 0x16};
}

Bytes Req_Ud2_Frame(std::uint8_t c, std::uint8_t address) {
    return {0x10, c, address, static_cast<std::uint8_t>(c + address), 0x16};
}

Bytes App_Reset_Frame(std::uint8_t c, std::uint8_t address, std::int32_t resetByte) {
    // A negative reset byte leaves the optional byte out of the frame.
    if (resetByte < 0) return longFrame({c, address, 0x50});
    return longFrame({c, address, 0x50, static_cast<std::uint8_t>(resetByte)});
}

Bytes Select_Frame(std::uint8_t c, const TSecondaryPattern& d) {
    // Pattern digits 0..7 go out as BCD with the low pair first: 1 2 3 4 5 6 7 8 becomes 78 56 34
    // 12, followed by four 0xFF bytes for manufacturer, version and medium.
    auto pair = [&](int hi, int lo) { return static_cast<std::uint8_t>(nibble(d[hi]) << 4 | nibble(d[lo])); };
    return longFrame({c, Address_Selected, 0x52, pair(6, 7), pair(4, 5), pair(2, 3), pair(0, 1), 0xFF, 0xFF, 0xFF,
                      0xFF});
}

bool Is_Single_Ack(std::span<const std::uint8_t> a) { return a.size() == 1 && a[0] == 0xE5; }

bool Is_No_Slave(std::span<const std::uint8_t> a) { return Is_Text(a, Reply_No_Slave); }

bool Is_Text(std::span<const std::uint8_t> a, std::string_view text) {
    return a.size() == text.size() && std::equal(a.begin(), a.end(), text.begin(), [](std::uint8_t b, char c) {
               return b == static_cast<std::uint8_t>(c);
           });
}

} // namespace tessarel::scan
