// The range encoder of coded blocks, the mirror of RangeDecoder, in its
// held-back form: a byte is held until no carry can reach it, and 0xFF bytes
// after it are counted (pending). It hands its bytes to a Sink (any type with
// `void Put(unsigned char)`). The compressor runs BufferedRangeEncoder, which
// writes the same bytes; this form is the one the tests hold it against.
// Every coded block starts it afresh with the lead byte 0x00 held back; Flush
// ends the block with the final byte and the three-byte byte count, most
// significant first.
//
// Limits: `count` is a 32-bit counter; the trailer carries it modulo 2^24.
#pragma once

#include <cstdint>

#include "codec/range_decoder.h"
#include "codec/small_division.h"

namespace zv {

// The coding steps that this encoder and the block coding's buffered one
// share: normalise, scale the range by the total, take the interval
// [lt, lt + sy). Coder has a public range register, Normalise() and
// AddToLow(x), which adds x to its low register.
template <class Coder>
struct RangeEncoderSteps {
    void Encode(std::uint32_t sy, std::uint32_t lt, std::uint32_t total) {
        Coder& coder = static_cast<Coder&>(*this);
        coder.Normalise();
        Take(coder, coder.range / total, sy, lt);
    }

    // The same for a total that is usually below 256 (same result).
    void EncodeSmallTotal(std::uint32_t sy, std::uint32_t lt, std::uint32_t total) {
        Coder& coder = static_cast<Coder&>(*this);
        coder.Normalise();
        Take(coder, DivideBySmallTotal(coder.range, total), sy, lt);
    }

    // The same against the total 2^bits.
    void EncodeOfBits(std::uint32_t sy, std::uint32_t lt, int bits) {
        Coder& coder = static_cast<Coder&>(*this);
        coder.Normalise();
        Take(coder, coder.range >> bits, sy, lt);
    }

    void EncodeUniform(std::uint32_t value, int bits) { EncodeOfBits(1, value, bits); }

  private:
    static void Take(Coder& coder, std::uint32_t r, std::uint32_t sy, std::uint32_t lt) {
        coder.AddToLow(r * lt);
        coder.range = r * sy;
    }
};

template <class Sink>
class RangeEncoder : public RangeEncoderSteps<RangeEncoder<Sink>> {
  public:
    explicit RangeEncoder(Sink& sink) : sink_(sink) {}

    void Start() {
        low = 0;
        range = kRangeTop;
        held = 0x00;
        pending = 0;
        count = 0;
    }

    void AddToLow(std::uint32_t x) { low += x; }

    void Normalise() {
        while (range <= kRangeBottom) {
            if (low < 0x7F800000u) {
                // No carry can reach the held byte any more.
                Release(held, 0xFF);
                held = (low >> 23) & 0xFF;
            } else if (low >= kRangeTop) {
                Release((held + 1) & 0xFF, 0x00);
                held = (low >> 23) & 0xFF;
            } else {
                ++pending;
            }
            range <<= 8;
            low = (low & 0x7FFFFFu) << 8;
            ++count;
        }
    }

    // Ends the block. The final byte is rounded up unless the bits that
    // follow it, which the decoder reads from the trailer, already keep the
    // code value inside the interval. Those bits are (count mod 2^24) >> 1:
    // the trailer is written modulo 2^24, so the test compares with exactly
    // that value, also when a block's coded data exceed 16 MiB.
    void Flush() {
        Normalise();
        count += 5;
        std::uint32_t trailer = count & 0xFFFFFFu;
        std::uint32_t t = low >> 23;
        if ((low & 0x7FFFFFu) >= (trailer >> 1)) ++t;
        if (t > 0xFF) {
            Release((held + 1) & 0xFF, 0x00);
        } else {
            Release(held, 0xFF);
        }
        sink_.Put(static_cast<unsigned char>(t & 0xFF));
        sink_.Put(static_cast<unsigned char>((trailer >> 16) & 0xFF));
        sink_.Put(static_cast<unsigned char>((trailer >> 8) & 0xFF));
        sink_.Put(static_cast<unsigned char>(trailer & 0xFF));
    }

    // Registers, public so that tests can preset them (e.g. a count near 2^24).
    std::uint32_t low = 0;
    std::uint32_t range = kRangeTop;
    std::uint32_t held = 0;
    std::uint32_t pending = 0;
    std::uint32_t count = 0;

  private:
    // Emits the held byte, then the pending bytes as `fill`.
    void Release(std::uint32_t first, unsigned char fill) {
        sink_.Put(static_cast<unsigned char>(first));
        for (; pending > 0; --pending) sink_.Put(fill);
    }

    Sink& sink_;
};

}  // namespace zv
