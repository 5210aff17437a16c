#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Icmp.h"
#include "platform/Process.h"
#include "platform/SerialPorts.h"
#include "platform/Udp.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace tessarel::platform;
using tessarel::test::TempDir;

TEST(Files, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
    TempDir dir;
    dir.write("f.xml", "old content that is longer");
    ASSERT_EQ(writeFileAtomic(dir / "f.xml", "new"), "");
    EXPECT_EQ(dir.read("f.xml"), "new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    EXPECT_NE(writeFileAtomic(dir / "missing/f.xml", "x"), "");
    EXPECT_EQ(readFile(dir / "f.xml"), "new");
    EXPECT_FALSE(readFile(dir / "none"));
}

namespace {
namespace fs = std::filesystem;

unsigned modeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : ~0u;
}

void makePipe(const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }
} // namespace

TEST(Files, ReadsRegularFilesOnlyAndNeverBlocks) {
    TempDir dir;
    dir.write("file.xml", "content");
    fs::create_directory(dir / "folder.xml");
    makePipe(dir / "pipe.xml");
    fs::create_symlink("file.xml", dir / "link.xml");
    fs::create_symlink("folder.xml", dir / "folderlink.xml");
    fs::create_symlink("nowhere.xml", dir / "dangling.xml");
    struct Case {
        const char* name;
        bool found;
        std::optional<std::string> bytes;
        std::string error;
    } cases[] = {
        {"file.xml", true, "content", ""},
        {"link.xml", true, "content", ""},
        {"missing.xml", false, std::nullopt, ""},
        {"dangling.xml", false, std::nullopt, ""},
        {"folder.xml", true, std::nullopt, "folder.xml is a folder, not a file"},
        {"folderlink.xml", true, std::nullopt, "folderlink.xml is a folder, not a file"},
        {"pipe.xml", true, std::nullopt, "pipe.xml is not a regular file"},
    };
    for (const Case& c : cases) {
        const FileRead r = readRegularFile(dir / c.name);
        EXPECT_EQ(r.found, c.found) << c.name;
        EXPECT_EQ(r.bytes, c.bytes) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_EQ(readFile(dir / c.name), c.bytes) << c.name;
    }
    EXPECT_EQ(readRegularFile(dir / "file.xml", 7).bytes, "content");
    EXPECT_EQ(readRegularFile(dir / "file.xml", 6).error, "file.xml is too large: 7 bytes (at most 6 are read)");
}

TEST(Files, RefusesAFileOverTheBoundWithoutReadingIt) {
    TempDir dir;
    dir.write("big.xml", "");
    fs::resize_file(dir / "big.xml", kMaxProjectFileBytes + 1); // sparse: nothing to read but zeros
    const FileRead r = readRegularFile(dir / "big.xml");
    EXPECT_TRUE(r.found);
    EXPECT_FALSE(r.bytes);
    EXPECT_EQ(r.error, "big.xml is too large: 8388609 bytes (at most 8388608 are read)");
}

TEST(Files, AtomicWriteKeepsPermissionsAndReplacesTheFileALinkPointsTo) {
    TempDir dir;
    for (unsigned mode : {0600u, 0640u, 0604u}) {
        dir.write("f.xml", "old");
        fs::permissions(dir / "f.xml", static_cast<fs::perms>(mode));
        ASSERT_EQ(writeFileAtomic(dir / "f.xml", "new"), "");
        EXPECT_EQ(dir.read("f.xml"), "new");
        EXPECT_EQ(modeOf(dir / "f.xml"), mode) << std::oct << mode;
    }
    // A new file gets the mode asked for.
    ASSERT_EQ(writeFileAtomic(dir / "private.xml", "secret", kPrivateFileMode), "");
    EXPECT_EQ(modeOf(dir / "private.xml"), 0600u);

    // Links: the file at the end of the chain is replaced, the links stay.
    fs::create_directory(dir / "shared");
    dir.write("shared/real.xml", "old");
    fs::permissions(dir / "shared/real.xml", static_cast<fs::perms>(0600));
    fs::create_symlink("shared/real.xml", dir / "hop.xml");
    fs::create_symlink(dir / "hop.xml", dir / "link.xml");
    ASSERT_EQ(writeFileAtomic(dir / "link.xml", "via link"), "");
    EXPECT_TRUE(fs::is_symlink(dir / "link.xml"));
    EXPECT_TRUE(fs::is_symlink(dir / "hop.xml"));
    EXPECT_EQ(dir.read("shared/real.xml"), "via link");
    EXPECT_EQ(modeOf(dir / "shared/real.xml"), 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "shared"), {}), 1);
    // A link to a file not yet there creates that file.
    fs::create_symlink("shared/later.xml", dir / "later.xml");
    ASSERT_EQ(writeFileAtomic(dir / "later.xml", "made", kPrivateFileMode), "");
    EXPECT_TRUE(fs::is_symlink(dir / "later.xml"));
    EXPECT_EQ(dir.read("shared/later.xml"), "made");
    // A loop of links is refused.
    fs::create_symlink("loop2.xml", dir / "loop1.xml");
    fs::create_symlink("loop1.xml", dir / "loop2.xml");
    EXPECT_NE(writeFileAtomic(dir / "loop1.xml", "x"), "");
}

