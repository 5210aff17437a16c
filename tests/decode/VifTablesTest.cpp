// Every row of the primary VIF table, of the extension tables 0xFD and 0xFB and
// of the combinable VIFEs gives its text, its codes and its scale. Each key is
// decoded from a record with a 32-bit raw value of 1, so the value text shows
// the scale factor (the single-precision number nearest to 10^e).
#include "DecodeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

using namespace tessarel::scan;
using tessarel::test::Bytes;
using tessarel::test::decodeArea;

namespace {

// One row of an expected table, covering the keys lo to hi inclusive.
struct Expect {
    int lo;
    int hi;
    int code;                       // -1: none
    // For example, the combinable row 0x20..0x27 has code 70 and step 1, so key 0x22 expects code
    // 72. Rows with step 0 give every key the same code.
    int codeStep;                   // per key above lo
    // A row with several texts must hold hi - lo + 1 of them, because text() indexes by key - lo.
    // For example, key 0x22 in the 0x20..0x23 row picks "On Time Hours".
    std::vector<std::string> texts; // one, or one per key
    // An empty mask means the value is expected unscaled. For example, Energy Wh with key 0x05
    // gives (0x05 & 7) - 3 = 2, so the value text is that of 10^2.
    std::optional<int> mask;        // scale 10^((key & mask) + offset)
    int offset = 0;

