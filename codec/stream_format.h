// Constants of the compressed stream, shared by the reader and the writer:
// the stream header, block records, coded-chunk framing, the run-length
// escape and the block capacity of each block-size setting.
//
// Stream: FE 49 p, then block records (01, length n as int32 LE, then either
// n stored bytes when n < 512, or the origin index as uint32 LE followed by
// coded chunks), then the end marker 00. A coded chunk is a 16-bit LE header
// (bits 0..14 payload length, bit 15 last chunk of the block) and its payload.
#pragma once

#include <array>
#include <cstdint>

namespace zv {

inline constexpr unsigned char kSignature0 = 0xFE;
inline constexpr unsigned char kSignature1 = 0x49;
inline constexpr unsigned char kBlockMarker = 0x01;
inline constexpr unsigned char kEndMarker = 0x00;

inline constexpr int kMinSetting = 1;
inline constexpr int kMaxSetting = 128;

// Blocks shorter than this are stored unchanged; longer ones are coded.
inline constexpr int kStoredLimit = 512;

// Coded chunks: every chunk but a block's last carries exactly kChunkSize
// payload bytes; the last one 1..kChunkSize.
inline constexpr int kChunkSize = 4096;
inline constexpr int kChunkLengthMask = 0x7FFF;
inline constexpr int kLastChunkBit = 0x8000;

// Run-length stage: 0xA7 0x00 is a literal 0xA7, 0xA7 k (k = 1..255) repeats
// the previous byte k more times.
inline constexpr unsigned char kEscape = 0xA7;
inline constexpr int kMaxRepeatCount = 255;

// The longest run of one byte that a coded block can express.
inline constexpr int kMaxCodedRun = 4194303;

// Plain data are handed out in pieces of this size by the decoder and pulled
// in pieces of this size by the encoder.
inline constexpr int kIoSize = 4096;

namespace detail {
// C = p x 166666.66666666666 in IEEE double precision, truncated. The table
// is folded at compile time so that no x87 excess precision can move a value
// that lies just below an integer (p = 3 must give 500,000, p = 99 16,499,999).
constexpr std::array<std::int32_t, kMaxSetting + 1> MakeCapacities() {
    std::array<std::int32_t, kMaxSetting + 1> table{};
    for (int p = kMinSetting; p <= kMaxSetting; ++p) {
        double product = static_cast<double>(p) * 166666.66666666666;
        table[p] = static_cast<std::int32_t>(product);
    }
    return table;
}
inline constexpr std::array<std::int32_t, kMaxSetting + 1> kCapacities = MakeCapacities();
}  // namespace detail

inline constexpr bool IsValidSetting(int p) {
    return p >= kMinSetting && p <= kMaxSetting;
}

// Block capacity C of setting p (1..128). A block holds at most C + 1 bytes.
inline constexpr std::int32_t BlockCapacity(int p) {
    return detail::kCapacities[p];
}

}  // namespace zv
