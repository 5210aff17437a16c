// Wired long frames and the data record structure of M-Bus telegrams.
#include "decode/UDecode_MBus.h"


#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace tessarel::scan {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// "$XX" and, with `blank`, a trailing blank.
void appendDollarHex(TRecordText& out, std::uint8_t b, bool blank) {
    // Example: 0x4B gives "$4B", or "$4B " when `blank` is set.
    const char text[4] = {'$', kHex[b >> 4], kHex[b & 0x0F], ' '};
    out.append(std::string_view(text, blank ? 4 : 3));
}

// A data byte taken as a character: its code point is the byte value.
void appendByteChar(TRecordText& out, std::uint8_t b) {
    if (b < 0x80) {
        out.push_back(static_cast<char>(b));
    } else {
        // Two-byte UTF-8 of code points 0x80-0xFF: 0xE9 gives bytes C3 A9.
        const char utf8[2] = {static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
        out.append(std::string_view(utf8, 2));
    }
}

struct DataField {
    std::uint8_t bytes;
    std::string_view text;
};

// Data field codings by DIF & 0x0F (code 13 is decided by its LVAR byte).
constexpr DataField kDataFields[16] = {
    {0, ""},
    {1, "8 Bit Integer"},
    {2, "16 Bit Integer"},
    {3, "24 Bit Integer"},
    {4, "32 Bit Integer"},
    {4, "32 Bit Real"},
    {6, "48 Bit Integer"},
    {8, "64 Bit Integer"},
    {0, ""},
    {1, "2 Digit BCD"},
    {2, "4 Digit BCD"},
    {3, "6 Digit BCD"},
    {4, "8 Digit BCD"},
    {0, ""},
    {6, "12 Digit BCD"},
    {0, "Special Function"},
};

constexpr std::string_view kFunctionTexts[4] = {"Istantaneous value", "Maximum value", "Minimum value",
                                                "Value during error state"};

struct Medium {
    std::uint8_t code;
    std::string_view text;
};
constexpr Medium kMedia[] = {
    {1, "Oil"},
    {2, "Electricity"},
    {3, "Gas"},
    {4, "Heat (outlet)"},
    {5, "Steam"},
    {6, "Hot Water"},
    {7, "Water"},
    {8, "Heat Cost Allocator."},
    {9, "Compressed Air"},
    {10, "Cooling load meter (outlet)"},
    {11, "Cooling load meter (inlet)"},
    {12, "Heat (inlet) "},
    {13, "Heat/Cooling load meter"},
    {14, "Bus/System"},
    {15, "Unknown Medium"},
    {22, "Cold Water"},
    {23, "Dual Water"},
    {24, "Pressure"},
    {25, "A/D Converter"},
};

// Data field texts of code 13 by LVAR (the length follows from LVAR).
std::string variableLengthText(std::uint8_t lvar) {
    // Example: LVAR 0xC5 gives a positive BCD of 5 bytes, "10 digits", and 0xE3 gives "Binary
    // Number with 3 Bytes".
    const std::size_t nbytes = lvar <= 0xBF ? lvar : static_cast<std::size_t>(lvar & 0x0F);
    if (lvar <= 0xBF) return "Variable Length - ASCII String with " + std::to_string(lvar) + "characters";
    if (lvar <= 0xCF) return "Variable Length - Positive BCD Number with " + std::to_string(2 * nbytes) + " digits";
    if (lvar <= 0xDF) return "Variable Length - Negative BCD Number with " + std::to_string(2 * nbytes) + " digits";
    if (lvar <= 0xEF) return "Variable Length - Binary Number with " + std::to_string(nbytes) + " Bytes";
    if (lvar <= 0xFA) return "Variable Length - Floating Point Number with " + std::to_string(nbytes) + " Bytes";
    return "Variable Length - Reserved";
}

// The 256 texts, made once: records refer to them.
const std::array<std::string, 256>& variableLengthTexts() {
    // Built once, on the first call. The strings live until the program ends and end in a NUL, as
    // TRecordText::Fixed needs.
    static const std::array<std::string, 256> texts = [] {
        std::array<std::string, 256> t;
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = variableLengthText(static_cast<std::uint8_t>(i));
        return t;
    }();
    return texts;
}

// DIFE and VIFE reading stops after this many bytes even when the extension bit is still set.
constexpr int kMaxExtensions = 10;
constexpr std::size_t kMaxUnitText = 192;

TDecodeStamp localStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char date[64];
    char time[64];
    // These are the locale's date and time formats; a text that does not fit the buffer is left
    // empty.
    if (std::strftime(date, sizeof date, "%x", &tm) == 0) date[0] = 0;
    if (std::strftime(time, sizeof time, "%X", &tm) == 0) time[0] = 0;
    return {date, time};
}

} // namespace

