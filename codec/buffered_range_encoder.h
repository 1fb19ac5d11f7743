// The range encoder of coded blocks as the compressor runs it: the arithmetic
// and the bytes of RangeEncoder, but the newest byte is held in the coder's
// low register, above the 31 bits of low proper, so that a carry out of low
// simply adds into it; each normalisation step writes the byte it displaces
// straight into a small CarryBuffer, and a carry out of the held byte (seldom:
// it must be 0xFF) is added into the bytes already there (turning trailing
// 0xFF bytes into 0x00) instead of bytes being held back and counted. The
// buffer passes on the bytes that no carry can reach any more to the
// ChunkWriter, which frames them into chunks.
//
// CarryBuffer owns its bytes (inside the object); the ChunkWriter is the
// caller's and must outlive the block. BufferedRangeEncoder keeps its
// registers to itself, so that the pair coding can hold them in registers;
// Drain must be called after every pair (at most kMaxBytesBetweenDrains
// bytes may be written in between). Limits: the byte count is 32-bit and the
// trailer carries it modulo 2^24, as with RangeEncoder.
#pragma once

#include <cstdint>

#include "codec/chunk_writer.h"
#include "codec/range_decoder.h"
#include "codec/range_encoder.h"
#include "codec/small_division.h"

namespace zv {

// The coded bytes of a block that a carry may still change. A carry runs back
// through 0xFF bytes to the first byte that is not 0xFF, so every byte before
// the buffer's last byte that is not 0xFF is final. The first byte is never
// 0xFF when a carry reaches it. A stretch of 0xFF bytes that would fill the
// buffer is kept as a count (pending) standing between the first byte and the
// second; a carry that reaches the first byte turns them into 0x00.
class CarryBuffer {
  public:
    static constexpr int kMaxBytesBetweenDrains = 32;

    explicit CarryBuffer(ChunkWriter& writer) : writer_(writer) {}

    // A new block. Returns where its first byte, the lead byte, goes.
    unsigned char* Start() {
        pending_ = 0;
        passed_ = 0;
        return buffer_;
    }

    // Adds 1 to the bytes before `out` (a carry out of the coder's held byte).
    void AddCarry(unsigned char* out) {
        unsigned char* p = out - 1;
        while (*p == 0xFF && p != buffer_) *p-- = 0x00;
        ++*p;
        if (p == buffer_ && pending_ != 0) TakePendingCarry();
    }

    // The point from which Drain has work to do.
    const unsigned char* DrainPoint() const { return buffer_ + kDrainAt; }

    // Hands the final bytes before `out` on to the writer; returns where the
    // next byte goes.
    unsigned char* Drain(unsigned char* out);

    // Hands every byte before `out` on and ends the block's last chunk.
    void Finish(unsigned char* out);

    // Bytes of the block so far, those before `out` included (mod 2^32).
    std::uint32_t Produced(const unsigned char* out) const {
        return passed_ + pending_ + static_cast<std::uint32_t>(out - buffer_);
    }

  private:
    static constexpr int kDrainAt = 128;
    // Room for the bytes kept after a drain (at most kDrainAt plus what two
    // pairs add: a stretch of 0xFF bytes after the last other one) and for
    // the next pair's bytes and the flush.
    static constexpr int kSize = 2 * (kDrainAt + 2 * kMaxBytesBetweenDrains);

    void TakePendingCarry();
    void PassPending();

    ChunkWriter& writer_;
    std::uint32_t pending_ = 0;  // 0xFF bytes between buffer_[0] and buffer_[1]
    std::uint32_t passed_ = 0;   // bytes handed to the writer in this block
    unsigned char buffer_[kSize] = {};
};

class BufferedRangeEncoder : public RangeEncoderSteps<BufferedRangeEncoder> {
  public:
    explicit BufferedRangeEncoder(CarryBuffer& buffer) : buffer_(buffer) {}

    // A new block, with the lead byte 0x00 held.
    void Start() {
        low = 0;
        range = kRangeTop;
        out_ = buffer_.Start();
    }

    // Adds x (an interval start times the scaled range) to low. A carry out
    // of low proper adds into the held byte; one out of the held byte
    // (seldom: it must be 0xFF, and so no mispredicted test per step as a
    // carry out of low proper was) goes into the bytes written so far, at
    // once.
    void AddToLow(std::uint32_t x) {
        if (__builtin_add_overflow(low, static_cast<std::uint64_t>(x) << kLowShift, &low))
            buffer_.AddCarry(out_);
    }

    // Each step writes the held byte and holds the next. The first step
    // goes without a branch, as a shift by 0 or 8 of the register, which
    // drops the held byte off its top: whether a step writes a byte follows
    // no pattern that the processor could learn. The byte is stored either
    // way; it counts only when out_ moves past it.
    void Normalise() {
        const std::uint32_t write = range <= kRangeBottom ? 1 : 0;
        const std::uint32_t shift = write * 8;
        *out_ = static_cast<unsigned char>(low >> kHeldShift);
        out_ += write;
        low <<= shift;
        range <<= shift;
        while (range <= kRangeBottom) {  // seldom: after a very small interval
            *out_++ = static_cast<unsigned char>(low >> kHeldShift);
            low <<= 8;
            range <<= 8;
        }
    }

    // Continues from a copy of this coder (same buffer) that has coded on.
    void TakeRegisters(const BufferedRangeEncoder& copy) {
        low = copy.low;
        range = copy.range;
        out_ = copy.out_;
    }

    // After every pair: lets the buffer pass its final bytes on.
    void Drain() {
        if (out_ >= buffer_.DrainPoint()) out_ = buffer_.Drain(out_);
    }

    // Ends the block exactly as RangeEncoder::Flush does: the final byte,
    // rounded up unless the trailer's bits already keep the code value in
    // the interval, then the byte count (mod 2^24, most significant first);
    // then the block's last chunk.
    void Flush() {
        Normalise();
        *out_++ = static_cast<unsigned char>(low >> kHeldShift);
        const auto proper = static_cast<std::uint32_t>(low >> kLowShift) & (kRangeTop - 1);
        const std::uint32_t count = buffer_.Produced(out_) + 4;
        const std::uint32_t trailer = count & 0xFFFFFFu;
        std::uint32_t t = proper >> 23;
        if ((proper & 0x7FFFFFu) >= (trailer >> 1)) ++t;
        if (t > 0xFF) buffer_.AddCarry(out_);
        out_[0] = static_cast<unsigned char>(t);
        out_[1] = static_cast<unsigned char>(trailer >> 16);
        out_[2] = static_cast<unsigned char>(trailer >> 8);
        out_[3] = static_cast<unsigned char>(trailer);
        buffer_.Finish(out_ + 4);
    }

    // The held byte in bits 56..63, low proper (31 bits) below it, then
    // 25 zero bits.
    std::uint64_t low = 0;
    std::uint32_t range = kRangeTop;

  private:
    static constexpr int kLowShift = 25;
    static constexpr int kHeldShift = 56;

    unsigned char* out_ = nullptr;
    CarryBuffer& buffer_;
};

}  // namespace zv
