// Real meter frames: every frame decodes, and where a record's unit is scaled
// the same way by the reference rendering (.norm.xml), the values agree.
//
// Compared: records whose VIF is energy Wh, volume m3, mass kg, power W,
// volume flow m3/h, the temperatures in °C and K, pressure bar, or (behind
// VIF 0xFD) volts and amperes, with no correction-factor VIFE.
// Not compared, because the reference differs systematically: time spans (it
// converts them to seconds), the 0xFB units (it converts MWh, GJ, t, MW to
// base units), dates (it prints ISO dates; after a date VIFE it prints the
// number where the converter shows the date), strings and BCD/hex renderings
// of identifiers, records after a correction-factor VIFE (it applies the first
// combinable VIFE only), and frames with CI 0x73 (it reads them as fixed
// data structures, the converter always reads the variable structure).
#include "DecodeTestSupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

using namespace tessarel::scan;
namespace fs = std::filesystem;

namespace {

const fs::path kFrames = fs::path(TESSAREL_FIXTURES_DIR) / "mbus-frames";

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<fs::path> frameFiles() {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(kFrames))
        if (e.path().extension() == ".hex") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The reference unit of a record when its scaling is shared, else empty.
std::string sharedUnit(const TVariable_MBus& r) {
    for (std::size_t i = 0; i + 3 < r.VIFE.size() + 1; i += 4) {
        int key = std::stoi(r.VIFE.substr(i + 1, 2), nullptr, 16) & 0x7F;
        if (key >= 0x70 && key <= 0x7D) return {};
        for (int date : {0x42, 0x43, 0x46, 0x47, 0x4A, 0x4B, 0x4E, 0x4F, 0x6A, 0x6B, 0x6E, 0x6F})
            if (key == date) return {};
    }
    if (r.nbyte == 0 || r.dimension == 13) return {};
    const int v = r.VIF & 0x7F;
    if (r.VIF == 0xFD) {
        const int k = r.PrinVIFE & 0x7F;
        if (k >= 0x40 && k <= 0x4F) return "V";
        if (k >= 0x50 && k <= 0x5F) return "A";
        return {};
    }
    if (r.VIF == 0xFB || r.VIF == 0x7B || r.VIF == 0x7D) return {};
    if (v <= 0x07) return "Wh";
    if (v >= 0x10 && v <= 0x17) return "m^3";
    if (v >= 0x18 && v <= 0x1F) return "kg";
    if (v >= 0x28 && v <= 0x2F) return "W";
    if (v >= 0x38 && v <= 0x3F) return "m^3/h";
    if ((v >= 0x58 && v <= 0x5F) || (v >= 0x64 && v <= 0x67)) return "\u00B0C";
    if (v >= 0x60 && v <= 0x63) return "K";
    if (v >= 0x68 && v <= 0x6B) return "bar";
    return {};
}

} // namespace

TEST(FixtureFrames, EveryFrameDecodesAndSharedUnitsAgree) {
    const auto files = frameFiles();
    ASSERT_GE(files.size(), 30u);
    int compared = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const auto frame = tessarel::test::hexBytes(readText(file));
        ASSERT_TRUE(Is_Long_Frame(frame));
        auto decoder = tessarel::test::fixedClockDecoder();
        TSlaveList slaves;
        bool more = true;
        ASSERT_EQ(decoder.Decode_Wired_Frame(slaves, -1, frame, more), 0);
        const TSlave_MBus& slave = slaves[0];

        pugi::xml_document doc;
        fs::path xml = file;
        xml.replace_extension(".norm.xml");
        ASSERT_TRUE(doc.load_file(xml.c_str(), pugi::parse_default, pugi::encoding_utf8));
        const pugi::xml_node data = doc.child("MBusData");
        if (frame[6] != 0x72) continue;
        EXPECT_EQ(slave.descManufacture, data.child("SlaveInformation").child_value("Manufacturer"));
        // Same digits; ours keeps at least two.
        EXPECT_EQ(std::stoull(slave.Secondary_Addresss, nullptr, 16),
                  std::stoull(data.child("SlaveInformation").child_value("Id"), nullptr, 16));

        std::vector<pugi::xml_node> refs;
        for (pugi::xml_node r : data.children("DataRecord")) refs.push_back(r);
        for (std::size_t i = 0; i < slave.List_Var.size() && i < refs.size(); ++i) {
            const TVariable_MBus& r = slave.List_Var[i];
            const pugi::xml_node ref = refs[i];
            SCOPED_TRACE("record " + std::to_string(i) + " " + r.Desc_Type_Data);
            const std::string unit = sharedUnit(r);
            if (unit.empty()) continue;
            ASSERT_EQ(unit, ref.child_value("Unit"));
            EXPECT_EQ(r.storage_number, std::atoll(ref.child_value("StorageNumber")));
            if (ref.child("Tariff")) {
                EXPECT_EQ(r.tarif, std::atoi(ref.child_value("Tariff")));
            }
            if (ref.child("Device")) {
                EXPECT_EQ(r.device, std::atoi(ref.child_value("Device")));
            }
            const long double ours = std::strtold(r.ValueStr.c_str(), nullptr);
            const long double theirs = std::strtold(ref.child_value("Value"), nullptr);
            EXPECT_LE(std::fabs(ours - theirs), 1e-6L * std::fabs(theirs) + 6e-7L)
                << r.ValueStr << " vs " << ref.child_value("Value");
            ++compared;
        }
    }
    EXPECT_GT(compared, 150);
}
