// libFuzzer target of the M-Bus decoder (built with -DTESSAREL_BUILD_FUZZ=ON and clang).
#include "DecodeEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tessarel::fuzz::Decode_Fuzz_Input(std::span<const std::uint8_t>(data, size));
    return 0;
}
