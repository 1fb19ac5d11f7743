// The pair coding alone, without the sort: SymbolEncoder::EncodeBlock on a
// block transformed once beforehand (1 MB of the machine's Wine DLLs when
// present, else random bytes with copies of earlier stretches; 1 MB of the
// C++ headers, else generated words). The blocks skip the run-length stage,
// which changes little for timing the coding. Throughput counts block bytes;
// the "pairs" counter gives the pairs coded per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "bench/bench_corpus.h"
#include "codec/chunk_writer.h"
#include "codec/forward_transform.h"
#include "codec/symbol_encoder.h"

namespace {

constexpr std::size_t kBlockSize = 1 << 20;

using zv::bench::Bytes;

// A block of files from dir topped up to kBlockSize, transformed.
Bytes Block(const char* dir, const char* extension, std::uint32_t seed, bool words) {
    Bytes bytes =
        zv::bench::Fill(zv::bench::FilesFrom(dir, extension, kBlockSize), seed, words, kBlockSize);
    bytes.resize(kBlockSize + 1);  // room for the encoder's sentinel
    zv::ForwardTransform(bytes.data(), static_cast<int>(kBlockSize));
    return bytes;
}

int Discard(const unsigned char*, int count, void*) {
    return count;
}

void RunEncodeBlock(benchmark::State& state, const Bytes& transformed) {
    std::int64_t pairs = 0;
    for (std::size_t i = 1; i < kBlockSize; ++i) pairs += transformed[i] != transformed[i - 1];
    ++pairs;
    unsigned char chunk[4096];
    zv::ChunkWriter writer;
    writer.Begin(Discard, nullptr, chunk);
    zv::SymbolEncoder encoder(writer);
    Bytes work(transformed.size());
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.data(), transformed.data(), kBlockSize);
        state.ResumeTiming();
        if (encoder.EncodeBlock(work.data(), static_cast<int>(kBlockSize)) != 0) {
            state.SkipWithError("coding failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kBlockSize));
    state.counters["pairs"] =
        benchmark::Counter(static_cast<double>(pairs) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void BM_EncodeBlock_Binary(benchmark::State& state) {
    static const Bytes block = Block("/usr/lib/i386-linux-gnu/wine/i386-windows", ".dll", 2, false);
    RunEncodeBlock(state, block);
}

void BM_EncodeBlock_Text(benchmark::State& state) {
    static const Bytes block = Block("/usr/include/c++", "", 1, true);
    RunEncodeBlock(state, block);
}

}  // namespace

BENCHMARK(BM_EncodeBlock_Binary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeBlock_Text)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
