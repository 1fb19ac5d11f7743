// Forward transform speed on 1 MB blocks of different shapes. Repetitive
// blocks must cost about what a random one costs (the sort is linear), so the
// interesting figure is each shape's time against BM_Transform/Random.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "codec/forward_transform.h"

namespace {

constexpr int kBlockSize = 1 << 20;

using Block = std::vector<unsigned char>;

// The fixed seed gives the same bytes on every run, so timings can be compared; the cast keeps the
// low 8 bits of each 32-bit draw.
Block RandomBlock() {
    std::mt19937 rng(1);
    Block b(kBlockSize);
    for (auto& c : b) c = static_cast<unsigned char>(rng());
    return b;
}

// Real text: the C++ library headers of the machine, else generated words.
Block TextBlock() {
    Block b;
    std::error_code ec;
    // With an error_code the iterator reports a missing directory in ec instead of throwing; the
    // loop then ends at once and the generated words fill the whole block.
    for (auto it = std::filesystem::recursive_directory_iterator("/usr/include/c++", ec);
         !ec && it != std::filesystem::recursive_directory_iterator() && b.size() < kBlockSize;
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        b.insert(b.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::mt19937 rng(2);
    const char* words[] = {
        "template ", "typename ", "return ", "const ", "std::", "value_type ", "iterator ",
        "{\n",       "}\n",       "if (",    ") ",     "__x",   "_M_impl",     ";\n"};
    while (b.size() < kBlockSize) {
        const char* w = words[rng() % std::size(words)];
        b.insert(b.end(), w, w + std::char_traits<char>::length(w));
    }
    // Whole files and whole words are appended, so b may overshoot; this cuts it to exactly
    // kBlockSize.
    b.resize(kBlockSize);
    return b;
}

// Executables: Wine's Windows DLLs where Wine is installed, else the text.
Block BinaryBlock() {
    Block b;
    std::error_code ec;
    for (const char* dir :
         {"/usr/lib/i386-linux-gnu/wine/i386-windows", "/usr/lib/wine/i386-windows"}) {
        for (auto it = std::filesystem::directory_iterator(dir, ec);
             !ec && it != std::filesystem::directory_iterator() && b.size() < kBlockSize;
             it.increment(ec)) {
            if (it->path().extension() != ".dll" || !it->is_regular_file(ec)) continue;
            std::ifstream in(it->path(), std::ios::binary);
            b.insert(b.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (b.size() >= kBlockSize) break;
        // A directory that cannot fill a block is dropped entirely, so the block is never a mix of
        // both directories.
        b.clear();
    }
    if (b.size() < kBlockSize) return TextBlock();
    b.resize(kBlockSize);
    return b;
}

// The period of 5 does not divide 1048576 (209715 * 5 + 1), so the last repeat stops after its
// "a". The suffixes at 0 and 5 agree for 1048571 bytes, which makes sorting by plain byte
// comparison very slow.
Block ShortPatternBlock() {
    Block b(kBlockSize);
    for (int i = 0; i < kBlockSize; ++i) b[i] = "abcab"[i % 5];
    return b;
}

// The same long matches with a period of 1000 and no order inside it: 1048 full copies of the
// unit, then its first 576 bytes.
Block RepeatedRandomStringBlock() {
    std::mt19937 rng(3);
    Block unit(1000);
    for (auto& c : unit) c = static_cast<unsigned char>(rng());
    Block b(kBlockSize);
    for (int i = 0; i < kBlockSize; ++i) b[i] = unit[i % unit.size()];
    return b;
}

void RunTransform(benchmark::State& state, const Block& input) {
    Block work(input.size());
    for (auto _ : state) {
        state.PauseTiming();
        // The transform overwrites its buffer, so each iteration needs the input afresh; otherwise
        // the second one would transform the output of the first. The copy stays outside the timed
        // stretch.
        std::copy(input.begin(), input.end(), work.begin());
        state.ResumeTiming();
        int origin = zv::ForwardTransform(work.data(), static_cast<int>(work.size()));
        // Marks the result as used, so that the call cannot be optimised away.
        benchmark::DoNotOptimize(origin);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(input.size()));
}

void BM_Transform_Random(benchmark::State& state) {
    // The library may call this function several times while it settles the iteration count. The
    // static builds the block once, before the timed loop, and being const it is the same for each
    // call.
    static const Block input = RandomBlock();
    RunTransform(state, input);
}
void BM_Transform_Text(benchmark::State& state) {
    static const Block input = TextBlock();
    RunTransform(state, input);
}
void BM_Transform_Binary(benchmark::State& state) {
    static const Block input = BinaryBlock();
    RunTransform(state, input);
}
void BM_Transform_ShortPattern(benchmark::State& state) {
    static const Block input = ShortPatternBlock();
    RunTransform(state, input);
}
void BM_Transform_RepeatedRandom1000(benchmark::State& state) {
    static const Block input = RepeatedRandomStringBlock();
    RunTransform(state, input);
}

BENCHMARK(BM_Transform_Random)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Transform_Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Transform_Binary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Transform_ShortPattern)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Transform_RepeatedRandom1000)->Unit(benchmark::kMillisecond);

}  // namespace

// The macro defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
