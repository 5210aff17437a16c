#pragma once
// The two bank files of one compile: bank 3 is the parameter block, the first
// 2048 bytes of bank 2. A pair that fails this rule was not written by one
// compile (a stop between the two replacements, a file copied by hand) and
// must not go into a converter.
#include <filesystem>
#include <string>
#include <string_view>

namespace tessarel::image {

inline constexpr const char* kBank2FileName = "bank2.bin";
inline constexpr const char* kBank3FileName = "bank3.bin";
inline constexpr std::size_t kBank3Length = 2048;
inline constexpr std::string_view kBankPairMismatch = "the bank files do not belong together: compile again";

// True when `bank3` is exactly the first 2048 bytes of `bank2`.
bool Banks_Belong_Together(std::string_view bank2, std::string_view bank3);

// Reads bin/bank2.bin and bin/bank3.bin of the project. Empty when they belong
// together; otherwise "the bank files do not belong together: compile again",
// or why a file is missing or cannot be read.
std::string Check_Bank_Files(const std::filesystem::path& projectFolder);

} // namespace tessarel::image
