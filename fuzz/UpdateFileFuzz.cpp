// libFuzzer target of the updater's reading of "Ethernet_Update.xml"; see
// ReaderEntries.h. Built and run like the decoder's target (DecodeFuzz.cpp),
// with its corpus in fuzz/corpus/updatefile.
#include "ReaderEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tessarel::fuzz::Update_File_Fuzz_Input(std::span<const std::uint8_t>(data, size));
    return 0;
}
