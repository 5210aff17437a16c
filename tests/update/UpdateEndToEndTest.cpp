// The whole road on loopback: a compiled project and a firmware image
// written by the updater into the simulated boot loader, compared byte for
// byte, with lost and damaged datagrams, a wrong protection code and a
// defective flash cell; and the updater program itself.
#include "sim/BootLoader.h"
#include "update/Updater.h"

#include "image/ImageTestSupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <array>
#include <cstdio>
#include <random>
#include <sys/wait.h>

namespace tessarel::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Turns file text into bytes so it can be compared with what the boot loader's memory returns.
Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A compiled project, a firmware image in the program folder's MASTER, the
// operation file beside them, and a boot loader on loopback.
struct Road {
    ProjectDir project;
    TempDir tool;
    std::string bank2, bank3, firmware;
    std::unique_ptr<sim::BootLoader> boot;

    // Builds a project of 40 meter variables, compiles it and writes bank2.bin and bank3.bin. It
    // then writes a 20000-byte firmware image, starts the simulated boot loader with the given
    // faults and writes the operation file for `option` and `readBack`. The operation file gets
    // the loader's real ports last, so every test reads a plan that points at this loader.
    explicit Road(sim::BootFaults faults = {}, int option = 0, bool readBack = true) {
        std::string vars;
        for (int i = 0; i < 40; ++i) vars += variable({{"VIF_ASCII", "m3"}, {"Topic", "0"}}, "21");
        project.parGen({{"Meter_Present", "1"}, {"MQTT_Server_URL", "broker.example"}});
        project.network(wiredNode({{"ID_Primary", "3"}}, vars));
        project.topics(publishRow("site/$ID$", {{"Template", "$VALUE$"}}, "energy"));
        EXPECT_EQ(image::Write_Bank_Files(project.compile(), project.path()), "");
        bank2 = project.read("bin/bank2.bin");
        bank3 = project.read("bin/bank3.bin");
        // A fixed seed makes the firmware image the same bytes on every run, so a failure can be
        // reproduced.
        std::mt19937 random(5280);
        firmware.resize(20000);
        // The cast keeps only the low byte of each 32-bit random value.
        for (auto& c : firmware) c = static_cast<char>(random());
        tool.write("MASTER/Sim5280.sim", firmware);

        boot = std::make_unique<sim::BootLoader>(faults);
        std::string error;
        // Ports 0 let the loader take free loopback ports, which port() and portSec() then report.
        EXPECT_TRUE(boot->start("127.0.0.1", 0, 0, error)) << error;
        EXPECT_EQ(update::Write_Update_File(tool / "Ethernet_Update.xml",
                                            {"127.0.0.1", option, readBack, tool / "MASTER", project.path()}),
                  "");
        // The boot loader listens on free ports of the loopback address, not on 2008 and 2007.
        edit([this](pugi::xml_node root) {
            for (auto op : root.child("Operations").children("Operation")) {
                op.child("Ope_Port").text().set(boot->port());
                op.child("Ope_Port_Sec").text().set(boot->portSec());
            }
        });
    }
    // Loads the operation file, lets `change` edit its root element and saves it. A failed ASSERT
    // returns only from edit, so a file that does not load is neither changed nor saved.
    void edit(const std::function<void(pugi::xml_node)>& change) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file((tool / "Ethernet_Update.xml").c_str()));
        change(doc.child("Ethernet_Update"));
        ASSERT_TRUE(doc.save_file((tool / "Ethernet_Update.xml").c_str()));
    }
    // A plan that cannot be read is recorded as a test failure, and an empty plan is returned so
    // the caller can still go on.
    update::UpdatePlan plan() const {
        update::PlanRead r = update::Read_Update_File(tool / "Ethernet_Update.xml");
        EXPECT_TRUE(r.plan) << r.error;
        return r.plan ? *r.plan : update::UpdatePlan{};
    }
    Bytes memory(std::uint32_t address, std::size_t length) const { return boot->read(address, length); }
};

