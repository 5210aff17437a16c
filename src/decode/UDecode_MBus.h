#pragma once
// M-Bus telegram decoder: wired long frames, data records (DIF, DIFE, VIF,
// VIFE, data) and the interpretation of their value information.
//
// One TMBusDecoder owns the working buffers of the record being decoded; it
// keeps nothing else between telegrams. It is not meant to be shared between
// threads: each caller (the wired scan, the wireless reception) uses its own.
// Every text produced here is UTF-8; data bytes taken as characters become the
// code points U+0000..U+00FF.
//
// A record's fixed texts (function, data field, description from the tables)
// refer to the tables; its other texts are short and kept inside the record,
// so decoding a record takes no memory of its own from the heap as a rule.
#include "decode/RecordText.h"
#include "decode/StableList.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace tessarel::scan {

// Which kind of M-Bus the engine is working on; decides the idle-filler rule.
enum class TMBusMode { Wired, Wireless };

// Size of the engine's answer buffer: a longer datagram is cut to it.
inline constexpr std::size_t Answer_Buffer_Size = 2051;

// Type code meaning "no type".
inline constexpr std::uint16_t No_Type = 65535;

// One decoded data record.
struct TVariable_MBus {
    std::int32_t dato_A = 0;           // data bytes 0..3, little-endian
    std::int32_t dato_B = 0;           // data bytes 4..7, little-endian
    std::uint8_t dimension = 0;        // data field code (DIF & 0x0F)
    std::uint16_t function_fild = 0;   // (DIF >> 4) & 3
    std::int64_t storage_number = 0;
    std::uint16_t tarif = 0;
    std::uint16_t device = 0;          // subunit
    std::uint16_t type_data = 0;       // type code, No_Type for none
    std::uint16_t scale = 0;           // not set by the decoder
    bool errata = false;
    TRecordText sterror;
    std::int32_t nbyte = 0;
    TRecordText descdim;               // not set by the decoder
    std::int32_t numdife = 0;
    std::int32_t numvife = 0;          // not set by the decoder
    std::int32_t vifvalue = -1;
    std::int32_t PrinVIFE = 0;
    std::uint8_t casovif = 0;          // 0 VIF, 1 table 0xFD, 2 table 0xFB, 100 manufacturer VIF, 101 plain text, 102 manufacturer data
    std::int32_t numdato = 0;          // not set by the decoder
    std::uint8_t VIF = 0;
    TRecordText VIFE;                  // "$XX " per VIFE
    TRecordText DIF;                   // "$XX"
    TRecordText DIFE;                  // "$XX " per DIFE
    TRecordText totdati;               // data bytes in hex, transmission order
    TRecordText VIF_ASCII;             // plain-text unit, reading order
    TRecordText Description;           // not set by the decoder
    TRecordText datagiorno;            // date of decoding
    TRecordText tempo;                 // time of decoding
    TRecordText icon;                  // not set by the decoder
    std::int32_t Type_Data_Vife = 0;   // VIFE code, 0 for none
    TRecordText Desc_Type_Data;
    TRecordText ValueStr;
    TRecordText FunctionFieldStr;
    TRecordText DataFieldStr;
    bool Enable = true;
    bool Real_Wireless_Var = true;
    bool Is_BCD = false;
    const void* Node = nullptr;        // the record's node in the scan window's tree, not owned
};

// A slave's records in order of decoding. Records keep their place while the
// list grows (the scan window's tree refers to them).
using TVariableList = TStableList<TVariable_MBus>;

// One wired slave found on the bus, with its records.
struct TSlave_MBus {
    std::uint16_t Primary_Addresss = 0;
    std::string Secondary_Addresss;
    std::int32_t Manufacture = 0;
    std::int32_t Version = 0;
    std::int32_t Medium = 0;
    std::int32_t Status = 0;
    std::string descManufacture;
    std::string descmedium;
    std::string description;           // not set by the decoder
    TVariableList List_Var;
    const void* Node = nullptr;        // the slave's node in the scan window's tree, not owned
};

// The wired slave list; slaves keep their place while it grows.
using TSlaveList = std::deque<TSlave_MBus>;

// Date and time texts stamped on every record of a telegram.
struct TDecodeStamp {
    std::string date;
    std::string time;
};

class TMBusDecoder {
public:
    explicit TMBusDecoder(TMBusMode mode, char decimalSeparator = '.');

    TMBusMode Mode() const { return mode_; }
    void Set_Mode(TMBusMode mode) { mode_ = mode; }
    char Decimal_Separator() const { return separator_; }
    void Set_Decimal_Separator(char separator) { separator_ = separator; }

    // Source of the date and time texts of the records. By default the local
    // date and time of the machine in the program's locale; asked once per
    // telegram.
    void Set_Clock(std::function<TDecodeStamp()> clock) { clock_ = std::move(clock); }

    // Decodes an accepted long frame: a new slave from its fixed header when
    // `index` is -1, else a continuation of slaves[index]. Returns the slave's
    // position; `moreRecords` receives the result of Decode_Records (false
    // when a record announced that more records follow). A frame that does
    // not pass Is_Long_Frame or an index out of range decodes nothing and
    // returns -1.
    int Decode_Wired_Frame(TSlaveList& slaves, int index, std::span<const std::uint8_t> frame, bool& moreRecords);

    // Decodes the data records of `area` up to `lastIndex` (inclusive,
    // relative to the area's first byte; never past the area's end) and
    // appends them to `list`. Returns false when a DIF 0x1F record was met.
    bool Decode_Records(TVariableList& list, int lastIndex, std::span<const std::uint8_t> area);

    // Interprets the value information of `rec` from the working buffers.
    void Decode_Value(std::uint8_t vif, std::uint8_t firstVife, TVariable_MBus& rec, int nbyte, std::uint8_t lvar,
                      std::uint8_t dataCode);

    // Signed value of the first n (at most 8) BCD bytes of App_Data_Val.
    std::int64_t BCD_To_Int(int n) const;

    // Working buffers of the record being decoded.
    std::array<std::uint8_t, 256> App_Data_Val{};
    std::array<std::uint8_t, 10> App_Vife_Val{};

private:
    const TDecodeStamp& stamp();

    TMBusMode mode_;
    char separator_;
    std::function<TDecodeStamp()> clock_;
    TDecodeStamp stamp_;
    TRecordText stampDate_; // stamp_ as record texts
    TRecordText stampTime_;
    std::int64_t stampSecond_ = -1;
};

// Acceptance test of a wired long frame (RSP_UD).
bool Is_Long_Frame(std::span<const std::uint8_t> frame);

// Three-letter text of a manufacturer field; letters outside A..Z become "?".
std::string Trova_Man(std::uint16_t field);

// Text of a medium (device type) byte.
std::string Medium_Text(int medium);

// Decimal text of a number with one "0" in front when it has a single digit.
std::string Two_Digits(int value);

// Value text: 15 significant digits, ties away from zero, fixed-point for
// magnitudes from 0.00001 up to 15 integer digits, else "E" notation.
std::string Value_Text(long double value, char decimalSeparator);

// The same text written to `out`, which holds Value_Text_Max bytes; returns its length.
inline constexpr std::size_t Value_Text_Max = 32;
std::size_t Value_Text_To(char* out, long double value, char decimalSeparator);

} // namespace tessarel::scan
