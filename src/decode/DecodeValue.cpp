// Value information of one data record: type code, VIFE code, description,
// scaled value and value text.
#include "decode/UDecode_MBus.h"
#include "decode/VifTables.h"

#include <cstring>

namespace tessarel::scan {
namespace {

// Signed little-endian integer of `bytes` bytes, the top bit of the last byte
// being the sign.
std::int64_t signedInt(const std::uint8_t* d, int bytes) {
    // Bytes are assembled little-endian into the low bits; when the last byte's top bit is set,
    // every bit above them is set. {0xFE, 0xFF} with 2 bytes gives 0xFFFE, extended to -2.
    std::uint64_t u = 0;
    for (int i = 0; i < bytes; ++i) u |= static_cast<std::uint64_t>(d[i]) << (8 * i);
    if (bytes < 8 && (d[bytes - 1] & 0x80)) u |= ~0ULL << (8 * bytes);
    return static_cast<std::int64_t>(u);
}

// Texts of dates and times, written to a buffer of their longest length.
class DateText {
public:
    // The view lives only as long as this object, so callers copy it into a TRecordText within the
    // same expression.
    std::string_view view() const { return {text_, size_}; }

    // Date of type G: DD/MM/YY.
    DateText& dateG(const std::uint8_t* b) {
        // The day is in bits 0-4 of byte 0 and the month in bits 0-3 of byte 1. The year takes
        // bits 5-7 of byte 0 as its low three bits and bits 4-7 of byte 1 as its high four. Bytes
        // 0x2F, 0x13 give "15/03/09".
        two(b[0] & 0x1F);
        put('/');
        two(b[1] & 0x0F);
        put('/');
        two((b[0] >> 5) | ((b[1] >> 1) & 0x78));
        return *this;
    }
    // Date and time of type F: DD/MM/YY hh:mm.
    DateText& dateTimeF(const std::uint8_t* b) {
        // Bytes 2-3 hold a type G date; the minute is in bits 0-5 of byte 0 and the hour in bits
        // 0-4 of byte 1.
        dateG(b + 2);
        put(' ');
        two(b[1] & 0x1F);
        put(':');
        two(b[0] & 0x3F);
        return *this;
    }
    // Time of type J: hh:mm:ss.
    DateText& timeJ(const std::uint8_t* b) {
        // Seconds, minutes and hours are in bytes 0, 1 and 2, so the text reads the bytes from
        // last to first.
        two(b[2] & 0x1F);
        put(':');
        two(b[1] & 0x3F);
        put(':');
        two(b[0] & 0x3F);
        return *this;
    }
    // Date and time of type I: weekday DD/MM/YY hh:mm:ss.
    DateText& dateTimeI(const std::uint8_t* b) {
        // The weekday is in the top three bits of byte 2, which timeJ masks out of the hour. The
        // date is in bytes 3-4 and the time in bytes 0-2.
        const std::string_view day = vif::Weekday_Text(b[2] >> 5);
        for (char c : day) put(c);
        dateG(b + 3);
        put(' ');
        timeJ(b);
        return *this;
    }

private:
    // There is no bound check, so the 48-byte buffer must hold the longest text of the four
    // formats.
    void put(char c) { text_[size_++] = c; }
    // Decimal with a "0" in front of a single digit (fields are at most 127).
    void two(int v) {
        // Fields are at most 7 bits wide: 5 gives "05" and 123 gives "123".
        if (v >= 100) put(static_cast<char>('0' + v / 100));
        put(static_cast<char>('0' + v / 10 % 10));
        put(static_cast<char>('0' + v % 10));
    }