    std::string text(int key) const { return texts.size() == 1 ? texts[0] : texts[static_cast<std::size_t>(key - lo)]; }
    // Rows without a code yield -1 here; the tests turn that into No_Type or 0 before comparing.
    int codeOf(int key) const { return code < 0 ? -1 : code + codeStep * (key - lo); }
};

// Named masks keep the table rows short. none is the empty optional that marks a row without a
// scale.
const std::optional<int> n7 = 7, n3 = 3, n1 = 1, n15 = 15, none;

// The value text of 1 × 10^e (e = nullopt: no scale) after an earlier factor.
std::string scaledOne(std::optional<int> e, long double before = 1) {
    // The factor is built by strtof from "1e<e>", so it is the float nearest 10^e. This matches a
    // 32-bit raw value of 1 scaled by the decoder, not the exact power of ten. It is then
    // multiplied by before in long double.
    long double v = before;
    if (e) v *= static_cast<long double>(std::strtof(("1e" + std::to_string(*e)).c_str(), nullptr));
    // Formatted by the same Value_Text with '.' that the decoded records are compared against, so
    // both sides round to fifteen digits alike.
    return Value_Text(v, '.');
}

// A linear scan that returns the first row whose range holds the key, or nullptr. The tests assert
// non-null, so every tested key from 0x00 to 0x7F must fall in some row.
const Expect* find(const std::vector<Expect>& rows, int key) {
    for (const auto& r : rows)
        if (key >= r.lo && key <= r.hi) return &r;
    return nullptr;
}

// The rows cover every key from 0x00 to 0x7F except 0x7C and 0x7E, which PrimaryVifRows skips. The
// temperature and pressure rows use mask 3 and offset -3: key 0x58 scales by 10^-3, and key 0x5B
// by 10^0.
const std::vector<Expect> kPrimary = {
    {0x00, 0x07, 0, 0, {"Energy Wh"}, n7, -3},
    {0x08, 0x0F, 1, 0, {"Energy J"}, n7, 0},
    {0x10, 0x17, 2, 0, {"Volume m3"}, n7, -6},
    {0x18, 0x1F, 3, 0, {"Mass kg"}, n7, -3},
    {0x20, 0x23, 4, 0, {"On Time Seconds", "On Time Minutes", "On Time Hours", "On Time Days"}, none},
    {0x24, 0x27, 5, 0, {"Operating Time Seconds", "Operating Time Minutes", "Operating Time Hours", "Operating Time Days"}, none},
    {0x28, 0x2F, 6, 0, {"Power W"}, n7, -3},
    {0x30, 0x37, 7, 0, {"Power J/h"}, n7, 0},
    {0x38, 0x3F, 8, 0, {"Volume Flow m3/h"}, n7, -6},
    {0x40, 0x47, 9, 0, {"Volume Flow ext. m3/min"}, n7, -7},
    {0x48, 0x4F, 10, 0, {"Volume Flow ext. m3/s"}, n7, -9},
    {0x50, 0x57, 11, 0, {"Mass Flow kg/h"}, n7, -3},
    {0x58, 0x5B, 12, 0, {"Flow Temperature \u00B0C"}, n3, -3},
    {0x5C, 0x5F, 13, 0, {"Return Temperature \u00B0C"}, n3, -3},
    {0x60, 0x63, 14, 0, {"Temperature Difference K"}, n3, -3},
    {0x64, 0x67, 15, 0, {"External Temperature \u00B0C"}, n3, -3},
    {0x68, 0x6B, 16, 0, {"Pressure bar"}, n3, -3},
    {0x6C, 0x6D, 20, 0, {"Time Point Date and Time (Type F)"}, none}, // by the 32-bit field; see the time point tests
    {0x6E, 0x6E, 22, 0, {"Units for H.C.A."}, none},
    {0x6F, 0x6F, -1, 0, {""}, none},
    {0x70, 0x73, 17, 0, {"Averaging Duration Seconds", "Averaging Duration Minutes", "Averaging Duration Hours", "Averaging Duration Days"}, none},
    {0x74, 0x77, 18, 0, {"Actuality Duration Seconds", "Actuality Duration Minutes", "Actuality Duration Hours", "Actuality Duration Days"}, none},
    {0x78, 0x78, 23, 0, {"Fabrication No"}, none},
    {0x79, 0x79, 24, 0, {"Identification"}, none},
    {0x7A, 0x7A, 25, 0, {"Bus Address"}, none},
    {0x7B, 0x7B, 19, 0, {""}, none},
    {0x7D, 0x7D, 19, 0, {""}, none},
    {0x7F, 0x7F, -1, 0, {"Manufacturer Specific"}, none},
};

// The rows cover all 128 keys. The electric rows use mask 15: volts key 0x40 gives 10^-9 and 0x4F
// gives 10^6. Amperes key 0x50 gives (0x50 & 15) - 12 = -12.
const std::vector<Expect> kExtensionFD = {
    {0x00, 0x03, 1, 0, {"Credit of (currency units)"}, n3, -3},
    {0x04, 0x07, 2, 0, {"Debit of (currency units)"}, n3, -3},
    {0x08, 0x08, 3, 0, {"Unique message Identification"}, none},
    {0x09, 0x09, 4, 0, {"Device Type"}, none},
    {0x0A, 0x0A, 5, 0, {"Manufacturer"}, none},
    {0x0B, 0x0B, 6, 0, {"Parameter Set Identification"}, none},
    {0x0C, 0x0C, 7, 0, {"Model Version"}, none},
    {0x0D, 0x0D, 8, 0, {"Hardware Version Number"}, none},
    {0x0E, 0x0E, 9, 0, {"Metrology (Firmware) Version Number"}, none},
    {0x0F, 0x0F, 10, 0, {"Other Software Version Number"}, none},
    {0x10, 0x10, 11, 0, {"Customer LOcation"}, none},
    {0x11, 0x11, 12, 0, {"Customer"}, none},
    {0x12, 0x12, 13, 0, {"Access Code User"}, none},
    {0x13, 0x13, 14, 0, {"Access Code Operator"}, none},
    {0x14, 0x14, 15, 0, {"Access Code System Operator"}, none},
    {0x15, 0x15, 16, 0, {"Access Code Developer"}, none},
    {0x16, 0x16, 17, 0, {"Password"}, none},
    {0x17, 0x17, 18, 0, {"Error Flag (Binary)"}, none},
    {0x18, 0x18, 19, 0, {"Error Mask"}, none},
    {0x19, 0x19, 126, 0, {"Security Key"}, none},
    {0x1A, 0x1A, 20, 0, {"Digital Output (Binary)"}, none},
    {0x1B, 0x1B, 21, 0, {"Digital Input (Binary)"}, none},
    {0x1C, 0x1C, 22, 0, {"Baudrate [Baud]"}, none},
    {0x1D, 0x1D, 23, 0, {"Responce Delay Time [Bit-Times]"}, none},
    {0x1E, 0x1E, 24, 0, {"Retry"}, none},
    {0x1F, 0x1F, 127, 0, {"Remote Control (Device Specific e.g. Gas Value)"}, none},
    {0x20, 0x20, 25, 0, {"First Storage Number for Cyclic Storage"}, none},
    {0x21, 0x21, 26, 0, {"Last Storage Number for Cyclic Storage"}, none},
    {0x22, 0x22, 27, 0, {"Size of Storage Block"}, none},
    {0x23, 0x23, -1, 0, {"Reserved"}, none},
    {0x24, 0x27, 28, 0, {"Storage Interval Second(s)", "Storage Interval Minute(s)", "Storage Interval Hour(s)", "Storage Interval Day(s)"}, none},
    {0x28, 0x28, 29, 0, {"Storage Interval Month(s)"}, none},
    {0x29, 0x29, 30, 0, {"Storage Interval Year(s)"}, none},
    {0x2A, 0x2A, 128, 0, {"Operator Specific Data"}, none},
    {0x2B, 0x2B, 129, 0, {"Time Point Second (0 to 59)"}, none},
    {0x2C, 0x2F, 31, 0, {"Duration Since Last Readout Second(s)", "Duration Since Last Readout Minute(s)", "Duration Since Last Readout Hour(s)", "Duration Since Last Readout Day(s)"}, none},
    {0x30, 0x30, 32, 0, {"Start (Date/Time) of Tariff"}, none},
    {0x31, 0x33, 33, 0, {"Duration of Tariff Minute(s)", "Duration of Tariff Hour(s)", "Duration of Tariff Day(s)"}, none},
    {0x34, 0x37, 34, 0, {"Period of Tariff Second(s)", "Period of Tariff Minute(s)", "Period of Tariff Hour(s)", "Period of Tariff Day(s)"}, none},
    {0x38, 0x38, 35, 0, {"Period of Tariff Month(s)"}, none},
    {0x39, 0x39, 36, 0, {"Period of Tariff Year(s)"}, none},
    {0x3A, 0x3A, 37, 0, {"Dimensionless / No VIF"}, none},
    {0x3B, 0x3B, 130, 0, {"Data Container for Wireless M-Bus Protocol"}, none},
    {0x3C, 0x3F, 131, 0, {"Period of Nominal Data Transmissions Second(s)", "Period of Nominal Data Transmissions Minute(s)", "Period of Nominal Data Transmissions Hour(s)", "Period of Nominal Data Transmissions Day(s)"}, none},
    {0x40, 0x4F, 38, 0, {"Electric Units Volts"}, n15, -9},
    {0x50, 0x5F, 39, 0, {"Electric Units A"}, n15, -12},
    {0x60, 0x60, 40, 0, {"Reset Counter"}, none},
    {0x61, 0x61, 41, 0, {"Cumulation Counter"}, none},
    {0x62, 0x62, 42, 0, {"Control Signal"}, none},
    {0x63, 0x63, 43, 0, {"Day of Week"}, none},
    {0x64, 0x64, 44, 0, {"Week Number"}, none},
    {0x65, 0x65, 45, 0, {"Time Point of Day Change"}, none},
    {0x66, 0x66, 46, 0, {"State of Parameter Activation"}, none},
    {0x67, 0x67, 47, 0, {"Special Supplier Information"}, none},
    {0x68, 0x6B, 48, 0, {"Duration Since Last Cumulation Hour(s)", "Duration Since Last Cumulation Day(s)", "Duration Since Last Cumulation Month(s)", "Duration Since Last Cumulation Year(s)"}, none},
    {0x6C, 0x6F, 49, 0, {"Operating Time Battery Hour(s)", "Operating Time Battery Day(s)", "Operating Time Battery Month(s)", "Operating Time Battery Year(s)"}, none},
    {0x70, 0x70, 50, 0, {"Date and Time of Battery Change"}, none},
    {0x71, 0x71, 132, 0, {"RF Level Units: dBm"}, none},
    {0x72, 0x72, 133, 0, {"Daylight Savings (Beginning, Ending, Deviation) Data Type K"}, none},
    {0x73, 0x73, 134, 0, {"Listening Window Management Data Type L"}, none},
    {0x74, 0x74, 135, 0, {"Remaining Battery Life Time (Days)"}, none},
    {0x75, 0x75, 136, 0, {"Number Times the Meter Was Stopped"}, none},
    {0x76, 0x7F, -1, 0, {"Reserved"}, none},
};

// The rows cover all 128 keys with no gap. The one-bit rows alternate two exponents: Energy MWh
// key 0x00 gives 10^-1 and 0x01 gives 10^0. Volume m3 key 0x10 gives 10^2.
const std::vector<Expect> kExtensionFB = {
    {0x00, 0x01, 51, 0, {"Energy MWh"}, n1, -1},
    {0x02, 0x03, 137, 0, {"Reactive Energy kVARh"}, n1, 0},
    {0x04, 0x05, 138, 0, {"Apparent Energy kVAh"}, n1, 0},
    {0x06, 0x07, -1, 0, {"Reserved"}, none},
    {0x08, 0x09, 52, 0, {"Energy GJ"}, n1, -1},
    {0x0A, 0x0B, -1, 0, {"Reserved"}, none},
    {0x0C, 0x0F, 139, 0, {"Energy MCal"}, n3, -1},
    {0x10, 0x11, 53, 0, {"Volume m3"}, n1, 2},
    {0x12, 0x13, -1, 0, {"Reserved"}, none},
    {0x14, 0x17, 140, 0, {"Reactive Power kVAR"}, n3, -3},
    {0x18, 0x19, 54, 0, {"Volume t"}, n1, 2},
    {0x1A, 0x1B, 141, 0, {"Relative Humidity %"}, n1, -1},
    {0x1C, 0x1F, -1, 0, {"Reserved"}, none},
    {0x20, 0x20, 142, 0, {"Volume Feet 3"}, none},
    {0x21, 0x21, 55, 0, {"Volume 0,1 Feet 3"}, none},
    {0x22, 0x22, 56, 0, {"Volume 0,1 American Gallon"}, none},
    {0x23, 0x23, 57, 0, {"Volume 1 American Gallon"}, none},
    {0x24, 0x24, 58, 0, {"Volume Flow 0,001 American Gallon/min"}, none},
    {0x25, 0x25, 59, 0, {"Volume Flow 1 American Gallon/min"}, none},
    {0x26, 0x26, 60, 0, {"Volume Flow 1 American Gallon/h"}, none},
    {0x27, 0x27, -1, 0, {"Reserved"}, none},
    {0x28, 0x29, 61, 0, {"Power MW"}, n1, -1},
    {0x2A, 0x2A, 143, 0, {"Phase U-U (Volt. to Volt.)"}, none},
    {0x2B, 0x2B, 144, 0, {"Phase U-I (Volt. to Current)"}, none},
    {0x2C, 0x2F, 145, 0, {"Frequency Hz"}, n3, -3},
    {0x30, 0x31, 62, 0, {"Power GJ/h"}, n1, -1},
    {0x32, 0x33, -1, 0, {"Reserved"}, none},
    {0x34, 0x37, 146, 0, {"Apparent Power kVA"}, n3, -3},
    {0x38, 0x57, -1, 0, {"Reserved"}, none},
    {0x58, 0x5B, 63, 0, {"Flow Temperature \u00B0F"}, n3, -3},
    {0x5C, 0x5F, 64, 0, {"Return Temperature \u00B0F"}, n3, -3},
    {0x60, 0x63, 65, 0, {"Temperature Difference \u00B0F"}, n3, -3},
    {0x64, 0x67, 66, 0, {"External Temperature \u00B0F"}, n3, -3},
    {0x68, 0x6F, -1, 0, {"Reserved"}, none},
    {0x70, 0x73, 67, 0, {"Cold / Warm Temperature Limit \u00B0F"}, n3, -3},
    {0x74, 0x77, 68, 0, {"Cold / Warm Temperature Limit \u00B0C"}, n3, -3},
    {0x78, 0x7F, 69, 0, {"Cum. Max. of Active Power W"}, n7, -3},
};

// Combinable VIFEs; date rows have mask -1 (value text is a date).
const std::optional<int> dateRow = -1;
// Each text is a suffix appended to the primary VIF's text. A mask here scales on top of the
// volume's own factor: for example, 0x70 multiplies by 10^-6. The 0x7D row's mask of 0 makes (key
// & 0) + 3 always 3, a fixed factor of 10^3.
const std::vector<Expect> kCombinable = {
    {0x00, 0x00, 108, 0, {" - None"}, none},
    {0x01, 0x01, 109, 0, {" - Too Many DIFEs"}, none},
    {0x02, 0x02, 110, 0, {" - Storage Number not Implemented"}, none},
    {0x03, 0x03, 111, 0, {" - Unit Number not Implemented"}, none},
    {0x04, 0x04, 112, 0, {" - Tariff Number not Implemented"}, none},
    {0x05, 0x05, 113, 0, {" - Function not Implemented"}, none},
    {0x06, 0x06, 114, 0, {" - Data Class not Implemented"}, none},
    {0x07, 0x07, 115, 0, {" - Data Size not Implemented"}, none},
    {0x08, 0x0A, -1, 0, {" - Reserved"}, none},
    {0x0B, 0x0B, 116, 0, {" - Too Many VIFEs"}, none},
    {0x0C, 0x0C, 117, 0, {" - Illegal VIF-Group"}, none},
    {0x0D, 0x0D, 118, 0, {" - Illegal VIF-Exponent"}, none},
    {0x0E, 0x0E, 119, 0, {" - VIF / DIF Mismatch"}, none},
    {0x0F, 0x0F, 120, 0, {" - Unimplemented Action"}, none},
    {0x10, 0x14, -1, 0, {" - Reserved"}, none},
    {0x15, 0x15, 121, 0, {" - No Data Available (Undefined Value)"}, none},
    {0x16, 0x16, 122, 0, {" - Data Overflow"}, none},
    {0x17, 0x17, 123, 0, {" - Data Underflow"}, none},
    {0x18, 0x18, 124, 0, {" - Data Error"}, none},
    {0x19, 0x1B, -1, 0, {" - Reserved"}, none},
    {0x1C, 0x1C, 125, 0, {" - Premature End of Record"}, none},
    {0x1D, 0x1F, -1, 0, {" - Reserved"}, none},
    {0x20, 0x27, 70, 1, {" - Per Second", " - Per Minute", " - Per Hour", " - Per Day", " - Per Week", " - Per Month", " - Per Year", " - Per Revolution / Measurement"}, none},
    {0x28, 0x29, 78, 0, {" - Increment per Input Pulse on Input Channel 0", " - Increment per Input Pulse on Input Channel 1"}, none},
    {0x2A, 0x2B, 79, 0, {" - Increment per Output Pulse on Output Channel 0", " - Increment per Output Pulse on Output Channel 1"}, none},
    {0x2C, 0x38, 80, 1, {" - Per Liter", " - Per m3", " - Per kg", " - Per K (Kelvin)", " - Per kWh", " - Per GJ", " - Per kW", " - Per (K*l)(Kelvin * Litre)", " - Per V (Volt)", " - Per (A) (Ampere)", " - Multiplied by s", " - Multiplied by s / V", " - Multiplied by s / A"}, none},
    {0x39, 0x39, 93, 0, {" - Start Date (/Time) of"}, none},
    {0x3A, 0x3A, 94, 0, {" - VIF Contains Uncorrect Unit or Value at Metering Conditions Instead of Converted Unit"}, none},
    {0x3B, 0x3B, 95, 0, {" - Accumulation Only if Positive Contributions (Forward Flow Contribution)"}, none},
    {0x3C, 0x3C, 96, 0, {" - Accumulation of abs Value Only if Negative Contributions (Backward Flow)"}, none},
    {0x3D, 0x3D, 147, 0, {" - Reserved for Alternate non-metric Unit System (according to Annex C)"}, none},
    {0x3E, 0x3E, 148, 0, {" - Value at Base Conditions"}, none},
    {0x3F, 0x3F, -1, 0, {" - Reserved"}, none},
    {0x40, 0x40, 97, 0, {" - Lower Limit Value"}, none},
    {0x41, 0x41, 98, 0, {" - # of Exceeds of Lower Limit"}, none},
    {0x42, 0x43, 99, 0, {" - Date(/Time) of Begin of First Lower Limit Exceed", " - Date(/Time) of End of First Lower Limit Exceed"}, dateRow},
    {0x44, 0x45, -1, 0, {" - Reserved"}, none},
    {0x46, 0x47, 99, 0, {" - Date(/Time) of Begin of Last Lower Limit Exceed", " - Date(/Time) of End of Last Lower Limit Exceed"}, dateRow},
    {0x48, 0x48, 97, 0, {" - Upper Limit Value"}, none},
    {0x49, 0x49, 98, 0, {" - # of Exceeds of Upper Limit"}, none},
    {0x4A, 0x4B, 99, 0, {" - Date(/Time) of Begin of First Upper Limit Exceed", " - Date(/Time) of End of First Upper Limit Exceed"}, dateRow},
    {0x4C, 0x4D, -1, 0, {" - Reserved"}, none},
    {0x4E, 0x4F, 99, 0, {" - Date(/Time) of Begin of Last Upper Limit Exceed", " - Date(/Time) of End of Last Upper Limit Exceed"}, dateRow},
    {0x50, 0x53, 100, 0, {" - Duration 00 of First Lower Limit Exceed", " - Duration 01 of First Lower Limit Exceed", " - Duration 02 of First Lower Limit Exceed", " - Duration 03 of First Lower Limit Exceed"}, none},
    {0x54, 0x57, 100, 0, {" - Duration 00 of Last Lower Limit Exceed", " - Duration 01 of Last Lower Limit Exceed", " - Duration 02 of Last Lower Limit Exceed", " - Duration 03 of Last Lower Limit Exceed"}, none},
    {0x58, 0x5B, 100, 0, {" - Duration 00 of First Upper Limit Exceed", " - Duration 01 of First Upper Limit Exceed", " - Duration 02 of First Upper Limit Exceed", " - Duration 03 of First Upper Limit Exceed"}, none},
    {0x5C, 0x5F, 100, 0, {" - Duration 00 of Last Upper Limit Exceed", " - Duration 01 of Last Upper Limit Exceed", " - Duration 02 of Last Upper Limit Exceed", " - Duration 03 of Last Upper Limit Exceed"}, none},
    {0x60, 0x63, 101, 0, {" - Duration 00 of First", " - Duration 01 of First", " - Duration 02 of First", " - Duration 03 of First"}, none},
    {0x64, 0x67, 101, 0, {" - Duration 00 of Last", " - Duration 01 of Last", " - Duration 02 of Last", " - Duration 03 of Last"}, none},
    {0x68, 0x68, 149, 0, {" - Value During Lower Limit Exceed"}, none},
    {0x69, 0x69, 150, 0, {" - Leakage Values"}, none},
    {0x6A, 0x6B, 102, 0, {" - Date(/Time) of Begin of First", " - Date(/Time) of End of First"}, dateRow},
    {0x6C, 0x6C, 149, 0, {" - Value During Upper Limit Exceed"}, none},
    {0x6D, 0x6D, 151, 0, {" - Overflow Values"}, none},
    {0x6E, 0x6F, 102, 0, {" - Date(/Time) of Begin of Last", " - Date(/Time) of End of Last"}, dateRow},
    {0x70, 0x77, 103, 0, {" - Moltiplicative Correction Factor: 10^(-6)", " - Moltiplicative Correction Factor: 10^(-5)", " - Moltiplicative Correction Factor: 10^(-4)", " - Moltiplicative Correction Factor: 10^(-3)", " - Moltiplicative Correction Factor: 10^(-2)", " - Moltiplicative Correction Factor: 10^(-1)", " - Moltiplicative Correction Factor: 10^(0)", " - Moltiplicative Correction Factor: 10^(1)"}, n7, -6},
    {0x78, 0x7B, 104, 0, {" - Additive Correction Constant: 10^(-3) * Unit of VIF", " - Additive Correction Constant: 10^(-2) * Unit of VIF", " - Additive Correction Constant: 10^(-1) * Unit of VIF", " - Additive Correction Constant: 10^(0) * Unit of VIF"}, n3, -3},
    {0x7C, 0x7C, -1, 0, {""}, none}, // qualifier follows; here the (zero) next byte adds nothing
    {0x7D, 0x7D, 105, 0, {" - Multiplicative Cerrection Factor: 10^(3)"}, std::optional<int>(0), 3},
    {0x7E, 0x7E, 106, 0, {" - Future Value"}, none},
    {0x7F, 0x7F, 107, 0, {" - Next VIFEs and Data of This Block Are Manufacturer Specific"}, none},
};

// Exactly one record is expected per area. On an empty list a default record comes back, so the
// following expectations fail instead of reading past the end.
TVariable_MBus decodeOne(const Bytes& area) {
    auto list = decodeArea(area);
    EXPECT_EQ(list.size(), 1u);
    return list.empty() ? TVariable_MBus{} : list[0];
}

} // namespace