TMBusDecoder::TMBusDecoder(TMBusMode mode, char decimalSeparator)
    : mode_(mode), separator_(decimalSeparator), clock_(localStamp) {}

const TDecodeStamp& TMBusDecoder::stamp() {
    // The texts change once a second at most: ask the clock only then.
    std::int64_t second = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    // Records copy stampDate_ and stampTime_, so both are refreshed together with stamp_. Without
    // a clock the stamp is empty.
    if (second != stampSecond_) {
        stamp_ = clock_ ? clock_() : TDecodeStamp{};
        stampDate_ = stamp_.date;
        stampTime_ = stamp_.time;
        stampSecond_ = second;
    }
    return stamp_;
}

bool Is_Long_Frame(std::span<const std::uint8_t> b) {
    const std::size_t n = b.size();
    // A header without data records (21 bytes) is a valid answer too.
    if (n < 21) return false;
    if (b[0] != 0x68 || b[3] != 0x68 || b[1] != b[2] || b[n - 1] != 0x16) return false;
    std::uint8_t sum = 0;
    // The checksum is the byte sum, modulo 256, of everything from the C field up to the byte
    // before the checksum.
    for (std::size_t i = 4; i + 2 < n; ++i) sum = static_cast<std::uint8_t>(sum + b[i]);
    return b[n - 2] == sum;
}

int TMBusDecoder::Decode_Wired_Frame(TSlaveList& slaves, int index, std::span<const std::uint8_t> b,
                                     bool& moreRecords) {
    moreRecords = true;
    if (!Is_Long_Frame(b)) return -1;
    // An index of -1 appends a new slave built from this frame's header. An index from 0 up to
    // size() - 1 adds the records to that existing slave. Any other index is rejected.
    if (index < -1 || (index >= 0 && static_cast<std::size_t>(index) >= slaves.size())) return -1;
    if (index == -1) {
        TSlave_MBus slave;
        slave.Primary_Addresss = b[5];
        std::uint32_t id = static_cast<std::uint32_t>(b[7]) | static_cast<std::uint32_t>(b[8]) << 8 |
                           static_cast<std::uint32_t>(b[9]) << 16 | static_cast<std::uint32_t>(b[10]) << 24;
        // Upper-case hex, at least two digits.
        char idText[8];
        int digits = 8;
        while (digits > 2 && (id >> (4 * (digits - 1))) == 0) --digits;
        for (int i = 0; i < digits; ++i) idText[i] = kHex[(id >> (4 * (digits - 1 - i))) & 0x0F];
        slave.Secondary_Addresss.assign(idText, static_cast<std::size_t>(digits));
        slave.Manufacture = b[11] | b[12] << 8;
        slave.descManufacture = Trova_Man(static_cast<std::uint16_t>(slave.Manufacture));
        slave.Version = b[13];
        slave.Medium = b[14];
        slave.descmedium = Medium_Text(b[14]);
        slave.Status = b[16];
        slaves.push_back(std::move(slave));
        index = static_cast<int>(slaves.size()) - 1;
    }
    // The records start at byte 19. The area then has n - 19 bytes, and its last two are the
    // checksum and the stop byte, so its last record byte has index n - 22. For n = 30 that index
    // is 8.
    const int lastIndex = static_cast<int>(b.size()) - 22;
    moreRecords = Decode_Records(slaves[static_cast<std::size_t>(index)].List_Var, lastIndex, b.subspan(19));
    return index;
}

