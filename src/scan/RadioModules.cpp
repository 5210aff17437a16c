#include "scan/RadioModules.h"

#include "scan/ScanFrames.h"

#include <algorithm>

namespace tessarel::scan {

std::int8_t Telit_RSSI(std::uint8_t b) {
    // -(b + 2) stays within the signed byte: from 126 on it is -128.
    return static_cast<std::int8_t>(std::max(-(static_cast<int>(b) + 2), -128));
}

std::int8_t RadioCrafts_RSSI(std::uint8_t b) {
    return static_cast<std::int8_t>(static_cast<std::int8_t>(b) / 2 + 1);
}

namespace {
// module, name, type reply, bytes after the telegram, L counts the signal,
// signal level, set-up, receiving and key steps, key table positions
constexpr TRadioModuleFacts kModules[] = {
    {rmTelit, "telit", Reply_Telit, 2, false, Telit_RSSI, 100, 134, 200, 0},
    {rmRadioCrafts, "radiocrafts", Reply_RadioCrafts, 1, true, RadioCrafts_RSSI, 300, 320, 400, 64},
};
} // namespace

std::span<const TRadioModuleFacts> Radio_Modules() { return kModules; }

const TRadioModuleFacts& Radio_Module_Facts(TRadioModule module) {
    for (const TRadioModuleFacts& f : kModules)
        if (f.module == module) return f;
    return kModules[0];
}

std::optional<TRadioModule> Radio_Module_Named(std::string_view name) {
    for (const TRadioModuleFacts& f : kModules)
        if (f.name == name) return f.module;
    return std::nullopt;
}

} // namespace tessarel::scan