TEST(Files, AtomicWriteLeavesAFolderOrPipeInTheFilesPlaceAlone) {
    TempDir dir;
    fs::create_directories(dir / "folder.xml/inside");
    makePipe(dir / "pipe.xml");
    EXPECT_EQ(writeFileAtomic(dir / "folder.xml", "x"), "folder.xml is a folder, not a file");
    EXPECT_EQ(writeFileAtomic(dir / "pipe.xml", "x"), "pipe.xml is not a regular file");
    EXPECT_TRUE(fs::is_directory(dir / "folder.xml/inside"));
    EXPECT_TRUE(fs::is_fifo(dir / "pipe.xml"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2); // no temporary file left
}

TEST(Files, AtomicWriteRemovesLeftoversOfStoppedWritesOfTheSameFile) {
    TempDir dir;
    // No process has a number this high (the kernel's limit is 2^22).
    const std::string gone = "99999999";
    const std::string running = std::to_string(::getpid());
    const std::vector<std::string> removed = {"f.xml.tmp" + gone + "-1", "f.xml.tmp" + gone + "-12",
                                              "f.xml.tmp99999999999999999999-3"};
    const std::vector<std::string> kept = {
        "f.xml.tmp" + running + "-999", // a write of a running process may still be renamed
        "g.xml.tmp" + gone + "-1",      // another file's
        "f.xml.tmp", "f.xml.tmp-1", "f.xml.tmp" + gone + "-", "f.xml.tmpx-1", "f.xml.tmp" + gone + "-1.bak",
        "f.xml.bak", "af.xml.tmp" + gone + "-1",
    };
    for (const auto& name : removed) dir.write(name, "half");
    for (const auto& name : kept) dir.write(name, "keep");
    ASSERT_EQ(writeFileAtomic(dir / "f.xml", "new"), "");
    for (const auto& name : removed) EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const auto& name : kept) EXPECT_EQ(dir.read(name), "keep") << name;
    EXPECT_EQ(dir.read("f.xml"), "new");
}

TEST(Files, FilesWrittenTogetherAreAllFlushedBeforeAnyIsReplaced) {
    TempDir dir;
    dir.write("a.bin", "old a");
    dir.write("b.bin", "old b");
    std::size_t failed = 99;
    // The second cannot be written: the first keeps its old content.
    const FileContent blocked[] = {{dir / "a.bin", "new a"}, {dir / "missing/b.bin", "new b"}};
    EXPECT_NE(writeFilesAtomic(blocked, &failed), "");
    EXPECT_EQ(failed, 1u);
    EXPECT_EQ(dir.read("a.bin"), "old a");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2);
    const FileContent both[] = {{dir / "a.bin", "new a"}, {dir / "b.bin", "new b"}};
    ASSERT_EQ(writeFilesAtomic(both), "");
    EXPECT_EQ(dir.read("a.bin"), "new a");
    EXPECT_EQ(dir.read("b.bin"), "new b");
}

TEST(Process, SplitsCommandLinesLikeTheUpdater) {
    using V = std::vector<std::string>;
    EXPECT_EQ(splitCommandLine(""), V{});
    EXPECT_EQ(splitCommandLine("  a  b "), (V{"a", "b"}));
    EXPECT_EQ(splitCommandLine("\"C:\\a b\\x.xml\" -q"), (V{"C:\\a b\\x.xml", "-q"}));
    EXPECT_EQ(splitCommandLine("\"\""), V{""});
    EXPECT_EQ(splitCommandLine("\"say \"\"hi\"\"\""), V{"say \"hi\""});
}