bool TMBusDecoder::Decode_Records(TVariableList& list, int lastIndex, std::span<const std::uint8_t> area) {
    bool result = true;
    if (lastIndex < 0) return result;
    // Records end at the last index and never run past the received bytes.
    const std::size_t end = std::min(area.size(), static_cast<std::size_t>(lastIndex) + 1);
    stamp();

    std::size_t p = 0;
    while (p < end) {
        const std::uint8_t dif = area[p];
        const std::uint8_t code = dif & 0x0F;
        std::uint8_t difes[kMaxExtensions];
        int numDife = 0;
        std::uint8_t vif = 0;
        std::uint8_t vifes[kMaxExtensions];
        int numVife = 0;
        std::size_t textAt = 0;
        std::size_t textLen = 0;
        std::uint8_t lvar = 0;
        std::size_t nbytes = kDataFields[code].bytes;
        std::size_t dataAt = 0;

        // Reads the next byte of the record; false when the telegram ends first.
        auto next = [&](std::uint8_t& out) {
            // p always points at the last byte consumed, so the byte read is p + 1, and it must
            // lie before `end`.
            if (p + 1 >= end) return false;
            out = area[++p];
            return true;
        };

        // These DIFs have no VIF, so reading skips straight to the data.
        const bool bare = dif == 0x0F || dif == 0x1F || dif == 0x2F;
        if (!bare) {
            if (dif & 0x80) {
                std::uint8_t e = 0x80;
                while ((e & 0x80) && numDife < kMaxExtensions) {
                    if (!next(e)) return result;
                    difes[numDife++] = e;
                }
            }
            if (!next(vif)) return result;
            // A plain-text VIF is followed by a length byte and that many text characters, before
            // any VIFEs.
            if (vif == 0x7C || vif == 0xFC) {
                std::uint8_t len = 0;
                if (!next(len)) return result;
                if (p + len >= end) return result;
                textAt = p + 1;
                textLen = len;
                p += len;
            }
            if (vif & 0x80) {
                std::uint8_t e = 0x80;
                while ((e & 0x80) && numVife < kMaxExtensions) {
                    if (!next(e)) return result;
                    vifes[numVife++] = e;
                }
            }
        }
        if (code == 13) {
            if (!next(lvar)) return result;
            // LVAR up to 0xBF is a text length in characters. 0xC0-0xFA carries the byte count in
            // its low nibble, and anything higher has no data.
            if (lvar <= 0xBF) nbytes = lvar;
            else if (lvar <= 0xCF) nbytes = lvar - 0xC0u;
            else if (lvar <= 0xDF) nbytes = lvar - 0xD0u;
            else if (lvar <= 0xEF) nbytes = lvar - 0xE0u;
            else if (lvar <= 0xFA) nbytes = lvar - 0xF0u;
            else nbytes = 0;
        }
        if (nbytes > 0) {
            // The data takes bytes p + 1 to p + nbytes, and all of them must lie before `end`.
            if (p + nbytes >= end) return result; // record cut short
            dataAt = p + 1;
            p += nbytes;
        }

        // Records that end or skip.
        if (dif == 0x0F || dif == 0x1F) return dif == 0x1F ? false : result;
        if (dif == 0x3F || dif == 0x4F || dif == 0x5F || dif == 0x6F || dif == 0x7F) return result;
        // A filler byte; only wireless mode keeps it, as a record marked Real_Wireless_Var =
        // false.
        if (dif == 0x2F) {
            if (mode_ == TMBusMode::Wireless) {
                TVariable_MBus& idle = list.emplace_back();
                idle.DataFieldStr = TRecordText::Fixed(kDataFields[code].text);
                idle.datagiorno = stampDate_;
                idle.tempo = stampTime_;
                idle.Real_Wireless_Var = false;
                appendDollarHex(idle.DIF, dif, false);
                idle.type_data = No_Type;
            }
            ++p;
            continue;
        }
        // Its DIFEs and VIF have already been read, so one step moves to the next DIF.
        if (dif >= 0x8F && code == 15) {
            ++p;
            continue;
        }
        if (code == 8 || code == 15) return result;
        if (vif == 0x7E || vif == 0xFE) return result;

        TVariable_MBus& rec = list.emplace_back();
        rec.Is_BCD = code == 9 || code == 10 || code == 11 || code == 12 || code == 14;
        if (code == 13) {
            // For code 13 the LVAR picks the text and sets nbytes. LVAR above 0xFA is marked as an
            // error, yet the record is still kept.
            rec.DataFieldStr = TRecordText::Fixed(variableLengthTexts()[lvar]);
            if (lvar > 0xFA) {
                rec.errata = true;
                rec.sterror = TRecordText::Fixed("Non analizabile");
            }
        } else {
            rec.DataFieldStr = TRecordText::Fixed(kDataFields[code].text);
        }
        rec.datagiorno = stampDate_;
        rec.tempo = stampTime_;
        rec.Real_Wireless_Var = true;
        appendDollarHex(rec.DIF, dif, false);

        rec.dimension = code;
        rec.nbyte = static_cast<std::int32_t>(nbytes);
        rec.function_fild = (dif >> 4) & 3;
        std::int64_t storage = 0;
        std::uint32_t tariff = 0;
        std::uint32_t subunit = 0;
        for (int i = 0; i < numDife; ++i) {
            storage |= static_cast<std::int64_t>(difes[i] & 0x0F) << (4 * i);
            tariff |= static_cast<std::uint32_t>((difes[i] >> 4) & 3) << (2 * i);
            subunit |= static_cast<std::uint32_t>((difes[i] >> 6) & 1) << i;
        }
        // DIF bit 6 is the lowest bit of the storage number, and each DIFE adds 4 more. Each DIFE
        // also adds 2 tariff bits and 1 subunit bit. DIF 0xC4 with DIFE 0x53 gives storage 1 + 2*3
        // = 7, tariff 1, subunit 1.
        rec.storage_number = ((dif >> 6) & 1) + 2 * storage;
        rec.tarif = static_cast<std::uint16_t>(tariff & 0xFFFF);
        rec.device = static_cast<std::uint16_t>(subunit);
        if (numDife > 0) {
            rec.numdife = numDife;
            for (int i = 0; i < numDife; ++i) appendDollarHex(rec.DIFE, difes[i], true);
        }

        rec.VIF = vif;
        if (vif == 0x7C || vif == 0xFC) {
            rec.casovif = 101;
            const std::size_t keep = std::min(textLen, kMaxUnitText);
            // The unit text is sent last character first.
            for (std::size_t i = keep; i > 0; --i) appendByteChar(rec.VIF_ASCII, area[textAt + i - 1]);
        } else if (vif < 0x7B || (vif >= 0x80 && vif <= 0xFA)) {
            rec.casovif = 0;
            rec.vifvalue = vif;
        } else if (vif == 0xFB || vif == 0xFD) {
            rec.casovif = vif == 0xFB ? 2 : 1;
            rec.vifvalue = numVife > 0 ? vifes[0] : 0;
        } else if (vif == 0x7F || vif == 0xFF) {
            rec.casovif = 100;
        }

        rec.PrinVIFE = numVife > 0 ? vifes[0] : 0;
        if (numVife > 0) {
            for (int i = 0; i < numVife; ++i) appendDollarHex(rec.VIFE, vifes[i], true);
        }
        // Zero-filling means dato_B and BCD or integer reads past nbytes see 0. It also means the
        // combinable-VIFE loop in Decode_Value stops after the record's VIFEs.
        App_Data_Val.fill(0);
        App_Vife_Val.fill(0);
        if (nbytes > 0) {
            std::copy_n(area.begin() + static_cast<std::ptrdiff_t>(dataAt), nbytes, App_Data_Val.begin());
            // nbytes is at most 0xBF here, so two hex characters per byte fit.
            char hex[2 * 256];
            for (std::size_t i = 0; i < nbytes; ++i) {
                hex[2 * i] = kHex[App_Data_Val[i] >> 4];
                hex[2 * i + 1] = kHex[App_Data_Val[i] & 0x0F];
            }
            rec.totdati.assign(std::string_view(hex, 2 * nbytes));
        }
        std::copy_n(vifes, numVife, App_Vife_Val.begin());
        std::uint32_t a = 0;
        std::uint32_t bHigh = 0;
        // dato_A holds data bytes 0-3 and dato_B bytes 4-7, each read little-endian.
        for (int k = 0; k < 4; ++k) {
            a |= static_cast<std::uint32_t>(App_Data_Val[static_cast<std::size_t>(k)]) << (8 * k);
            bHigh |= static_cast<std::uint32_t>(App_Data_Val[static_cast<std::size_t>(k + 4)]) << (8 * k);
        }
        rec.dato_A = static_cast<std::int32_t>(a);
        rec.dato_B = static_cast<std::int32_t>(bHigh);

        // The first VIFE, or 0 if there is none, is passed apart from the rest because extension
        // VIFs use it as their table row.
        Decode_Value(vif, App_Vife_Val[0], rec, static_cast<int>(nbytes), lvar, code);
        rec.FunctionFieldStr = TRecordText::Fixed(kFunctionTexts[rec.function_fild]);
        ++p;
    }
    return result;
}

