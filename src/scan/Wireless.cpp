#include "scan/Wireless.h"

#include <algorithm>
#include <array>

namespace tessarel::scan {
namespace {

std::int32_t le32(const std::vector<std::uint8_t>& t, std::size_t i) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(t[i]) | static_cast<std::uint32_t>(t[i + 1]) << 8 |
                                     static_cast<std::uint32_t>(t[i + 2]) << 16 |
                                     static_cast<std::uint32_t>(t[i + 3]) << 24);
}

// Length of the MAC by authentication type (0..15); a type without one takes none.
constexpr std::uint8_t kMacLength[16] = {0, 0, 0, 2, 4, 8, 12, 16, 12, 0, 0, 0, 0, 0, 0, 0};

int macLength(int authType) { return kMacLength[authType & 0x0F]; }

} // namespace


TWirelessReceiver::TWirelessReceiver(char decimalSeparator) : decoder_(TMBusMode::Wireless, decimalSeparator) {
    t_.reserve(256);
}

bool TWirelessReceiver::modeNibble(std::size_t cw, std::size_t data) const {
    if (!has(cw)) return false;
    const int mode = at(cw) & 0x0F;
    return mode == 0 || (mode == 5 && is2F2F(data));
}

int TWirelessReceiver::readableStart() const {
    switch (at(10)) {
    case 0x78: return 11; // no transport header: the records follow the link layer
    case 0x7A: return modeNibble(14, 15) ? 15 : -1;
    case 0x72: return modeNibble(22, 23) ? 23 : -1;
    case 0x8C:
        if (!has(13)) return -1;
        switch (at(13)) {
        case 0x78: return 14;
        case 0x7A: return modeNibble(17, 18) ? 18 : -1;
        case 0x72: return modeNibble(25, 26) ? 26 : -1;
        case 0x90: {
            if (!has(14)) return -1;
            const std::size_t l = at(14);
            if (!has(15 + l)) return -1;
            if (at(15 + l) == 0x7A) return is2F2F(21 + l) ? static_cast<int>(21 + l) : -1;
            if (at(15 + l) == 0x72) return is2F2F(29 + l) ? static_cast<int>(29 + l) : -1;
            return -1;
        }
        default: return -1;
        }
    case 0x8D:
        if (!has(19)) return -1;
        switch (at(19)) {
        case 0x78: return 20;
        case 0x7A: return modeNibble(23, 24) ? 24 : -1;
        case 0x72: return modeNibble(31, 32) ? 32 : -1;
        default: return -1;
        }
    default: return -1;
    }
}

bool TWirelessReceiver::decrypt(const TAesKey& key) {
    if (!has(13) || at(10) != 0x8C) return true;
    // Mode 5 behind the extended link layer.
    if (at(13) == 0x7A) {
        if (!has(19) || (at(17) & 0x05) != 0x05 || (at(18) == 0x2F && at(19) == 0x2F)) return true;
        const std::size_t n = static_cast<std::size_t>(at(16) >> 4) * 16;
        if (n == 0 || !has(18 + n - 1)) return true;
        TAesBlock iv{};
        std::copy_n(t_.begin() + 2, 8, iv.begin());
        std::fill(iv.begin() + 8, iv.end(), at(14));
        Decrypt_AES128_CBC(key, iv, std::span(t_).subspan(18, n));
        return true;
    }
    // Mode 7 behind the authentication and fragmentation layer.
    if (at(13) != 0x90 || !has(14)) return true;
    const std::size_t l = at(14);
    auto notBoth2F = [&](std::size_t i) { return has(i + 1) && !(at(i) == 0x2F && at(i + 1) == 0x2F); };
    const bool shortHeader = has(19 + l) && at(15 + l) == 0x7A && (at(19 + l) & 7) == 7 && notBoth2F(21 + l);
    const bool longHeader = has(27 + l) && at(15 + l) == 0x72 && (at(27 + l) & 7) == 7 && notBoth2F(29 + l);
    if (!shortHeader && !longHeader) return true;

    if (!has(16)) return true;
    const unsigned control = at(15) + 256u * at(16);
    std::size_t q = 17;
    int authType = 0;
    std::array<std::uint8_t, 4> counter{};
    if (control & 0x2000) {
        if (!has(q)) return true;
        authType = at(q) & 0x0F;
        q += 1;
    }
    if (control & 0x0200) q += 2;
    if (control & 0x0800) {
        if (!has(q + 3)) return true;
        std::copy_n(t_.begin() + static_cast<std::ptrdiff_t>(q), 4, counter.begin());
        q += 4;
    }
    if (control & 0x0400) q += static_cast<std::size_t>(macLength(authType));
    if (control & 0x1000) q += 2;
    if (!has(q)) return true;
    std::size_t a = 0;
    if (at(q) == 0x7A) {
        a = q + 1;
    } else if (at(q) == 0x72) {
        a = q + 9;
    } else {
        return true;
    }
    if (!has(a + 3) || (at(a + 3) & 0x1F) != 7) return true;
    // The configuration word and its one extension byte precede the data.
    const std::size_t start = a + 5;
    const std::size_t n = static_cast<std::size_t>(at(a + 2) >> 4) * 16;
    // No encrypted block: the data is taken only when it reads 2F 2F as is.
    if (n == 0) return is2F2F(start);
    if (!has(start + n - 1)) return true;
    if (at(start) == 0x2F && at(start + 1) == 0x2F) return true;

    std::array<std::uint8_t, 16> block{};
    block[0] = 0x00;
    std::copy(counter.begin(), counter.end(), block.begin() + 1);
    std::copy_n(t_.begin() + 4, 4, block.begin() + 5);
    std::fill(block.begin() + 9, block.end(), 0x07);
    TAesKey derived = AES_CMAC(key, block);
    std::array<std::uint8_t, 256> plain{};
    // The session key and the plain text go once they are used.
    struct Wipe {
        TAesKey& key;
        std::array<std::uint8_t, 256>& plain;
        ~Wipe() {
            Wipe_Secret(key);
            Wipe_Secret(plain);
        }
    } wipe{derived, plain};
    std::copy_n(t_.begin() + static_cast<std::ptrdiff_t>(start), n, plain.begin());
    Decrypt_AES128_CBC(derived, TAesBlock{}, std::span(plain).first(n));
    if (plain[0] != 0x2F || plain[1] != 0x2F) return false;
    std::copy_n(plain.begin(), n, t_.begin() + static_cast<std::ptrdiff_t>(start));
    return true;
}

