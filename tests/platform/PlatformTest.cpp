#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/SerialPorts.h"

#include "TempDir.h"

#include <gtest/gtest.h>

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
