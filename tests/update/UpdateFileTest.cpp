// The operation file: the document the window writes for each option, and
// the updater's reading of it with the files it names.
#include "image/BankPair.h"
#include "update/BootProtocol.h"
#include "update/UpdateFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sstream>

namespace tessarel::test {
namespace {

namespace fs = std::filesystem;
using update::UpdateRequest;

// Builds the document for `r` and writes it raw, with no declaration, so it can be compared with a
// one-line string character for character.
std::string serialized(const UpdateRequest& r) {
    pugi::xml_document doc;
    update::Build_Update_Document(doc, r);
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

// The texts of one element of every operation, in order.
std::vector<std::string> operationTexts(const pugi::xml_document& doc, const char* element) {
    std::vector<std::string> out;
    for (auto op : doc.child("Ethernet_Update").child("Operations").children("Operation"))
        out.push_back(op.child(element) ? op.child(element).text().get() : "(absent)");
    return out;
}

// These paths only appear as text in the built documents; the tests that read files use a TempDir
// instead.
const fs::path kMaster = fs::path("/opt/tool") / "MASTER";
const fs::path kProject = fs::path("/opt/tool") / "PROJECTS" / "Site";

std::string file(const fs::path& p) { return p.string(); }

// The expected document lists the firmware operation first, then bank3 with internal data, then
// bank2. Only the last operation has Ope_GoToApp_After 1, and Ope_IP_Address and
// Ope_Protection_Enabled stay empty.
TEST(UpdateFile, WholeDocumentForFirmwareAndConfiguration) {
    const std::string firmwareOp =
        "<Operation><Ope_Protection_Enabled></Ope_Protection_Enabled><Ope_GoToBoot_Before>0</Ope_GoToBoot_Before>"
        "<Ope_GoToApp_Before>0</Ope_GoToApp_Before><Ope_IP_Address></Ope_IP_Address><Ope_Port>2008</Ope_Port>"
        "<Ope_Port_Sec>2007</Ope_Port_Sec><Ope_Erase_Memory>0</Ope_Erase_Memory>"
        "<Ope_FileName>" + file(kMaster / "Sim5280.sim") + "</Ope_FileName>"
        "<Ope_Start_Address>0x8000</Ope_Start_Address><Ope_Memory_Type>0</Ope_Memory_Type>"
        "<Ope_Bank_Type>1</Ope_Bank_Type><Ope_Read_Back>1</Ope_Read_Back><Ope_Write_CSS>1</Ope_Write_CSS>"
        "<Ope_Address_CSS>0x07A00</Ope_Address_CSS><Ope_Command_CSS>0x02</Ope_Command_CSS>"
        "<Ope_GoToApp_After>0</Ope_GoToApp_After></Operation>";
    // The two bank operations differ only in file name, start address, internal-data flag and
    // GoToApp_After; the rest is shared text.
    auto bankOp = [](const char* name, const char* start, const char* wid, const char* appAfter) {
        return "<Operation><Ope_Protection_Enabled></Ope_Protection_Enabled><Ope_GoToBoot_Before>0</Ope_GoToBoot_Before>"
               "<Ope_GoToApp_Before>0</Ope_GoToApp_Before><Ope_IP_Address></Ope_IP_Address><Ope_Port>2008</Ope_Port>"
               "<Ope_Port_Sec>2007</Ope_Port_Sec><Ope_Erase_Memory>0</Ope_Erase_Memory>"
               "<Ope_FileName>" + file(kProject / "bin" / name) + "</Ope_FileName>"
               "<Ope_Start_Address>" + start + "</Ope_Start_Address><Ope_Memory_Type>0</Ope_Memory_Type>"
               "<Ope_Bank_Type>2</Ope_Bank_Type><Ope_Read_Back>1</Ope_Read_Back><Ope_Write_CSS>0</Ope_Write_CSS>"
               "<Ope_Address_CSS>0x50100</Ope_Address_CSS><Ope_Command_CSS>0x0B</Ope_Command_CSS>"
               "<Ope_Write_Internal_Data>" + wid + "</Ope_Write_Internal_Data>"
               "<Ope_WID_Address>0x78200</Ope_WID_Address><Ope_WID_Command>0x0B</Ope_WID_Command>"
               "<Ope_WID_Data>0x00, 0x00, 0x00, 0x01</Ope_WID_Data>"
               "<Ope_GoToApp_After>" + appAfter + "</Ope_GoToApp_After></Operation>";
    };
    std::string protections;
    // The expected protections come from the same Protection_Codes list, so this test follows
    // whatever codes that list holds.
    for (auto code : update::Protection_Codes) protections += "<Protection>" + update::protectionCodeText(code) + "</Protection>";
    const std::string expected =
        "<Ethernet_Update><Version>1000</Version><Title>Tavlen - ZQ5280 Ethernet Update</Title>"
        "<IP_Address_Dev>10.0.0.7</IP_Address_Dev><Application_Port>10000</Application_Port>"
        "<Boot_Port>2008</Boot_Port><Boot_Port_Sec>2007</Boot_Port_Sec>"
        "<Address_Protection>0x78000</Address_Protection><Protections>" + protections + "</Protections>"
        "<Operations>" + firmwareOp + bankOp("bank3.bin", "0x07000", "1", "0") + bankOp("bank2.bin", "0x80000", "0", "1") +
        "</Operations></Ethernet_Update>";
    // The request fields are the device address, option 0, read-back on, the program folder's
    // MASTER and the project folder.
    EXPECT_EQ(serialized({"10.0.0.7", 0, true, kMaster, kProject}), expected);
}

// Every code must be written as "0x" and three hex digits that parse back to the code; 0x00A
// becomes "0x00A", with zero padding and an upper-case digit.
TEST(UpdateFile, ProtectionCodesAreHexWithThreeDigits) {
    for (auto code : update::Protection_Codes) {
        const std::string t = update::protectionCodeText(code);
        ASSERT_EQ(t.size(), 5u) << t;
        EXPECT_EQ(t.substr(0, 2), "0x");
        EXPECT_EQ(std::stoi(t.substr(2), nullptr, 16), code);
    }
    EXPECT_EQ(update::protectionCodeText(0x00A), "0x00A");
}

// Option 0 gives all three operations, option 1 the firmware alone and option 2 the two banks. In
// each case only the last operation goes to the application afterwards, and read-back off clears
// Ope_Read_Back on every operation.
TEST(UpdateFile, OperationsChosenByTheOption) {
    struct Case {
        int option;
        bool readBack;
        std::vector<std::string> files;
        std::vector<std::string> appAfter;
        std::vector<std::string> readBackTexts;
    };
    const std::string fw = file(kMaster / "Sim5280.sim");
    const std::string b3 = file(kProject / "bin" / "bank3.bin"), b2 = file(kProject / "bin" / "bank2.bin");
    const Case cases[] = {
        {0, true, {fw, b3, b2}, {"0", "0", "1"}, {"1", "1", "1"}},
        {1, true, {fw}, {"1"}, {"1"}},
        {2, true, {b3, b2}, {"0", "1"}, {"1", "1"}},
        {0, false, {fw, b3, b2}, {"0", "0", "1"}, {"0", "0", "0"}},
        {2, false, {b3, b2}, {"0", "1"}, {"0", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("option " + std::to_string(c.option) + (c.readBack ? ", read back" : ""));
        pugi::xml_document doc;
        update::Build_Update_Document(doc, {"192.168.2.205", c.option, c.readBack, kMaster, kProject});
        EXPECT_EQ(operationTexts(doc, "Ope_FileName"), c.files);
        EXPECT_EQ(operationTexts(doc, "Ope_GoToApp_After"), c.appAfter);
        EXPECT_EQ(operationTexts(doc, "Ope_Read_Back"), c.readBackTexts);
        EXPECT_EQ(std::string(doc.child("Ethernet_Update").child("IP_Address_Dev").text().get()), "192.168.2.205");
    }
}

// A program folder with the operation file and the files it names.
struct UpdateFolder {
    // The folder holds a 5000-byte firmware image, a 3000-byte bank2 and a bank3 equal to bank2's
    // first 2048 bytes, the kind of pair the BankPair test accepts. It also holds the operation
    // file written for `option`.
    TempDir dir;
    std::string bank2 = std::string(3000, 'b');
    UpdateFolder(int option = 0) {
        // The one 'x' makes bank2 differ from a plain run of 'b'.
        bank2[5] = 'x';
        dir.write("MASTER/Sim5280.sim", std::string(5000, 'f'));
        dir.write("PROJECTS/Site/bin/bank2.bin", bank2);
        dir.write("PROJECTS/Site/bin/bank3.bin", bank2.substr(0, 2048));
        EXPECT_EQ(update::Write_Update_File(dir / "Ethernet_Update.xml",
                                            {"127.0.0.1", option, true, dir / "MASTER", dir / "PROJECTS" / "Site"}),
                  "");
    }
    update::PlanRead read() const { return update::Read_Update_File(dir / "Ethernet_Update.xml"); }
    // Replaces only the first occurrence of `from`. The ASSERT makes a case fail when its text is
    // absent, instead of quietly testing an unspoiled file.
    void replace(const std::string& from, const std::string& to) const {
        std::string xml = dir.read("Ethernet_Update.xml");
        const auto at = xml.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        dir.write("Ethernet_Update.xml", xml.replace(at, from.size(), to));
    }
};

// Reading must give back what Write_Update_File put in: the title, ports 10000, 2008 and 2007,
// protection address 0x78000, and the operations in the order firmware, bank3, bank2.
TEST(UpdateFile, TheUpdaterReadsWhatTheWindowWrote) {
    UpdateFolder f;
    const update::PlanRead r = f.read();
    ASSERT_TRUE(r.plan) << r.error;
    const update::UpdatePlan& p = *r.plan;
    EXPECT_EQ(p.title, "Tavlen - ZQ5280 Ethernet Update");
    EXPECT_EQ(p.ipAddress, "127.0.0.1");
    EXPECT_EQ(p.applicationPort, 10000);
    EXPECT_EQ(p.bootPort, 2008);
    EXPECT_EQ(p.bootPortSec, 2007);
    EXPECT_EQ(p.addressProtection, 0x78000u);
    EXPECT_EQ(p.protections, std::vector<std::uint16_t>(update::Protection_Codes.begin(), update::Protection_Codes.end()));
    ASSERT_EQ(p.operations.size(), 3u);
    const auto& fw = p.operations[0];
    EXPECT_EQ(fw.startAddress, 0x8000u);
    EXPECT_EQ(fw.bankType, 1);
    EXPECT_TRUE(fw.writeCss);
    EXPECT_EQ(fw.addressCss, 0x07A00u);
    EXPECT_EQ(fw.commandCss, 0x02);
    EXPECT_FALSE(fw.writeInternalData);
    // The byte counts are those of the files read: 5000 for the firmware, 2048 for bank3 and 3000
    // for bank2.
    EXPECT_EQ(fw.bytes.size(), 5000u);
    const auto& b3 = p.operations[1];
    EXPECT_EQ(b3.startAddress, 0x07000u);
    EXPECT_TRUE(b3.writeInternalData);
    EXPECT_EQ(b3.widAddress, 0x78200u);
    EXPECT_EQ(b3.widData, (std::vector<std::uint8_t>{0, 0, 0, 1}));
    EXPECT_EQ(b3.bytes.size(), 2048u);
    const auto& b2 = p.operations[2];
    EXPECT_EQ(b2.startAddress, 0x80000u);
    EXPECT_EQ(b2.port, 2008);
    EXPECT_EQ(b2.portSec, 2007);
    EXPECT_TRUE(b2.readBack);
    EXPECT_TRUE(b2.goToAppAfter);
    EXPECT_EQ(std::string(b2.bytes.begin(), b2.bytes.end()), f.bank2);
}

TEST(UpdateFile, UnusableFilesAreReportedClearly) {
    struct Case {
        const char* what;
        std::function<void(const UpdateFolder&)> spoil;
        const char* message;
    };
    // Each case spoils one thing and must leave no plan, with an error naming the cause. Removing
    // one Protection element is reported with the count left. A bank3 of 'c' no longer matches the
    // start of bank2, so the pair is refused.
    const Case cases[] = {
        {"no operation file", [](const UpdateFolder& f) { fs::remove(f.dir / "Ethernet_Update.xml"); }, "does not exist"},
        {"not well-formed", [](const UpdateFolder& f) { f.dir.write("Ethernet_Update.xml", "<Ethernet_Update><Version>"); },
         "not well-formed"},
        {"other root", [](const UpdateFolder& f) { f.dir.write("Ethernet_Update.xml", "<Other/>"); }, "not \"Ethernet_Update\""},
        {"missing element", [](const UpdateFolder& f) { f.replace("<Boot_Port>2008</Boot_Port>", ""); },
         "Ethernet_Update/Boot_Port is missing"},
        {"bad number", [](const UpdateFolder& f) { f.replace("<Ope_Start_Address>0x07000", "<Ope_Start_Address>0x07G00"); },
         "Ope_Start_Address \"0x07G00\" is not a number"},
        {"bad flag", [](const UpdateFolder& f) { f.replace("<Ope_Read_Back>1", "<Ope_Read_Back>yes"); },
         "Ope_Read_Back \"yes\""},
        {"two codes", [](const UpdateFolder& f) { f.replace("<Protection>" + update::protectionCodeText(update::Protection_Codes[0]) + "</Protection>", ""); },
         "Protections holds 2 codes"},
        {"no firmware image", [](const UpdateFolder& f) { fs::remove(f.dir / "MASTER" / "Sim5280.sim"); },
         "Operation 1: the file"},
        {"no bank 2", [](const UpdateFolder& f) { fs::remove(f.dir / "PROJECTS/Site/bin/bank2.bin"); }, "bank2.bin\" is missing"},
        {"banks of two compiles", [](const UpdateFolder& f) { f.dir.write("PROJECTS/Site/bin/bank3.bin", std::string(2048, 'c')); },
         "the bank files do not belong together: compile again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UpdateFolder f;
        c.spoil(f);
        const update::PlanRead r = f.read();
        EXPECT_FALSE(r.plan);
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    }
}

// Equal bytes over bank3's 2048 bytes are accepted, and changing its last byte breaks the pair.
// Two equal 100-byte banks are still refused, so matching content alone is not enough.
TEST(UpdateFile, BankPair) {
    std::string bank2(3000, 7), bank3(2048, 7);
    EXPECT_TRUE(image::Banks_Belong_Together(bank2, bank3));
    bank3[2047] = 8;
    EXPECT_FALSE(image::Banks_Belong_Together(bank2, bank3));
    EXPECT_FALSE(image::Banks_Belong_Together(std::string(100, 7), std::string(100, 7)));
}

} // namespace
} // namespace tessarel::test
