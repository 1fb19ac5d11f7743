// CodecComponent: the queues, the callbacks that connect them to Compress and
// Decompress, and the batching rules of both directions.
#include "codec/codec_component.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "codec/codec.h"
#include "codec/worker_thread.h"

namespace zv {
namespace {

std::atomic<int> g_compressWorkers{1};
std::atomic<BatchCompress> g_batchCompress{nullptr};

// Pieces in which batches are moved between queues and onto the file.
constexpr std::int32_t kCopyPiece = 16384;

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

// A worker's plain read: its own queue, no reserve (the reserve is the
// caller's thread's setting).
int BatchRead(unsigned char* buffer, int count, void* context) {
    return static_cast<ByteQueue*>(context)->Take(buffer, count);
}

}  // namespace

void SetCompressWorkers(int workers, BatchCompress compress) {
    if (workers == kCompressWorkersPerProcessor) workers = std::min(ProcessorCount(), 4);
    if (workers < 1 || workers > kMaxCompressWorkers || compress == nullptr) workers = 1;
    g_batchCompress.store(compress);
    g_compressWorkers.store(workers);
}

// One batch: its plain bytes, compressed by a Compressor of its own on a
// worker thread into a queue of its own, later written to the file by the
// caller's thread. The thread joins before the queues go.
class CompressJob {
  public:
    CompressJob(BatchCompress compress, std::FILE* stream, int p)
        : compress_(compress), stream_(stream), p_(p), input_(new (std::nothrow) ByteQueue) {}
    ~CompressJob() { thread_.Join(); }
    CompressJob(const CompressJob&) = delete;
    CompressJob& operator=(const CompressJob&) = delete;

    // Moves everything queued in plain into the batch. False when storage
    // ran out; the bytes taken are gone then, as with a failed compression.
    bool TakeBatch(ByteQueue& plain) {
        unsigned char piece[kCopyPiece];
        bool complete = input_ != nullptr;
        for (std::int32_t n; (n = plain.Take(piece, kCopyPiece)) > 0;) {
            if (complete && input_->Append(piece, n) != n) complete = false;
        }
        plain.Recycle();
        return complete;
    }

    // Compresses on a worker thread, or here and now when no thread can be
    // had.
    void Start() {
        if (!thread_.Start(Work, this)) Run();
    }

    void Fail(int status) {
        status_ = status;
        input_.reset();
        done_.store(true, std::memory_order_release);
    }

    bool Done() const { return done_.load(std::memory_order_acquire); }

    // Waits for the compression, then appends the stream to the file.
    int Finish() {
        thread_.Join();
        if (status_ < 0) return status_;
        unsigned char piece[kCopyPiece];
        for (std::int32_t n; (n = output_.Take(piece, kCopyPiece)) > 0;) {
            if (std::fwrite(piece, 1, static_cast<std::size_t>(n), stream_) !=
                static_cast<std::size_t>(n)) {
                return CODEC_ERR_DATA;  // as the compressor reports a short write
            }
        }
        return status_;
    }

  private:
    static void Work(void* job) { static_cast<CompressJob*>(job)->Run(); }

    void Run() {
        // Fail records the status and frees the plain bytes.
        Fail(compress_(BatchRead, input_.get(), QueueAppend, &output_, p_));
    }

    BatchCompress compress_;
    std::FILE* stream_;
    int p_;
    std::unique_ptr<ByteQueue> input_;
    ByteQueue output_;
    int status_ = 0;
    std::atomic<bool> done_{false};
    WorkerThread thread_;  // last: joined before anything else goes
};

CodecComponent::CodecComponent()
    : workers_(g_compressWorkers.load()), batchCompress_(g_batchCompress.load()) {
    if (batchCompress_ == nullptr) workers_ = 1;
}

CodecComponent::~CodecComponent() {
    for (auto& batch : batches_) batch.reset();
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

void CodecComponent::DiscardPlain() {
    unsigned char piece[kCopyPiece];
    while (plain_.Take(piece, kCopyPiece) > 0) {
    }
    plain_.Recycle();
}

// After a failure nothing more is written: the batches still in flight are
// waited for and dropped, and so is what is queued.
int CodecComponent::FailCompression(int status) {
    compressFailure_ = status;
    for (auto& batch : batches_) batch.reset();
    batchesInFlight_ = 0;
    DiscardPlain();
    return status;
}

int CodecComponent::WriteOldestBatch() {
    std::unique_ptr<CompressJob> batch = std::move(batches_[oldestBatch_]);
    oldestBatch_ = (oldestBatch_ + 1) % kMaxCompressWorkers;
    --batchesInFlight_;
    int status = batch->Finish();
    return status < 0 ? FailCompression(status) : 0;
}

// all: waits for every batch; otherwise writes only those finished at the
// front, so that the order holds.
int CodecComponent::WriteFinishedBatches(bool all) {
    while (batchesInFlight_ > 0 && (all || batches_[oldestBatch_]->Done())) {
        int status = WriteOldestBatch();
        if (status < 0) return status;
    }
    return 0;
}

int CodecComponent::HandOffQueued() {
    if (output_ == nullptr || output_->stream == nullptr) return E_NOT_ALLOWED;
    if (batchesInFlight_ == workers_) {
        int status = WriteOldestBatch();
        if (status < 0) return status;
    }
    std::unique_ptr<CompressJob> batch(
        new (std::nothrow) CompressJob(batchCompress_, output_->stream, output_->p));
    if (!batch) {
        // No room for a batch of its own: everything before it first, then
        // this one here, as with one worker.
        int status = WriteFinishedBatches(true);
        if (status < 0) return status;
        status = CompressQueued();
        return status < 0 ? FailCompression(status) : 0;
    }
    if (batch->TakeBatch(plain_)) {
        batch->Start();
    } else {
        batch->Fail(CODEC_ERR_MEMORY);
    }
    batches_[(oldestBatch_ + batchesInFlight_) % kMaxCompressWorkers] = std::move(batch);
    ++batchesInFlight_;
    return 0;
}

int ZV_STDCALL CodecComponent::Write(const void* data, std::int32_t length, std::int32_t* written) {
    std::int32_t queued = plain_.Append(static_cast<const unsigned char*>(data), length);
    if (written != nullptr) *written = queued;
    if (workers_ <= 1) {
        if (plain_.Available() >= kCompressBatch) return CompressQueued();
        return 0;
    }
    if (compressFailure_ < 0) {
        DiscardPlain();
        return compressFailure_;
    }
    int status = WriteFinishedBatches(false);
    if (status < 0) return status;
    if (plain_.Available() >= kCompressBatch) return HandOffQueued();
    return 0;
}

int ZV_STDCALL CodecComponent::WriteFinal(const void* data, std::int32_t length,
                                          std::int32_t* written) {
    std::int32_t queued = plain_.Append(static_cast<const unsigned char*>(data), length);
    if (written != nullptr) *written = queued;
    if (workers_ <= 1) {
        if (plain_.Available() > 0) return CompressQueued();
        return 0;
    }
    if (compressFailure_ < 0) {
        DiscardPlain();
        return compressFailure_;
    }
    if (plain_.Available() > 0) {
        int status = HandOffQueued();
        if (status < 0) return status;
    }
    return WriteFinishedBatches(true);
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
