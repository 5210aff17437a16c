// tessarel-cli decode: JSON of one slave's readout, exit codes.
#include "DecodeJson.h"
#include "TempDir.h"
#include "decode/DecodeTestSupport.h"
#include "support/CliRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {
using tessarel::test::CliRun;
CliRun runDecode(const std::string& args) { return tessarel::test::runCli("decode " + args); }

// Header: id 12345678, manufacturer ABC, version 1, medium water, status 0.
const char* kFirst =
    "'68 1A 1A 68 08 21 72 78 56 34 12 43 04 01 07 2A 00 00 00 04 13 39 30 00 00 0C 7C 02 41 42 78 56 34 12 1F E8 16'";
const char* kSecond = "'68 11 11 68 08 21 72 78 56 34 12 43 04 01 07 2B 00 00 00 02 FD 3A 05 00 67 16'";
} // namespace

TEST(DecodeCli, FirstFrameMakesTheSlaveAndTheOthersContinueIt) {
    CliRun r = runDecode(std::string(kFirst) + " " + kSecond);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto j = nlohmann::ordered_json::parse(r.out);
    const auto& s = j["slave"];
    EXPECT_EQ(s.dump(), R"({"Primary_Addresss":33,"Secondary_Addresss":"12345678","Manufacture":1091,)"
                        R"("descManufacture":"ABC","Version":1,"Medium":7,"descmedium":"Water","Status":0})");
    EXPECT_EQ(j["more_records"], false); // the last frame ends without DIF 0x1F
    ASSERT_EQ(j["records"].size(), 3u);
    const auto& v = j["records"][0];
    EXPECT_EQ(v.dump(),
              R"({"DIF":"$04","DIFE":"","VIF":19,"VIFE":"","PrinVIFE":0,"casovif":0,"vifvalue":19,"dimension":4,)"
              R"("nbyte":4,"function_fild":0,"storage_number":0,"tarif":0,"device":0,"totdati":"39300000",)"
              R"("dato_A":12345,"dato_B":0,"errata":false,"sterror":"","Is_BCD":false,"Real_Wireless_Var":true,)"
              R"("VIF_ASCII":"","DataFieldStr":"32 Bit Integer","FunctionFieldStr":"Istantaneous value",)"
              R"("type_data":2,"Type_Data_Vife":0,"Desc_Type_Data":"Volume m3","ValueStr":"12.345000586356"})");
    EXPECT_EQ(j["records"][1]["VIF_ASCII"], "BA");
    // The value of a plain-text VIF is its data bytes as characters.
    EXPECT_EQ(j["records"][1]["ValueStr"], "xV4\x12");
    EXPECT_NE(r.out.find(R"("xV4\u0012")"), std::string::npos);
    EXPECT_EQ(j["records"][2]["Desc_Type_Data"], "Dimensionless / No VIF");
    EXPECT_EQ(j["records"][2]["Type_Data_Vife"], 37);

    // Only the first frame: its DIF 0x1F says more records follow.
    r = runDecode(kFirst);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(nlohmann::json::parse(r.out)["more_records"], true);
}

TEST(DecodeCli, TextsAreUtf8) {
    // A plain-text value with the byte 0xB0 and the unit of VIF 0x5B.
    CliRun r = runDecode("'68 11 11 68 08 01 72 01 00 00 00 43 04 01 07 00 00 00 00 02 7C 00 B0 43 3C 16' "
                         "'68 0F 0F 68 08 01 72 01 00 00 00 43 04 01 07 00 00 00 00 01 5B 15 3C 16'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"ValueStr\": \"\xC2\xB0" "C\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"Desc_Type_Data\": \"Flow Temperature \xC2\xB0" "C\""), std::string::npos) << r.out;
}

