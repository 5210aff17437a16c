#pragma once
// What the receiver, the engine, the command line, the fuzz target and the
// simulator's framing know of each radio module the converter may carry: one
// row a module. A third module is one row here, one block of steps in the
// engine and one handler in the simulator.
#include "scan/ScanTypes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tessarel::scan {

struct TRadioModuleFacts {
    TRadioModule module;
    std::string_view name;          // as the command line names it
    std::string_view typeReply;     // the converter's answer to "Tavlen_Type_Radio_Module"
    std::size_t bytesAfterTelegram; // forwarded after the telegram, the signal level last
    bool lengthCountsSignal;        // the L field counts the signal byte
    std::int8_t (*signalLevel)(std::uint8_t lastByte);
    int setupStep;     // first step of the module's set-up
    int receivingStep; // the step that waits while telegrams arrive
    int keyStep;       // first step of a key installation
    int keyTablePositions; // positions of the module's own key table (0: none)
};

// Signal level of a datagram's last byte.
std::int8_t Telit_RSSI(std::uint8_t b);
std::int8_t RadioCrafts_RSSI(std::uint8_t b);

std::span<const TRadioModuleFacts> Radio_Modules();
const TRadioModuleFacts& Radio_Module_Facts(TRadioModule module);
std::optional<TRadioModule> Radio_Module_Named(std::string_view name);

// The length a datagram of this module has when it carries a telegram whose
// L field is `l`.
constexpr std::size_t Datagram_Length(const TRadioModuleFacts& f, std::uint8_t l) {
    return std::size_t{l} + 1 + f.bytesAfterTelegram - (f.lengthCountsSignal ? 1 : 0);
}

} // namespace tessarel::scan