// Each area is DIF 0x04 with the key as VIF and raw value 1 in four little-endian bytes. Every key
// here is below 0x80, so no VIFE follows and Type_Data_Vife must be 0.
TEST(VifTables, PrimaryVifRows) {
    for (int key = 0; key < 0x80; ++key) {
        if (key == 0x7C || key == 0x7E) continue; // plain text and "any VIF": own tests
        const Expect* e = find(kPrimary, key);
        ASSERT_NE(e, nullptr) << key;
        TVariable_MBus r = decodeOne({0x04, static_cast<std::uint8_t>(key), 0x01, 0x00, 0x00, 0x00});
        EXPECT_EQ(r.Desc_Type_Data, e->text(key)) << key;
        // A row without a code must decode to No_Type.
        EXPECT_EQ(r.type_data, e->code < 0 ? No_Type : e->code) << key;
        EXPECT_EQ(r.Type_Data_Vife, 0) << key;
        // Only the value check is skipped: the value text of these keys is read as a type F date,
        // not as a scale.
        if (key == 0x6C || key == 0x6D) continue;
        // For example, key 0x13 gives (0x13 & 7) - 6 = -3, so the expected text is that of the
        // float nearest 10^-3.
        EXPECT_EQ(r.ValueStr, scaledOne(e->mask ? std::optional<int>((key & *e->mask) + e->offset) : std::nullopt)) << key;
    }
}

