// libFuzzer target of the configuration image reader: both bank files from
// one input (see Image_Fuzz_Input in ReaderEntries.h). Built and run like the
// decoder's target (DecodeFuzz.cpp), with its corpus in fuzz/corpus/image.
#include "ReaderEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tessarel::fuzz::Image_Fuzz_Input(std::span<const std::uint8_t>(data, size));
    return 0;
}
