#include "codec/compressor.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codec/forward_transform.h"
#include "codec/stream_format.h"

namespace zv {

namespace {

Compressor& ProcessCompressor() {
    static Compressor instance;
    return instance;
}

constexpr std::uint64_t kOnes = 0x0101010101010101u;

// A flag in the top bit of each zero byte of x; the lowest flag is exact
// (flags above a zero byte may be false), which is all the scans need.
inline std::uint64_t ZeroBytes(std::uint64_t x) {
    return (x - kOnes) & ~x & (kOnes << 7);
}

inline std::uint64_t LoadWord(const unsigned char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// How many of in[0..limit-1] run-length coding copies unchanged: bytes unlike
// the byte before them (in[-1] is `previous`) and unlike the escape byte.
// They are copied to out as they are checked, eight at a time, so that most
// of the input costs a test per word instead of one per byte; out must have
// room for `limit` bytes.
int CopyLiterals(const unsigned char* in, int limit, unsigned char previous, unsigned char* out) {
    int i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= limit; i += 8) {
            const std::uint64_t word = LoadWord(in + i);
            std::memcpy(out + i, &word, 8);
            const std::uint64_t flags =
                ZeroBytes(word ^ ((word << 8) | previous)) | ZeroBytes(word ^ (kOnes * kEscape));
            if (flags != 0) return i + std::countr_zero(flags) / 8;
            previous = static_cast<unsigned char>(word >> 56);
        }
    }
    for (; i < limit; ++i) {
        const unsigned char b = in[i];
        if (b == previous || b == kEscape) break;
        out[i] = b;
        previous = b;
    }
    return i;
}

#if defined(__SSE2__)
// How many of in[0..limit-1] run-length coding copies unchanged, found 16
// bytes at a time: the bytes of runs of at most five (four repeats, written
// out as they are) that are not the escape byte, up to and including the
// first byte of a run, so that no repeat is left open. No repeat may be
// open after `previous` (in[-1]) either: in[0] starts the count of repeats.
// in may be read up to in[readable - 1] (readable >= limit), to see where
// runs end. Binary data have many runs of two to five bytes, each of which
// ended a stretch of CopyLiterals. out must have room for `limit` bytes.
int CopyShortRuns(const unsigned char* in, int limit, int readable, unsigned char previous,
                  unsigned char* out) {
    const __m128i escape = _mm_set1_epi8(static_cast<char>(kEscape));
    // Lane 15 holds the byte before the window.
    __m128i before = _mm_slli_si128(_mm_cvtsi32_si128(previous), 15);
    std::uint32_t openRepeats = 0;  // the repeat flags of the four bytes before the window
    int lastStart = -1;             // the last run start that may be taken so far
    for (int i = 0; i + 16 <= readable; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i shifted = _mm_or_si128(_mm_slli_si128(bytes, 1), _mm_srli_si128(before, 15));
        before = bytes;
        // Bit k: in[i + k] repeats the byte before it; is the escape byte.
        const auto repeats =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, shifted)));
        const auto escapes =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, escape)));
        // Bit k: in[i + k] is the fifth repeat in a row.
        const std::uint32_t flags = (repeats << 4) | openRepeats;
        const std::uint32_t fifth =
            flags & (flags >> 1) & (flags >> 2) & (flags >> 3) & (flags >> 4) & 0xFFFFu;
        // The bytes may be taken up to before an escape byte, and up to a
        // fifth repeat's byte (the first byte of that run comes before it).
        int end = std::min(16, limit - i);
        if (escapes != 0) end = std::min(end, std::countr_zero(escapes));
        if (fifth != 0) end = std::min(end, std::countr_zero(fifth));
        const std::uint32_t starts = ~repeats & ((1u << end) - 1);
        if (end == 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
            if (starts != 0) lastStart = i + 31 - std::countl_zero(starts);
            openRepeats = repeats >> 12;
            continue;
        }
        if (starts == 0) return lastStart + 1;
        const int taken = 32 - std::countl_zero(starts);
        std::memcpy(out + i, in + i, static_cast<std::size_t>(taken));
        return i + taken;
    }
    return lastStart + 1;
}
#endif