// The VIF byte is the table itself, 0xFD or 0xFB, which has the extension bit set, and the key
// follows as the first VIFE.
TEST(VifTables, ExtensionRows) {
    for (int table : {0xFD, 0xFB}) {
        const auto& rows = table == 0xFD ? kExtensionFD : kExtensionFB;
        for (int key = 0; key < 0x80; ++key) {
            const Expect* e = find(rows, key);
            ASSERT_NE(e, nullptr) << key;
            TVariable_MBus r = decodeOne({0x04, static_cast<std::uint8_t>(table), static_cast<std::uint8_t>(key), 0x01, 0x00, 0x00, 0x00});
            EXPECT_EQ(r.Desc_Type_Data, e->text(key)) << table << " " << key;
            // Every extension row decodes to type 19. The row's own code shows up in
            // Type_Data_Vife instead, and is 0 for rows without one.
            EXPECT_EQ(r.type_data, 19) << key;
            EXPECT_EQ(r.Type_Data_Vife, e->code < 0 ? 0 : e->codeOf(key)) << table << " " << key;
            // casovif tells the tables apart, 1 for 0xFD and 2 for 0xFB, and vifvalue keeps the
            // VIFE key itself.
            EXPECT_EQ(r.casovif, table == 0xFD ? 1 : 2);
            EXPECT_EQ(r.vifvalue, key);
            EXPECT_EQ(r.ValueStr, scaledOne(e->mask ? std::optional<int>((key & *e->mask) + e->offset) : std::nullopt))
                << table << " " << key;
        }
    }
    // Without the extension bit the VIF gives type 19 and no text.
    for (std::uint8_t vif : {0x7B, 0x7D}) {
        // DIF 0x01 gives a one-byte field holding 5. The expected "5" shows that no scale is
        // applied to these VIFs.
        TVariable_MBus r = decodeOne({0x01, vif, 0x05});
        EXPECT_EQ(r.Desc_Type_Data, "");
        EXPECT_EQ(r.type_data, 19);
        EXPECT_EQ(r.Type_Data_Vife, 0);
        EXPECT_EQ(r.ValueStr, "5");
    }
}

