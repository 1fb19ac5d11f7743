// Compress and Decompress on 4 MB of data in memory: text (the machine's C++
// headers, else generated words), DLL-like binary (the machine's Wine DLLs
// when present, else random bytes with repeats) and random bytes, for
// p = 6 and p = 24. Throughput counts plain bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_corpus.h"
#include "codec/codec.h"

namespace {

// The shift gives 4,194,304 bytes, the size requested for each input; the throughput and ratio
// figures use the input's own size() instead.
constexpr std::size_t kInputSize = 4 << 20;

using zv::bench::Bytes;
using zv::bench::FilesFrom;

const Bytes& TextInput() {
    // Built on the first call and kept for later ones. Callers pass the result as an argument, so
    // the files are read before the timed loop starts.
    static const Bytes input =
        zv::bench::Fill(FilesFrom("/usr/include/c++", "", kInputSize), 1, true, kInputSize);
    return input;
}
const Bytes& BinaryInput() {
    static const Bytes input =
        zv::bench::Fill(FilesFrom("/usr/lib/i386-linux-gnu/wine/i386-windows", ".dll", kInputSize),
                        2, false, kInputSize);
    return input;
}
const Bytes& RandomInput() {
    static const Bytes input = [] {
        // The fixed seed gives the same bytes on every run, which keeps results comparable between
        // runs.
        std::mt19937 rng(3);
        Bytes bytes(kInputSize);
        for (auto& b : bytes) b = static_cast<unsigned char>(rng());
        return bytes;
    }();
    return input;
}

// A read cursor over bytes it does not own; the vector must outlive it and stay unchanged while it
// is being read.
struct Source {
    const Bytes* bytes;
    std::size_t position = 0;
};

// Copies at most what is left and returns 0 once the input is used up. With 10 bytes left and
// count 4, successive calls return 4, 4, 2 and 0. A negative count would turn into a huge size_t,
// so count must not be negative.
int ReadMemory(unsigned char* buffer, int count, void* context) {
    auto* source = static_cast<Source*>(context);
    std::size_t n =
        std::min(static_cast<std::size_t>(count), source->bytes->size() - source->position);
    std::memcpy(buffer, source->bytes->data() + source->position, n);
    source->position += n;
    return static_cast<int>(n);
}

int AppendMemory(const unsigned char* buffer, int count, void* context) {
    auto* sink = static_cast<Bytes*>(context);
    sink->insert(sink->end(), buffer, buffer + count);
    return count;
}

Bytes CompressAll(const Bytes& plain, int p) {
    Source source{&plain};
    Bytes stream;
    // Leaves an eighth of headroom (4,718,592 bytes for a 4,194,304-byte input), so output up to
    // that size is appended without regrowing the vector inside the timed loop.
    stream.reserve(plain.size() + plain.size() / 8);
    zv::Compress(ReadMemory, &source, AppendMemory, &stream, p);
    return stream;
}

void RunCompress(benchmark::State& state, const Bytes& input) {
    int p = static_cast<int>(state.range(0));
    std::size_t size = 0;
    for (auto _ : state) size = CompressAll(input, p).size();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    // Plain size over compressed size from the last iteration: 4 MB packed into 1 MB gives 4, and
    // a value below 1 means the data grew.
    state.counters["ratio"] = static_cast<double>(input.size()) / static_cast<double>(size);
}

void RunDecompress(benchmark::State& state, const Bytes& input) {
    // Compressed once, ahead of the loop, so only decoding is timed.
    const Bytes stream = CompressAll(input, static_cast<int>(state.range(0)));
    Bytes plain;
    plain.reserve(input.size());
    for (auto _ : state) {
        // Keeps the capacity reserved above, so iterations do not pay for allocation again.
        plain.clear();
        // A fresh cursor each time, since the previous iteration left its own advanced through the
        // stream.
        Source source{&stream};
        int status = zv::Decompress(ReadMemory, &source, AppendMemory, &plain);
        if (status < 0 || plain.size() != input.size()) state.SkipWithError("decoding failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void BM_Compress_Text(benchmark::State& state) {
    RunCompress(state, TextInput());
}
void BM_Compress_Binary(benchmark::State& state) {
    RunCompress(state, BinaryInput());
}
void BM_Compress_Random(benchmark::State& state) {
    RunCompress(state, RandomInput());
}
void BM_Decompress_Text(benchmark::State& state) {
    RunDecompress(state, TextInput());
}
void BM_Decompress_Binary(benchmark::State& state) {
    RunDecompress(state, BinaryInput());
}
void BM_Decompress_Random(benchmark::State& state) {
    RunDecompress(state, RandomInput());
}

// Each Arg registers a separate run, whose value arrives as state.range(0) and is passed on as p.
BENCHMARK(BM_Compress_Text)->Arg(6)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compress_Binary)->Arg(6)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compress_Random)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decompress_Text)->Arg(6)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decompress_Binary)->Arg(6)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decompress_Random)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace

// The compressor prints a banner line on stdout at every call; the results go
// to stderr and stdout to the null device.
int main(int argc, char** argv) {
    // Removes the flags it recognizes from argv, so it must come before the check for leftover
    // arguments.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
