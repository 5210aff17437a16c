// The memory map of a compiled image: figures from the compile, what the
// compile leaves out, the picture, and the map subcommand.
#include "image/MemoryMap.h"

#include "ImageTestSupport.h"
#include "support/CliRun.h"
#include "support/LargestProject.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// The blocks' bytes, each once, follow one another to the end of bank 2.
void expectContiguous(const image::MemoryMap& map) {
    // Blocks marked sameBytes describe bytes counted by another block, so they are skipped. Every
    // other block must start where the previous one ended, and the last must end at bank2Size.
    std::uint32_t next = image::kBank2Address;
    for (const auto& b : map.blocks) {
        if (b.sameBytes) continue;
        EXPECT_EQ(b.address, next) << b.name;
        next = static_cast<std::uint32_t>(b.address + b.size);
    }
    EXPECT_EQ(next - image::kBank2Address, map.bank2Size);
}

// A missing name throws, which gtest reports as a failure of the calling test.
const image::MapBlock& block(const image::MemoryMap& map, const std::string& name) {
    for (const auto& b : map.blocks)
        if (b.name == name) return b;
    throw std::runtime_error("no block " + name);
}

} // namespace

// With no project files the M-Bus block is only its 13-byte header, the MQTT block begins right
// after it, and nothing is reported as left out.
TEST(MemoryMap, EmptyProject) {
    ProjectDir p;
    const auto image = p.compile();
    const auto map = image::Memory_Map(image);
    EXPECT_EQ(map.bank2Size, image.bank2.size());
    EXPECT_EQ(map.bank2Size, 3072u + 13u + 221u);
    expectContiguous(map);
    EXPECT_EQ(block(map, "wireless meter table").used, 0u);
    EXPECT_EQ(block(map, "M-Bus block").size, 13u);
    EXPECT_EQ(block(map, "M-Bus block").capacity, 131072u);
    EXPECT_EQ(block(map, "M-Bus block: wired nodes").used, 0u);
    EXPECT_EQ(block(map, "MQTT block: publish topics").capacity, 1024u);
    EXPECT_EQ(block(map, "MQTT block").address, 0x80C00u + 13u);
    EXPECT_TRUE(map.leftOut.empty());
    EXPECT_NE(image::Memory_Map_Text(map).find("left out: nothing"), std::string::npos);
}

// The largest project fills 32 wireless nodes, 200 wired nodes and 1024 publish topics of 49 bytes
// each. The MQTT length must equal the sum of the MQTT block, its two string areas and the topic
// table.
TEST(MemoryMap, LargestProjectFillsItsCapacities) {
    largest::LargestProject project;
    const auto result = image::Compile_Image(project.folder);
    ASSERT_TRUE(result.ok()) << result.error;
    const auto map = image::Memory_Map(*result.image);
    EXPECT_EQ(map.bank2Size, result.image->bank2.size());
    expectContiguous(map);
    EXPECT_EQ(block(map, "wireless meter table").used, 32u);
    EXPECT_EQ(block(map, "M-Bus block: wired nodes").used, 200u);
    EXPECT_EQ(block(map, "M-Bus block").size, result.image->mbusLength);
    EXPECT_GT(block(map, "M-Bus block").size, 131072u - 40u); // within a variable record of full
    EXPECT_LE(block(map, "M-Bus block").size, 131072u);
    EXPECT_EQ(block(map, "MQTT block: publish topics").used, 1024u);
    EXPECT_EQ(block(map, "MQTT block: publish topics").size, 1024u * 49u);
    EXPECT_EQ(block(map, "MQTT block").size + block(map, "string area: settings").size +
                  block(map, "MQTT block: publish topics").size + block(map, "string area: topics").size,
              result.image->mqttLength);

    // The picture: well-formed, every block named, one bar per block.
    const std::string svg = image::Memory_Map_Svg(map);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(svg.c_str())) << svg.substr(0, 200);
    EXPECT_STREQ(doc.first_child().name(), "svg");
    for (const auto& b : map.blocks) EXPECT_NE(svg.find(b.name), std::string::npos) << b.name;
}

// Nodes are numbered across all nodes in the file. A disabled node is not listed, but an enabled
// node without an enabled variable is, whatever its bus.
TEST(MemoryMap, ListsWhatTheCompileLeavesOut) {
    ProjectDir p;
    p.parGen({{"Meter_Present", "1"}, {"wMBus_Present", "1"}, {"Working_Mode", "0"}});
    p.network(wiredNode({{"ID_Primary", "1"}}, variable()) +                           // compiled
              wiredNode({{"ID_Primary", "2"}}, variable({{"Enable", "0"}})) +         // no enabled variable
              wirelessNode({{"wMBus_Add", "5"}}, "") +                                 // a meter without variables
              wiredNode({{"Enable_Node", "0"}}, ""));                                   // disabled: not a loss
    auto map = image::Memory_Map(p.compile());
    EXPECT_EQ(map.leftOut, (std::vector<std::string>{"node 2 (wired): no enabled variable",
                                                     "node 3 (wireless): no enabled variable"}));

    // Raw mode: one topic; a bus that is not present.
    p.parGen({{"Meter_Present", "0"}, {"wMBus_Present", "1"}, {"Working_Mode", "1"}});
    // Rewriting ParGen.xml in the same folder switches to raw mode, where nodes without variables
    // are kept. Only wired nodes 1 and 2, whose bus is now absent, and the two topics past the
    // single allowed one are listed.
    p.topics(publishRow("a") + publishRow("b") + publishRow("c"));
    map = image::Memory_Map(p.compile());
    EXPECT_EQ(map.leftOut,
              (std::vector<std::string>{"node 1 (wired): its bus is not present in the parameters",
                                        "node 2 (wired): its bus is not present in the parameters",
                                        "publish topics 2 to 3 of \"MQTT_Set_Topic.xml\": beyond the 1 topic of the "
                                        "working mode"}));
    EXPECT_EQ(block(map, "MQTT block: publish topics").capacity, 1u);
}

// The map subcommand prints text starting with "bank 2: " and writes the SVG named by --svg. A
// compile stop or a missing folder gives exit code 1.
TEST(MemoryMap, Subcommand) {
    ProjectDir p;
    p.parGen();
    const std::string svg = (p.path() / "map.svg").string();
    auto r = runCli("map " + p.path().string() + " --svg " + svg);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("bank 2: ", 0), 0u);
    EXPECT_NE(r.out.find("parameter block"), std::string::npos);
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(svg.c_str()));
    p.network("<Nodo Enable_Node=\"1\" MBus_Type=\"1\"><Variabile Enable=\"1\"/></Nodo>");
    p.parGen({{"Meter_Present", "1"}});
    r = runCli("map " + p.path().string());
    EXPECT_EQ(r.exitCode, 1); // a variable without its type stops the compile
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(runCli("map /no/such/folder").exitCode, 1);
}
