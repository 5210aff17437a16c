/*
 * Finds the layers of a wireless telegram that follow its link layer. The walk starts at the first
 * CI field and looks each CI up in the table from the header. Each row's next bits limit which
 * layer may come after it. When an authentication layer is found, its optional fields are decoded
 * from the control word. The walk ends at the transport layer, at an unknown CI, at a CI that may
 * not follow the layer before it, or at the telegram's end.
 */
#include "scan/TelegramLayers.h"

namespace tessarel::scan {
namespace {

// Bits of the authentication layer's control word: which optional fields follow it.
constexpr unsigned Afl_Message_Control = 0x2000;
constexpr unsigned Afl_Key_Information = 0x0200;
constexpr unsigned Afl_Message_Counter = 0x0800;
constexpr unsigned Afl_Mac = 0x0400;
constexpr unsigned Afl_Message_Length = 0x1000;

// Length of the MAC by authentication type.
constexpr std::uint8_t kMacLength[16] = {0, 0, 0, 2, 4, 8, 12, 16, 12, 0, 0, 0, 0, 0, 0, 0};

// Transport rows split by header kind, so 0x78 needs Next_Plain from the layer before, while 0x7A
// and 0x72 need Next_Header.
std::uint8_t nextBit(const TCiLayout& row) {
    switch (row.layer) {
    case TLayer::ExtendedLink: return Next_Ell;
    case TLayer::Authentication: return Next_Afl;
    case TLayer::Transport: break;
    }
    return row.header == TTplHeader::None ? Next_Plain : Next_Header;
}

// The fields after the control word, in their order; `afl` is the layer's CI field.
TAflFields aflFields(std::span<const std::uint8_t> t, std::size_t afl) {
    TAflFields f;
    auto has = [&](std::size_t i) { return i < t.size(); };
    // The control word is the two bytes after the CI and length byte, low byte first; a field that
    // runs past the end returns the fields with complete still false.
    if (!has(afl + 3)) return f;
    f.control = static_cast<std::uint16_t>(t[afl + 2] + 256u * t[afl + 3]);
    std::size_t q = afl + 4;
    if (f.control & Afl_Message_Control) {
        if (!has(q)) return f;
        f.authType = t[q] & 0x0F;
        q += 1;
    }
    // Key information and message length are only stepped over, never read, so their bytes are not
    // checked against the telegram's size.
    if (f.control & Afl_Key_Information) q += 2;
    if (f.control & Afl_Message_Counter) {
        if (!has(q + 3)) return f;
        f.counter = q;
        q += 4;
    }
    // Without message control, authType stays 0, so the MAC adds no bytes.
    if (f.control & Afl_Mac) q += static_cast<std::size_t>(Afl_Mac_Length(f.authType));
    if (f.control & Afl_Message_Length) q += 2;
    f.end = q;
    f.complete = true;
    return f;
}

} // namespace

// The mask keeps any int inside the table; for example type 5 gives 8 bytes, and 21 is read as 5.
int Afl_Mac_Length(int authType) { return kMacLength[authType & 0x0F]; }

TTransportLayer Transport_Layer(std::span<const std::uint8_t> t, std::size_t at, bool behindAfl) {
    TTransportLayer l;
    if (at >= t.size()) return l;
    const TCiLayout* row = Ci_Layout(t[at]);
    if (!row || row->layer != TLayer::Transport) return l;
    l.at = at;
    l.ci = row->ci;
    l.header = row->header;
    const std::size_t end = at + row->length;
    if (row->header == TTplHeader::None) {
        l.complete = true;
        l.payload = end;
        return l;
    }
    // Access number, status and the configuration word close the header.
    if (end - 1 >= t.size()) return l;
    l.access = t[end - 4];
    l.status = t[end - 3];
    l.config = static_cast<std::uint16_t>(t[end - 2] | t[end - 1] << 8);
    l.payload = end + (behindAfl ? 1 : 0);
    l.complete = true;
    return l;
}

TTelegramLayers Parse_Telegram_Layers(std::span<const std::uint8_t> t) {
    TTelegramLayers layers;
    std::size_t p = First_Ci;
    std::uint8_t allowed = First_Layers;
    while (p < t.size()) {
        const TCiLayout* row = Ci_Layout(t[p]);
        if (!row || !(allowed & nextBit(*row))) break;
        switch (row->layer) {
        // Layer offsets start at First_Ci (10), so a nonzero afl means an authentication layer was
        // found.
        case TLayer::Transport: layers.tpl = Transport_Layer(t, p, layers.afl != 0); return layers;
        case TLayer::ExtendedLink:
            layers.ell = p;
            layers.ellCi = row->ci;
            break;
        case TLayer::Authentication:
            if (p + 1 >= t.size()) return layers;
            layers.afl = p;
            layers.aflLength = t[p + 1];
            layers.aflFields = aflFields(t, p);
            // Together with the row length of 2 below, this skips CI, L and the fields; for
            // example AFL at 13 with L 18 puts the next CI at 33.
            p += layers.aflLength;
            break;
        }
        p += row->length;
        allowed = row->next;
    }
    return layers;
}

} // namespace tessarel::scan
