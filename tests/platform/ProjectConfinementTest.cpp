// A project folder received from someone else is data: links inside it
// cannot lead a read or a write out of it, and the files that hold secrets
// are written for their owner alone.
#include "TempDir.h"
#include "support/LargestProject.h"

#include "image/CompileError.h"
#include "image/MqttBlock.h"
#include "image/UCompile.h"
#include "mbus/Network.h"
#include "params/ParGenFile.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "shell/LanguageTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace tessarel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

unsigned modeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

const fs::path kExample = fs::path(TESSAREL_SOURCE_DIR) / "examples/building/Building";

// A copy of the example project in `dir`/"project", with a "victim" folder
// beside it holding a script and a secret that links may point at.
fs::path makeProject(const TempDir& dir) {
    const fs::path project = dir / "project";
    fs::create_directories(project / "bin");
    for (const char* name : {"ParGen.xml", "M_Bus.xml", "MQTT_Set_Topic.xml"})
        fs::copy_file(kExample / name, project / name);
    dir.write("victim/rc.sh", "#!/bin/sh\necho hello\n");
    fs::permissions(dir / "victim/rc.sh", fs::perms(0755));
    dir.write("victim/id_ed25519", "-----BEGIN OPENSSH PRIVATE KEY-----\nsecret\n-----END OPENSSH PRIVATE KEY-----\n");
    return project;
}

struct LinkCase {
    const char* name;
    // Puts the link in place; returns the file the operation must leave alone.
    std::function<fs::path(const TempDir&, const fs::path& project)> arrange;
    // Runs the operation; returns its message (empty: it went through).
    std::function<std::string(const fs::path& project)> run;
    const char* namedInMessage; // the link the refusal names
};

std::string compileAndWrite(const fs::path& project) {
    const image::CompileResult r = image::Compile_Image(project);
    if (!r.ok()) return r.error;
    return image::Write_Bank_Files(*r.image, project);
}

