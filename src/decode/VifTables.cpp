// The value information tables, as data, in the order of the meter protocol.
#include "decode/VifTables.h"

#include <array>

namespace tessarel::scan::vif {
namespace {

using SV = std::string_view;
// N stands for "no type code". It is carried by the primary rows 0x6F and 0x7F, by the qualifier
// row 0x7C, and by every fallback row (kPrimaryNone, kExtensionReserved, kCombinableReserved).
constexpr std::int16_t N = No_Code;
// Every None row in these tables has mask 0 and offset 0; those two fields only matter for Scale
// rows, which rowsAreSound checks.
constexpr Effect None = Effect::None;
// For a Scale row the decimal exponent of a key is (key & mask) + offset. For example, primary key
// 0x13 in the "Volume m3" row has mask 7 and offset -6, so it gives 3 + (-6) = -3.
constexpr Effect Scale = Effect::Scale;

// ---- Primary VIF table (key = VIF & 0x7F) ----

constexpr std::array<SV, 4> kOnTime{"On Time Seconds", "On Time Minutes", "On Time Hours", "On Time Days"};
// Four texts, from seconds to days, matching the four keys 0x24..0x27 of their row. rowsAreSound
// rejects a texts array whose size differs from the row's key count.
constexpr std::array<SV, 4> kOperatingTime{"Operating Time Seconds", "Operating Time Minutes", "Operating Time Hours",
                                           "Operating Time Days"};
// Seconds to days, one text per key of the primary row 0x70..0x73.
constexpr std::array<SV, 4> kAveraging{"Averaging Duration Seconds", "Averaging Duration Minutes",
                                       "Averaging Duration Hours", "Averaging Duration Days"};
// Seconds to days, one text per key of the primary row 0x74..0x77.
constexpr std::array<SV, 4> kActuality{"Actuality Duration Seconds", "Actuality Duration Minutes",
                                       "Actuality Duration Hours", "Actuality Duration Days"};

// Rows must stay in ascending key order without overlap, or the static_assert below fails to
// compile. The keys cover 0x00..0x7F except 0x7E. Lookup is by VIF & 0x7F: VIF 0x93 reads key
// 0x13, the "Volume m3" row.
constexpr Row kPrimary[] = {
    {0x00, 0x07, 0, 0, "Energy Wh", {}, Scale, 7, -3},
    {0x08, 0x0F, 1, 0, "Energy J", {}, Scale, 7, 0},
    {0x10, 0x17, 2, 0, "Volume m3", {}, Scale, 7, -6},
    {0x18, 0x1F, 3, 0, "Mass kg", {}, Scale, 7, -3},
    {0x20, 0x23, 4, 0, "", kOnTime, None, 0, 0},
    {0x24, 0x27, 5, 0, "", kOperatingTime, None, 0, 0},
    {0x28, 0x2F, 6, 0, "Power W", {}, Scale, 7, -3},
    {0x30, 0x37, 7, 0, "Power J/h", {}, Scale, 7, 0},
    {0x38, 0x3F, 8, 0, "Volume Flow m3/h", {}, Scale, 7, -6},
    {0x40, 0x47, 9, 0, "Volume Flow ext. m3/min", {}, Scale, 7, -7},
    {0x48, 0x4F, 10, 0, "Volume Flow ext. m3/s", {}, Scale, 7, -9},
    {0x50, 0x57, 11, 0, "Mass Flow kg/h", {}, Scale, 7, -3},
    {0x58, 0x5B, 12, 0, "Flow Temperature °C", {}, Scale, 3, -3},
    {0x5C, 0x5F, 13, 0, "Return Temperature °C", {}, Scale, 3, -3},
    {0x60, 0x63, 14, 0, "Temperature Difference K", {}, Scale, 3, -3},
    {0x64, 0x67, 15, 0, "External Temperature °C", {}, Scale, 3, -3},
    {0x68, 0x6B, 16, 0, "Pressure bar", {}, Scale, 3, -3},
    {0x6C, 0x6D, 20, 0, "", {}, Effect::TimePoint, 0, 0},
    {0x6E, 0x6E, 22, 0, "Units for H.C.A.", {}, None, 0, 0},
    {0x6F, 0x6F, N, 0, "", {}, None, 0, 0},
    {0x70, 0x73, 17, 0, "", kAveraging, None, 0, 0},
    {0x74, 0x77, 18, 0, "", kActuality, None, 0, 0},
    {0x78, 0x78, 23, 0, "Fabrication No", {}, None, 0, 0},
    {0x79, 0x79, 24, 0, "Identification", {}, None, 0, 0},
    {0x7A, 0x7A, 25, 0, "Bus Address", {}, None, 0, 0},
    {0x7B, 0x7B, 19, 0, "", {}, None, 0, 0},
    {0x7C, 0x7C, 21, 0, "Vif in following String", {}, Effect::PlainText, 0, 0},
    {0x7D, 0x7D, 19, 0, "", {}, None, 0, 0},
    {0x7F, 0x7F, N, 0, "Manufacturer Specific", {}, None, 0, 0},
};

// ---- Extension table behind VIF 0xFD (key = first VIFE & 0x7F) ----

constexpr std::array<SV, 4> kStorageInterval{"Storage Interval Second(s)", "Storage Interval Minute(s)",
                                             "Storage Interval Hour(s)", "Storage Interval Day(s)"};
// Seconds to days for the FD keys 0x2C..0x2F.
constexpr std::array<SV, 4> kSinceReadout{"Duration Since Last Readout Second(s)", "Duration Since Last Readout Minute(s)",
                                          "Duration Since Last Readout Hour(s)", "Duration Since Last Readout Day(s)"};
// Three texts only, minutes to days, because its row spans the three keys 0x31..0x33; there is no
// seconds entry.
constexpr std::array<SV, 3> kTariffDuration{"Duration of Tariff Minute(s)", "Duration of Tariff Hour(s)",
                                            "Duration of Tariff Day(s)"};
// Seconds to days for the FD keys 0x34..0x37. Months and years have their own single-key rows 0x38
// and 0x39.
constexpr std::array<SV, 4> kTariffPeriod{"Period of Tariff Second(s)", "Period of Tariff Minute(s)",
                                          "Period of Tariff Hour(s)", "Period of Tariff Day(s)"};
// Seconds to days for the FD keys 0x3C..0x3F.
constexpr std::array<SV, 4> kNominalPeriod{
    "Period of Nominal Data Transmissions Second(s)", "Period of Nominal Data Transmissions Minute(s)",
    "Period of Nominal Data Transmissions Hour(s)", "Period of Nominal Data Transmissions Day(s)"};
// Hours to years rather than seconds to days, matching the FD keys 0x68..0x6B.
constexpr std::array<SV, 4> kSinceCumulation{
    "Duration Since Last Cumulation Hour(s)", "Duration Since Last Cumulation Day(s)",
    "Duration Since Last Cumulation Month(s)", "Duration Since Last Cumulation Year(s)"};
// Hours to years, matching the FD keys 0x6C..0x6F.
constexpr std::array<SV, 4> kBatteryTime{"Operating Time Battery Hour(s)", "Operating Time Battery Day(s)",
                                         "Operating Time Battery Month(s)", "Operating Time Battery Year(s)"};

// Keys no row lists, such as 0x23 and 0x76..0x7F, resolve to kExtensionReserved. The volt row
// spans 0x40..0x4F with mask 0x0F and offset -9, giving exponents -9..6. The ampere row spans
// 0x50..0x5F with offset -12, giving -12..3; both stay inside Pow10f's range.
constexpr Row kExtensionFD[] = {
    {0x00, 0x03, 1, 0, "Credit of (currency units)", {}, Scale, 3, -3},
    {0x04, 0x07, 2, 0, "Debit of (currency units)", {}, Scale, 3, -3},
    {0x08, 0x08, 3, 0, "Unique message Identification", {}, None, 0, 0},
    {0x09, 0x09, 4, 0, "Device Type", {}, None, 0, 0},
    {0x0A, 0x0A, 5, 0, "Manufacturer", {}, None, 0, 0},
    {0x0B, 0x0B, 6, 0, "Parameter Set Identification", {}, None, 0, 0},
    {0x0C, 0x0C, 7, 0, "Model Version", {}, None, 0, 0},
    {0x0D, 0x0D, 8, 0, "Hardware Version Number", {}, None, 0, 0},
    {0x0E, 0x0E, 9, 0, "Metrology (Firmware) Version Number", {}, None, 0, 0},
    {0x0F, 0x0F, 10, 0, "Other Software Version Number", {}, None, 0, 0},
    {0x10, 0x10, 11, 0, "Customer LOcation", {}, None, 0, 0},
    {0x11, 0x11, 12, 0, "Customer", {}, None, 0, 0},
    {0x12, 0x12, 13, 0, "Access Code User", {}, None, 0, 0},
    {0x13, 0x13, 14, 0, "Access Code Operator", {}, None, 0, 0},
    {0x14, 0x14, 15, 0, "Access Code System Operator", {}, None, 0, 0},
    {0x15, 0x15, 16, 0, "Access Code Developer", {}, None, 0, 0},
    {0x16, 0x16, 17, 0, "Password", {}, None, 0, 0},
    {0x17, 0x17, 18, 0, "Error Flag (Binary)", {}, None, 0, 0},
    {0x18, 0x18, 19, 0, "Error Mask", {}, None, 0, 0},
    {0x19, 0x19, 126, 0, "Security Key", {}, None, 0, 0},
    {0x1A, 0x1A, 20, 0, "Digital Output (Binary)", {}, None, 0, 0},
    {0x1B, 0x1B, 21, 0, "Digital Input (Binary)", {}, None, 0, 0},
    {0x1C, 0x1C, 22, 0, "Baudrate [Baud]", {}, None, 0, 0},
    {0x1D, 0x1D, 23, 0, "Responce Delay Time [Bit-Times]", {}, None, 0, 0},
    {0x1E, 0x1E, 24, 0, "Retry", {}, None, 0, 0},
    {0x1F, 0x1F, 127, 0, "Remote Control (Device Specific e.g. Gas Value)", {}, None, 0, 0},
    {0x20, 0x20, 25, 0, "First Storage Number for Cyclic Storage", {}, None, 0, 0},
    {0x21, 0x21, 26, 0, "Last Storage Number for Cyclic Storage", {}, None, 0, 0},
    {0x22, 0x22, 27, 0, "Size of Storage Block", {}, None, 0, 0},
    {0x24, 0x27, 28, 0, "", kStorageInterval, None, 0, 0},
    {0x28, 0x28, 29, 0, "Storage Interval Month(s)", {}, None, 0, 0},
    {0x29, 0x29, 30, 0, "Storage Interval Year(s)", {}, None, 0, 0},
    {0x2A, 0x2A, 128, 0, "Operator Specific Data", {}, None, 0, 0},
    {0x2B, 0x2B, 129, 0, "Time Point Second (0 to 59)", {}, None, 0, 0},
    {0x2C, 0x2F, 31, 0, "", kSinceReadout, None, 0, 0},
    {0x30, 0x30, 32, 0, "Start (Date/Time) of Tariff", {}, None, 0, 0},
    {0x31, 0x33, 33, 0, "", kTariffDuration, None, 0, 0},
    {0x34, 0x37, 34, 0, "", kTariffPeriod, None, 0, 0},
    {0x38, 0x38, 35, 0, "Period of Tariff Month(s)", {}, None, 0, 0},
    {0x39, 0x39, 36, 0, "Period of Tariff Year(s)", {}, None, 0, 0},
    {0x3A, 0x3A, 37, 0, "Dimensionless / No VIF", {}, None, 0, 0},
    {0x3B, 0x3B, 130, 0, "Data Container for Wireless M-Bus Protocol", {}, None, 0, 0},
    {0x3C, 0x3F, 131, 0, "", kNominalPeriod, None, 0, 0},
    {0x40, 0x4F, 38, 0, "Electric Units Volts", {}, Scale, 0x0F, -9},
    {0x50, 0x5F, 39, 0, "Electric Units A", {}, Scale, 0x0F, -12},
    {0x60, 0x60, 40, 0, "Reset Counter", {}, None, 0, 0},
    {0x61, 0x61, 41, 0, "Cumulation Counter", {}, None, 0, 0},
    {0x62, 0x62, 42, 0, "Control Signal", {}, None, 0, 0},
    {0x63, 0x63, 43, 0, "Day of Week", {}, None, 0, 0},
    {0x64, 0x64, 44, 0, "Week Number", {}, None, 0, 0},
    {0x65, 0x65, 45, 0, "Time Point of Day Change", {}, None, 0, 0},
    {0x66, 0x66, 46, 0, "State of Parameter Activation", {}, None, 0, 0},
    {0x67, 0x67, 47, 0, "Special Supplier Information", {}, None, 0, 0},
    {0x68, 0x6B, 48, 0, "", kSinceCumulation, None, 0, 0},
    {0x6C, 0x6F, 49, 0, "", kBatteryTime, None, 0, 0},
    {0x70, 0x70, 50, 0, "Date and Time of Battery Change", {}, None, 0, 0},
    {0x71, 0x71, 132, 0, "RF Level Units: dBm", {}, None, 0, 0},
    {0x72, 0x72, 133, 0, "Daylight Savings (Beginning, Ending, Deviation) Data Type K", {}, None, 0, 0},
    {0x73, 0x73, 134, 0, "Listening Window Management Data Type L", {}, None, 0, 0},
    {0x74, 0x74, 135, 0, "Remaining Battery Life Time (Days)", {}, None, 0, 0},
    {0x75, 0x75, 136, 0, "Number Times the Meter Was Stopped", {}, None, 0, 0},
};

// ---- Extension table behind VIF 0xFB (key = first VIFE & 0x7F) ----

constexpr Row kExtensionFB[] = {
    {0x00, 0x01, 51, 0, "Energy MWh", {}, Scale, 1, -1},
    {0x02, 0x03, 137, 0, "Reactive Energy kVARh", {}, Scale, 1, 0},
    {0x04, 0x05, 138, 0, "Apparent Energy kVAh", {}, Scale, 1, 0},
    {0x08, 0x09, 52, 0, "Energy GJ", {}, Scale, 1, -1},
    {0x0C, 0x0F, 139, 0, "Energy MCal", {}, Scale, 3, -1},
    {0x10, 0x11, 53, 0, "Volume m3", {}, Scale, 1, 2},
    {0x14, 0x17, 140, 0, "Reactive Power kVAR", {}, Scale, 3, -3},
    {0x18, 0x19, 54, 0, "Volume t", {}, Scale, 1, 2},
    {0x1A, 0x1B, 141, 0, "Relative Humidity %", {}, Scale, 1, -1},
    {0x20, 0x20, 142, 0, "Volume Feet 3", {}, None, 0, 0},
    {0x21, 0x21, 55, 0, "Volume 0,1 Feet 3", {}, None, 0, 0},
    {0x22, 0x22, 56, 0, "Volume 0,1 American Gallon", {}, None, 0, 0},
    {0x23, 0x23, 57, 0, "Volume 1 American Gallon", {}, None, 0, 0},
    {0x24, 0x24, 58, 0, "Volume Flow 0,001 American Gallon/min", {}, None, 0, 0},
    {0x25, 0x25, 59, 0, "Volume Flow 1 American Gallon/min", {}, None, 0, 0},
    {0x26, 0x26, 60, 0, "Volume Flow 1 American Gallon/h", {}, None, 0, 0},
    {0x28, 0x29, 61, 0, "Power MW", {}, Scale, 1, -1},
    {0x2A, 0x2A, 143, 0, "Phase U-U (Volt. to Volt.)", {}, None, 0, 0},
    {0x2B, 0x2B, 144, 0, "Phase U-I (Volt. to Current)", {}, None, 0, 0},
    {0x2C, 0x2F, 145, 0, "Frequency Hz", {}, Scale, 3, -3},
    {0x30, 0x31, 62, 0, "Power GJ/h", {}, Scale, 1, -1},
    {0x34, 0x37, 146, 0, "Apparent Power kVA", {}, Scale, 3, -3},
    {0x58, 0x5B, 63, 0, "Flow Temperature °F", {}, Scale, 3, -3},
    {0x5C, 0x5F, 64, 0, "Return Temperature °F", {}, Scale, 3, -3},
    {0x60, 0x63, 65, 0, "Temperature Difference °F", {}, Scale, 3, -3},
    {0x64, 0x67, 66, 0, "External Temperature °F", {}, Scale, 3, -3},
    {0x70, 0x73, 67, 0, "Cold / Warm Temperature Limit °F", {}, Scale, 3, -3},
    {0x74, 0x77, 68, 0, "Cold / Warm Temperature Limit °C", {}, Scale, 3, -3},
    {0x78, 0x7F, 69, 0, "Cum. Max. of Active Power W", {}, Scale, 7, -3},
};

// Every key of the extension tables that no row lists.
constexpr Row kExtensionReserved{0x00, 0x7F, N, 0, "Reserved", {}, None, 0, 0};

// ---- Combinable VIFEs (key = VIFE & 0x7F) ----

constexpr std::array<SV, 8> kPer{" - Per Second", " - Per Minute", " - Per Hour", " - Per Day",
                                 " - Per Week", " - Per Month", " - Per Year", " - Per Revolution / Measurement"};
// Channel 0 and channel 1 texts for the two combinable keys 0x28..0x29.
constexpr std::array<SV, 2> kInputPulse{" - Increment per Input Pulse on Input Channel 0",
                                        " - Increment per Input Pulse on Input Channel 1"};
// Channel 0 and channel 1 texts for the two combinable keys 0x2A..0x2B.
constexpr std::array<SV, 2> kOutputPulse{" - Increment per Output Pulse on Output Channel 0",
                                         " - Increment per Output Pulse on Output Channel 1"};
// Thirteen texts, one per key of the row 0x2C..0x38. Adding or removing an entry without changing
// the row's range breaks the compile-time check.
constexpr std::array<SV, 13> kPerUnit{" - Per Liter", " - Per m3", " - Per kg", " - Per K (Kelvin)", " - Per kWh",
                                      " - Per GJ", " - Per kW", " - Per (K*l)(Kelvin * Litre)", " - Per V (Volt)",
                                      " - Per (A) (Ampere)", " - Multiplied by s", " - Multiplied by s / V",
                                      " - Multiplied by s / A"};
// Begin and end texts for keys 0x42 and 0x43. Each combinable text carries its own leading " - ".
constexpr std::array<SV, 2> kFirstLowerDates{" - Date(/Time) of Begin of First Lower Limit Exceed",
                                             " - Date(/Time) of End of First Lower Limit Exceed"};
// Begin and end texts for keys 0x46 and 0x47; keys 0x44 and 0x45 have no row and read as reserved.
constexpr std::array<SV, 2> kLastLowerDates{" - Date(/Time) of Begin of Last Lower Limit Exceed",
                                            " - Date(/Time) of End of Last Lower Limit Exceed"};
// Begin and end texts for keys 0x4A and 0x4B.
constexpr std::array<SV, 2> kFirstUpperDates{" - Date(/Time) of Begin of First Upper Limit Exceed",
                                             " - Date(/Time) of End of First Upper Limit Exceed"};
// Begin and end texts for keys 0x4E and 0x4F; keys 0x4C and 0x4D read as reserved.
constexpr std::array<SV, 2> kLastUpperDates{" - Date(/Time) of Begin of Last Upper Limit Exceed",
                                            " - Date(/Time) of End of Last Upper Limit Exceed"};
// Durations 00..03 for keys 0x50..0x53. All four duration arrays share code 100 in their rows.
constexpr std::array<SV, 4> kDurFirstLower{
    " - Duration 00 of First Lower Limit Exceed", " - Duration 01 of First Lower Limit Exceed",
    " - Duration 02 of First Lower Limit Exceed", " - Duration 03 of First Lower Limit Exceed"};
// Durations 00..03 for keys 0x54..0x57.
constexpr std::array<SV, 4> kDurLastLower{
    " - Duration 00 of Last Lower Limit Exceed", " - Duration 01 of Last Lower Limit Exceed",
    " - Duration 02 of Last Lower Limit Exceed", " - Duration 03 of Last Lower Limit Exceed"};
// Durations 00..03 for keys 0x58..0x5B.
constexpr std::array<SV, 4> kDurFirstUpper{
    " - Duration 00 of First Upper Limit Exceed", " - Duration 01 of First Upper Limit Exceed",
    " - Duration 02 of First Upper Limit Exceed", " - Duration 03 of First Upper Limit Exceed"};
// Durations 00..03 for keys 0x5C..0x5F.
constexpr std::array<SV, 4> kDurLastUpper{
    " - Duration 00 of Last Upper Limit Exceed", " - Duration 01 of Last Upper Limit Exceed",
    " - Duration 02 of Last Upper Limit Exceed", " - Duration 03 of Last Upper Limit Exceed"};
// Durations 00..03 for keys 0x60..0x63; this array and the next share code 101.
constexpr std::array<SV, 4> kDurFirst{" - Duration 00 of First", " - Duration 01 of First", " - Duration 02 of First",
                                      " - Duration 03 of First"};
// Durations 00..03 for keys 0x64..0x67.
constexpr std::array<SV, 4> kDurLast{" - Duration 00 of Last", " - Duration 01 of Last", " - Duration 02 of Last",
                                     " - Duration 03 of Last"};
// Begin and end texts for keys 0x6A and 0x6B; the next array covers 0x6E and 0x6F. Both rows use
// code 102.
constexpr std::array<SV, 2> kFirstDates{" - Date(/Time) of Begin of First", " - Date(/Time) of End of First"};
constexpr std::array<SV, 2> kLastDates{" - Date(/Time) of Begin of Last", " - Date(/Time) of End of Last"};
// Factors 10^(-6)..10^(1) for keys 0x70..0x77, in the same order as the exponents their Scale row
// yields.
constexpr std::array<SV, 8> kMultiplicative{
    " - Moltiplicative Correction Factor: 10^(-6)", " - Moltiplicative Correction Factor: 10^(-5)",
    " - Moltiplicative Correction Factor: 10^(-4)", " - Moltiplicative Correction Factor: 10^(-3)",
    " - Moltiplicative Correction Factor: 10^(-2)", " - Moltiplicative Correction Factor: 10^(-1)",
    " - Moltiplicative Correction Factor: 10^(0)",  " - Moltiplicative Correction Factor: 10^(1)"};
// Constants 10^(-3)..10^(0) for keys 0x78..0x7B, matching mask 3 and offset -3 of their row.
constexpr std::array<SV, 4> kAdditive{
    " - Additive Correction Constant: 10^(-3) * Unit of VIF", " - Additive Correction Constant: 10^(-2) * Unit of VIF",
    " - Additive Correction Constant: 10^(-1) * Unit of VIF", " - Additive Correction Constant: 10^(0) * Unit of VIF"};

// Tags the combinable rows whose keys name a begin or end date of a limit exceed, or of a first or
// last occurrence.
constexpr Effect Date = Effect::Date;

// Keys without a row (0x08..0x0A, 0x10..0x14, 0x19..0x1B, 0x1D..0x1F, 0x3F, 0x44, 0x45, 0x4C,
// 0x4D) resolve to kCombinableReserved. Two Scale examples: key 0x73 gives (0x73 & 7) - 6 = -3,
// and key 0x7A gives (0x7A & 3) - 3 = -1. The row 0x7D has mask 0, so its exponent is always 3.
constexpr Row kCombinable[] = {
    {0x00, 0x00, 108, 0, " - None", {}, None, 0, 0},
    {0x01, 0x01, 109, 0, " - Too Many DIFEs", {}, None, 0, 0},
    {0x02, 0x02, 110, 0, " - Storage Number not Implemented", {}, None, 0, 0},
    {0x03, 0x03, 111, 0, " - Unit Number not Implemented", {}, None, 0, 0},
    {0x04, 0x04, 112, 0, " - Tariff Number not Implemented", {}, None, 0, 0},
    {0x05, 0x05, 113, 0, " - Function not Implemented", {}, None, 0, 0},
    {0x06, 0x06, 114, 0, " - Data Class not Implemented", {}, None, 0, 0},
    {0x07, 0x07, 115, 0, " - Data Size not Implemented", {}, None, 0, 0},
    {0x0B, 0x0B, 116, 0, " - Too Many VIFEs", {}, None, 0, 0},
    {0x0C, 0x0C, 117, 0, " - Illegal VIF-Group", {}, None, 0, 0},
    {0x0D, 0x0D, 118, 0, " - Illegal VIF-Exponent", {}, None, 0, 0},
    {0x0E, 0x0E, 119, 0, " - VIF / DIF Mismatch", {}, None, 0, 0},
    {0x0F, 0x0F, 120, 0, " - Unimplemented Action", {}, None, 0, 0},
    {0x15, 0x15, 121, 0, " - No Data Available (Undefined Value)", {}, None, 0, 0},
    {0x16, 0x16, 122, 0, " - Data Overflow", {}, None, 0, 0},
    {0x17, 0x17, 123, 0, " - Data Underflow", {}, None, 0, 0},
    {0x18, 0x18, 124, 0, " - Data Error", {}, None, 0, 0},
    {0x1C, 0x1C, 125, 0, " - Premature End of Record", {}, None, 0, 0},
    {0x20, 0x27, 70, 1, "", kPer, None, 0, 0},
    {0x28, 0x29, 78, 0, "", kInputPulse, None, 0, 0},
    {0x2A, 0x2B, 79, 0, "", kOutputPulse, None, 0, 0},
    {0x2C, 0x38, 80, 1, "", kPerUnit, None, 0, 0},
    {0x39, 0x39, 93, 0, " - Start Date (/Time) of", {}, None, 0, 0},
    {0x3A, 0x3A, 94, 0, " - VIF Contains Uncorrect Unit or Value at Metering Conditions Instead of Converted Unit", {},
     None, 0, 0},
    {0x3B, 0x3B, 95, 0, " - Accumulation Only if Positive Contributions (Forward Flow Contribution)", {}, None, 0, 0},
    {0x3C, 0x3C, 96, 0, " - Accumulation of abs Value Only if Negative Contributions (Backward Flow)", {}, None, 0, 0},
    {0x3D, 0x3D, 147, 0, " - Reserved for Alternate non-metric Unit System (according to Annex C)", {}, None, 0, 0},
    {0x3E, 0x3E, 148, 0, " - Value at Base Conditions", {}, None, 0, 0},
    {0x40, 0x40, 97, 0, " - Lower Limit Value", {}, None, 0, 0},
    {0x41, 0x41, 98, 0, " - # of Exceeds of Lower Limit", {}, None, 0, 0},
    {0x42, 0x43, 99, 0, "", kFirstLowerDates, Date, 0, 0},
    {0x46, 0x47, 99, 0, "", kLastLowerDates, Date, 0, 0},
    {0x48, 0x48, 97, 0, " - Upper Limit Value", {}, None, 0, 0},
    {0x49, 0x49, 98, 0, " - # of Exceeds of Upper Limit", {}, None, 0, 0},
    {0x4A, 0x4B, 99, 0, "", kFirstUpperDates, Date, 0, 0},
    {0x4E, 0x4F, 99, 0, "", kLastUpperDates, Date, 0, 0},
    {0x50, 0x53, 100, 0, "", kDurFirstLower, None, 0, 0},
    {0x54, 0x57, 100, 0, "", kDurLastLower, None, 0, 0},
    {0x58, 0x5B, 100, 0, "", kDurFirstUpper, None, 0, 0},
    {0x5C, 0x5F, 100, 0, "", kDurLastUpper, None, 0, 0},
    {0x60, 0x63, 101, 0, "", kDurFirst, None, 0, 0},
    {0x64, 0x67, 101, 0, "", kDurLast, None, 0, 0},
    {0x68, 0x68, 149, 0, " - Value During Lower Limit Exceed", {}, None, 0, 0},
    {0x69, 0x69, 150, 0, " - Leakage Values", {}, None, 0, 0},
    {0x6A, 0x6B, 102, 0, "", kFirstDates, Date, 0, 0},
    {0x6C, 0x6C, 149, 0, " - Value During Upper Limit Exceed", {}, None, 0, 0},
    {0x6D, 0x6D, 151, 0, " - Overflow Values", {}, None, 0, 0},
    {0x6E, 0x6F, 102, 0, "", kLastDates, Date, 0, 0},
    {0x70, 0x77, 103, 0, "", kMultiplicative, Scale, 7, -6},
    {0x78, 0x7B, 104, 0, "", kAdditive, Scale, 3, -3},
    {0x7C, 0x7C, N, 0, "", {}, Effect::Qualifier, 0, 0},
    {0x7D, 0x7D, 105, 0, " - Multiplicative Cerrection Factor: 10^(3)", {}, Scale, 0, 3},
    {0x7E, 0x7E, 106, 0, " - Future Value", {}, None, 0, 0},
    {0x7F, 0x7F, 107, 0, " - Next VIFEs and Data of This Block Are Manufacturer Specific", {}, None, 0, 0},
};

// Returned by Combinable for any key no row lists; its text has the same leading " - " as the
// rows.
constexpr Row kCombinableReserved{0x00, 0x7F, N, 0, " - Reserved", {}, None, 0, 0};

// Qualifiers after VIFE 0x7C.
struct QualifierRow {
    // Compared against the whole qualifier byte, with no masking.
    std::uint8_t key;
    // Starts with " - ", like the combinable texts.
    SV text;
};
// Only these eight qualifier values have a text; Qualifier_Text returns an empty view for 0x00,
// 0x08..0x0F, 0x11 and above.
constexpr QualifierRow kQualifiers[] = {
    {0x01, " - At Phase L1"},
    {0x02, " - At Phase L2"},
    {0x03, " - At Phase L3"},
    {0x04, " - At Neutral (N)"},
    {0x05, " - Between Phase L1 and L2"},
    {0x06, " - Between Phase L2 and L3"},
    {0x07, " - Between Phase L3 and L1"},
    {0x10, " - Accumulation of abs. Value for Both Positive and Negative Contribution (Absolute Count)"},
};

// Entry 0 is an empty text so that day numbers 1..7 index Monday..Sunday directly. Every name ends
// with a space.
constexpr std::array<SV, 8> kWeekdays{"", "Monday ", "Tuesday ", "Wednesday ", "Thursday ", "Friday ", "Saturday ",
                                      "Sunday "};

// 10^-12 .. 10^7, each the nearest single-precision number.
constexpr std::array<float, 20> kPow10{1e-12f, 1e-11f, 1e-10f, 1e-9f, 1e-8f, 1e-7f, 1e-6f, 1e-5f, 1e-4f, 1e-3f,
                                       1e-2f,  1e-1f,  1e0f,   1e1f,  1e2f,  1e3f,  1e4f,  1e5f,  1e6f,  1e7f};

// Key -> row position (255: no row), built from the rows at compile time.
template <std::size_t Size>
constexpr std::array<std::uint8_t, 128> keyIndex(const Row (&rows)[Size]) {
    // The uint8_t entries hold row positions, with 255 meaning "no row", so a table may have at
    // most 255 rows for positions to stay distinct. kCombinable, the largest, has far fewer.
    std::array<std::uint8_t, 128> index{};
    // Every key starts as absent; only keys inside some row's lo..hi range get a position below.
    for (auto& i : index) i = 255;
    // rowsAreSound forbids overlapping rows, so each key is written at most once. Masking every
    // lookup with 0x7F keeps the index within its 128 entries.
    for (std::size_t r = 0; r < Size; ++r)
        for (int k = rows[r].lo; k <= rows[r].hi; ++k) index[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(r);
    return index;
}

// Compile-time check of a table's rows; any failure makes the matching static_assert below stop
// the build.
template <std::size_t Size>
constexpr bool rowsAreSound(const Row (&rows)[Size]) {
    // Marks keys already claimed, so no key can belong to two rows.
    std::array<bool, 128> seen{};
    for (std::size_t r = 0; r < Size; ++r) {
        const Row& row = rows[r];
        // lo <= hi and hi <= 0x7F keep keyIndex's writes inside its 128 entries.
        if (row.lo > row.hi || row.hi > 0x7F) return false;
        // Ascending order with no overlap. Example: a row 0x20..0x23 followed by a row starting at
        // 0x23 fails here.
        if (r > 0 && rows[r - 1].hi >= row.lo) return false; // in key order, no overlap
        // A texts array must hold exactly one text per key. For example, 0x31..0x33 needs 3 texts;
        // an empty array means the row's single text serves all its keys.
        if (!row.texts.empty() && row.texts.size() != static_cast<std::size_t>(row.hi - row.lo + 1)) return false;
        for (int k = row.lo; k <= row.hi; ++k) {
            // A key seen twice fails the table.
            if (seen[static_cast<std::size_t>(k)]) return false;
            seen[static_cast<std::size_t>(k)] = true;
            // Every exponent a Scale row can yield must lie in -12..7, the range of kPow10.
            // Pow10f's clamping therefore never alters an exponent taken from these tables.
            if (row.effect == Effect::Scale) {
                // Example: the FB row "Volume m3" (keys 0x10..0x11, mask 1, offset 2) gives
                // exponents 2 and 3.
                int e = (k & row.mask) + row.offset;
                if (e < -12 || e > 7) return false;
            }
        }
    }
    return true;
}

// Editing a table into a wrong shape fails the build instead of giving wrong lookups at run time.
static_assert(rowsAreSound(kPrimary));
static_assert(rowsAreSound(kExtensionFD));
static_assert(rowsAreSound(kExtensionFB));
static_assert(rowsAreSound(kCombinable));

// Built at compile time, so each lookup below is one array read and one comparison with 255.
constexpr auto kPrimaryIndex = keyIndex(kPrimary);
constexpr auto kExtensionFDIndex = keyIndex(kExtensionFD);
constexpr auto kExtensionFBIndex = keyIndex(kExtensionFB);
constexpr auto kCombinableIndex = keyIndex(kCombinable);

// The primary table covers every key but 0x7E, which ends the decoding of a
// telegram before any lookup; it reads as "no type" like 0x6F.
constexpr Row kPrimaryNone{0x7E, 0x7E, N, 0, "", {}, None, 0, 0};

} // namespace

// Masks with 0x7F, so the extension bit of the VIF is ignored: 0x13 and 0x93 give the same row.
// Key 0x7E, which no row lists, returns kPrimaryNone.
const Row& Primary(std::uint8_t key) {
    std::uint8_t i = kPrimaryIndex[key & 0x7F];
    return i == 255 ? kPrimaryNone : kPrimary[i];
}
// Looked up by the first VIFE after VIF 0xFD, with its extension bit dropped; unlisted keys give
// kExtensionReserved.
const Row& Extension_FD(std::uint8_t key) {
    std::uint8_t i = kExtensionFDIndex[key & 0x7F];
    return i == 255 ? kExtensionReserved : kExtensionFD[i];
}
// Looked up by the first VIFE after VIF 0xFB; for example, 0x82 and 0x02 both give "Reactive
// Energy kVARh".
const Row& Extension_FB(std::uint8_t key) {
    std::uint8_t i = kExtensionFBIndex[key & 0x7F];
    return i == 255 ? kExtensionReserved : kExtensionFB[i];
}
// Masks the VIFE with 0x7F and returns kCombinableReserved for keys without a row; the result is
// never a null reference.
const Row& Combinable(std::uint8_t key) {
    std::uint8_t i = kCombinableIndex[key & 0x7F];
    return i == 255 ? kCombinableReserved : kCombinable[i];
}

// Linear scan of the eight qualifier rows, returning the first exact match. An unknown qualifier
// yields an empty view, not an error.
std::string_view Qualifier_Text(std::uint8_t qualifier) {
    for (const auto& q : kQualifiers)
        if (q.key == qualifier) return q.text;
    return {};
}

// Clamps the exponent to -12..7 before indexing. For example, e = -3 gives index 9, which is
// 1e-3f, and e = 9 is clamped to 7, giving 1e7f.
float Pow10f(int e) {
    if (e < -12) e = -12;
    if (e > 7) e = 7;
    return kPow10[static_cast<std::size_t>(e + 12)];
}

// Day 0 and any value outside 1..7 yield an empty view; a valid day returns its name with the
// trailing space.
std::string_view Weekday_Text(int day) {
    return day >= 1 && day <= 7 ? kWeekdays[static_cast<std::size_t>(day)] : std::string_view{};
}

} // namespace tessarel::scan::vif
