#pragma once
// One fuzz input driven through the decoder: the libFuzzer target and the
// corpus replay test both call Decode_Fuzz_Input.
//
// Byte 0 selects the mode (bit 0: wireless), the decimal separator (bit 1) and
// the last index handed to Decode_Records (bits 2..7); the rest is fed
//  1. as it is to the wired frame decoder (acceptance test on any bytes),
//  2. wrapped into an accepted long frame, as a new slave and as its
//     continuation,
//  3. straight to Decode_Records.
#include "decode/UDecode_MBus.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace tessarel::fuzz {

inline void Check_Records(const scan::TVariableList& list) {
    for (const auto& r : list) {
        if (!r.Real_Wireless_Var) continue;
        // Every record shows a value, and its data bytes in hex.
        if (r.ValueStr.empty()) std::abort();
        if (r.nbyte < 0 || r.nbyte > 191 || r.totdati.size() != 2 * static_cast<std::size_t>(r.nbyte)) std::abort();
    }
}

inline void Decode_Fuzz_Input(std::span<const std::uint8_t> data) {
    if (data.empty()) return;
    const std::uint8_t selector = data[0];
    std::span<const std::uint8_t> body = data.subspan(1);
    if (body.size() > scan::Answer_Buffer_Size) body = body.first(scan::Answer_Buffer_Size);

    scan::TMBusDecoder decoder(selector & 1 ? scan::TMBusMode::Wireless : scan::TMBusMode::Wired,
                               selector & 2 ? ',' : '.');
    decoder.Set_Clock([] { return scan::TDecodeStamp{"01/01/25", "00:00:00"}; });

    scan::TSlaveList slaves;
    bool more = true;
    decoder.Decode_Wired_Frame(slaves, -1, body, more);

    std::vector<std::uint8_t> frame{0x68, 0, 0, 0x68};
    frame.insert(frame.end(), body.begin(), body.end());
    while (frame.size() < 19) frame.push_back(0);
    const auto length = static_cast<std::uint8_t>(frame.size() - 4);
    frame[1] = frame[2] = length;
    std::uint8_t sum = 0;
    for (std::size_t i = 4; i < frame.size(); ++i) sum = static_cast<std::uint8_t>(sum + frame[i]);
    frame.push_back(sum);
    frame.push_back(0x16);
    if (!scan::Is_Long_Frame(frame)) std::abort();
    int index = decoder.Decode_Wired_Frame(slaves, -1, frame, more);
    if (index < 0) std::abort();
    decoder.Decode_Wired_Frame(slaves, index, frame, more);
    for (const auto& s : slaves) Check_Records(s.List_Var);

    // A last index up to 62 bytes short of the area, or (63) far beyond it.
    const int shortBy = selector >> 2;
    const int lastIndex = shortBy == 63 ? static_cast<int>(body.size()) + 1000 : static_cast<int>(body.size()) - 1 - shortBy;
    scan::TVariableList list;
    decoder.Decode_Records(list, lastIndex, body);
    Check_Records(list);
}

} // namespace tessarel::fuzz
