// The whole compile: file sizes and placement of the blocks, the links,
// repeatability, compile stops, capacities, writing the bank files, Step 5
// and the compile subcommand.
#include "form/FakeDialogService.h"
#include "image/UCompile.h"
#include "shell/Shell.h"

#include "ImageTestSupport.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace tessarel::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds one wired node with primary address 3 and wiredVariables variables, each with the unit
// text "m3", topic 0 and type "21". It then adds a wireless node with an encryption key and one
// default variable.
std::string fullProjectNetwork(int wiredVariables) {
    std::string vars;
    for (int i = 0; i < wiredVariables; ++i) vars += variable({{"VIF_ASCII", "m3"}, {"Topic", "0"}}, "21");
    return wiredNode({{"ID_Primary", "3"}}, vars) +
           wirelessNode({{"wMBus_Add", "0x01020304"}, {"wMBus_En_Key", "1"}, {"wMBus_Key_3", "7"}}, variable());
}

// Fills every project file with content: meters and wireless both present, broker settings with a
// server certificate whose file is written beside the project, the network, and two publish rows.
void writeFullProject(ProjectDir& p, int wiredVariables) {
    p.parGen({{"Meter_Present", "1"},
              {"wMBus_Present", "1"},
              {"MQTT_Server_URL", "broker.example"},
              {"MQTT_Username", "user"},
              {"TLS_Server_Auth_Certificate", "server.pem"}});
    p.certificate("server.pem", "-----BEGIN-----\nAAAA\n-----END-----\n");
    p.network(fullProjectNetwork(wiredVariables));
    p.topics(publishRow("site/$ID$", {{"Template", "$VALUE$"}}, "energy") + publishRow("t2", {}, "x"));
}

// With no nodes the M-Bus block is 19 bytes, a 13-byte header plus 6 bytes of port settings. The
// MQTT block is its fixed 221 bytes plus "abcd\0" and "x\0". Bank 3 is the first 2048 bytes of
// bank 2, and the 0x400 bytes from 0x800 stay zero because no wireless meter is listed.
TEST(Compile, ParGenOnlyGivesTheDocumentedFileSizes) {
    ProjectDir p;
    p.parGen({{"MQTT_Server_URL", "abcd"}, {"MQTT_Client_ID", "x"}});
    image::Image img = p.compile();
    ASSERT_EQ(image::Write_Bank_Files(img, p.path()), "");
    const std::string bank2 = p.read("bin/bank2.bin"), bank3 = p.read("bin/bank3.bin");
    EXPECT_EQ(bank2.size(), 3072u + 19 + 221 + 7); // T: "abcd" and "x" with their zero bytes
    EXPECT_EQ(bank3.size(), 2048u);
    EXPECT_EQ(bank3, bank2.substr(0, 2048));
    EXPECT_EQ(bank2.substr(0x800, 0x400), std::string(0x400, '\0'));
}

// Block addresses are bank-2 offsets plus 0x80000: the table at 0x800 is linked as 0x00080800 and
// the M-Bus block at 0xC00 as 0x00080C00. The MQTT block follows the M-Bus block directly. The
// checksum at 0x7FC is the plain byte sum of bytes 0 to 2043.
TEST(Compile, LinksBetweenTheBlocks) {
    ProjectDir p;
    writeFullProject(p, 2);
    image::Image img = p.compile();
    EXPECT_EQ(img.bank2.size(), 0xC00 + img.mbusLength + img.mqttLength);
    EXPECT_EQ(le32(img.bank2, 0x254), 0x00080800u);
    EXPECT_EQ(le32(img.bank2, 0x2EC), 0x00080C00u);
    EXPECT_EQ(le32(img.bank2, 0x2E8), 0x00080C00u + img.mbusLength);
    EXPECT_EQ(img.bank2[0x234], 1);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 2044; ++i) sum += img.bank2[i];
    EXPECT_EQ(le32(img.bank2, 0x7FC), sum);
    EXPECT_EQ(Bytes(img.bank3.begin(), img.bank3.end()), slice(img.bank2, 0, 2048));
}

// Compiling and writing the same project twice must give identical bank files, with nothing taken
// from the run itself.
TEST(Compile, SameProjectTwiceGivesIdenticalFiles) {
    ProjectDir p;
    writeFullProject(p, 3);
    ASSERT_EQ(image::Write_Bank_Files(p.compile(), p.path()), "");
    const std::string first2 = p.read("bin/bank2.bin"), first3 = p.read("bin/bank3.bin");
    ASSERT_EQ(image::Write_Bank_Files(p.compile(), p.path()), "");
    EXPECT_EQ(p.read("bin/bank2.bin"), first2);
    EXPECT_EQ(p.read("bin/bank3.bin"), first3);
}