    char text_[48];
    std::size_t size_ = 0;
};

long double scaled(long double value, int exponent) {
    // A negative exponent divides, so 1234 with exponent -3 gives 1.234.
    return value * static_cast<long double>(vif::Pow10f(exponent));
}

} // namespace

void TMBusDecoder::Decode_Value(std::uint8_t vifByte, std::uint8_t firstVife, TVariable_MBus& rec, int nbyte,
                                std::uint8_t lvar, std::uint8_t dataCode) {
    // Decode_Records copied the record's data here and zero-filled the rest.
    const std::uint8_t* d = App_Data_Val.data();

    // Raw value.
    long double value = 0;
    // dataCode is the low nibble of the DIF. Code 5 is a 32-bit real read in host byte order, and
    // codes 9-14 are BCD. Any other code leaves the value at 0.
    switch (dataCode) {
    case 1: value = static_cast<long double>(signedInt(d, 1)); break;
    case 2: value = static_cast<long double>(signedInt(d, 2)); break;
    case 3: value = static_cast<long double>(signedInt(d, 3)); break;
    case 4: value = static_cast<long double>(signedInt(d, 4)); break;
    case 6: value = static_cast<long double>(signedInt(d, 6)); break;
    case 7: value = static_cast<long double>(signedInt(d, 8)); break;
    case 5: {
        float f;
        std::memcpy(&f, d, sizeof f);
        value = f;
        break;
    }
    case 9: value = static_cast<long double>(BCD_To_Int(1)); break;
    case 10: value = static_cast<long double>(BCD_To_Int(2)); break;
    case 11: value = static_cast<long double>(BCD_To_Int(3)); break;
    case 12: value = static_cast<long double>(BCD_To_Int(4)); break;
    case 14: value = static_cast<long double>(BCD_To_Int(6)); break;
    case 13:
        // LVAR 0xC0-0xC9 gives a positive BCD of (LVAR - 0xC0) bytes, and 0xD0-0xD9 gives a
        // negative one. Any other LVAR leaves the value at 0.
        if (lvar >= 0xC0 && lvar <= 0xC9) value = static_cast<long double>(BCD_To_Int(lvar - 0xC0));
        else if (lvar >= 0xD0 && lvar <= 0xD9) value = -static_cast<long double>(BCD_To_Int(lvar - 0xD0));
        break;
    default: break;
    }

    int type = vif::No_Code;
    int vifeCode = vif::No_Code;
    // Fixed texts of the tables are referred to; appended texts make the record's own.
    TRecordText desc;
    TRecordText text;

    // Primary VIF.
    const std::uint8_t key = vifByte & 0x7F;
    // The extension bit is masked off, so one table row serves the VIF both with and without it.
    const vif::Row& primary = vif::Primary(key);
    type = primary.codeOf(key);
    desc = TRecordText::Fixed(primary.textOf(key));
    switch (primary.effect) {
    case vif::Effect::Scale: value = scaled(value, primary.exponentOf(key)); break;
    case vif::Effect::TimePoint:
        switch (dataCode) {
        case 2:
            desc = TRecordText::Fixed("Time Point Date (Type G)");
            text = DateText().dateG(d).view();
            break;
        case 4:
            desc = TRecordText::Fixed("Time Point Date and Time (Type F)");
            text = DateText().dateTimeF(d).view();
            break;
        case 3:
            desc = TRecordText::Fixed("Time Point Extended Time Point (Type J)");
            text = DateText().timeJ(d).view();
            break;
        case 6:
            desc = TRecordText::Fixed("Time Point Extended Date and Time Point (Type I)");
            text = DateText().dateTimeI(d).view();
            break;
        // A data length with no date format clears the description, and the value is then shown as
        // a number.
        default: desc.clear(); break;
        }
        break;
    case vif::Effect::PlainText:
        // Each data byte is the character of that code.
        for (int i = 0; i < nbyte && i < static_cast<int>(App_Data_Val.size()); ++i) {
            const std::uint8_t b = d[i];
            if (b < 0x80) {
                text.push_back(static_cast<char>(b));
            } else {
                const char utf8[2] = {static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
                text.append(std::string_view(utf8, 2));
            }
        }
        break;
    default: break;
    }

    // Extension tables.
    int combinableFrom = -1;
    // For 0xFD and 0xFB the first VIFE selects the row of their own table. Combinable VIFEs then
    // start at index 1, and only if that first VIFE has its extension bit.
    if (vifByte == 0xFD || vifByte == 0xFB) {
        const std::uint8_t ext = firstVife & 0x7F;
        const vif::Row& row = vifByte == 0xFD ? vif::Extension_FD(ext) : vif::Extension_FB(ext);
        desc = TRecordText::Fixed(row.textOf(ext));
        vifeCode = row.codeOf(ext);
        if (row.effect == vif::Effect::Scale) value = scaled(value, row.exponentOf(ext));
        if (firstVife & 0x80) combinableFrom = 1;
    } else if ((vifByte & 0x80) && vifByte != 0xFE && vifByte != 0xFF) {
        combinableFrom = 0;
    }

    // Combinable VIFEs.
    if (combinableFrom >= 0) {
        // Zeros follow the record's VIFEs, so a byte without the extension bit ends the loop.
        for (std::size_t i = static_cast<std::size_t>(combinableFrom); i < App_Vife_Val.size(); ++i) {
            std::uint8_t v = App_Vife_Val[i];
            const std::uint8_t ck = v & 0x7F;
            const vif::Row& row = vif::Combinable(ck);
            if (row.effect == vif::Effect::Qualifier) {
                // The next VIFE is the qualifier and counts as a VIFE of its own.
                if (i + 1 >= App_Vife_Val.size()) break;
                v = App_Vife_Val[++i];
                desc += vif::Qualifier_Text(v & 0x7F);
            } else {
                desc += row.textOf(ck);
                // Only the first code found is kept, and only if the extension table gave none.
                if (vifeCode == vif::No_Code) vifeCode = row.codeOf(ck);
                if (row.effect == vif::Effect::Scale) {
                    value = scaled(value, row.exponentOf(ck));
                } else if (row.effect == vif::Effect::Date) {
                    if (dataCode == 2) text = DateText().dateG(d).view();
                    else if (dataCode == 4) text = DateText().dateTimeF(d).view();
                }
            }
            // After a qualifier, v holds the qualifier byte, so its extension bit decides whether
            // more VIFEs follow.
            if (!(v & 0x80)) break;
        }
    }

    rec.type_data = type == vif::No_Code ? No_Type : static_cast<std::uint16_t>(type);
    rec.Type_Data_Vife = vifeCode == vif::No_Code ? 0 : vifeCode;
    rec.Desc_Type_Data = std::move(desc);
    if (text.empty()) {
        // Value_Text_To's result is taken as the length of the text it wrote.
        char number[Value_Text_Max];
        rec.ValueStr.assign(std::string_view(number, Value_Text_To(number, value, separator_)));
    } else {
        rec.ValueStr = std::move(text);
    }
}

} // namespace tessarel::scan