TEST(DecodeCli, ExitCodes) {
    // A frame that fails the acceptance test (checksum changed).
    CliRun r = runDecode("'68 0F 0F 68 08 01 72 01 00 00 00 43 04 01 07 00 00 00 00 01 5B 15 71 16'");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(runDecode(std::string(kFirst) + " '68 00'").exitCode, 2);
    // Bad hexadecimal and usage.
    EXPECT_EQ(runDecode("'68 0G'").exitCode, 1);
    EXPECT_EQ(runDecode("'68 1'").exitCode, 1);
    EXPECT_EQ(runDecode("").exitCode, 1);
    EXPECT_EQ(runDecode(std::string(kFirst) + " --no-such-option").exitCode, 1);
    // A header-only frame is a slave without records.
    r = runDecode("'68 0F 0F 68 08 01 72 01 00 00 00 43 04 01 07 00 00 00 00 CB 16'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(nlohmann::json::parse(r.out)["records"].empty());
}

// One readout a line of standard input, its frames separated by blanks: one
// compact line each with the members of the single document.
TEST(DecodeCli, ReadoutsFromStandardInputOneCompactLineEach) {
    auto compact = [](std::string f) {
        std::erase_if(f, [](char c) { return c == ' ' || c == '\''; });
        return f;
    };
    const std::string frames[] = {compact(kFirst), compact(kSecond)};
    tessarel::test::TempDir dir;
    dir.write("in.txt", "# readouts\n" + frames[0] + "\n\n" + frames[1] + " " + frames[1] + "\n68ZZ\n" + frames[1] + "\n");
    const auto r = runDecode("--stdin < " + (dir / "in.txt").string());
    EXPECT_EQ(r.exitCode, 2);
    std::istringstream in(r.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    // Each line is the indented document written compactly, byte for byte.
    EXPECT_EQ(lines[0], nlohmann::ordered_json::parse(runDecode(frames[0]).out).dump());
    EXPECT_EQ(lines[1], nlohmann::ordered_json::parse(runDecode(frames[1] + " " + frames[1]).out).dump());
    EXPECT_EQ(lines[0], runDecode("--jsonl " + frames[0]).out.substr(0, lines[0].size()));
    EXPECT_EQ(r.err.find("line 5: readout: frame 1: not hexadecimal bytes"), 0u) << r.err;
}

// Every long frame of the test frames, one readout a line, forwards and then
// backwards in one run: each line is what the frame alone decodes to.
TEST(DecodeCli, EachReadoutOfARunReadsAsOnItsOwn) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(fs::path(TESSAREL_FIXTURES_DIR) / "mbus-frames"))
        if (e.path().extension() == ".hex") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> readouts;
    for (const auto& f : files) {
        std::ifstream in(f);
        std::string hex((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::erase_if(hex, [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
        if (tessarel::scan::Is_Long_Frame(tessarel::test::hexBytes(hex))) readouts.push_back(hex);
    }
    ASSERT_GE(readouts.size(), 30u);
    const std::vector<std::string> forwards = readouts;
    readouts.insert(readouts.end(), forwards.rbegin(), forwards.rend());
    std::string input;
    for (const auto& r : readouts) input += r + "\n";
    tessarel::test::TempDir dir;
    dir.write("in.txt", input);
    const auto r = runDecode("--stdin --jsonl < " + (dir / "in.txt").string());
    ASSERT_EQ(r.exitCode, 0) << r.err;

    std::istringstream out(r.out);
    std::size_t i = 0;
    for (std::string line; std::getline(out, line); ++i) {
        ASSERT_LT(i, readouts.size());
        auto decoder = tessarel::test::fixedClockDecoder();
        tessarel::scan::TSlaveList slaves;
        bool more = true;
        const int index = decoder.Decode_Wired_Frame(slaves, -1, tessarel::test::hexBytes(readouts[i]), more);
        tessarel::cli::JsonWriter alone;
        tessarel::cli::writeReadout(alone, slaves.at(static_cast<std::size_t>(index)), !more);
        EXPECT_EQ(line, alone.text()) << "line " << i + 1;
    }
    EXPECT_EQ(i, readouts.size());
}