std::int64_t TMBusDecoder::BCD_To_Int(int n) const {
    // At most 9 bytes, that is 18 digits, which fit in int64.
    n = std::clamp(n, 0, 9);
    std::int64_t value = 0;
    std::int64_t weight = 1;
    for (int i = 0; i < n; ++i) {
        const std::uint8_t b = App_Data_Val[static_cast<std::size_t>(i)];
        // Each byte gives its low digit first. If the last byte's high nibble is F, it is a minus
        // sign, not a digit. {0x34, 0x12} gives 1234, and {0x34, 0xF2} gives -234.
        value += (b & 0x0F) * weight;
        weight *= 10;
        if (i == n - 1 && b >= 0xF0) {
            value = -value;
        } else {
            value += (b >> 4) * weight;
            weight *= 10;
        }
    }
    return value;
}

std::string Trova_Man(std::uint16_t field) {
    std::string out(3, '?');
    for (int i = 0; i < 3; ++i) {
        // Each 5-bit field is a letter with 1 as 'A', highest field first. 0x0421 gives "AAA"; a
        // field outside A-Z stays '?'.
        int c = ((field >> (10 - 5 * i)) & 0x1F) + 64;
        if (c >= 'A' && c <= 'Z') out[static_cast<std::size_t>(i)] = static_cast<char>(c);
    }
    return out;
}

std::string Medium_Text(int medium) {
    for (const auto& m : kMedia)
        if (m.code == medium) return std::string(m.text);
    return "Other";
}

std::string Two_Digits(int value) {
    // Example: 7 gives "07", while 123 and -1 give "123" and "-1".
    if (value >= 0 && value <= 99) return {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
    return std::to_string(value);
}

} // namespace tessarel::scan