// VIF 0x93 is key 0x13 with the extension bit set, so the tested key follows as the only VIFE. The
// raw value 1 then sits in four little-endian bytes after it.
TEST(VifTables, CombinableVifeRows) {
    for (int key = 0; key < 0x80; ++key) {
        const Expect* e = find(kCombinable, key);
        ASSERT_NE(e, nullptr) << key;
        // Volume 10^-3 m3 with the VIFE, raw value 1 in a 32-bit field.
        TVariable_MBus r = decodeOne({0x04, 0x93, static_cast<std::uint8_t>(key), 0x01, 0x00, 0x00, 0x00});
        // Rows with empty text, such as 0x7C, leave "Volume m3" unchanged.
        EXPECT_EQ(r.Desc_Type_Data, "Volume m3" + e->text(key)) << key;
        // The primary code of the volume stays 2 whatever VIFE follows.
        EXPECT_EQ(r.type_data, 2) << key;
        EXPECT_EQ(r.Type_Data_Vife, e->code < 0 ? 0 : e->codeOf(key)) << key;
        // The volume's own factor from 0x13 is (3 & 7) - 6 = -3, taken as the float nearest 10^-3
        // like the decoder's scale.
        const long double volume = static_cast<long double>(1e-3f);
        // This check must come before the plain mask test, because dateRow is an engaged optional.
        // Taken as a mask, its -1 would produce a scale instead of a date.
        if (e->mask == dateRow) {
            EXPECT_EQ(r.ValueStr, "00/00/00 00:01") << key; // type F of 01 00 00 00
        } else if (e->mask) {
            // For example, key 0x73 gives (0x73 & 7) - 6 = -3, so the expected text is that of the
            // volume times the float nearest 10^-3. Key 0x7D multiplies the volume by the float
            // nearest 10^3.
            EXPECT_EQ(r.ValueStr, scaledOne((key & *e->mask) + e->offset, volume)) << key;
        } else {
            // All other rows leave the volume's scale untouched.
            EXPECT_EQ(r.ValueStr, scaledOne(std::nullopt, volume)) << key;
        }
    }
}
