#pragma once
// The value information tables of the decoder: the primary VIF table, the
// extension tables behind VIF 0xFD and 0xFB, and the combinable VIFEs.
// Each table is a list of rows over key ranges (key = byte & 0x7F); every key
// 0..127 falls in exactly one row or in the table's "Reserved" row.
#include <cstdint>
#include <span>
#include <string_view>

namespace tessarel::scan::vif {

enum class Effect : std::uint8_t {
    None,
    Scale,      // value × 10^((key & mask) + offset)
    TimePoint,  // date/time by the data field code (VIF 0x6C/0x6D)
    PlainText,  // value text = data bytes as characters (VIF 0x7C)
    Date,       // value text = date of type G/F (data field codes 2 and 4)
    Qualifier,  // the next VIFE is a qualifier (VIFE 0x7C)
};

inline constexpr std::int16_t No_Code = -1;

struct Row {
    std::uint8_t lo;
    std::uint8_t hi;
    std::int16_t code;       // type code or VIFE code of key `lo`; No_Code for none
    std::int8_t codeStep;    // the code grows by this much per key above `lo`
    std::string_view text;   // the one text, when `texts` is empty
    std::span<const std::string_view> texts; // one text per key from `lo`
    Effect effect;
    std::uint8_t mask;
    std::int8_t offset;

    std::string_view textOf(std::uint8_t key) const { return texts.empty() ? text : texts[key - lo]; }
    int codeOf(std::uint8_t key) const { return code == No_Code ? No_Code : code + codeStep * (key - lo); }
    int exponentOf(std::uint8_t key) const { return (key & mask) + offset; }
};

const Row& Primary(std::uint8_t key);
const Row& Extension_FD(std::uint8_t key);
const Row& Extension_FB(std::uint8_t key);
const Row& Combinable(std::uint8_t key);

// Text of the qualifier byte (bit 7 masked off) that follows VIFE 0x7C; empty
// for qualifiers without a text.
std::string_view Qualifier_Text(std::uint8_t qualifier);

// The IEEE single-precision number nearest to 10^e, for e in -12..7.
float Pow10f(int e);

// Weekday text of Type I time points (1 = Monday .. 7 = Sunday; else empty).
std::string_view Weekday_Text(int day);

} // namespace tessarel::scan::vif