TEST(UpdateEndToEnd, BanksAndFirmwareArriveByteForByteDespiteFaults) {
    struct Case {
        const char* what;
        sim::BootFaults faults;
    };
    const Case cases[] = {
        {"clean line", {}},
        {"10 % lost", {.dropShare = 0.10, .seed = 3, .stuckCell = {}}},
        {"10 % damaged", {.corruptShare = 0.10, .seed = 4, .stuckCell = {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Road road(c.faults);
        const update::UpdatePlan plan = road.plan();
        update::Updater updater(plan);
        std::size_t lastDone = 0, reports = 0;
        bool monotonic = true;
        // The callback checks that `done` never goes backwards and never exceeds `total`, and it
        // counts the reports.
        const std::string error = updater.run([&](const update::UpdateProgress& p) {
            monotonic = monotonic && p.done >= lastDone && p.done <= p.total;
            lastDone = p.done;
            ++reports;
        });
        ASSERT_EQ(error, "");
        EXPECT_TRUE(monotonic);
        EXPECT_GT(reports, 3u);
        // The start addresses are those of the operation file: bank2 at 0x80000, bank3 at 0x07000
        // and the firmware at 0x08000.
        EXPECT_EQ(road.memory(0x80000, road.bank2.size()), bytesOf(road.bank2));
        EXPECT_EQ(road.memory(0x07000, road.bank3.size()), bytesOf(road.bank3));
        EXPECT_EQ(road.memory(0x08000, road.firmware.size()), bytesOf(road.firmware));
        // The firmware's check record and the internal data of the bank 3 operation.
        Bytes css{0x02};
        // The check record is the command byte 0x02 followed by three 4-byte little-endian fields:
        // start address, length and CRC-32 of the image. That makes 13 bytes, expected at the CSS
        // address 0x07A00.
        update::putLE(css, 0x8000, 4);
        update::putLE(css, static_cast<std::uint32_t>(road.firmware.size()), 4);
        update::putLE(css, update::crc32(bytesOf(road.firmware)), 4);
        EXPECT_EQ(road.memory(0x07A00, css.size()), css);
        // The bank 3 operation's internal data 00 00 00 01 must sit at its WID address 0x78200.
        EXPECT_EQ(road.memory(0x78200, 4), (Bytes{0, 0, 0, 1}));
        EXPECT_EQ(road.boot->applicationStarts(), 1); // after bank 2 only
        // Injected faults and resends are required only in cases that set a drop or damage share.
        if (c.faults.dropShare > 0 || c.faults.corruptShare > 0) {
            EXPECT_GT(road.boot->faulted(), 0u);
            EXPECT_GT(updater.resent(), 0u);
        }
    }
}

// Each case spoils one thing, and the error must begin with the expected text. Comparing only a
// prefix lets messages end in details that change from run to run, such as the byte read back or
// the port.
TEST(UpdateEndToEnd, RefusalsAndDefectsNameTheOperationTheAddressAndTheCause) {
    struct Case {
        const char* what;
        sim::BootFaults faults;
        bool readBack;
        std::function<void(Road&)> spoil;
        std::string message;
    };
    const Case cases[] = {
        {"wrong protection code", {}, true,
         [](Road& r) {
             r.edit([](pugi::xml_node root) { root.child("Protections").child("Protection").text().set("0x000"); });
         },
         "Operation 1 of 3 (Sim5280.sim to 0x08000) failed at address 0x78000: the boot loader refused the protection codes."},
        {"defective cell found by the read-back", {.stuckCell = 0x08010}, true, {},
         "Operation 1 of 3 (Sim5280.sim to 0x08000) failed at address 0x08000: read back 0xFF at 0x08010 where "},
        {"defective cell found by the check record", {.stuckCell = 0x08010}, false, {},
         "Operation 1 of 3 (Sim5280.sim to 0x08000) failed at address 0x07A00: the check sum of the written memory differs."},
        {"nobody listens", {}, true,
         [](Road& r) { r.boot->stop(); },
         "Operation 1 of 3 (Sim5280.sim to 0x08000) failed at address 0x08000: no answer from 127.0.0.1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Road road(c.faults, 0, c.readBack);
        // The stuck cell 0x08010 lies at offset 0x10 of the image written at 0x08000. A cell stuck
        // at 0xFF goes unnoticed if the image already holds 0xFF there, so that byte is changed.
        if (road.firmware[0x10] == '\xFF') road.firmware[0x10] = 0; // the defective cell must matter
        // Written back unconditionally, because Road wrote the image before the change above.
        road.tool.write("MASTER/Sim5280.sim", road.firmware);
        if (c.spoil) c.spoil(road);
        update::TransferOptions quick;
        quick.maxTimeout = std::chrono::milliseconds(100); // a silent boot loader ends the test sooner
        update::Updater updater(road.plan(), quick);
        const std::string error = updater.run();
        // substr keeps the comparison to the length of the expected text, even if the error is
        // shorter.
        EXPECT_EQ(error.substr(0, c.message.size()), c.message) << error;
        // Nothing of the configuration was written.
        EXPECT_EQ(road.memory(0x80000, 16), Bytes(16, 0xFF));
    }
}

// Option 2 writes only the two banks, so the dump must hold the banks and the internal data but no
// firmware.
TEST(UpdateEndToEnd, MemoryDumpHoldsWhatWasWritten) {
    Road road({}, 2);
    ASSERT_EQ(update::Updater(road.plan()).run(), "");
    TempDir dump;
    ASSERT_EQ(road.boot->dump(dump.path()), "");
    // Each dump file is named after its start address as eight hex digits.
    EXPECT_EQ(dump.read("0x00080000.bin"), road.bank2);
    EXPECT_EQ(dump.read("0x00007000.bin"), road.bank3);
    EXPECT_EQ(dump.read("0x00078200.bin"), std::string("\0\0\0\1", 4));
    const std::string flash = dump.read("flash.bin");
    // flash.bin is the whole flash, Update's Flash_Size bytes long, with the banks at their
    // addresses.
    ASSERT_EQ(flash.size(), update::Flash_Size);
    EXPECT_EQ(flash.substr(0x80000, road.bank2.size()), road.bank2);
    EXPECT_EQ(flash.substr(0x8000, 16), std::string(16, '\xFF')); // no firmware with option 2
}

// The updater program, run as the tool runs it but on the terminal.
struct ProgramRun {
    int exitCode;
    std::string out;
};
// Runs the updater program with stderr merged into stdout and reads all of its output until fread
// returns 0. If the program did not end normally the exit code is -1; otherwise it is the
// program's own status.
ProgramRun runUpdater(const fs::path& file) {
    const std::string cmd = std::string(TESSAREL_UPDATER_PATH) + " --no-window --file '" + file.string() + "' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf{};
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    const int status = ::pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// The same Road serves a successful run first and then, after the protection code is changed, a
// run the loader refuses with exit status 1.
TEST(UpdaterProgram, ExitsZeroOnlyWhenEveryOperationSucceeded) {
    Road road;
    const ProgramRun ok = runUpdater(road.tool / "Ethernet_Update.xml");
    EXPECT_EQ(ok.exitCode, 0) << ok.out;
    EXPECT_NE(ok.out.find("Update completed: 3 operation(s) written"), std::string::npos) << ok.out;
    EXPECT_EQ(road.memory(0x80000, road.bank2.size()), bytesOf(road.bank2));

    road.edit([](pugi::xml_node root) { root.child("Protections").child("Protection").text().set("0x001"); });
    const ProgramRun refused = runUpdater(road.tool / "Ethernet_Update.xml");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.out.find("refused the protection codes"), std::string::npos) << refused.out;
}

// A plan whose named file is missing must end with status 2 before any datagram reaches the
// loader, as received() shows. An operation file that does not exist gives the same status.
TEST(UpdaterProgram, NothingIsSentWithoutEveryFile) {
    Road road;
    fs::remove(road.project / "bin" / "bank2.bin");
    const ProgramRun r = runUpdater(road.tool / "Ethernet_Update.xml");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.out.find("bank2.bin\" is missing or cannot be read"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Nothing was sent."), std::string::npos);
    EXPECT_EQ(road.boot->received(), 0u);

    const ProgramRun missing = runUpdater(road.tool / "nowhere.xml");
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.out.find("does not exist"), std::string::npos) << missing.out;
}

} // namespace
} // namespace tessarel::test
