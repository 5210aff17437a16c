#pragma once
// Helpers of the decoder tests: frames and record areas from bytes.
#include "decode/UDecode_MBus.h"
#include "../support/Hex.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessarel::test {

using Bytes = std::vector<std::uint8_t>;

inline scan::TMBusDecoder fixedClockDecoder(scan::TMBusMode mode = scan::TMBusMode::Wired, char separator = '.') {
    scan::TMBusDecoder decoder(mode, separator);
    decoder.Set_Clock([] { return scan::TDecodeStamp{"12/12/25", "10:20:30"}; });
    return decoder;
}

// Decodes `area` as a whole record area (last index = its last byte).
inline scan::TVariableList decodeArea(const Bytes& area, scan::TMBusMode mode = scan::TMBusMode::Wired,
                                      bool* result = nullptr) {
    auto decoder = fixedClockDecoder(mode);
    scan::TVariableList list;
    bool r = decoder.Decode_Records(list, static_cast<int>(area.size()) - 1, area);
    if (result) *result = r;
    return list;
}

// A long frame around `records`: C 08, A `address`, CI 72, the 12-byte fixed
// header, the records, checksum and stop byte.
inline Bytes longFrame(const Bytes& header12, const Bytes& records, std::uint8_t address = 0x05) {
    Bytes f{0x68, 0, 0, 0x68, 0x08, address, 0x72};
    f.insert(f.end(), header12.begin(), header12.end());
    f.insert(f.end(), records.begin(), records.end());
    f[1] = f[2] = static_cast<std::uint8_t>(f.size() - 4);
    std::uint8_t sum = 0;
    for (std::size_t i = 4; i < f.size(); ++i) sum = static_cast<std::uint8_t>(sum + f[i]);
    f.push_back(sum);
    f.push_back(0x16);
    return f;
}

} // namespace tessarel::test
