// The block-size setting of pkv's -p option, which SetupArchive's Pack (and
// pkv compress) give the codec.
//
// Settings and memory: setting p gives blocks of capacity C = p x 166,666
// bytes, and larger blocks compress better. No block is larger than its
// stream, and the packer ends a stream after about 10,000,000 bytes, so
// settings above 60 give no larger blocks. Decoding a stream takes the block
// buffer of C + 1 bytes and, for a block of n bytes, n + 4n bytes more: for
// full blocks about 6 MB at 6, 20 MB at 20 and 60 MB at 60. Above 60 the
// block buffer is still allocated at C + 1 bytes, but only the part that the
// block fills is ever touched.
#pragma once

#include <cstdint>
#include <string>

namespace zv::pkv {

// Parses "-p" text: a number from 1 to 128. False for anything else.
bool ParseBlockSetting(const std::string& text, int* setting);

// make-setup's setting without -p, from the product's file bytes: blocks
// small enough that the payload's first stream (at most about 10,000,000
// bytes) holds four of them, which the launcher decodes side by side on four
// processors; never below the packer's 6, nor above 16 (larger blocks would
// compress 1-2% better and unpack slower).
int SetupBlockSetting(std::uintmax_t payloadBytes);

}  // namespace zv::pkv