// How many more bytes of in[0..limit-1] repeat b while a repeat count of
// `repeat` can grow without reaching kMaxRepeatCount.
int CountRepeats(const unsigned char* in, int limit, unsigned char b, int repeat) {
    const int room = std::min(limit, kMaxRepeatCount - 1 - repeat);
    int i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t pattern = kOnes * b;
        for (; i + 8 <= room; i += 8) {
            const std::uint64_t differ = LoadWord(in + i) ^ pattern;
            if (differ != 0) return i + std::countr_zero(differ) / 8;
        }
    }
    while (i < room && in[i] == b) ++i;
    return i;
}

}  // namespace

int Compress(CodecRead read, void* readContext, CodecWrite write, void* writeContext, int p) {
    return ProcessCompressor().Run(read, readContext, write, writeContext, p);
}

int Compressor::Run(CodecRead read, void* readContext, CodecWrite write, void* writeContext,
                    int p) {
    std::fputs("Encoded using Quickset library\n", stdout);
    write_ = write;
    writeContext_ = writeContext;
    const unsigned char header[3] = {kSignature0, kSignature1, static_cast<unsigned char>(p)};
    if (int status = WriteField(header, 3)) return status;
    if (!IsValidSetting(p)) return CODEC_ERR_SETTING;
    int status = Encode(read, readContext, p);
    chunk_.reset();
    block_.reset();
    input_.reset();
    return status;
}

// A fixed-size field must be taken whole; a short write is a failure even
// when the callback does not say so itself.
int Compressor::WriteField(const unsigned char* data, int count) {
    int taken = write_(data, count, writeContext_);
    if (taken == count) return 0;
    return taken < 0 ? taken : CODEC_ERR_DATA;
}

int Compressor::WriteWord(unsigned int value) {
    const unsigned char word[4] = {
        static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return WriteField(word, 4);
}

int Compressor::Encode(CodecRead read, void* readContext, int p) {
    const int capacity = BlockCapacity(p);
    chunk_.reset(new (std::nothrow) unsigned char[kChunkSize]);
    if (!chunk_) return CODEC_ERR_MEMORY;
    writer_.Begin(write_, writeContext_, chunk_.get());
    block_.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(capacity) + 2]);
    input_.reset(new (std::nothrow) unsigned char[kIoSize]);
    if (!block_ || !input_) return CODEC_ERR_MEMORY;

    unsigned char* block = block_.get();
    const unsigned char* input = input_.get();
    int fill = 0;
    int inputLength = 0;
    int inputPos = 0;
    bool lastRead = false;
    unsigned char previous = 0x00;
    int repeat = 0;
    const int cutAt = capacity - 4;
    for (;;) {
        // One input byte adds at most 6 bytes, so a block holds at most C + 1.
        if (fill >= cutAt) {
            if (int status = WriteBlock(block, fill)) return status;
            fill = 0;
        }
        if (inputPos == inputLength) {
            if (lastRead) break;
            int got = read(input_.get(), kIoSize, readContext);
            if (got < 0 || got > kIoSize) return got;
            if (got == 0) break;
            lastRead = got < kIoSize;
            inputLength = got;
            inputPos = 0;
        }
        // Take bytes while the block stays below the cut and input is left.
        while (inputPos < inputLength && fill < cutAt) {
            // Whole stretches first: literals while no run is open, or more
            // bytes of the open run; then the byte that ends them, as below.
            if (repeat == 0) {
                const int limit = std::min(inputLength - inputPos, cutAt - fill);
                int copied = 0;
#if defined(__SSE2__)
                copied = CopyShortRuns(input + inputPos, limit, inputLength - inputPos, previous,
                                       block + fill);
#endif
                if (copied == 0)
                    copied = CopyLiterals(input + inputPos, limit, previous, block + fill);
                if (copied > 0) previous = input[inputPos + copied - 1];
                fill += copied;
                inputPos += copied;
            } else {
                const int repeated =
                    CountRepeats(input + inputPos, inputLength - inputPos, previous, repeat);
                repeat += repeated;
                inputPos += repeated;
            }
            if (inputPos == inputLength || fill >= cutAt) break;
            const unsigned char b = input[inputPos++];
            if (b == previous) {
                if (++repeat == kMaxRepeatCount) {
                    block[fill++] = kEscape;
                    block[fill++] = kMaxRepeatCount;
                    repeat = 0;
                }
                continue;
            }
            if (repeat > 0) {
                if (repeat >= 5 || previous == kEscape) {
                    block[fill++] = kEscape;
                    block[fill++] = static_cast<unsigned char>(repeat);
                } else {
                    for (; repeat > 0; --repeat) block[fill++] = previous;
                }
                repeat = 0;
            }
            block[fill++] = b;
            if (b == kEscape) block[fill++] = 0x00;
            previous = b;
        }
    }
    if (repeat > 0) {
        block[fill++] = kEscape;
        block[fill++] = static_cast<unsigned char>(repeat);
    }
    if (fill > 0) {
        if (int status = WriteBlock(block, fill)) return status;
    }
    const unsigned char end = kEndMarker;
    return WriteField(&end, 1);
}

