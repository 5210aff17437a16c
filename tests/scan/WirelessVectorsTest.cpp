// Every wireless test vector through the receive handler, as each radio
// module forwards it: plain telegrams are read, mode 5 and mode 7 ones are
// decrypted with their keys, and the value the vector names is among the
// decoded records.
#include "support/WirelessVectors.h"
#include "scan/Wireless.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using namespace tessarel::scan;

namespace {

using Vector = tessarel::test::TelegramVector;

std::vector<Vector> loadVectors() {
    return tessarel::test::Load_Telegram_Vectors(std::string(TESSAREL_FIXTURES_DIR) + "/wmbus/telegrams.tsv");
}

std::vector<std::uint8_t> frame(const std::vector<std::uint8_t>& t, TRadioModule module) {
    std::vector<std::uint8_t> d = t;
    if (module == rmTelit) {
        d.push_back(0x00);
        d.push_back(0x46); // RSSI -72
    } else {
        d[0] = static_cast<std::uint8_t>(d[0] + 1);
        d.push_back(0xB0); // RSSI -39
    }
    return d;
}

// The records' value in the unit of the expectation, for the quantities the vectors name.
struct UnitRule {
    const char* unit;
    const char* suffix; // end of the record's type text
    double factor;
};
constexpr UnitRule kUnits[] = {
    {"m3", "Volume m3", 1.0},          {"kwh", "Energy Wh", 1e-3},       {"kwh", "Energy MWh", 1e3},
    {"kwh", "Energy J", 1.0 / 3.6e6},  {"kwh", "Energy GJ", 1e9 / 3.6e6}, {"hca", "Units for H.C.A.", 1.0},
    {"c", "°C", 1.0},                  {"kw", "Power W", 1e-3},           {"kw", "Power MW", 1e3},
    {"m3h", "Volume Flow m3/h", 1.0},  {"v", "Volts", 1.0},
};

bool endsWith(std::string_view s, std::string_view e) { return s.size() >= e.size() && s.substr(s.size() - e.size()) == e; }

bool hasValue(const TVariableList& records, const std::string& expected) {
    const auto eq = expected.find('=');
    const auto sp = expected.rfind(' ');
    if (eq == std::string::npos || sp == std::string::npos) return false;
    const double value = std::stod(expected.substr(eq + 1, sp - eq - 1));
    const std::string unit = expected.substr(sp + 1);
    for (const auto& r : records) {
        for (const auto& u : kUnits) {
            if (unit != u.unit || !endsWith(r.Desc_Type_Data, u.suffix)) continue;
            char* end = nullptr;
            const double v = std::strtod(r.ValueStr.c_str(), &end) * u.factor;
            if (end == r.ValueStr.c_str()) continue;
            if (std::fabs(v - value) <= 1e-6 * std::max(1.0, std::fabs(value))) return true;
        }
    }
    return false;
}

// Vectors whose named value is computed from manufacturer-specific data or
// read through a driver's own meaning of a VIFE: no record carries it as such.
const std::vector<std::string> kValueNotInRecords = {
    "abbb23-33221100",
    "apator162-02035240",
    "apator162-21202020",
    "apator162-22202020",
    "apator162-24202020",
    "apator162-26202020",
    "apator162-26202020-3",
    "apator162-27202020",
    "apator162-00148686-2",
    "apator162-04960212",
    "bfw240radio-00707788",
    "bfw240radio-00707076",
    "bfw240radio-00707447",
    "qcaloric-90919293",
    "qheatv2-68204641",
    "qheatv2-68267443-2",
    "qwaterv2-78563412",
    "qwater-37439212",
    "qwater-61193115-3",
    "zenner0b-50087367",
    "apator162-03820304",
};

} // namespace

TEST(WirelessVectors, EveryVectorIsReadDecryptedAndDecoded) {
    const auto vectors = loadVectors();
    ASSERT_EQ(vectors.size(), 149u);
    int matched = 0, withExpectation = 0;
    std::vector<std::string> unmatched;
    for (TRadioModule module : {rmTelit, rmRadioCrafts}) {
        for (const auto& v : vectors) {
            SCOPED_TRACE(v.name);
            TWirelessReceiver receiver;
            TWirelessList meters;
            const auto d = frame(v.telegram(), module);
            // First hearing: listed, never decrypted.
            auto first = receiver.Receive(d, module, meters);
            ASSERT_TRUE(first.accepted);
            ASSERT_TRUE(first.newMeter);
            if (v.form != "plain") {
                EXPECT_TRUE(meters[0].Cripted);
            }
            if (const auto key = v.key()) {
                meters[0].Enable_Key = true;
                meters[0].Key = *key;
            }
            auto again = receiver.Receive(d, module, meters);
            ASSERT_TRUE(again.accepted);
            EXPECT_FALSE(again.newMeter);
            EXPECT_FALSE(again.dropped);
            EXPECT_EQ(again.index, 0);
            EXPECT_EQ(meters[0].RSSI, module == rmTelit ? -72 : -39);
            if (v.form != "plain") {
                EXPECT_FALSE(meters[0].Cripted);
                EXPECT_FALSE(meters[0].List_Var.empty());
            }
            if (module == rmTelit && !v.expected.empty()) {
                ++withExpectation;
                if (hasValue(meters[0].List_Var, v.expected)) {
                    ++matched;
                } else {
                    unmatched.push_back(v.name);
                }
            }
        }
    }
    EXPECT_EQ(unmatched, kValueNotInRecords);
    EXPECT_EQ(matched, 111);
    EXPECT_EQ(withExpectation, 132);
}