// Adding one wired variable grows the M-Bus block by one record and its unit text. That moves the
// MQTT block, its address in the parameter block and therefore the checksum.
TEST(Compile, MoreWiredVariablesShiftTheMqttBlockAndItsPointers) {
    ProjectDir one, two;
    writeFullProject(one, 1);
    writeFullProject(two, 2);
    image::Image a = one.compile(), b = two.compile();
    const std::uint32_t shift = 24 + 2; // one record and its two-character unit
    ASSERT_EQ(b.mbusLength, a.mbusLength + shift);
    EXPECT_EQ(le32(b.bank2, 0x2E8), le32(a.bank2, 0x2E8) + shift);
    EXPECT_NE(le32(b.bank2, 0x7FC), le32(a.bank2, 0x7FC));
    Bytes qa = mqttBlock(a), qb = mqttBlock(b);
    ASSERT_EQ(qa.size(), qb.size());
    // Every pointer of the header and of both records moves by the same amount; nothing else changes.
    for (std::size_t at = 0; at + 4 <= qa.size(); ++at) {
        const std::uint32_t va = le32(qa, at), vb = le32(qb, at);
        const bool isPointer = va >= mqttBase(a) && va < mqttBase(a) + qa.size();
        if (isPointer && vb == va + shift) at += 3; // a pointer: skip its bytes
        else ASSERT_EQ(qa[at], qb[at]) << "offset " << at;
    }
    // Offset 117 holds the publish records pointer and offset 8 the broker pointer. They are
    // checked by name so the scan above cannot pass without seeing them.
    EXPECT_EQ(le32(qb, 117), le32(qa, 117) + shift);
    EXPECT_EQ(le32(qb, 8), le32(qa, 8) + shift);
}

// Meter_Baud code 5 gives 9600 at 0x1FC. One wired node with one variable and no unit text gives
// 19 + 16 + 24 bytes. The publish count at MQTT offset 113 is 1.
TEST(Compile, DeclarationAndCommentsBeforeTheRootAreSkipped) {
    ProjectDir p;
    p.write("ParGen.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- saved elsewhere --><?pi x?>" +
                              parGenXml({{"Meter_Baud", "5"}, {"Meter_Present", "1"}}));
    p.write("M_Bus.xml", "<?xml version=\"1.0\"?><!--c-->" + networkXml(wiredNode({}, variable())));
    p.write("MQTT_Set_Topic.xml", "<?xml version=\"1.0\"?>\n" + topicsXml(publishRow("t")));
    image::Image img = p.compile();
    EXPECT_EQ(le32(img.bank2, 0x1FC), 9600u);
    EXPECT_EQ(img.mbusLength, 19u + 16 + 24);
    EXPECT_EQ(le32(mqttBlock(img), 113), 1u);
}

TEST(Compile, FileThatIsNotWellFormedStopsAndWritesNothing) {
    // Each of the three files gets three unusable contents: mismatched tags, no bytes, and a
    // comment with no root element. Every run must give exactly one error that names the file in
    // quotes, keep the old bank2.bin and create no bank3.bin.
    for (const char* name : {"ParGen.xml", "MQTT_Set_Topic.xml", "M_Bus.xml"}) {
        for (const std::string& content : {std::string("<Par_Gen><Meter_Baud>1</Par_Gen>"), std::string(""),
                                           std::string("<!-- only a comment -->")}) {
            ProjectDir p;
            p.write("bin/bank2.bin", "old");
            p.write(name, content);
            form::FakeDialogService dialogs;
            shell::Shell shell(dialogs);
            EXPECT_FALSE(image::Compile_And_Write(shell, p.path()));
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0].kind, form::MessageKind::Error);
            EXPECT_NE(dialogs.messages[0].text.find(std::string("\"") + name + "\""), std::string::npos)
                << dialogs.messages[0].text;
            EXPECT_EQ(p.read("bin/bank2.bin"), "old");
            EXPECT_FALSE(std::filesystem::exists(p / "bin/bank3.bin"));
        }
    }
}

TEST(Compile, ProjectFileThatIsAFolderStops) {
    // A folder standing where a project file should be stops the compile with a message that names
    // the file.
    for (const std::string name : {"ParGen.xml", "MQTT_Set_Topic.xml", "M_Bus.xml"}) {
        ProjectDir p;
        std::filesystem::create_directories(p / name);
        EXPECT_EQ(p.stop(), name + " is a folder, not a file.");
    }
}

