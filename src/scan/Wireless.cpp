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

} // namespace


TWirelessReceiver::TWirelessReceiver(char decimalSeparator) : decoder_(TMBusMode::Wireless, decimalSeparator) {
    t_.reserve(256);
}

int TWirelessReceiver::readableStart() const {
    const TTransportLayer& tpl = layers_.tpl;
    if (!tpl.complete) return -1;
    const int start = static_cast<int>(tpl.payload);
    // No transport header: the records follow the layer before.
    if (tpl.header == TTplHeader::None) return start;
    // Behind the authentication layer the data is read only when it reads 2F 2F.
    if (layers_.afl) return is2F2F(tpl.payload) ? start : -1;
    // Mode 0, or mode 5 with 2F 2F at the data (decrypted).
    const int mode = tpl.Config_High() & 0x0F;
    return mode == 0 || (mode == 5 && is2F2F(tpl.payload)) ? start : -1;
}

bool TWirelessReceiver::decrypt(const TAesKey& key) {
    const TTransportLayer& tpl = layers_.tpl;
    // Mode 5 behind the short extended link layer.
    if (layers_.ellCi == Ci_Short_Ell && !layers_.afl && tpl.header == TTplHeader::Short) {
        if (!tpl.complete || !has(tpl.payload + 1) || (tpl.Config_High() & 0x05) != 0x05 || is2F2F(tpl.payload))
            return true;
        const std::size_t n = tpl.Encrypted_Length();
        if (n == 0 || !has(tpl.payload + n - 1)) return true;
        TAesBlock iv{};
        std::copy_n(t_.begin() + Link_Manufacturer, 8, iv.begin());
        std::fill(iv.begin() + 8, iv.end(), tpl.access);
        Decrypt_AES128_CBC(key, iv, std::span(t_).subspan(tpl.payload, n));
        return true;
    }
    // Mode 7 behind the authentication and fragmentation layer: the transport
    // header its length leads to says mode 7 and encrypted data.
    if (!layers_.afl) return true;
    if (!tpl.complete || (tpl.Config_High() & 7) != 7 || !has(tpl.payload + 1) || is2F2F(tpl.payload)) return true;

    // The transport header read where the layer's optional fields end.
    const TAflFields& afl = layers_.aflFields;
    if (!afl.complete) return true;
    const TTransportLayer inner = Transport_Layer(telegram(), afl.end, true);
    if (!inner.complete || inner.header == TTplHeader::None || (inner.Config_High() & 0x1F) != 7) return true;
    const std::size_t start = inner.payload;
    const std::size_t n = inner.Encrypted_Length();
    // No encrypted block: the data is taken only when it reads 2F 2F as is.
    if (n == 0) return is2F2F(start);
    if (!has(start + n - 1)) return true;
    if (at(start) == 0x2F && at(start + 1) == 0x2F) return true;

    std::array<std::uint8_t, 4> counter{};
    if (afl.counter) std::copy_n(t_.begin() + static_cast<std::ptrdiff_t>(afl.counter), 4, counter.begin());
    std::array<std::uint8_t, 16> block{};
    block[0] = 0x00;
    std::copy(counter.begin(), counter.end(), block.begin() + 1);
    std::copy_n(t_.begin() + Link_Address, 4, block.begin() + 5);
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
    // A layer length beyond the optional fields puts the header the layers
    // were read from among the bytes just decrypted: read them again.
    layers_ = Parse_Telegram_Layers(telegram());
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
    if (last_ < First_Ci) return result;
    const std::uint8_t ci = d[First_Ci];
    const bool linkIdentity = ci == Ci_Short_Header || ci == Ci_Short_Ell || ci == Ci_Long_Ell || ci == Ci_No_Header;
    if (!linkIdentity && last_ < 18) return result;
    t_.assign(d.begin(), d.end());
    layers_ = Parse_Telegram_Layers(telegram());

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
