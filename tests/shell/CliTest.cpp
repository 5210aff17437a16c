#include "TempDir.h"
#include "platform/Files.h"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {
struct CliRun {
    int exitCode;
    std::string out;
};
// `args` after the program's path; a command line that starts with the path
// itself (behind a wrapper such as `timeout`) is run as it stands.
CliRun runCli(const std::string& args) {
    const bool whole = args.find(TESSAREL_CLI_PATH) != std::string::npos;
    std::string cmd = (whole ? args : std::string(TESSAREL_CLI_PATH) + " " + args) + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 256> buf{};
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    int status = ::pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}
} // namespace

TEST(Cli, PrintsTheSoftwareVersion) {
    CliRun r = runCli("--version");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "1.023\n");
    EXPECT_NE(runCli("--no-such-option").exitCode, 0);
}

TEST(Cli, CheckAndResaveTheParameterFile) {
    tessarel::test::TempDir dir;
    const std::string project = dir.path().string();
    EXPECT_EQ(runCli("check " + project).exitCode, 0); // no files: nothing to refuse
    dir.write("ParGen.xml", "<?xml version=\"1.0\"?><Par_Gen><NTP_Poll_Time></NTP_Poll_Time><TLS_Enable>01</TLS_Enable></Par_Gen>");
    CliRun r = runCli("check " + project);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "ParGen.xml: Error NTP!! Poll Time must be between 0 and 10000000 seconds\n");
    // A port the converter cannot hold in 16 bits.
    dir.write("ParGen.xml", "<Par_Gen><NTP_Poll_Time>0</NTP_Poll_Time><MQTT_Server_Port>70000</MQTT_Server_Port></Par_Gen>");
    r = runCli("check " + project);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "ParGen.xml: Error MQTT!! Server Port must be between 0 and 65535\n");
    dir.write("ParGen.xml", "<?xml version=\"1.0\"?><Par_Gen><NTP_Poll_Time></NTP_Poll_Time><TLS_Enable>01</TLS_Enable></Par_Gen>");

    r = runCli("resave " + project);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const std::string doc = tessarel::platform::readFile(dir / "ParGen.xml").value();
    EXPECT_EQ(doc.rfind("<Par_Gen>\n", 0), 0u);
    EXPECT_NE(doc.find("<TLS_Enable>1</TLS_Enable>"), std::string::npos);
    EXPECT_NE(doc.find("<!--SW_VERSION = 1.023-->"), std::string::npos);

    const std::string broken = "<Par_Gen><NTP_Poll_Time>";
    dir.write("ParGen.xml", broken);
    r = runCli("resave " + project);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("ParGen.xml: not rewritten"), std::string::npos) << r.out;
    EXPECT_EQ(tessarel::platform::readFile(dir / "ParGen.xml").value(), broken);
    r = runCli("check " + project);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.rfind("ParGen.xml: not well-formed XML", 0), 0u) << r.out;
    EXPECT_NE(runCli("check " + (dir / "missing").string()).exitCode, 0);
}

TEST(Cli, CheckAndResaveTheTopicFile) {
    tessarel::test::TempDir dir;
    const std::string project = dir.path().string();
    auto row = [](const std::string& t, const std::string& tmpl) {
        return "<row Topic=\"" + t + "\" Retained=\"Y\" QoS=\"1\" Template=\"" + tmpl + "\" Mnemonic=\"m\"/>";
    };
    dir.write("ParGen.xml", "<Par_Gen><Working_Mode>1</Working_Mode><NTP_Poll_Time>0</NTP_Poll_Time></Par_Gen>");
    // Raw Mode: the window keeps only the first row, so row 2's template is not the check's business.
    dir.write("MQTT_Set_Topic.xml", "<MQTT_Set_Topic><MQTT_Publish>" + row("a", "$VALUE$") + row("b", "$") + row("c", "") +
                                        "</MQTT_Publish><MQTT_Subscribe/></MQTT_Set_Topic>");
    CliRun r = runCli("check " + project);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    dir.write("MQTT_Set_Topic.xml", "<MQTT_Set_Topic><MQTT_Publish>" + row("a", "$VALUE$ $") + row("b", "") + row("c", "") +
                                        "</MQTT_Publish><MQTT_Subscribe/></MQTT_Set_Topic>");
    r = runCli("check " + project);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "MQTT_Set_Topic.xml: Error row 1!! [MQTT Publish] Template not Correct, Check the Keywords\n");
    r = runCli("resave " + project);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "MQTT_Set_Topic.xml: 2 publish topics dropped (this working mode keeps only the first)\n");
    const std::string doc = tessarel::platform::readFile(dir / "MQTT_Set_Topic.xml").value();
    EXPECT_NE(doc.find("Topic=\"a\""), std::string::npos);
    EXPECT_EQ(doc.find("Topic=\"b\""), std::string::npos);
}