TTelegramResult TWirelessReceiver::Receive(std::span<const std::uint8_t> d, TRadioModule module,
                                           TWirelessList& meters) {
    TTelegramResult result;
    const std::size_t n = d.size();
    if (n < 2) return result;
    const TRadioModuleFacts& facts = Radio_Module_Facts(module);
    if (n != Datagram_Length(facts, d[0])) return result;
    // The bytes after the last telegram byte carry the signal level.
    last_ = n - 1 - facts.bytesAfterTelegram;
    if (last_ < 10) return result;
    const std::uint8_t ci = d[10];
    const bool linkIdentity = ci == 0x7A || ci == 0x8C || ci == 0x8D || ci == 0x78;
    if (!linkIdentity && last_ < 18) return result;
    t_.assign(d.begin(), d.end());

    const std::uint16_t llaMan = static_cast<std::uint16_t>(t_[2] | t_[3] << 8);
    const std::int32_t llaAddress = le32(t_, 4);
    const std::uint16_t alaMan = linkIdentity ? llaMan : static_cast<std::uint16_t>(t_[15] | t_[16] << 8);
    const std::int32_t alaAddress = linkIdentity ? llaAddress : le32(t_, 11);
    const std::uint8_t alaVersion = linkIdentity ? t_[8] : t_[17];
    const std::uint8_t alaDevice = linkIdentity ? t_[9] : t_[18];
    const std::uint8_t b = d[n - 1];
    const std::int8_t rssi = facts.signalLevel(b);

    int found = meters.Find({alaMan, alaAddress, alaVersion, alaDevice});
    if (found < 0 && meters.Full()) {
        meters.Count_Dropped();
        result.listFull = true;
        return result;
    }
    result.accepted = true;
    if (found < 0) {
        found = static_cast<int>(meters.size());
        TSlave_wMBus& m = meters.emplace_back();
        m.Message_Type = t_[1];
        m.LLA_Manufacturer = llaMan;
        m.LLA_Manu_str = Trova_Man(llaMan);
        m.LLA_Address = llaAddress;
        m.LLA_Version = t_[8];
        m.LLA_DeviceType = t_[9];
        m.ALA_Manufacturer = alaMan;
        m.ALA_Manu_str = Trova_Man(alaMan);
        m.ALA_Address = alaAddress;
        m.ALA_Version = alaVersion;
        m.ALA_DeviceType = alaDevice;
        m.RSSI = rssi;
        m.RadioCrafts_Ind_Tab_Decript = -1;
        result.newMeter = true;
    } else if (meters[static_cast<std::size_t>(found)].Enable_Key &&
               !decrypt(meters[static_cast<std::size_t>(found)].Key)) {
        result.dropped = true;
        result.index = found;
        return result;
    }
    result.index = found;

    TSlave_wMBus& m = meters[static_cast<std::size_t>(found)];
    m.List_Var.clear();
    m.DateTime = std::chrono::system_clock::now();
    m.RSSI = rssi;
    const int start = readableStart();
    m.Cripted = start < 0;
    if (start >= 0 && static_cast<std::size_t>(start) <= last_) {
        const std::size_t s = static_cast<std::size_t>(start);
        decoder_.Decode_Records(m.List_Var, static_cast<int>(last_ - s), std::span(t_).subspan(s, last_ - s + 1));
    }
    return result;
}

TMeterIdentity Identity_Of(const TSlave_wMBus& m) {
    return {m.ALA_Manufacturer, m.ALA_Address, m.ALA_Version, m.ALA_DeviceType};
}

std::size_t TWirelessList::IdentityHash::operator()(const TMeterIdentity& id) const {
    const std::uint64_t v = std::uint64_t{id.manufacturer} << 48 ^ std::uint64_t{static_cast<std::uint32_t>(id.address)} << 16 ^
                            std::uint64_t{id.version} << 8 ^ id.deviceType;
    return std::hash<std::uint64_t>{}(v);
}

void TWirelessList::clear() {
    meters_.clear();
    index_.clear();
    indexed_ = 0;
    dropped_ = 0;
}

int TWirelessList::Find(const TMeterIdentity& id) {
    // Meters added since the last search join the index now; the first of
    // two meters with one identity keeps it, as a search from the start would.
    for (; indexed_ < meters_.size(); ++indexed_)
        index_.try_emplace(Identity_Of(meters_[indexed_]), static_cast<int>(indexed_));
    const auto it = index_.find(id);
    return it == index_.end() ? -1 : it->second;
}

} // namespace tessarel::scan
