/*
 * Turns a compiled Image into a MemoryMap of rows, one per block or per measure of a block, and
 * renders that map as plain text or as an SVG picture. Memory_Map derives each row's converter
 * address from its bank-2 offset and uses the compile facts to cut the MQTT block into header,
 * settings strings, publish records and topic strings. Memory_Map_Text and Memory_Map_Svg only
 * read the map, so they can run in any order on the same map. The SVG leaves rows marked sameBytes
 * out of the scaled bank bar, so no bytes are drawn twice.
 */
#include "image/MemoryMap.h"

#include "image/MBusBlock.h"
#include "image/MqttBlock.h"

#include <algorithm>
#include <cstdio>

namespace tessarel::image {
namespace {

// Colour and legend label of one BlockKind.
struct KindLook {
    const char* colour;
    const char* label;
};

// Colour and legend text by kind.
constexpr KindLook kLooks[] = {
    {"#4e79a7", "parameters"},
    {"#f28e2b", "wireless meters"},
    {"#59a14f", "M-Bus network"},
    {"#b07aa1", "MQTT"},
    {"#9c755f", "texts"},
};

// Indexes kLooks by the enumerator's value, so kLooks must list its five entries in BlockKind
// order: Parameters, WirelessTable, MBus, Mqtt, Strings.
const KindLook& look(BlockKind k) { return kLooks[static_cast<int>(k)]; }

// Prints 0x and eight upper-case hex digits, e.g. 0x12AB0 gives "0x00012AB0"; the ten characters
// and the terminator fit in the 16-byte buffer.
std::string hex32(std::uint32_t v) {
    char t[16];
    std::snprintf(t, sizeof t, "0x%08X", v);
    return t;
}

// Prints one decimal and a percent sign, e.g. 3 of 8 gives "37.5 %"; a zero whole gives "0.0 %"
// instead of dividing by zero.
std::string percent(std::size_t part, std::size_t whole) {
    char t[32];
    std::snprintf(t, sizeof t, "%.1f %%", whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0);
    return t;
}

// Escapes the four characters that would break the SVG's double-quoted attributes or its element
// text; every other byte is copied as it is.
std::string escapeXml(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

// Rows come in address order: the parameters from the bank start, then the wireless table, then
// the M-Bus block twice (once in bytes, once in wired nodes), then the MQTT block cut into four
// parts that follow one another.
MemoryMap Memory_Map(const Image& image) {
    MemoryMap map;
    const CompileFacts& f = image.facts;
    map.bank2Size = image.bank2.size();
    map.leftOut = f.leftOut;
    // Converts a bank-2 offset into a converter address.
    const auto at = [](std::size_t offset) { return static_cast<std::uint32_t>(kBank2Address + offset); };
    // The parameter block fills everything before the wireless table, so its used and capacity
    // both equal that size (100 %).
    map.blocks.push_back({"parameter block", BlockKind::Parameters, at(0), kWirelessTableOffset, kWirelessTableOffset,
                          kWirelessTableOffset, "bytes"});
    // Counted in meters: the wireless node count against the 32 entries, while the size is the
    // whole table.
    map.blocks.push_back({"wireless meter table", BlockKind::WirelessTable, at(kWirelessTableOffset),
                          kWirelessTableSize, f.wirelessNodes, kWirelessTableEntries, "meters"});
    map.blocks.push_back({"M-Bus block", BlockKind::MBus, at(kMBusBlockOffset), image.mbusLength, image.mbusLength,
                          kMBusBlockCapacity, "bytes"});
    // The same bytes as the row before, counted in wired nodes; sameBytes keeps this row out of
    // the scaled bank bar.
    map.blocks.push_back({"M-Bus block: wired nodes", BlockKind::MBus, at(kMBusBlockOffset), image.mbusLength,
                          f.wiredNodes, kMaxWiredNodes, "nodes", true});
    // The MQTT block follows the M-Bus block directly.
    const std::size_t mqtt = kMBusBlockOffset + image.mbusLength;
    // The clamps keep each later subtraction from wrapping. records never exceeds mqttLength,
    // recordBytes never exceeds what is left after records, and header never exceeds records, so
    // texts below can't go negative.
    const std::size_t records = std::min<std::size_t>(f.mqttRecordsOffset, image.mqttLength);
    const std::size_t recordBytes = std::min(kPublishRecordSize * f.publishTopics, image.mqttLength - records);
    const std::size_t header = std::min<std::size_t>(kStringAreaOffset, records);
    // The fixed header before the string area, counted as its own capacity.
    map.blocks.push_back({"MQTT block", BlockKind::Mqtt, at(mqtt), header, header, header, "bytes"});
    map.blocks.push_back({"string area: settings", BlockKind::Strings, at(mqtt + header), records - header,
                          records - header, kBank2Capacity, "bytes"});
    map.blocks.push_back({"MQTT block: publish topics", BlockKind::Mqtt, at(mqtt + records), recordBytes,
                          f.publishTopics, f.topicExtent, "topics"});
    // Whatever of the block follows the publish records: the texts of those records.
    const std::size_t texts = image.mqttLength - records - recordBytes;
    map.blocks.push_back({"string area: topics", BlockKind::Strings, at(mqtt + records + recordBytes), texts, texts,
                          kBank2Capacity, "bytes"});
    return map;
}

// Writes the bank total first, then a header and one fixed-width row per block in map order, then
// the fixed bank-3 line and the left-out list.
std::string Memory_Map_Text(const MemoryMap& map) {
    std::string out = "bank 2: " + std::to_string(map.bank2Size) + " of " + std::to_string(map.bank2Capacity) +
                      " bytes (" + percent(map.bank2Size, map.bank2Capacity) + ")\n";
    char line[256];
    std::snprintf(line, sizeof line, "%-28s %-10s %8s  %s\n", "block", "address", "bytes", "share of capacity");
    out += line;
    for (const auto& b : map.blocks) {
        const std::string share = std::to_string(b.used) + " of " + std::to_string(b.capacity) + " " + b.unit + " (" +
                                  percent(b.used, b.capacity) + ")";
        // %-28s pads a name to 28 columns but does not cut a longer name, so a longer name pushes
        // the rest of its row to the right.
        std::snprintf(line, sizeof line, "%-28s %-10s %8zu  %s\n", b.name.c_str(), hex32(b.address).c_str(), b.size,
                      share.c_str());
        out += line;
    }
    out += "bank 3: 2048 bytes, the parameter block again\n";
    if (map.leftOut.empty()) {
        out += "left out: nothing\n";
    } else {
        out += "left out:\n";
        for (const auto& l : map.leftOut) out += "  " + l + "\n";
    }
    return out;
}

std::string Memory_Map_Svg(const MemoryMap& map) {
    constexpr int width = 760, left = 20, bar = 520, labelX = 20, rowHeight = 46;
    const int height = 110 + rowHeight * static_cast<int>(map.blocks.size()) + 24 * static_cast<int>(map.leftOut.size()) + 40;
    std::string s;
    auto add = [&](const std::string& t) { s += t; s += '\n'; };
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
                  "font-family=\"Verdana, sans-serif\" font-size=\"12\">",
                  width, height, width, height);
    add(buf);
    // The bank with its blocks to scale.
    std::snprintf(buf, sizeof buf, "<text x=\"%d\" y=\"22\" font-weight=\"bold\">bank 2: %zu of %zu bytes (%s)</text>",
                  labelX, map.bank2Size, map.bank2Capacity, percent(map.bank2Size, map.bank2Capacity).c_str());
    add(buf);
    std::snprintf(buf, sizeof buf, "<rect x=\"%d\" y=\"32\" width=\"%d\" height=\"24\" fill=\"#eeeeee\" stroke=\"#888888\"/>",
                  left, width - 2 * left);
    add(buf);
    // Pixels per byte across the 720-unit bank bar. Each block's x comes from its address minus
    // kBank2Address, so the addresses must lie in bank 2.
    const double scale = static_cast<double>(width - 2 * left) / static_cast<double>(map.bank2Capacity);
    for (const auto& b : map.blocks) {
        // A row that measures the previous row's bytes again would be drawn over it.
        if (b.sameBytes) continue;
        const double x = left + (b.address - kBank2Address) * scale;
        // Each block is at least one unit wide, so a tiny block stays visible.
        std::snprintf(buf, sizeof buf,
                      "<rect x=\"%.2f\" y=\"32\" width=\"%.2f\" height=\"24\" fill=\"%s\"><title>%s</title></rect>", x,
                      std::max(1.0, static_cast<double>(b.size) * scale), look(b.kind).colour, escapeXml(b.name).c_str());
        add(buf);
    }
    // One bar per block against its capacity.
    int y = 90;
    for (const auto& b : map.blocks) {
        std::snprintf(buf, sizeof buf, "<text x=\"%d\" y=\"%d\">%s at %s, %zu bytes</text>", labelX, y,
                      escapeXml(b.name).c_str(), hex32(b.address).c_str(), b.size);
        add(buf);
        std::snprintf(buf, sizeof buf,
                      "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"16\" fill=\"#eeeeee\" stroke=\"#888888\"/>", left,
                      y + 6, bar);
        add(buf);
        // Fill of the 520-unit bar, e.g. 8 of 32 meters gives 0.25, which is 130 units. A zero
        // capacity gives zero, and any nonzero use gets at least one unit.
        const double share = b.capacity ? static_cast<double>(b.used) / static_cast<double>(b.capacity) : 0.0;
        std::snprintf(buf, sizeof buf, "<rect x=\"%d\" y=\"%d\" width=\"%.2f\" height=\"16\" fill=\"%s\"/>", left, y + 6,
                      b.used ? std::max(1.0, share * bar) : 0.0, look(b.kind).colour);
        add(buf);
        std::snprintf(buf, sizeof buf, "<text x=\"%d\" y=\"%d\">%zu of %zu %s (%s)</text>", left + bar + 10, y + 19,
                      b.used, b.capacity, b.unit.c_str(), percent(b.used, b.capacity).c_str());
        add(buf);
        y += rowHeight;
    }
    std::snprintf(buf, sizeof buf, "<text x=\"%d\" y=\"%d\" font-weight=\"bold\">%s</text>", labelX, y,
                  map.leftOut.empty() ? "left out: nothing" : "left out:");
    add(buf);
    for (const auto& l : map.leftOut) {
        y += 24;
        // The left-out text is appended outside the buffer, so a long reason is not cut to the
        // buffer's 512 bytes.
        std::snprintf(buf, sizeof buf, "<text x=\"%d\" y=\"%d\" fill=\"#b00020\">", labelX + 10, y);
        add(std::string(buf) + escapeXml(l) + "</text>");
    }
    add("</svg>");
    return s;
}

} // namespace tessarel::image
