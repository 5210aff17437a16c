// Loading a complete language file: 5100 entry lines with comments and pilcrows.
#include "shell/LanguageTable.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {
// Builds the file in memory: a comment line, then 5100 CRLF-ended entries that cycle through three
// forms by n % 3, so each form appears 1700 times.
std::string languageFile() {
    std::string file = "; full translation\r\n";
    for (int n = 0; n < 5100; ++n) {
        file += "STR" + std::to_string(n) + " = ";
        if (n % 3 == 0) file += "\xB6 Testo tradotto numero " + std::to_string(n) + " \xB6\r\n";
        else if (n % 3 == 1) file += "Testo tradotto numero " + std::to_string(n) + " /#/ nota\r\n";
        else file += "Testo tradotto numero " + std::to_string(n) + "\r\n";
    }
    return file;
}

void BM_LoadLanguageFile(benchmark::State& state) {
    const std::string file = languageFile();
    tessarel::shell::LanguageTable table;
    for (auto _ : state) {
        // Reset before every load, so each iteration applies the whole file to the built-in table
        // and not to the previous result.
        table.resetToBuiltIn();
        table.applyLanguageText(file);
        // Reads one entry so that the load is not optimised away.
        benchmark::DoNotOptimize(table[5099]);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_LoadLanguageFile)->Unit(benchmark::kMicrosecond);
} // namespace
