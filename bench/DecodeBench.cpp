// Decoding the wired fixture frames: slave header, records, texts and value
// texts; and the same with the JSON that `tessarel-cli decode` prints.
// allocs_per_frame counts the heap allocations of the work (AllocationCounter).
#include "AllocationCounter.h"
#include "DecodeJson.h"
#include "decode/UDecode_MBus.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Reads each .hex file under tests/fixtures/mbus-frames, found relative to this source file
// through __FILE__. The files are taken in sorted name order, so every run decodes the same
// sequence. A missing folder leaves the list empty, and the benchmarks then skip.
std::vector<Bytes> fixtureFrames() {
    const fs::path dir = fs::path(__FILE__).parent_path().parent_path() / "tests" / "fixtures" / "mbus-frames";
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".hex") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<Bytes> frames;
    for (const auto& f : files) {
        std::ifstream in(f);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string digits;
        // Only hex digits are kept, so spaces, line breaks and other separators in the file are
        // ignored.
        for (char c : ss.str())
            if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
        Bytes b;
        // Digits are paired from the start, and an odd trailing digit is dropped: seven digits
        // give three bytes.
        for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
            b.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
        // Files whose bytes are not a long frame by Is_Long_Frame are left out.
        if (tessarel::scan::Is_Long_Frame(b)) frames.push_back(std::move(b));
    }
    return frames;
}

void BM_DecodeFixtureFrames(benchmark::State& state) {
    const auto frames = fixtureFrames();
    if (frames.empty()) {
        state.SkipWithError("no fixture frames");
        return;
    }
    // One decoder in wired mode with '.' as decimal separator serves all iterations.
    tessarel::scan::TMBusDecoder decoder(tessarel::scan::TMBusMode::Wired, '.');
    std::int64_t records = 0;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = tessarel::bench::Allocations();
        {
            // A fresh list for each iteration, so each pass decodes every frame from an empty
            // list.
            tessarel::scan::TSlaveList slaves;
            bool more = true;
            for (const Bytes& f : frames) decoder.Decode_Wired_Frame(slaves, -1, f, more);
            for (const auto& s : slaves) records += static_cast<std::int64_t>(s.List_Var.size());
            // Keeps the decode results from being optimised away.
            benchmark::DoNotOptimize(slaves.front().List_Var.size());
        }
        // The counter is per thread, so only this thread's allocations between the two reads are
        // added.
        allocations += tessarel::bench::Allocations() - before;
    }
    // The number of frames decoded over all iterations, for example 1000 iterations over 12 frames
    // gives 12000.
    const auto framesDone = static_cast<double>(state.iterations()) * static_cast<double>(frames.size());
    state.counters["frames_per_s"] = benchmark::Counter(framesDone, benchmark::Counter::kIsRate);
    // kIsRate with kInvert divides elapsed time by the record count, giving time per record.
    state.counters["ns_per_record"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // records and allocations accumulate over all iterations, so dividing by framesDone gives the
    // mean per frame.
    state.counters["records_per_frame"] = static_cast<double>(records) / framesDone;
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / framesDone;
}
BENCHMARK(BM_DecodeFixtureFrames)->Unit(benchmark::kMicrosecond);

// An output stream that only counts the bytes written to it.
class CountingBuffer : public std::streambuf {
public:
    // Never reset, so it counts every byte written over all iterations.
    std::size_t bytes = 0;

protected:
    // Called when the put area has no room; with none set, each single character lands here. EOF
    // is not counted, and returning not_eof reports success.
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) ++bytes;
        return traits_type::not_eof(c);
    }
    // Bulk writes add n and report all n taken; nothing is stored.
    std::streamsize xsputn(const char*, std::streamsize n) override {
        bytes += static_cast<std::size_t>(n);
        return n;
    }
};

// Every fixture frame as `tessarel-cli decode` handles one frame: a slave
// decoded from it and its JSON written to the output stream.
void BM_DecodeJsonFixtureFrames(benchmark::State& state) {
    const auto frames = fixtureFrames();
    if (frames.empty()) {
        state.SkipWithError("no fixture frames");
        return;
    }
    tessarel::scan::TMBusDecoder decoder(tessarel::scan::TMBusMode::Wired, '.');
    CountingBuffer buffer;
    std::ostream out(&buffer);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = tessarel::bench::Allocations();
        for (const Bytes& f : frames) {
            // A new list per frame, the way one decode of one frame runs; the index returned picks
            // the slave that is written.
            tessarel::scan::TSlaveList slaves;
            bool more = true;
            const int index = decoder.Decode_Wired_Frame(slaves, -1, f, more);
            tessarel::cli::writeDecodeJson(out, slaves[static_cast<std::size_t>(index)], !more);
        }
        allocations += tessarel::bench::Allocations() - before;
    }
    const auto framesDone = static_cast<double>(state.iterations()) * static_cast<double>(frames.size());
    state.counters["frames_per_s"] = benchmark::Counter(framesDone, benchmark::Counter::kIsRate);
    // buffer.bytes spans all iterations, so this is the mean JSON size per frame.
    state.counters["json_bytes_per_frame"] = static_cast<double>(buffer.bytes) / framesDone;
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / framesDone;
}
BENCHMARK(BM_DecodeJsonFixtureFrames)->Unit(benchmark::kMicrosecond);
} // namespace

namespace {
// The record writer alone: every fixture frame's slave, decoded once, written
// as `tessarel-cli decode --stdin --jsonl` writes a readout (one compact line).
void BM_WriteJsonLinesFixtureSlaves(benchmark::State& state) {
    const auto frames = fixtureFrames();
    if (frames.empty()) {
        state.SkipWithError("no fixture frames");
        return;
    }
    tessarel::scan::TMBusDecoder decoder(tessarel::scan::TMBusMode::Wired, '.');
    // Decoding happens once, before timing, so the loop below measures only the writer.
    tessarel::scan::TSlaveList slaves;
    std::size_t records = 0;
    for (const Bytes& f : frames) {
        bool more = true;
        decoder.Decode_Wired_Frame(slaves, -1, f, more);
        // The record count is taken from the list's last slave after each frame.
        records += slaves.back().List_Var.size();
    }
    CountingBuffer buffer;
    std::ostream out(&buffer);
    for (auto _ : state) {
        // A new writer for each iteration, over the same counting stream.
        tessarel::cli::JsonWriter w(-1, &out);
        for (const auto& s : slaves) {
            tessarel::cli::writeReadout(w, s, false);
            // A newline after each readout, so each one takes one line.
            w.raw("\n");
        }
    }
    const auto framesDone = static_cast<double>(state.iterations()) * static_cast<double>(frames.size());
    state.counters["frames_per_s"] = benchmark::Counter(framesDone, benchmark::Counter::kIsRate);
    // records counts one pass, so it is scaled by the iteration count before the inverted rate.
    state.counters["ns_per_record"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(records),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["json_bytes_per_frame"] = static_cast<double>(buffer.bytes) / framesDone;
}
BENCHMARK(BM_WriteJsonLinesFixtureSlaves)->Unit(benchmark::kMicrosecond);
} // namespace
