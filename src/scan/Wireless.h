#pragma once
// Wireless M-Bus reception: the meters heard, and the handling of one
// telegram as the converter forwards it (module framing, meter identity,
// signal level, decryption, readable or encrypted, records).
#include "scan/Aes.h"
#include "scan/ScanTypes.h"
#include "decode/UDecode_MBus.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

namespace tessarel::scan {

// One meter heard, with the records of its last readable telegram.
struct TSlave_wMBus {
    std::uint8_t Message_Type = 0;
    std::uint16_t LLA_Manufacturer = 0;
    std::string LLA_Manu_str;
    std::int32_t LLA_Address = 0;
    std::uint8_t LLA_Version = 0;
    std::uint8_t LLA_DeviceType = 0;
    std::uint16_t ALA_Manufacturer = 0;
    std::string ALA_Manu_str;
    std::int32_t ALA_Address = 0;
    std::uint8_t ALA_Version = 0;
    std::uint8_t ALA_DeviceType = 0;
    std::int8_t RSSI = 0;
    std::chrono::system_clock::time_point DateTime{};
    bool Cripted = false;
    bool Enable = true;
    bool Enable_Key = false;
    TAesKey Key{};
    std::int32_t RadioCrafts_Ind_Tab_Decript = -1;
    TVariableList List_Var;
    const void* Node = nullptr; // the meter's node in the scan window's tree, not owned
};

// The wireless meter list; meters keep their place while it grows.
using TWirelessList = std::deque<TSlave_wMBus>;

// What became of one datagram.
struct TTelegramResult {
    bool accepted = false; // taken as a telegram (module length rule, identity)
    bool dropped = false;  // a mode 7 telegram that did not decrypt: the meter is unchanged
    int index = -1;        // the meter's position in the list
    bool newMeter = false; // the meter was heard for the first time
};

// Signal level of a datagram's last byte.
std::int8_t Telit_RSSI(std::uint8_t b);
std::int8_t RadioCrafts_RSSI(std::uint8_t b);

// Handles the telegrams of one receive thread. Keeps its working buffers
// between telegrams; not to be shared between threads.
class TWirelessReceiver {
public:
    explicit TWirelessReceiver(char decimalSeparator = '.');

    // Takes one datagram as the module forwards it. The caller guards `meters`.
    TTelegramResult Receive(std::span<const std::uint8_t> datagram, TRadioModule module, TWirelessList& meters);

    TMBusDecoder& Decoder() { return decoder_; }

private:
    // Decrypts the telegram in place with the meter's key; false when a
    // mode 7 telegram does not decrypt to 0x2F 0x2F (it is dropped).
    bool decrypt(const TAesKey& key);
    // Start of the record area when the telegram is readable, else -1.
    int readableStart() const;

    bool has(std::size_t i) const { return i <= last_; }
    std::uint8_t at(std::size_t i) const { return t_[i]; }
    bool is2F2F(std::size_t i) const { return has(i + 1) && t_[i] == 0x2F && t_[i + 1] == 0x2F; }
    bool modeNibble(std::size_t cw, std::size_t data) const; // mode 0, or 5 with 2F 2F at data

    TMBusDecoder decoder_;
    std::vector<std::uint8_t> t_; // the telegram being handled
    std::size_t last_ = 0;         // index of its last telegram byte
};

} // namespace tessarel::scan
