// A container's payload with another block-size setting: every compressed
// stream is decoded and encoded again with the setting asked for, one stream
// for one, so that the entry stream and its division into streams stay as the
// packer made them. The archive's packer always writes setting 6; pkv's -p
// option goes through here.
//
// Settings and memory: a larger setting gives larger blocks (capacity
// p x 166,666 bytes; no block is larger than its stream, and the packer ends a
// stream after 10,000,000 bytes, so settings above 60 change nothing) and
// compresses better; decoding one needs about six bytes per block byte
// (p 6: about 6 MB, p 20: 20 MB, p 60: 60 MB).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zv::pkv {

inline constexpr int kPackerSetting = 6;

// Parses "-p" text: a number from 1 to 128. False for anything else.
bool ParseBlockSetting(const std::string& text, int* setting);

// Re-encodes the streams of `payload` (back to back, as a container holds
// them) with `setting` into `recoded`. False with the reason when a stream
// does not decode (damaged, cut short) or the codec fails.
bool RecodePayload(const std::vector<std::uint8_t>& payload, int setting,
                   std::vector<std::uint8_t>* recoded, std::string* problem);

}  // namespace zv::pkv