TEST(Cli, CheckAndResaveTheNetworkFile) {
    tessarel::test::TempDir dir;
    const std::string project = dir.path().string();
    dir.write("M_Bus.xml", "<M-Bus_Network><Nodo ID=\"300\" Descrizione=\"a\"><Variabile Desc=\"v\" Type=\"0\" Fun_Field=\"0\" "
                           "Dim=\"0\" Position=\"0\"/></Nodo><Nodo ID=\"3\" Node_ID_Type=\"1\" Descrizione=\"b\"/></M-Bus_Network>");
    CliRun r = runCli("check " + project);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "M_Bus.xml: node 1: Error!! Primary ID Node M-Bus must be between 0 and 255 \n"
                     "M_Bus.xml: node 1, variable 1: Error!! Variable position must be between 1 and 100 \n");
    r = runCli("resave " + project);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const std::string doc = tessarel::platform::readFile(dir / "M_Bus.xml").value();
    EXPECT_NE(doc.find("ID_Primary=\"300\" ID_Secondary=\"1\""), std::string::npos);
    EXPECT_NE(doc.find("ID_Primary=\"1\" ID_Secondary=\"3\""), std::string::npos);
    dir.write("M_Bus.xml", "<M-Bus_Network><Nodo/></M-Bus_Network>");
    r = runCli("check " + project);
    EXPECT_EQ(r.out, "M_Bus.xml: node 1: the attribute \"Descrizione\" is missing\n");
    EXPECT_EQ(runCli("resave " + project).exitCode, 1);
    EXPECT_EQ(tessarel::platform::readFile(dir / "M_Bus.xml").value(), "<M-Bus_Network><Nodo/></M-Bus_Network>");
}

namespace {
namespace fs = std::filesystem;

unsigned modeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : ~0u;
}
} // namespace

// A folder or a named pipe where a project file belongs: every subcommand
// refuses it at once, naming the file, and leaves it alone.
TEST(Cli, ProjectFileThatIsAFolderOrPipeIsRefused) {
    struct Kind {
        const char* what;
        void (*make)(const fs::path&);
        const char* message;
    } kinds[] = {
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, " is a folder, not a file"},
        {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, " is not a regular file"},
    };
    for (const Kind& kind : kinds) {
        for (const std::string name : {"ParGen.xml", "MQTT_Set_Topic.xml", "M_Bus.xml"}) {
            SCOPED_TRACE(name + " as a " + kind.what);
            tessarel::test::TempDir dir;
            const std::string project = dir.path().string();
            kind.make(dir / name);
            const std::string refused = name + kind.message;
            // A pipe that is opened would block: `timeout` turns that into a failure.
            CliRun r = runCli("timeout 20 " TESSAREL_CLI_PATH " check " + project);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.out, name + ": " + refused + "\n");
            r = runCli("timeout 20 " TESSAREL_CLI_PATH " resave " + project);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_NE(r.out.find(name + ": not rewritten: " + refused + "\n"), std::string::npos) << r.out;
            r = runCli("timeout 20 " TESSAREL_CLI_PATH " compile " + project);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.out, refused + ".\n");
            EXPECT_EQ(fs::status(dir / name).type(), kind.what == std::string("folder") ? fs::file_type::directory
                                                                                           : fs::file_type::fifo);
        }
    }
}

TEST(Cli, OversizeProjectFileIsRefusedWithItsSize) {
    tessarel::test::TempDir dir;
    dir.write("MQTT_Set_Topic.xml", "");
    fs::resize_file(dir / "MQTT_Set_Topic.xml", 900'000'000); // sparse
    const CliRun r = runCli("check " + dir.path().string());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "MQTT_Set_Topic.xml: MQTT_Set_Topic.xml is too large: 900000000 bytes (at most 8388608 are read)\n");
}

