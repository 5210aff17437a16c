#pragma once
// AES keys of wireless meters for `listen` and `decode --wireless`: from
// `--key ADDRESS=KEY` (readable by every local user through the process
// list), or from a key file of the owner's (`--keys FILE`, "-" for standard
// input) with one ADDRESS=KEY a line. A key is never repeated in a message.
#include "scan/Aes.h"

#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessarel::cli {

// Keys by application-layer identification number (the 8 hexadecimal
// digits the meter list shows).
using KeyTable = std::map<std::uint32_t, scan::TAesKey>;

// Adds one "ADDRESS=KEY" entry: 8 and 32 hexadecimal digits. Returns the
// reason it is refused (naming `where`, never the key), empty on success.
std::string addKeyEntry(std::string_view entry, const std::string& where, KeyTable& keys);

// Reads a key file: blank lines and lines starting with "#" are skipped.
// The file must be a regular file that only its owner may read or write;
// "-" reads standard input. Returns the reason it is refused, empty on success.
std::string readKeyFile(const std::string& name, KeyTable& keys, std::istream& standardInput);

} // namespace tessarel::cli
