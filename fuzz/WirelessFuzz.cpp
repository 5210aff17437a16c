// libFuzzer target of the wireless receive handler (both modules, with and
// without a key). Built and run like the decoder's target:
//   cmake --build build-fuzz --target wireless_fuzz
//   mkdir -p /tmp/wireless-corpus && cp fuzz/corpus/wireless/* /tmp/wireless-corpus/
//   build-fuzz/wireless_fuzz -jobs=1 -max_total_time=600 /tmp/wireless-corpus
// The inputs in fuzz/corpus/wireless are replayed by the core tests.
#include "WirelessEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tessarel::fuzz::Wireless_Fuzz_Input(std::span<const std::uint8_t>(data, size));
    return 0;
}
