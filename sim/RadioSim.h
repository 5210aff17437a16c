#pragma once
// The converter's configuration mode with the radio module behind it, for
// the simulator: a Telit module driven by AT commands or a RadioCrafts module
// driven by single-byte commands, their key tables, and the framing of the
// radio telegrams the converter forwards while the module receives.
#include "sim/Scenario.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessarel::sim {

enum class RadioModule { None, Telit, RadioCrafts };

struct InstalledKey {
    std::array<std::uint8_t, 8> meter{}; // Telit: manufacturer, id (4), version, device; RadioCrafts: id (4), manufacturer, version, device
    std::array<std::uint8_t, 16> key{};
    int position = 0;                    // RadioCrafts table position, 0 for Telit
};

class RadioCore {
public:
    explicit RadioCore(RadioModule module) : module_(module) {}

    // A datagram of the configuration mode in, the reply (if any) out.
    std::optional<Bytes> handle(std::span<const std::uint8_t> request);

    bool configMode() const { return config_; }
    // The module receives telegrams (and the converter forwards them).
    bool receiving() const { return receiving_; }
    RadioModule module() const { return module_; }
    int mode() const { return mode_; }       // the mode number set, -1 when none
    int channel() const { return channel_; } // Telit channel index, -1 when none
    const std::vector<InstalledKey>& keys() const { return keys_; }
    // RadioCrafts: positions cleared with eight zero bytes since the set-up began.
    int clearedPositions() const { return cleared_; }

    // The datagram the converter sends for a telegram (L field first), with
    // the signal byte `signal` after it.
    Bytes frame(const Bytes& telegram, std::uint8_t signal) const;

private:
    std::optional<Bytes> telit(const std::string& command);
    std::optional<Bytes> radioCrafts(std::span<const std::uint8_t> request);
    std::vector<std::string> expectedTelit() const;

    RadioModule module_;
    bool config_ = false;
    bool receiving_ = false;
    // Telit
    bool commandMode_ = false;
    bool configured_ = false;
    std::size_t next_ = 0; // position in the expected sequence
    int mode_ = -1;
    int channel_ = -1;
    InstalledKey pending_;
    // RadioCrafts
    enum class Rc { Idle, Prompt, Memory, BPos, BAddr, KPos, KKey, APos, AData } rc_ = Rc::Idle;
    int position_ = 0;
    int cleared_ = 0;
    std::array<InstalledKey, 65> table_{};
    std::vector<InstalledKey> keys_;
};

// Telegrams of a tab-separated file with a header line naming a column
// "telegram" (hexadecimal, L field first). On failure says why in `error`.
std::optional<std::vector<Bytes>> loadTelegrams(const std::filesystem::path& file, std::string& error);

} // namespace tessarel::sim
