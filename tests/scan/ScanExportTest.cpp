// The export of scanned meters into "M_Bus.xml", byte for byte: a wired
// slave with a record of every data field code, the four function codes and
// a BCD record, and two wireless meters (one whose identification number has
// its top bit set, one with a key).
#include "TempDir.h"
#include "scan/ScanExport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace tessarel::scan {
namespace {

namespace fs = std::filesystem;

const fs::path kGolden = fs::path(TESSAREL_FIXTURES_DIR) / "golden" / "export-M_Bus.xml";

TVariable_MBus record(int dataField, int function, bool bcd) {
    TVariable_MBus r;
    r.dimension = static_cast<std::uint8_t>(dataField);
    r.function_fild = static_cast<std::uint16_t>(function);
    r.Is_BCD = bcd;
    r.type_data = static_cast<std::uint16_t>(2 + dataField % 3);
    r.device = static_cast<std::uint8_t>(dataField % 2);
    r.storage_number = dataField;
    r.tarif = static_cast<std::uint8_t>(function);
    r.nbyte = dataField == 13 ? 6 : 0;
    r.Real_Wireless_Var = true;
    return r;
}

TEST(ScanExport, WiredAndWirelessNetworkFilesAsRecorded) {
    TSlaveList wired(1);
    wired[0].Primary_Addresss = 12;
    wired[0].Secondary_Addresss = "12345678";
    for (int code = 0; code < 16; ++code) wired[0].List_Var.emplace_back() = record(code, code % 4, code >= 9 && code <= 12);
    TWiredChecks checks;
    checks.slaves = {form::CheckState::Checked};
    checks.records.emplace_back(16, form::CheckState::Checked);
    (*checks.records[0][3]) = form::CheckState::Unchecked; // one record the user unticked

    TWirelessList wireless;
    TSlave_wMBus& top = wireless.emplace_back();
    top.ALA_Manufacturer = 0x2C2D;
    top.ALA_Manu_str = "KAM";
    top.ALA_Address = static_cast<std::int32_t>(0x87654321u);
    top.ALA_Version = 0x1B;
    top.ALA_DeviceType = 0x16;
    top.List_Var.emplace_back() = record(4, 0, false);
    TSlave_wMBus& keyed = wireless.emplace_back();
    keyed.ALA_Manufacturer = 0x0442;
    keyed.ALA_Manu_str = "ABB";
    keyed.ALA_Address = 0x02020202;
    keyed.Enable_Key = true;
    for (std::uint8_t i = 0; i < 16; ++i) keyed.Key[i] = static_cast<std::uint8_t>(0xA0 + i);
    keyed.List_Var.emplace_back() = record(2, 1, false);
    keyed.List_Var.emplace_back() = record(11, 2, true);

    test::TempDir dir;
    TSaveConfXML conf;
    conf.File_Name = (dir / "M_Bus.xml").string();
    conf.Node_ID_Type = 1;
    conf.SND_NKE = true;
    conf.Cut_After = 2;
    ASSERT_TRUE(Save_XML_Conf_Wired(wired, checks, conf, true).written);
    conf.Append = true; // the second save button adds the radio meters
    ASSERT_TRUE(Save_XML_Conf_Wireless(wireless, conf, true).written);
    const std::string written = dir.read("M_Bus.xml");

    if (const char* w = std::getenv("TESSAREL_WRITE_GOLDEN"); w && *w && std::string(w) != "0") {
        std::ofstream(kGolden, std::ios::binary) << written;
        return;
    }
    std::ifstream in(kGolden, std::ios::binary);
    ASSERT_TRUE(in) << kGolden << " is missing";
    const std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(written, expected);
}

} // namespace
} // namespace tessarel::scan
