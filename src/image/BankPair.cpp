/*
 * Checks that a project's two bank files came from one compile. Both files are read, and then bank
 * 3 is compared with the start of bank 2.
 */
#include "image/BankPair.h"

#include "image/UCompile.h"
#include "platform/Files.h"

#include <optional>

namespace tessarel::image {

namespace fs = std::filesystem;

bool Banks_Belong_Together(std::string_view bank2, std::string_view bank3) {
    // A bank 3 of 2047 bytes fails even if it matches, and a bank 2 shorter than 2048 bytes always
    // fails.
    return bank3.size() == kBank3Length && bank2.size() >= kBank3Length && bank2.substr(0, kBank3Length) == bank3;
}

std::string Check_Bank_Files(const fs::path& projectFolder) {
    std::optional<std::string> banks[2];
    const char* names[2] = {kBank2FileName, kBank3FileName};
    for (int i = 0; i < 2; ++i) {
        // Neither file can be longer than bank 2's capacity.
        platform::FileRead read = platform::readRegularFile(projectFolder / "bin" / names[i], kBank2Capacity, projectFolder);
        // Bank 2 is read first, and the first missing or unreadable file ends the check before the
        // other file is read.
        if (!read.found) return std::string("bin/") + names[i] + " does not exist: compile again";
        if (!read.bytes) return "bin/" + read.error;
        banks[i] = std::move(read.bytes);
    }
    // This point is reached only when both reads produced bytes.
    if (!Banks_Belong_Together(*banks[0], *banks[1])) return std::string(kBankPairMismatch);
    return {};
}

} // namespace tessarel::image
