#pragma once
// Wireless M-Bus reception: the meters heard, and the handling of one
// telegram as the converter forwards it (module framing, meter identity,
// signal level, decryption, readable or encrypted, records).
#include "scan/Aes.h"
#include "scan/RadioModules.h"
#include "scan/ScanTypes.h"
#include "scan/TelegramLayers.h"
#include "decode/UDecode_MBus.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <unordered_map>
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

// What tells one wireless meter from another: its application-layer
// manufacturer, identification number, version and device type.
struct TMeterIdentity {
    std::uint16_t manufacturer = 0;
    std::int32_t address = 0;
    std::uint8_t version = 0;
    std::uint8_t deviceType = 0;
    bool operator==(const TMeterIdentity&) const = default;
};
TMeterIdentity Identity_Of(const TSlave_wMBus& m);

// The wireless meter list; meters keep their place while it grows. A meter
// is found by its identity in constant time, and the list holds at most
// Max_Meters: a flood of forged identities cannot grow it without bound.
class TWirelessList {
public:
    // Far above what any radio range holds.
    static constexpr std::size_t Max_Meters = 10000;

    std::size_t size() const { return meters_.size(); }
    bool empty() const { return meters_.empty(); }
    TSlave_wMBus& operator[](std::size_t i) { return meters_[i]; }
    const TSlave_wMBus& operator[](std::size_t i) const { return meters_[i]; }
    auto begin() { return meters_.begin(); }
    auto end() { return meters_.end(); }
    auto begin() const { return meters_.begin(); }
    auto end() const { return meters_.end(); }
    TSlave_wMBus& at(std::size_t i) { return meters_.at(i); }
    const TSlave_wMBus& at(std::size_t i) const { return meters_.at(i); }
    TSlave_wMBus& back() { return meters_.back(); }
    // Adds a meter; its identity is read when the list is next searched.
    TSlave_wMBus& emplace_back() { return meters_.emplace_back(); }
    void push_back(TSlave_wMBus m) { meters_.push_back(std::move(m)); }
    void clear();

    // Position of the meter with this identity, or -1.
    int Find(const TMeterIdentity& id);
    bool Full() const { return meters_.size() >= Max_Meters; }
    // Telegrams of new meters not taken because the list was full.
    std::size_t Dropped() const { return dropped_; }
    void Count_Dropped() { ++dropped_; }

private:
    struct IdentityHash {
        std::size_t operator()(const TMeterIdentity& id) const;
    };
    std::deque<TSlave_wMBus> meters_;
    std::unordered_map<TMeterIdentity, int, IdentityHash> index_;
    std::size_t indexed_ = 0; // meters [0, indexed_) are in index_
    std::size_t dropped_ = 0;
};

// What became of one datagram.
struct TTelegramResult {
    bool accepted = false; // taken as a telegram (module length rule, identity)
    bool dropped = false;  // a mode 7 telegram that did not decrypt: the meter is unchanged
    int index = -1;        // the meter's position in the list
    bool newMeter = false; // the meter was heard for the first time
    bool listFull = false; // a new meter not taken: the list holds Max_Meters
};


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
    std::span<const std::uint8_t> telegram() const { return std::span(t_).first(last_ + 1); }

    TMBusDecoder decoder_;
    std::vector<std::uint8_t> t_; // the telegram being handled
    std::size_t last_ = 0;         // index of its last telegram byte
    TTelegramLayers layers_;       // its layers after the link layer
};

} // namespace tessarel::scan