TEST(SerialPorts, ListsPresentDevicesInOrder) {
    TempDir dir;
    for (const char* n : {"ttyUSB1", "ttyS10", "ttyS2", "ttyACM0", "tty", "ttyUSBx", "console", "ttyS"}) dir.write(n, "");
    auto ports = listSerialPorts(dir.path());
    std::vector<std::string> expected;
    for (const char* n : {"ttyS2", "ttyS10", "ttyUSB1", "ttyACM0"}) expected.push_back((dir / n).string());
    EXPECT_EQ(ports, expected);
    EXPECT_TRUE(listSerialPorts(dir / "none").empty());
}

TEST(Folders, TheDataFolderIsBesideTheProgramUnlessInstalledOrReadOnly) {
    using tessarel::platform::dataFolderFor;
    struct Case {
        const char* program;
        bool writable;
        const char* xdg;
        const char* expected;
    } cases[] = {
        {"/home/u/tessarel/build", true, "", "/home/u/tessarel/build"},
        {"/home/u/tessarel/build", true, "/x/data", "/home/u/tessarel/build"},
        {"/opt/tessarel", false, "", "/home/u/.local/share/tessarel"},
        {"/usr/bin", true, "", "/home/u/.local/share/tessarel"}, // even where root may write
        {"/usr/bin", false, "/x/data", "/x/data/tessarel"},
        {"/usr/bin", false, "relative/data", "/home/u/.local/share/tessarel"},
        {"/usr2/bin", true, "", "/usr2/bin"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dataFolderFor(c.program, c.writable, c.xdg, "/home/u"), std::filesystem::path(c.expected)) << c.program;
}

TEST(Udp, TakesDatagramsOnlyFromTheSenderItWasToldOf) {
    std::mutex mutex;
    std::vector<std::uint8_t> got;
    UdpSocket receiver([&](std::span<const std::uint8_t> d) {
        std::lock_guard lock(mutex);
        got.insert(got.end(), d.begin(), d.end());
    });
    ASSERT_TRUE(receiver.open(0, nullptr, "127.0.0.1"));
    UdpSocket converter([](std::span<const std::uint8_t>) {}), other([](std::span<const std::uint8_t>) {});
    ASSERT_TRUE(converter.open(0, nullptr, "127.0.0.2"));
    ASSERT_TRUE(other.open(0, nullptr, "127.0.0.3"));
    receiver.acceptOnlyFrom("127.0.0.2", {converter.localPort()});
    const std::uint8_t a[] = {1}, b[] = {2};
    ASSERT_TRUE(other.send("127.0.0.1", receiver.localPort(), b));
    ASSERT_TRUE(converter.send("127.0.0.1", receiver.localPort(), a));
    auto taken = [&] {
        std::lock_guard lock(mutex);
        return got.size();
    };
    for (int i = 0; i < 200 && receiver.foreignDropped() + taken() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::lock_guard lock(mutex);
    EXPECT_EQ(got, std::vector<std::uint8_t>{1});
    EXPECT_EQ(receiver.foreignDropped(), 1u);
}

// The reply matching of the echo exchange: only the reply to this request,
// from the host asked, counts.
TEST(Icmp, OnlyTheReplyToThisRequestFromTheHostAskedCounts) {
    const std::vector<std::uint8_t> request = {8, 0, 0, 0, 0x12, 0x34, 0x00, 0x07, 'p', 'i', 'n', 'g'};
    std::vector<std::uint8_t> reply = request;
    reply[0] = 0; // echo reply
    auto with = [&](std::size_t at, std::uint8_t b) {
        auto r = reply;
        r[at] = b;
        return r;
    };
    // A raw socket delivers the IP header too: IPv4, five words.
    auto behindIp = [](std::vector<std::uint8_t> icmp) {
        std::vector<std::uint8_t> d(20, 0);
        d[0] = 0x45;
        d.insert(d.end(), icmp.begin(), icmp.end());
        return d;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> received;
        bool raw;
        bool fromHost;
        bool taken;
    };
    const Case cases[] = {
        {"the reply", reply, false, true, true},
        {"the reply behind its IP header", behindIp(reply), true, true, true},
        {"another host's reply", reply, false, false, false},
        {"another sequence number", with(7, 0x08), false, true, false},
        {"another identifier on a raw socket", behindIp(with(5, 0x35)), true, true, false},
        {"another identifier on the datagram socket (it sets its own)", with(5, 0x35), false, true, true},
        {"other data", with(11, 'x'), false, true, false},
        {"a request, not a reply", request, false, true, false},
        {"cut short", std::vector<std::uint8_t>(reply.begin(), reply.begin() + 6), false, true, false},
        {"an IP header longer than the datagram", {0x4F, 0, 0}, true, true, false},
        {"nothing", {}, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Is_Echo_Reply(c.received, c.raw, c.fromHost, request), c.taken);
    }
}
