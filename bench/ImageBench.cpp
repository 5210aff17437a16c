// Compiling the largest project the image allows (an M-Bus block near
// 128 KiB, 32 wireless nodes, 1024 publish topics) against only parsing its
// three files with pugixml. The compile should cost at most 1.5 times the parse.
#include "../tests/support/LargestProject.h"
#include "image/MBusBlock.h"
#include "image/UCompile.h"
#include "shell/XmlDoc.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using tessarel::test::largest::LargestProject;

const LargestProject& project() {
    static const LargestProject p;
    return p;
}

void BM_CompileLargestProject(benchmark::State& state) {
    const fs::path& folder = project().folder;
    std::size_t mbus = 0, size = 0;
    for (auto _ : state) {
        tessarel::image::CompileResult r = tessarel::image::Compile_Image(folder);
        if (!r.ok()) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        mbus = r.image->mbusLength;
        size = r.image->bank2.size();
        benchmark::DoNotOptimize(r.image->bank2.data());
    }
    state.counters["mbus_block_bytes"] = static_cast<double>(mbus);
    state.counters["bank2_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_CompileLargestProject)->Unit(benchmark::kMillisecond);

void BM_ParseLargestProjectFilesOnly(benchmark::State& state) {
    const fs::path& folder = project().folder;
    for (auto _ : state) {
        for (const char* name : {"ParGen.xml", "MQTT_Set_Topic.xml", "M_Bus.xml"}) {
            pugi::xml_document doc;
            pugi::xml_parse_result r = doc.load_file((folder / name).c_str(), tessarel::shell::kXmlParseOptions);
            benchmark::DoNotOptimize(r.status);
        }
    }
}
BENCHMARK(BM_ParseLargestProjectFilesOnly)->Unit(benchmark::kMillisecond);

} // namespace