// resave keeps an owner-only parameter file owner-only, rewrites the file a
// link inside the project points to, and clears temporary files a killed
// save left behind.
TEST(Cli, ResaveKeepsPermissionsLinksAndClearsLeftovers) {
    tessarel::test::TempDir dir;
    fs::create_directories(dir / "project");
    dir.write("project/shared/MQTT_Set_Topic.xml", "<MQTT_Set_Topic><MQTT_Publish/><MQTT_Subscribe/></MQTT_Set_Topic>");
    fs::create_symlink("shared/MQTT_Set_Topic.xml", dir / "project/MQTT_Set_Topic.xml");
    dir.write("project/ParGen.xml", "<Par_Gen><Working_Mode>0</Working_Mode><MQTT_Password>pw</MQTT_Password></Par_Gen>");
    fs::permissions(dir / "project/ParGen.xml", fs::perms::owner_read | fs::perms::owner_write);
    const std::string leftover = "project/ParGen.xml.tmp99999999-1"; // of a process no longer running
    dir.write(leftover, "<Par_Gen><MQTT_Pass");

    const CliRun r = runCli("resave " + (dir / "project").string());
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(dir.read("project/ParGen.xml").find("<MQTT_Password>pw</MQTT_Password>"), std::string::npos);
    EXPECT_EQ(modeOf(dir / "project/ParGen.xml"), 0600u);
    EXPECT_FALSE(fs::exists(dir / leftover));
    EXPECT_TRUE(fs::is_symlink(dir / "project/MQTT_Set_Topic.xml"));
    EXPECT_NE(dir.read("project/shared/MQTT_Set_Topic.xml").find("<!--SW_VERSION = 1.023-->"), std::string::npos);
}

// A link that leads out of the project is refused, named with its target,
// and the file at its end is left as it was.
TEST(Cli, ResaveRefusesALinkThatLeadsOutOfTheProject) {
    tessarel::test::TempDir dir;
    fs::create_directories(dir / "project");
    const std::string outside = "<MQTT_Set_Topic><MQTT_Publish/><MQTT_Subscribe/></MQTT_Set_Topic>";
    dir.write("elsewhere/MQTT_Set_Topic.xml", outside);
    fs::create_symlink("../elsewhere/MQTT_Set_Topic.xml", dir / "project/MQTT_Set_Topic.xml");
    const CliRun r = runCli("resave " + (dir / "project").string());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("MQTT_Set_Topic.xml is a link that leads outside the project folder, to "
                         "../elsewhere/MQTT_Set_Topic.xml"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(dir.read("elsewhere/MQTT_Set_Topic.xml"), outside);
}

// The working mode decides how many publish topics survive a rewrite: when
// "ParGen.xml" exists but cannot be loaded, the topic file stays as it is.
TEST(Cli, ResaveLeavesTheTopicFileWhenTheWorkingModeCannotBeRead) {
    const std::string topics = "<MQTT_Set_Topic><MQTT_Publish><row Topic=\"a\" Retained=\"Y\" QoS=\"0\" Mnemonic=\"m\"/>"
                               "<row Topic=\"b\" Retained=\"Y\" QoS=\"0\" Mnemonic=\"m\"/></MQTT_Publish>"
                               "<MQTT_Subscribe/></MQTT_Set_Topic>";
    struct Case {
        const char* parGen; // nullptr: a folder
        const char* reason;
    } cases[] = {
        {"<Par_Gen><Working_Mode>1</Working_Mode>", "not well-formed XML: "},
        {nullptr, "ParGen.xml is a folder, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        tessarel::test::TempDir dir;
        if (c.parGen) dir.write("ParGen.xml", c.parGen);
        else fs::create_directory(dir / "ParGen.xml");
        dir.write("MQTT_Set_Topic.xml", topics);
        const CliRun r = runCli("resave " + dir.path().string());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.out.find("MQTT_Set_Topic.xml: not rewritten: the working mode cannot be read from ParGen.xml: " +
                             std::string(c.reason)),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(dir.read("MQTT_Set_Topic.xml"), topics);
    }
    // No parameter file, or one without the mode: the default mode, which
    // keeps every topic (the parameter file is rewritten with it first).
    for (const char* parGen : {static_cast<const char*>(nullptr), "<Par_Gen/>"}) {
        tessarel::test::TempDir dir;
        if (parGen) dir.write("ParGen.xml", parGen);
        dir.write("MQTT_Set_Topic.xml", topics);
        const CliRun r = runCli("resave " + dir.path().string());
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_NE(dir.read("MQTT_Set_Topic.xml").find("Topic=\"b\""), std::string::npos);
    }
}

// A value of a project file repeated in a message reaches the terminal with
// its control characters written out: it cannot set the window title, move
// the cursor or send any other sequence.
TEST(Cli, ControlCharactersOfProjectValuesAreWrittenOut) {
    tessarel::test::TempDir dir;
    dir.write("ParGen.xml", "<Par_Gen><Meter_Baud>&#27;]0;TITLE&#7;\xC2\x9B" "2J</Meter_Baud></Par_Gen>");
    const CliRun r = runCli("compile " + dir.path().string());
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("\"\\x1B]0;TITLE\\x07\\u{9B}2J\""), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1B'), std::string::npos);
    EXPECT_EQ(r.out.find('\x07'), std::string::npos);
    EXPECT_EQ(r.out.find("\xC2\x9B"), std::string::npos);
}
