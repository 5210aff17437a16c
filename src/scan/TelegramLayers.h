#pragma once
// The layers of a wireless telegram after its link layer: an optional
// extended link layer, an optional authentication and fragmentation layer
// and the transport layer, each opened by a CI field. One table says what
// each CI opens and how long its header is; one walk over the telegram finds
// the layers, their offsets and the transport header's fields.
//
// Telegram bytes: 0 L, 1 C, 2..3 manufacturer, 4..7 identification number,
// 8 version, 9 device type, 10 the first CI field.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tessarel::scan {

// Offsets in the link layer.
inline constexpr std::size_t Link_Manufacturer = 2; // manufacturer, then identification number: 8 bytes
inline constexpr std::size_t Link_Address = 4;      // identification number, 4 bytes
inline constexpr std::size_t First_Ci = 10;

// CI fields the receiver knows.
inline constexpr std::uint8_t Ci_No_Header = 0x78;    // transport layer without header
inline constexpr std::uint8_t Ci_Short_Header = 0x7A; // transport layer, short header
inline constexpr std::uint8_t Ci_Long_Header = 0x72;  // transport layer, long header
inline constexpr std::uint8_t Ci_Short_Ell = 0x8C;    // extended link layer: CC, ACC
inline constexpr std::uint8_t Ci_Long_Ell = 0x8D;     // extended link layer: CC, ACC, SN, CRC
inline constexpr std::uint8_t Ci_Afl = 0x90;          // authentication and fragmentation layer

enum class TLayer : std::uint8_t { Transport, ExtendedLink, Authentication };

// The transport layer's header: none, short (access number, status,
// configuration word) or long (the meter's identification number,
// manufacturer, version and device type before them).
enum class TTplHeader : std::uint8_t { None, Short, Long };

// What may follow a layer, as a set of these bits.
enum TNextLayer : std::uint8_t {
    Next_Plain = 1,  // a transport layer without header
    Next_Header = 2, // a transport layer with a short or long header
    Next_Ell = 4,
    Next_Afl = 8,
};
// What the first CI field may open.
inline constexpr std::uint8_t First_Layers = Next_Plain | Next_Header | Next_Ell;

struct TCiLayout {
    std::uint8_t ci;
    TLayer layer;
    TTplHeader header;
    // Bytes from the CI field to the next layer or the data, the CI field
    // included; the authentication layer adds the value of its length byte.
    std::uint8_t length;
    std::uint8_t next; // TNextLayer bits: what may follow this layer
};

inline constexpr std::array<TCiLayout, 6> Ci_Layouts{{
    {Ci_No_Header, TLayer::Transport, TTplHeader::None, 1, 0},
    // CI, ACC, ST, CW (2)
    {Ci_Short_Header, TLayer::Transport, TTplHeader::Short, 5, 0},
    // CI, ID (4), M (2), V, T, ACC, ST, CW (2)
    {Ci_Long_Header, TLayer::Transport, TTplHeader::Long, 13, 0},
    // CI, CC, ACC
    {Ci_Short_Ell, TLayer::ExtendedLink, TTplHeader::None, 3, Next_Plain | Next_Header | Next_Afl},
    // CI, CC, ACC, SN (4), CRC (2)
    {Ci_Long_Ell, TLayer::ExtendedLink, TTplHeader::None, 9, Next_Plain | Next_Header},
    // CI, AFL.L, then AFL.L bytes of fields
    {Ci_Afl, TLayer::Authentication, TTplHeader::None, 2, Next_Header},
}};

// The row of a CI field, or nullptr when the receiver does not know it.
constexpr const TCiLayout* Ci_Layout(std::uint8_t ci) {
    for (const TCiLayout& row : Ci_Layouts)
        if (row.ci == ci) return &row;
    return nullptr;
}

// A transport layer found at some offset.
struct TTransportLayer {
    std::size_t at = 0; // offset of its CI field; 0: none found
    std::uint8_t ci = 0;
    TTplHeader header = TTplHeader::None;
    // The whole header is in the telegram; the fields below are read.
    bool complete = false;
    std::uint8_t access = 0;
    std::uint8_t status = 0;
    std::uint16_t config = 0; // configuration word: blocks in bits 4..7, mode in bits 8..12
    // First data byte. Behind an authentication layer the configuration
    // word carries one extension byte before the data.
    std::size_t payload = 0;

    std::uint8_t Config_High() const { return static_cast<std::uint8_t>(config >> 8); }
    // Bytes the configuration word says are encrypted: whole blocks.
    std::size_t Encrypted_Length() const { return static_cast<std::size_t>((config & 0xFF) >> 4) * 16; }
};

// The optional fields of the authentication and fragmentation layer, as its
// control word announces them: message control (authentication type in its
// low nibble), key information, message counter, MAC, message length.
struct TAflFields {
    bool complete = false; // every field read was in the telegram
    std::uint16_t control = 0;
    int authType = 0;
    std::size_t counter = 0; // offset of the 4-byte message counter; 0: none
    std::size_t end = 0;     // first byte after the fields
};

struct TTelegramLayers {
    std::size_t ell = 0; // offset of the extended link layer's CI field; 0: none
    std::uint8_t ellCi = 0;
    std::size_t afl = 0; // offset of the authentication layer's CI field; 0: none
    std::size_t aflLength = 0;
    TAflFields aflFields;
    TTransportLayer tpl; // tpl.at == 0: no transport layer found
};

// Length of the MAC by authentication type (0..15); a type without one takes none.
int Afl_Mac_Length(int authType);

// The transport layer whose CI field is at `at` (not found when that CI does
// not open one); `behindAfl`: its configuration word has the extension byte.
TTransportLayer Transport_Layer(std::span<const std::uint8_t> telegram, std::size_t at, bool behindAfl);

// Walks the layers from the first CI field. `telegram` holds the telegram's
// bytes alone, without what the radio module adds after them. A layer the
// table does not know, or one that may not follow the one before, ends the
// walk; so does the telegram's end.
TTelegramLayers Parse_Telegram_Layers(std::span<const std::uint8_t> telegram);

} // namespace tessarel::scan