TEST(ProjectConfinement, ALinkThatLeadsOutOfTheProjectIsRefusedAndNothingIsWritten) {
    const LinkCase cases[] = {
        {"bank file linked to a script outside",
         [](const TempDir& d, const fs::path& p) {
             fs::create_symlink("../../victim/rc.sh", p / "bin/bank2.bin");
             return d / "victim/rc.sh";
         },
         compileAndWrite, "bin/bank2.bin"},
        {"bin folder linked to a folder outside",
         [](const TempDir& d, const fs::path& p) {
             fs::remove(p / "bin");
             fs::create_symlink(d / "victim", p / "bin");
             return d / "victim/rc.sh";
         },
         compileAndWrite, "bin"},
        {"ParGen.xml linked outside, saved",
         [](const TempDir& d, const fs::path& p) {
             fs::remove(p / "ParGen.xml");
             fs::create_symlink("../victim/rc.sh", p / "ParGen.xml");
             return d / "victim/rc.sh";
         },
         [](const fs::path& p) { return params::saveParGen(params::defaultParSet(), p / "ParGen.xml"); },
         "ParGen.xml"},
        {"ParGen.xml linked outside, loaded",
         [](const TempDir& d, const fs::path& p) {
             fs::remove(p / "ParGen.xml");
             fs::create_symlink(d / "victim/id_ed25519", p / "ParGen.xml");
             return d / "victim/id_ed25519";
         },
         [](const fs::path& p) { return params::loadParGen(p / "ParGen.xml").error; }, "ParGen.xml"},
        {"M_Bus.xml linked outside, saved",
         [](const TempDir& d, const fs::path& p) {
             fs::remove(p / "M_Bus.xml");
             fs::create_symlink("../victim/rc.sh", p / "M_Bus.xml");
             return d / "victim/rc.sh";
         },
         [](const fs::path& p) { return mbus::Save_Network({}, p / "M_Bus.xml"); }, "M_Bus.xml"},
        {"certificate linked to a private key outside",
         [](const TempDir& d, const fs::path& p) {
             fs::create_directories(p / "Certificates");
             fs::create_symlink("../../victim/id_ed25519", p / "Certificates/ca.pem");
             return d / "victim/id_ed25519";
         },
         [](const fs::path& p) {
             try {
                 return "read: " + image::Certificate_Text("ca.pem", p);
             } catch (const image::CompileError& e) {
                 return std::string(e.what());
             }
         },
         "Certificates/ca.pem"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path project = makeProject(dir);
        const fs::path untouched = c.arrange(dir, project);
        const std::string before = dir.read(fs::relative(untouched, dir.path()));
        const unsigned modeBefore = modeOf(untouched);
        const std::string message = c.run(project);
        EXPECT_NE(message.find(c.namedInMessage), std::string::npos) << message;
        EXPECT_NE(message.find("outside the project folder"), std::string::npos) << message;
        EXPECT_EQ(message.find("secret"), std::string::npos) << message;
        EXPECT_EQ(dir.read(fs::relative(untouched, dir.path())), before);
        EXPECT_EQ(modeOf(untouched), modeBefore);
        EXPECT_FALSE(fs::exists(project / "bin/bank3.bin")) << "half a pair was written";
    }
}

TEST(ProjectConfinement, LinksThatStayInsideTheProjectKeepWorking) {
    TempDir dir;
    const fs::path project = makeProject(dir);
    fs::create_directories(project / "store");
    dir.write("project/store/bank2.bin", "old");
    fs::create_symlink("../store/bank2.bin", project / "bin/bank2.bin");
    fs::rename(project / "M_Bus.xml", project / "store/M_Bus.xml");
    fs::create_symlink("store/M_Bus.xml", project / "M_Bus.xml");

    EXPECT_EQ(compileAndWrite(project), "");
    EXPECT_TRUE(fs::is_symlink(project / "bin/bank2.bin"));
    EXPECT_GT(fs::file_size(project / "store/bank2.bin"), 2048u) << "the file at the end of the link is replaced";
    const mbus::NetworkLoad load = mbus::Load_Network(project / "M_Bus.xml");
    EXPECT_TRUE(load.fileExists);
    EXPECT_EQ(load.error, "");
}

TEST(ProjectConfinement, ALinkSwappedInAfterTheCheckIsNotFollowed) {
    // The open itself refuses a link at the resolved name: what a swap between
    // the check and the open would leave there.
    TempDir dir;
    const fs::path project = makeProject(dir);
    fs::create_symlink("../victim/id_ed25519", project / "swapped.pem");
    EXPECT_NE(platform::outsideFolder(project / "swapped.pem", project), "");
    const platform::FileRead read = platform::readRegularFile(project / "swapped.pem", 4096, project);
    EXPECT_FALSE(read.bytes);
}

TEST(ProjectConfinement, FilesWithSecretsAreWrittenForTheirOwnerOnly) {
    TempDir dir;
    const fs::path project = makeProject(dir);
    fs::remove_all(project / "bin");
    fs::create_directory(project / "bin");
    fs::permissions(project / "bin", fs::perms(0700));
    const mode_t old = ::umask(022);
    EXPECT_EQ(compileAndWrite(project), "");
    const mbus::NetworkLoad net = mbus::Load_Network(project / "M_Bus.xml");
    fs::remove(project / "M_Bus.xml");
    EXPECT_EQ(mbus::Save_Network(net.nodes, project / "M_Bus.xml"), "");
    ::umask(old);
    EXPECT_EQ(modeOf(project / "bin/bank2.bin"), 0600u);
    EXPECT_EQ(modeOf(project / "bin/bank3.bin"), 0600u);
    EXPECT_EQ(modeOf(project / "M_Bus.xml"), 0600u);

    // The mode the owner gave an existing file is kept.
    fs::permissions(project / "bin/bank2.bin", fs::perms(0640));
    EXPECT_EQ(compileAndWrite(project), "");
    EXPECT_EQ(modeOf(project / "bin/bank2.bin"), 0640u);
}

TEST(ProjectConfinement, TheLanguageNameIsAPlainNameOfTheLanguageFolder) {
    TempDir dir;
    dir.write("LANGUAGE/English.lng", "");
    dir.write("LANGUAGE/Italiano.lng", "1\xB6Ciao\r\n");
    dir.write("elsewhere/Evil.lng", "1\xB6Pwned\r\n");
    fs::create_symlink("../elsewhere/Evil.lng", dir / "LANGUAGE/Linked.lng");
    struct Case {
        std::string name;
        std::string loaded;
    };
    const Case cases[] = {
        {"Italiano", "Italiano"},
        {(dir / "elsewhere/Evil").string(), "English"},
        {"../elsewhere/Evil", "English"},
        {"Linked", "English"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell::LanguageTable table;
        std::string name = c.name;
        table.Load_Language(dir / "LANGUAGE", name);
        EXPECT_EQ(name, c.loaded);
        EXPECT_NE(table[1], "Pwned");
    }
}

TEST(ProjectConfinement, WithoutAnAbsoluteHomeTheAccountsHomeFolderIsUsed) {
    // An unset or relative HOME would put the data folder under the current folder.
    EXPECT_EQ(platform::homeFolder("", "/home/ann"), "/home/ann");
    EXPECT_EQ(platform::homeFolder("relative/home", "/home/ann"), "/home/ann");
    EXPECT_EQ(platform::homeFolder("/srv/ann", "/home/ann"), "/srv/ann");
}

} // namespace
} // namespace tessarel

namespace tessarel {
namespace {
// The bound on a project file's size stays a few times the largest legal
// project's files as the windows write them, so that a file of empty
// elements cannot take gigabytes while it is parsed.
TEST(ProjectConfinement, TheFileSizeBoundIsAFewTimesTheLargestLegalProject) {
    test::largest::LargestProject largest;
    const mbus::NetworkLoad network = mbus::Load_Network(largest.folder / "M_Bus.xml");
    ASSERT_EQ(network.error, "");
    ASSERT_EQ(mbus::Save_Network(network.nodes, largest.folder / "M_Bus.xml"), "");
    std::uintmax_t largestFile = 0;
    for (const char* name : {"ParGen.xml", "M_Bus.xml", "MQTT_Set_Topic.xml"})
        largestFile = std::max(largestFile, std::filesystem::file_size(largest.folder / name));
    RecordProperty("largest_project_file_bytes", std::to_string(largestFile));
    EXPECT_GE(platform::kMaxProjectFileBytes, 3 * largestFile);
    EXPECT_LE(platform::kMaxProjectFileBytes, 12 * largestFile);
}
} // namespace
} // namespace tessarel