int Compressor::WriteStoredBlock(const unsigned char* data, int n) {
    const unsigned char marker = kBlockMarker;
    if (int status = WriteField(&marker, 1)) return status;
    if (int status = WriteWord(static_cast<unsigned int>(n))) return status;
    for (int i = 0; i < n; ++i) {
        if (int status = WriteField(&data[i], 1)) return status;
    }
    return 0;
}

// data[n] must be writable (the symbol encoder's sentinel).
int Compressor::WriteBlock(unsigned char* data, int n) {
    if (n < kStoredLimit) return WriteStoredBlock(data, n);

    // Only a block longer than the longest codable run can hold one in its
    // transformed vector; keep its bytes to cut it if it does.
    std::unique_ptr<unsigned char[]> original;
    if (n > kMaxCodedRun) {
        original.reset(new (std::nothrow) unsigned char[n]);
        if (!original) return CODEC_ERR_MEMORY;
        std::memcpy(original.get(), data, static_cast<std::size_t>(n));
    }
    int origin = ForwardTransform(data, n);
    if (origin < 0) return origin;
    if (original && LongestRun(data, n) > kMaxCodedRun) {
        std::memcpy(data, original.get(), static_cast<std::size_t>(n));
        original.reset();
        return WriteInPieces(data, n);
    }
    original.reset();

    const unsigned char marker = kBlockMarker;
    if (int status = WriteField(&marker, 1)) return status;
    if (int status = WriteWord(static_cast<unsigned int>(n))) return status;
    if (int status = WriteWord(static_cast<unsigned int>(origin))) return status;
    return encoder_.EncodeBlock(data, n);
}

// Cuts the block into pieces of at most kMaxCodedRun bytes, never between an
// escape byte and its count byte.
int Compressor::WriteInPieces(unsigned char* data, int n) {
    int start = 0;
    while (start < n) {
        const int limit = std::min(n, start + kMaxCodedRun);
        int end = start;
        while (end < limit) {
            int unit = data[end] == kEscape ? 2 : 1;
            if (end + unit > limit) break;
            end += unit;
        }
        // The piece's sentinel lands on the next piece's first byte.
        const unsigned char next = data[end];
        int status = WriteBlock(data + start, end - start);
        data[end] = next;
        if (status != 0) return status;
        start = end;
    }
    return 0;
}

}  // namespace zv