// Two 300 KiB certificates together exceed bank 2's 524288 bytes, and the stop message quotes that
// limit. Rewriting ParGen with only the first certificate brings the compile back under the limit.
TEST(Compile, BankTwoOverItsCapacityStops) {
    ProjectDir p;
    const std::string half(300 * 1024, 'A');
    p.certificate("a.pem", half);
    p.certificate("b.pem", half);
    p.parGen({{"TLS_Server_Auth_Certificate", "a.pem"}, {"TLS_Client_CA_Certificate", "b.pem"}});
    std::string message = p.stop();
    EXPECT_NE(message.find("524288"), std::string::npos) << message;
    // One of them alone fits.
    p.parGen({{"TLS_Server_Auth_Certificate", "a.pem"}});
    EXPECT_EQ(p.compile().mqttLength, 221u + half.size() + 2 + 1);
}

TEST(StepFive, CompilesAndWritesBothBanks) {
    ProjectDir p;
    writeFullProject(p, 2);
    form::FakeDialogService dialogs;
    shell::Shell shell(dialogs);
    // The fake dialogs record every message, so an empty list means Step 5 finished without
    // showing one. The files are compared with a fresh compile, which relies on the repeatability
    // tested above.
    EXPECT_TRUE(image::Compile_And_Write(shell, p.path()));
    EXPECT_TRUE(dialogs.messages.empty());
    image::Image img = p.compile();
    EXPECT_EQ(p.read("bin/bank2.bin"), std::string(img.bank2.begin(), img.bank2.end()));
    EXPECT_EQ(p.read("bin/bank3.bin"), std::string(img.bank3.begin(), img.bank3.end()));
}

TEST(StepFive, StopShowsTheMessageAndDoesNotGoOn) {
    ProjectDir p;
    p.parGen();
    // The variable has no Dim attribute. ParGen is written again below with meters present, and
    // the stop names the file, node and variable, each counted from 1.
    p.network(wiredNode({}, element("Variabile", {{"Enable", "1"}, {"Type", "0"}, {"Fun_Field", "0"}})));
    p.parGen({{"Meter_Present", "1"}});
    form::FakeDialogService dialogs;
    shell::Shell shell(dialogs);
    EXPECT_FALSE(image::Compile_And_Write(shell, p.path()));
    ASSERT_EQ(dialogs.texts().size(), 1u);
    EXPECT_EQ(dialogs.texts()[0], "M_Bus.xml, node 1, variable 1: the attribute \"Dim\" is missing.");
    EXPECT_FALSE(std::filesystem::exists(p / "bin/bank2.bin"));
}

TEST(StepFive, BankFileThatCannotBeWrittenIsReported) {
    ProjectDir p;
    // With the bin folder gone, bank2.bin cannot be written. This must come back as one Error
    // message, not as a thrown exception.
    std::filesystem::remove_all(p / "bin");
    form::FakeDialogService dialogs;
    shell::Shell shell(dialogs);
    EXPECT_FALSE(image::Compile_And_Write(shell, p.path()));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, form::MessageKind::Error);
    EXPECT_NE(dialogs.messages[0].text.find("bank2.bin\" cannot be written"), std::string::npos)
        << dialogs.messages[0].text;
}

// A stop between the two replacements must not leave a new bank beside an
// old one: when one file cannot be written, neither is replaced.
TEST(StepFive, ABankThatCannotBeWrittenLeavesBothOld) {
    ProjectDir p;
    writeFullProject(p, 1);
    p.write("bin/bank2.bin", "old 2");
    // A folder named bank3.bin makes the second replacement fail after bank 2 has already been
    // prepared.
    std::filesystem::create_directories(p / "bin/bank3.bin"); // cannot be replaced by a file
    form::FakeDialogService dialogs;
    shell::Shell shell(dialogs);
    EXPECT_FALSE(image::Compile_And_Write(shell, p.path()));
    ASSERT_EQ(dialogs.texts().size(), 1u);
    EXPECT_NE(dialogs.texts()[0].find("bank3.bin\" cannot be written: bank3.bin is a folder, not a file"),
              std::string::npos)
        << dialogs.texts()[0];
    EXPECT_EQ(p.read("bin/bank2.bin"), "old 2");
    // The folder holds only the old bank2.bin and the bank3.bin folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(p / "bin"), {}), 2); // no temporary file left
}

