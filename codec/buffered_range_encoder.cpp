#include "codec/buffered_range_encoder.h"

#include <cstring>

namespace zv {

unsigned char* CarryBuffer::Drain(unsigned char* out) {
    unsigned char* last = out - 1;  // the last byte that is not 0xFF
    while (last != buffer_ && *last == 0xFF) --last;
    if (last == buffer_) {
        // Only 0xFF bytes after the first: count them instead of keeping them.
        pending_ += static_cast<std::uint32_t>(out - buffer_ - 1);
        return buffer_ + 1;
    }
    PassPending();
    const int final = static_cast<int>(last - buffer_) - 1;
    writer_.Write(buffer_ + 1, final);
    passed_ += static_cast<std::uint32_t>(final);
    const int kept = static_cast<int>(out - last);
    std::memmove(buffer_, last, static_cast<std::size_t>(kept));
    return buffer_ + kept;
}

void CarryBuffer::Finish(unsigned char* out) {
    PassPending();
    const int rest = static_cast<int>(out - buffer_) - 1;
    writer_.Write(buffer_ + 1, rest);
    passed_ += static_cast<std::uint32_t>(rest);
    writer_.EndBlock();
}

// The first byte, then the pending 0xFF bytes, go to the writer.
void CarryBuffer::PassPending() {
    writer_.Write(buffer_, 1);
    writer_.PutRepeated(0xFF, pending_);
    passed_ += 1 + pending_;
    pending_ = 0;
}

// A carry has run through the bytes after the first one and raised it, so it
// has run through the pending 0xFF bytes too: they are 0x00 now, and no carry
// can reach them or the first byte again. They go to the writer; the last of
// them stays as the new first byte.
void CarryBuffer::TakePendingCarry() {
    writer_.Write(buffer_, 1);
    writer_.PutRepeated(0x00, pending_ - 1);
    passed_ += pending_;
    pending_ = 0;
    buffer_[0] = 0x00;
}

}  // namespace zv
