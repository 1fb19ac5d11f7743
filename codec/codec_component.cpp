// CodecComponent: the queues, the callbacks that connect them to Compress and
// Decompress, and the batching rules of both directions.
#include "codec/codec_component.h"

#include <algorithm>

#include "codec/codec.h"

namespace zv {
namespace {

// Set by each compression or decoding step before it runs: reads of more
// than 256 bytes leave this many queued while they can.
std::int32_t g_readReserve = 0;

constexpr int kMinimumReservedRead = 256;

// Context: a CodecComponent::QueueSource.
int QueueRead(unsigned char* buffer, int count, void* context) {
    auto* source = static_cast<CodecComponent::QueueSource*>(context);
    int asked = count;
    if (g_readReserve > 0 && count > kMinimumReservedRead) {
        std::int64_t allowed = source->queue->Available() - g_readReserve;
        if (allowed < count) {
            count = static_cast<int>(std::max<std::int64_t>(allowed, kMinimumReservedRead));
        }
    }
    int delivered = source->queue->Take(buffer, count);
    if (delivered < asked) source->cameShort = true;
    return delivered;
}

// Decoded bytes that cannot be queued would be lost without a trace, so a
// short append ends the decoding with a storage failure.
int QueueAppend(const unsigned char* buffer, int count, void* context) {
    auto* queue = static_cast<ByteQueue*>(context);
    return queue->Append(buffer, count) == count ? count : CODEC_ERR_MEMORY;
}

int StreamWrite(const unsigned char* buffer, int count, void* context) {
    return static_cast<int>(
        std::fwrite(buffer, 1, static_cast<std::size_t>(count), static_cast<std::FILE*>(context)));
}

}  // namespace

CodecComponent::~CodecComponent() {
    CancelDecompress();
}

int ZV_STDCALL CodecComponent::SetOutput(CodecOutputParams* params) {
    output_ = params;
    return 0;
}

int ZV_STDCALL CodecComponent::GetOutput(CodecOutputParams** params) {
    if (params == nullptr) return E_POINTER;
    *params = output_;
    return 0;
}

int CodecComponent::CompressQueued() {
    if (output_ == nullptr || output_->stream == nullptr) return E_NOT_ALLOWED;
    g_readReserve = 0;
    int status = Compress(QueueRead, &plainSource_, StreamWrite, output_->stream, output_->p);
    plain_.Recycle();
    return status;
}

int ZV_STDCALL CodecComponent::Write(const void* data, std::int32_t length, std::int32_t* written) {
    std::int32_t queued = plain_.Append(static_cast<const unsigned char*>(data), length);
    if (written != nullptr) *written = queued;
    if (plain_.Available() >= kCompressBatch) return CompressQueued();
    return 0;
}

int ZV_STDCALL CodecComponent::WriteFinal(const void* data, std::int32_t length,
                                          std::int32_t* written) {
    std::int32_t queued = plain_.Append(static_cast<const unsigned char*>(data), length);
    if (written != nullptr) *written = queued;
    if (plain_.Available() > 0) return CompressQueued();
    return 0;
}

// The decoder pauses (CODEC_SUSPENDED) when a coded chunk comes short; a step
// that ends otherwise after a short read stopped at a fixed-size field for
// want of bytes, so the stream was cut off, whatever status it returned.
void CodecComponent::DecodeStep(std::int32_t reserve) {
    g_readReserve = reserve;
    compressedSource_.cameShort = false;
    int status = Decompress(QueueRead, &compressedSource_, QueueAppend, &plain_);
    compressed_.Recycle();
    suspended_ = status == CODEC_SUSPENDED;
    if (suspended_) return;
    if (status < 0) {
        failure_ = status;
    } else if (compressedSource_.cameShort) {
        failure_ = CODEC_ERR_DATA;
    }
}

void CodecComponent::DecodeWhileMoreThan(std::int64_t threshold, std::int32_t reserve) {
    for (std::int64_t waiting = compressed_.Available(); failure_ == 0 && waiting > threshold;) {
        DecodeStep(reserve);
        std::int64_t left = compressed_.Available();
        if (left >= waiting) break;  // no progress: never spin on the same bytes
        waiting = left;
    }
}

int ZV_STDCALL CodecComponent::Feed(const void* data, std::int32_t length, std::int32_t* consumed) {
    if (failure_ != 0) {
        // Decoding has failed; what follows cannot be decoded, so take it and drop it.
        if (consumed != nullptr) *consumed = std::max(length, 0);
        return 0;
    }
    std::int32_t queued = compressed_.Append(static_cast<const unsigned char*>(data), length);
    if (consumed != nullptr) *consumed = queued;
    DecodeWhileMoreThan(kDecodeThreshold, kFeedReadReserve);
    return 0;
}

int ZV_STDCALL CodecComponent::FeedFinal(const void* data, std::int32_t length,
                                         std::int32_t* consumed) {
    if (failure_ != 0) {
        if (consumed != nullptr) *consumed = std::max(length, 0);
        return 0;
    }
    std::int32_t queued = compressed_.Append(static_cast<const unsigned char*>(data), length);
    if (consumed != nullptr) *consumed = queued;
    DecodeWhileMoreThan(0, 0);
    return 0;
}

int ZV_STDCALL CodecComponent::ReadOutput(void* buffer, std::int32_t minimum, std::int32_t maximum,
                                          std::int32_t* count) {
    std::int32_t taken = 0;
    std::int64_t available = plain_.Available();
    if (available >= 1 && available >= minimum && maximum > 0) {
        taken = plain_.Take(static_cast<unsigned char*>(buffer), maximum);
        plain_.Recycle();
    }
    if (count != nullptr) *count = taken;
    return 0;
}

int ZV_STDCALL CodecComponent::Reserved(std::int32_t, std::int32_t) {
    return 0;
}

int ZV_STDCALL CodecComponent::DecodeStatus() {
    if (failure_ != 0) return failure_;
    return suspended_ ? CODEC_SUSPENDED : 0;
}

}  // namespace zv