// Bank 3 belongs to bank 2 only when it is exactly 2048 bytes long and equals bank 2's first 2048
// bytes. Bank 2 may be exactly those 2048 bytes. A bank 2 shorter than 2048 bytes, and two empty
// files, fail.
TEST(BankPair, BankThreeMustBeTheStartOfBankTwo) {
    const std::string block(2048, 'p');
    const std::string other = std::string(2047, 'p') + 'q';
    struct Case {
        std::string bank2, bank3;
        bool together;
    } cases[] = {
        {block + "rest", block, true},
        {block, block, true},
        {other + "rest", block, false},  // a new bank 2 beside an old bank 3
        {block + "rest", other, false},
        {block + "rest", block + "x", false},
        {block + "rest", block.substr(0, 2047), false},
        {block.substr(0, 2047), block.substr(0, 2047), false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        // Check_Bank_Files must reach the same verdict as Banks_Belong_Together when it reads the
        // pair from disk.
        EXPECT_EQ(image::Banks_Belong_Together(c.bank2, c.bank3), c.together) << c.bank2.size() << " " << c.bank3.size();
        ProjectDir p;
        p.write("bin/bank2.bin", c.bank2);
        p.write("bin/bank3.bin", c.bank3);
        EXPECT_EQ(image::Check_Bank_Files(p.path()),
                  c.together ? "" : "the bank files do not belong together: compile again");
    }
}

// The messages depend on the order of the checks. With bank3.bin still a folder, a bank2.bin one
// byte over the capacity is reported first, so the size of bank 2 is checked before the kind of
// bank 3.
TEST(BankPair, ACompiledPairPassesAndAMissingOrStrangeFileDoesNot) {
    ProjectDir p;
    writeFullProject(p, 2);
    ASSERT_EQ(image::Write_Bank_Files(p.compile(), p.path()), "");
    EXPECT_EQ(image::Check_Bank_Files(p.path()), "");
    // Half of a newer compile: its bank 2 beside the old bank 3.
    writeFullProject(p, 3);
    const image::Image newer = p.compile();
    p.write("bin/bank2.bin", std::string(newer.bank2.begin(), newer.bank2.end()));
    EXPECT_EQ(image::Check_Bank_Files(p.path()), "the bank files do not belong together: compile again");

    std::filesystem::remove(p / "bin/bank3.bin");
    EXPECT_EQ(image::Check_Bank_Files(p.path()), "bin/bank3.bin does not exist: compile again");
    std::filesystem::create_directory(p / "bin/bank3.bin");
    EXPECT_EQ(image::Check_Bank_Files(p.path()), "bin/bank3.bin is a folder, not a file");
    p.write("bin/bank2.bin", "");
    std::filesystem::resize_file(p / "bin/bank2.bin", image::kBank2Capacity + 1);
    EXPECT_EQ(image::Check_Bank_Files(p.path()), "bin/bank2.bin is too large: 524289 bytes (at most 524288 are read)");
}

struct CliRun {
    int exitCode;
    std::string out;
};
// The command line goes through the shell. The redirect chooses which streams reach the pipe, and
// reading stops when fread returns 0. The exit code is -1 when the program did not end normally,
// for example when a signal killed it.
CliRun runCli(const std::string& args, const std::string& redirect) {
    std::string cmd = std::string(TESSAREL_CLI_PATH) + " " + args + " " + redirect;
    FILE* pipe = ::popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 256> buf{};
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
    int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(CompileCommand, WritesTheBanksOfStepFive) {
    ProjectDir p;
    writeFullProject(p, 2);
    // An empty output with stderr merged into the pipe means the compile printed nothing on either
    // stream.
    CliRun r = runCli("compile '" + p.path().string() + "'", "2>&1");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "");
    image::Image img = p.compile();
    EXPECT_EQ(p.read("bin/bank2.bin"), std::string(img.bank2.begin(), img.bank2.end()));
    EXPECT_EQ(p.read("bin/bank3.bin"), std::string(img.bank3.begin(), img.bank3.end()));
}

TEST(CompileCommand, StopExitsOneWithTheMessageOnStandardError) {
    ProjectDir p;
    p.parGen({{"Meter_Baud", "x"}});
    CliRun quiet = runCli("compile '" + p.path().string() + "'", "2>/dev/null");
    EXPECT_EQ(quiet.exitCode, 1);
    EXPECT_EQ(quiet.out, "");
    // Redirections apply from left to right. "2>&1" points stderr at the pipe before ">/dev/null"
    // discards stdout, so only standard error is captured.
    CliRun r = runCli("compile '" + p.path().string() + "'", "2>&1 >/dev/null");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "ParGen.xml: the element \"Meter_Baud\" holds \"x\", which is not an integer.\n");
    EXPECT_FALSE(std::filesystem::exists(p / "bin/bank2.bin"));
    EXPECT_FALSE(std::filesystem::exists(p / "bin/bank3.bin"));
}

TEST(CompileCommand, UnwritableBankIsAFailure) {
    ProjectDir p;
    std::filesystem::remove_all(p / "bin");
    CliRun r = runCli("compile '" + p.path().string() + "'", "2>&1");
    // A bank that cannot be written exits with 2, unlike the exit code 1 of a compile stop.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.out.find("cannot be written"), std::string::npos) << r.out;
}

} // namespace
} // namespace tessarel::test
