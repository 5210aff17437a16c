#pragma once
// The layout of a compiled image: each block with its converter address, its
// size and its share of what the device holds, and what the compile left
// out; as text and as an SVG picture.
#include "image/UCompile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessarel::image {

enum class BlockKind { Parameters, WirelessTable, MBus, Mqtt, Strings };

struct MapBlock {
    std::string name;
    BlockKind kind;
    std::uint32_t address = 0; // converter address
    std::size_t size = 0;      // bytes
    std::size_t used = 0;      // of `capacity`, in `unit`
    std::size_t capacity = 0;
    std::string unit;          // "bytes", "meters", "nodes", "topics"
    bool sameBytes = false;    // another measure of the bytes of the row before
};

struct MemoryMap {
    std::size_t bank2Size = 0;
    std::size_t bank2Capacity = kBank2Capacity;
    std::vector<MapBlock> blocks; // in address order
    std::vector<std::string> leftOut;
};

MemoryMap Memory_Map(const Image& image);

// One line per block, then the capacities and what was left out.
std::string Memory_Map_Text(const MemoryMap& map);

// The same as a picture: the bank as a bar with its blocks to scale, then one
// bar per block against its capacity; colours by kind.
std::string Memory_Map_Svg(const MemoryMap& map);

} // namespace tessarel::image
