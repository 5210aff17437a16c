// Reading the image of the largest project the image allows (an M-Bus block
// near 128 KiB, 32 wireless nodes, 1024 publish topics, four certificates)
// back into its configuration, from memory. Target: at most 1 ms.
#include "../tests/support/LargestProject.h"
#include "image/ImageReader.h"
#include "image/UCompile.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ReadLargestImage(benchmark::State& state) {
    const tessarel::test::largest::LargestProject project;
    const tessarel::image::CompileResult compiled = tessarel::image::Compile_Image(project.folder);
    if (!compiled.ok()) {
        state.SkipWithError(compiled.error.c_str());
        return;
    }
    const auto& image = *compiled.image;
    for (auto _ : state) {
        tessarel::image::ImageRead read = tessarel::image::Read_Image(image.bank2, image.bank3);
        if (!read.ok()) {
            state.SkipWithError(read.error.c_str());
            return;
        }
        benchmark::DoNotOptimize(read.content->mqtt.Publish.data());
    }
    state.counters["bank2_bytes"] = static_cast<double>(image.bank2.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.bank2.size()));
}
BENCHMARK(BM_ReadLargestImage)->Unit(benchmark::kMicrosecond);

} // namespace
