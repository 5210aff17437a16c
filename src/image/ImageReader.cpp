/*
 * Checks a pair of bank images for their sizes, their parameter block, whether the two banks agree
 * and where the blocks begin. It then splits bank 2 into the M-Bus block, the wireless meter table
 * and the MQTT block, and hands each part to its reader. A fault found by any check ends the
 * reading. Read_Image catches it as an ImageError, or a failed allocation, and returns its text in
 * place of the content. Read_Bank_Files loads the two files from a folder before that, and
 * Bank_Folder finds the folder.
 */
#include "image/ImageReader.h"

#include "image/UCompile.h"
#include "platform/Files.h"

namespace tessarel::image {

namespace fs = std::filesystem;

namespace {

// Size of the M-Bus block's header, which is the shortest M-Bus block accepted; it sets the lowest
// MQTT block address below.
constexpr std::size_t kMBusHeaderSize = 13;

ImageContent readImage(std::span<const std::uint8_t> bank2, std::span<const std::uint8_t> bank3) {
    const std::string_view b2 = kBank2FileName, b3 = kBank3FileName;
    // Two files of the wrong sizes the other way round: bank 2 is never 2048 bytes.
    if (bank2.size() == kBank3Length && bank3.size() > kBank3Length)
        imageFault(b2, 0, "the file has 2048 bytes and bank3.bin " + std::to_string(bank3.size()) +
                              ": the two files are swapped");
    // The least bank 2 that holds the M-Bus header plus the kStringAreaOffset bytes that must
    // follow the MQTT block's start (see highest below).
    const std::size_t smallest = kMBusBlockOffset + kMBusHeaderSize + kStringAreaOffset;
    if (bank2.size() < smallest)
        imageFault(b2, bank2.size(), "the file ends after " + std::to_string(bank2.size()) + " bytes; bank 2 has at least " +
                                         std::to_string(smallest));
    if (bank2.size() > kBank2Capacity)
        imageFault(b2, kBank2Capacity, "the file has " + std::to_string(bank2.size()) + " bytes, more than the " +
                                           std::to_string(kBank2Capacity) + " of bank 2");
    if (bank3.size() != kBank3Length)
        imageFault(b3, std::min(bank3.size(), kBank3Length),
                   "the file has " + std::to_string(bank3.size()) + " bytes; bank 3 has exactly 2048");

    ImageContent c;
    c.bank2Size = bank2.size();
    // Bank 3 alone first: a damaged bank 3 is named as such before the pair is compared.
    Read_Parameter_Block(BlockView(b3, "parameter block", bank3, 0, kBank2Address));
    c.parameters = Read_Parameter_Block(BlockView(b2, "parameter block", bank2.first(kBank3Length), 0, kBank2Address));
    // The first kBank3Length bytes of bank 2 must repeat bank 3; the first differing byte is
    // reported at its offset in bank3.bin.
    for (std::size_t i = 0; i < kBank3Length; ++i)
        if (bank2[i] != bank3[i])
            imageFault(b3, i, "the byte differs from bank2.bin: " + std::string(kBankPairMismatch));

    const ImageParameters& p = c.parameters;
    if (p.wirelessTableAddress != kBank2Address + kWirelessTableOffset)
        imageFault(b2, kWirelessTableAddressOffset,
                   "the wireless meter table address is " + hexNumber(p.wirelessTableAddress, 8) + ", not " +
                       hexNumber(kBank2Address + kWirelessTableOffset, 8));
    if (p.mbusAddress != kBank2Address + kMBusBlockOffset)
        imageFault(b2, kMBusBlockAddressOffset,
                   "the M-Bus block address is " + hexNumber(p.mbusAddress, 8) + ", not " +
                       hexNumber(kBank2Address + kMBusBlockOffset, 8));
    const std::uint64_t lowest = kBank2Address + kMBusBlockOffset + kMBusHeaderSize;
    const std::uint64_t highest = kBank2Address + bank2.size() - kStringAreaOffset;
    if (p.mqttAddress < lowest || p.mqttAddress > highest)
        imageFault(b2, kMqttBlockAddressOffset,
                   "the MQTT block address " + hexNumber(p.mqttAddress, 8) + " lies outside " + hexNumber(lowest, 8) +
                       " to " + hexNumber(highest, 8) + ", where the file leaves room for it");
    // The M-Bus block ends where the MQTT block begins. Example: an MQTT address at the lowest
    // allowed value gives an M-Bus block of 13 bytes, the header alone.
    c.mbusLength = p.mqttAddress - kBank2Address - kMBusBlockOffset;
    if (c.mbusLength > kMBusBlockCapacity)
        imageFault(b2, kMqttBlockAddressOffset,
                   "the MQTT block address " + hexNumber(p.mqttAddress, 8) + " makes the M-Bus block " +
                       std::to_string(c.mbusLength) + " bytes long, more than its " +
                       std::to_string(kMBusBlockCapacity));
    // The MQTT block runs to the end of the file, so its length is whatever remains after the
    // M-Bus block.
    c.mqttLength = bank2.size() - kMBusBlockOffset - c.mbusLength;

    // The M-Bus block is read first because it yields the wireless nodes that Read_Wireless_Table
    // matches entry by entry.
    Read_MBus_Block(BlockView(b2, "M-Bus block", bank2.subspan(kMBusBlockOffset, c.mbusLength), kMBusBlockOffset,
                              kBank2Address + kMBusBlockOffset),
                    p.wirelessCount, c.mbusSettings, c.network);
    Read_Wireless_Table(BlockView(b2, "wireless meter table", bank2.subspan(kWirelessTableOffset, kWirelessTableSize),
                                  kWirelessTableOffset, kBank2Address + kWirelessTableOffset),
                        c.network);
    const std::size_t mqttAt = kMBusBlockOffset + c.mbusLength;
    Read_MQTT_Block(BlockView(b2, "MQTT block", bank2.subspan(mqttAt), mqttAt, p.mqttAddress), c.mqtt);
    // Set only after Read_MBus_Block, which resets the settings. Only the low byte of the MQTT
    // mode counts: the value 1 sets rawMode.
    c.mbusSettings.rawMode = (c.mqtt.Mode & 0xFF) == 1;
    return c;
}

} // namespace

ImageRead Read_Image(std::span<const std::uint8_t> bank2, std::span<const std::uint8_t> bank3) {
    ImageRead r;
    try {
        r.content = readImage(bank2, bank3);
    } catch (const ImageError& e) {
        r.error = e.what();
    } catch (const std::bad_alloc&) {
        r.error = "The image cannot be read: not enough memory.";
    }
    return r;
}

ImageRead Read_Bank_Files(const fs::path& folder) {
    std::string banks[2];
    const char* names[2] = {kBank2FileName, kBank3FileName};
    for (int i = 0; i < 2; ++i) {
        // Neither file can be longer than bank 2's capacity.
        platform::FileRead read = platform::readRegularFile(folder / names[i], kBank2Capacity);
        // A missing file is told apart from one that cannot be read; for the latter the reader's
        // own message is kept.
        if (!read.found) return {std::nullopt, (folder / names[i]).string() + " does not exist"};
        if (!read.bytes) return {std::nullopt, read.error};
        banks[i] = std::move(*read.bytes);
    }
    // Views the read text as unsigned bytes without copying; banks lives until Read_Image returns.
    auto span = [](const std::string& s) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    return Read_Image(span(banks[0]), span(banks[1]));
}

// The folder itself is preferred over its "bin". The error_code overloads keep a failing check
// from throwing; an error counts as no file.
fs::path Bank_Folder(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_regular_file(folder / kBank2FileName, ec)) return folder;
    if (fs::is_regular_file(folder / "bin" / kBank2FileName, ec)) return folder / "bin";
    return {};
}

} // namespace tessarel::image
