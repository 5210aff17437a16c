#pragma once
// One fuzz input driven through the wireless receive handler: the libFuzzer
// target and the corpus replay test both call Wireless_Fuzz_Input.
//
// Byte 0: bit 0 selects the module (RadioCrafts when set), bit 1 takes bytes
// 1..16 as the meter's key, bit 2 makes the datagram's length rule hold. The
// rest is the datagram. It is received as a meter's first telegram, then,
// with a key, once more as a known meter with that key.
#include "DecodeEntry.h"
#include "scan/Wireless.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

namespace tessarel::fuzz {

inline void Wireless_Fuzz_Input(std::span<const std::uint8_t> data) {
    if (data.empty()) return;
    const std::uint8_t selector = data[0];
    std::span<const std::uint8_t> rest = data.subspan(1);
    const auto module = selector & 1 ? scan::rmRadioCrafts : scan::rmTelit;
    std::optional<scan::TAesKey> key;
    if (selector & 2) {
        if (rest.size() < 16) return;
        key.emplace();
        std::copy_n(rest.begin(), 16, key->begin());
        rest = rest.subspan(16);
    }
    // The socket's receive buffer bounds a datagram.
    if (rest.size() > 8192) rest = rest.first(8192);
    std::vector<std::uint8_t> d(rest.begin(), rest.end());
    // An L field made good for the module's framing.
    if ((selector & 4) && d.size() >= 2) {
        const std::size_t overhead = scan::Datagram_Length(scan::Radio_Module_Facts(module), 0);
        d[0] = static_cast<std::uint8_t>(d.size() - overhead);
    }

    scan::TWirelessReceiver receiver;
    receiver.Decoder().Set_Clock([] { return scan::TDecodeStamp{"01/01/25", "00:00:00"}; });
    scan::TWirelessList meters;
    auto first = receiver.Receive(d, module, meters);
    if (first.accepted != !meters.empty() || first.dropped) std::abort();
    if (!first.accepted) return;
    if (key) {
        meters[0].Enable_Key = true;
        meters[0].Key = *key;
        auto again = receiver.Receive(d, module, meters);
        if (!again.accepted || again.index != 0 || meters.size() != 1) std::abort();
    }
    Check_Records(meters[0].List_Var);
}

} // namespace tessarel::fuzz
