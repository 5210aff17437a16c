// libFuzzer target of the M-Bus decoder.
//
// Build and run (clang with libFuzzer; scripts/setup.sh installs it):
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTESSAREL_BUILD_FUZZ=ON \
//         -DTESSAREL_SANITIZE=ON -DTESSAREL_BUILD_UI=OFF -DTESSAREL_BUILD_BENCH=OFF
//   cmake --build build-fuzz --target decode_fuzz
//   mkdir -p /tmp/decode-corpus && cp fuzz/corpus/decode/* /tmp/decode-corpus/
//   build-fuzz/decode_fuzz -jobs=1 -max_total_time=600 /tmp/decode-corpus
// The inputs in fuzz/corpus/decode are replayed by the core tests.
#include "DecodeEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tessarel::fuzz::Decode_Fuzz_Input(std::span<const std::uint8_t>(data, size));
    return 0;
}
