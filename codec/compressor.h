// The compressor: everything a read callback delivers becomes one complete
// compressed stream, pushed through a write callback. It runs the run-length
// stage, cuts the run-length sequence into blocks of the block capacity, and
// writes each block stored (< 512 bytes, byte by byte) or transformed and
// coded. All of its working state lives in one Compressor object; Compress
// (codec.h) drives a process-wide one, and tests and tools may run their own.
//
// Run prints "Encoded using Quickset library" on standard output first.
// Statuses: 0 when the whole stream was written; CODEC_ERR_SETTING for p
// outside 1..128 (after the three header bytes); CODEC_ERR_MEMORY;
// CODEC_ERR_DATA when a write takes anything but the count asked and does
// not return a negative value itself; a negative result of either callback;
// and the returned value itself when read claims more bytes than asked
// (nothing beyond the input buffer is taken). A read that delivers fewer than
// 4096 bytes is taken as the last one.
//
// Runs of 4,194,304 or more equal bytes in a transformed block cannot be
// coded (possible only with p above 25). Such a block is written instead as
// several shorter blocks of at most 4,194,303 bytes each, cut between
// run-length units, which every reader accepts.
//
// Storage of a call: the block buffer (C + 2 bytes), two 4096-byte buffers;
// per coded block the transform's working storage and the pair model, and
// for blocks above 4,194,303 bytes a copy of the block while it is checked.
#pragma once

#include <memory>

#include "codec/chunk_writer.h"
#include "codec/codec.h"
#include "codec/symbol_encoder.h"

namespace zv {

class Compressor {
  public:
    Compressor() = default;
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    int Run(CodecRead read, void* readContext, CodecWrite write, void* writeContext, int p);

  private:
    int Encode(CodecRead read, void* readContext, int p);
    int WriteBlock(unsigned char* data, int n);
    int WriteStoredBlock(const unsigned char* data, int n);
    int WriteInPieces(unsigned char* data, int n);
    int WriteField(const unsigned char* data, int count);
    int WriteWord(unsigned int value);

    CodecWrite write_ = nullptr;
    void* writeContext_ = nullptr;
    std::unique_ptr<unsigned char[]> chunk_;
    std::unique_ptr<unsigned char[]> block_;
    std::unique_ptr<unsigned char[]> input_;
    ChunkWriter writer_;
    SymbolEncoder encoder_{writer_};
};

}  // namespace zv
