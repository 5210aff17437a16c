/*
 * Turns ADDRESS=KEY entries into a KeyTable, one at a time from command-line arguments or line by
 * line from a key file or standard input. readKeyFile refuses a file that other users may access
 * before reading it, and reads it with a limit of 1024 * 1024 bytes. The shared line reader stops
 * at the first bad entry, and entries added before it stay in the table.
 */
#include "Keys.h"

#include "platform/Files.h"
#include "scan/HexText.h"
#include "shell/Text.h"

#include <sstream>

namespace tessarel::cli {

std::string addKeyEntry(std::string_view entry, const std::string& where, KeyTable& keys) {
    const std::size_t eq = entry.find('=');
    const std::string_view address = entry.substr(0, eq);
    const auto id = eq == std::string_view::npos || address.size() != 8 ? std::nullopt : scan::parseHexBytes(address);
    const auto key = eq == std::string_view::npos ? std::nullopt : scan::parseAesKey(entry.substr(eq + 1));
    if (!id || !key) return where + " is not ADDRESS=KEY with 8 and 32 hexadecimal digits";
    // The bytes form a big-endian number: address "12345678" gives bytes 12 34 56 78 and n =
    // 0x12345678.
    const std::uint32_t n = std::uint32_t{(*id)[0]} << 24 | std::uint32_t{(*id)[1]} << 16 | std::uint32_t{(*id)[2]} << 8 | (*id)[3];
    // A later entry for the same address replaces the earlier key.
    keys[n] = *key;
    return {};
}

namespace {
std::string readKeyLines(std::istream& in, const std::string& name, KeyTable& keys) {
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string_view t = shell::trim(line);
        if (t.empty() || t.front() == '#') continue;
        if (std::string why = addKeyEntry(t, name + ", line " + std::to_string(number), keys); !why.empty()) return why;
    }
    return {};
}
} // namespace

std::string readKeyFile(const std::string& name, KeyTable& keys, std::istream& standardInput) {
    // Standard input has no file name whose permissions could be tested, so the check is skipped.
    if (name == "-") return readKeyLines(standardInput, "standard input", keys);
    // Keys are secrets: a file that others may read has leaked them already,
    // and one that others may write can swap them.
    if (platform::othersMayAccess(name))
        return "the key file " + name + " may be read or written by other users: give it mode 600 (chmod 600 " +
               name + ")";
    const platform::FileRead read = platform::readRegularFile(name, 1024 * 1024);
    // A file that exists but cannot be read reports the reader's own error text.
    if (!read.bytes) return "the key file " + (read.found ? read.error : name + " does not exist");
    std::istringstream in(*read.bytes);
    return readKeyLines(in, name, keys);
}

} // namespace tessarel::cli
