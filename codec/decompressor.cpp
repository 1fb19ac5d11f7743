#include "codec/decompressor.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/stream_format.h"

namespace zv {

namespace {

// Made on the heap at its first use and kept until the process ends: as a
// static object (it holds pointers into itself) it would be about 1 KB of
// initialised data in every launcher file. Null when there was no memory.
Decompressor* ProcessDecompressor(bool make) {
    static Decompressor* instance = nullptr;
    if (instance == nullptr && make) instance = new (std::nothrow) Decompressor;
    return instance;
}

}  // namespace

int Decompress(CodecRead read, void* readContext, CodecWrite write, void* writeContext) {
    Decompressor* decompressor = ProcessDecompressor(true);
    if (decompressor == nullptr) return CODEC_ERR_MEMORY;
    return decompressor->Run(read, readContext, write, writeContext);
}

void CancelDecompress() {
    if (Decompressor* decompressor = ProcessDecompressor(false)) decompressor->Cancel();
}

void SetDecompressWorkers(int workers) {
    if (workers == kDecompressWorkersPerProcessor) workers = std::min(ProcessorCount(), 4);
    if (Decompressor* decompressor = ProcessDecompressor(true)) decompressor->SetWorkers(workers);
}

int Decompressor::Run(CodecRead read, void* readContext, CodecWrite write, void* writeContext) {
    int status = suspended_ ? Resume() : Start(read, readContext, write, writeContext);
    if (status == CODEC_SUSPENDED) {
        suspended_ = true;
    } else {
        ReleaseStream();
    }
    return status;
}

void Decompressor::Cancel() {
    if (suspended_) ReleaseStream();
}

void Decompressor::SetWorkers(int workers) {
    workers_ = workers < 1 ? 1 : workers > kMaxWorkers ? kMaxWorkers : workers;
}

void Decompressor::ReleaseStream() {
    CancelJobs();
    blockDecoder_.Release();
    chunk_.reset();
    output_.reset();
    block_.reset();
    blockLength_ = 0;
    outputFill_ = 0;
    suspended_ = false;
}

int Decompressor::Start(CodecRead read, void* readContext, CodecWrite write, void* writeContext) {
    unsigned char header[3];
    int got = read(header, 3, readContext);
    if (got == 0) return 0;  // the input ended cleanly before a new stream
    if (got < 0) return got;
    if (got != 3 || header[0] != kSignature0 || header[1] != kSignature1) return CODEC_ERR_DATA;
    int p = header[2];
    if (!IsValidSetting(p)) return CODEC_ERR_DATA;

    read_ = read;
    readContext_ = readContext;
    write_ = write;
    writeContext_ = writeContext;
    capacity_ = BlockCapacity(p);
    // A block in flight holds about seven times its length.
    // (At most 7 x 21,333,334 bytes: 32-bit arithmetic suffices.)
    const std::int32_t perBlock = 7 * (capacity_ + 1);
    lanes_ = workers_;
    if (lanes_ > 1 && lanes_ > kParallelBudget / perBlock) {
        lanes_ = kParallelBudget / perBlock;
        if (lanes_ < 1) lanes_ = 1;
    }
    // Side by side, the coded blocks have buffers of their own.
    const std::size_t blockSize =
        lanes_ > 1 ? kStoredLimit : static_cast<std::size_t>(capacity_) + 1;
    chunk_.reset(new (std::nothrow) unsigned char[kChunkSize]);
    output_.reset(new (std::nothrow) unsigned char[kIoSize]);
    block_.reset(new (std::nothrow) unsigned char[blockSize]);
    if (!chunk_ || !output_ || !block_) return CODEC_ERR_MEMORY;
    reader_.Begin(read, readContext, chunk_.get());
    previous_ = 0x00;
    blockLength_ = 0;
    outputFill_ = 0;
    provisional_ = 0;
    return MainLoop();
}

int Decompressor::Resume() {
    provisional_ = 0;
    if (lanes_ > 1) return ParallelLoop();
    int status = blockDecoder_.Continue();
    if (status != 0) return status;
    blockLength_ = pendingLength_;
    return MainLoop();
}

int Decompressor::MainLoop() {
    if (lanes_ > 1) return ParallelLoop();
    for (;;) {
        int status = EmitBlock();
        if (status < 0) return status;
        status = NextBlock();
        if (status == 0) return FinishStream();
        if (status != 1) return status;
    }
}

// A fixed-size field must arrive whole: a short delivery is a truncated
// stream, never a clean end.
int Decompressor::ReadField(unsigned char* to, int count) {
    int got = read_(to, count, readContext_);
    if (got == count) return 0;
    return got < 0 ? got : CODEC_ERR_DATA;
}

// The head of the next block record: 1 with the block's length in n, 0 at
// the stream's end (the end marker, or any other marker, or a length of 0),
// otherwise a status.
int Decompressor::ReadRecordHead(std::int32_t& n) {
    unsigned char marker;
    if (int status = ReadField(&marker, 1)) return status;
    if (marker != kBlockMarker) return 0;
    unsigned char field[4];
    if (int status = ReadField(field, 4)) return status;
    std::uint32_t word = field[0] | (field[1] << 8) | (field[2] << 16) |
                         (static_cast<std::uint32_t>(field[3]) << 24);
    n = static_cast<std::int32_t>(word);
    if (n == 0) return 0;
    if (n < 0 || n > capacity_ + 1) return CODEC_ERR_DATA;
    return 1;
}

// The n (< 512) bytes of a stored block, into the block buffer.
int Decompressor::ReadStoredBlock(int n) {
    for (int i = 0; i < n; ++i) {
        if (int status = ReadField(&block_[i], 1)) return status;
    }
    blockLength_ = n;
    return 0;
}

// A coded block's origin index, which must lie below its length n.
int Decompressor::ReadOrigin(int n, std::uint32_t& origin) {
    unsigned char field[4];
    if (int status = ReadField(field, 4)) return status;
    origin = field[0] | (field[1] << 8) | (field[2] << 16) |
             (static_cast<std::uint32_t>(field[3]) << 24);
    return origin < static_cast<std::uint32_t>(n) ? 0 : CODEC_ERR_DATA;
}

int Decompressor::NextBlock() {
    std::int32_t n = 0;
    int status = ReadRecordHead(n);
    if (status != 1) return status;
    if (n < kStoredLimit) return (status = ReadStoredBlock(n)) != 0 ? status : 1;
    std::uint32_t origin = 0;
    if ((status = ReadOrigin(n, origin)) != 0) return status;
    pendingLength_ = n;
    if ((status = blockDecoder_.Begin(n, origin, block_.get())) != 0) return status;
    blockLength_ = n;
    return 1;
}

// The inverse run-length stage over the decoded block; output goes out in
// full 4096-byte writes, the rest waits for the next block or the stream's
// end. Stretches of literal bytes are copied whole, up to the next escape.
int Decompressor::EmitBlock() {
    const int n = blockLength_;
    blockLength_ = 0;
    return Emit(block_.get(), n);
}

int Decompressor::Emit(const unsigned char* in, int n) {
    unsigned char* out = output_.get();
    int fill = outputFill_;
    unsigned char previous = previous_;
    int i = 0;
    while (i < n) {
        if (fill == kIoSize) {
            int result = write_(out, fill, writeContext_);
            if (result < 0) return result;
            provisional_ = result;
            fill = 0;
        }
        if (in[i] != kEscape) {
            int limit = std::min(n, i + (kIoSize - fill));
            const void* escape = std::memchr(in + i, kEscape, static_cast<std::size_t>(limit - i));
            int end =
                escape ? static_cast<int>(static_cast<const unsigned char*>(escape) - in) : limit;
            std::memcpy(out + fill, in + i, static_cast<std::size_t>(end - i));
            fill += end - i;
            previous = in[end - 1];
            i = end;
            continue;
        }
        if (i + 1 == n) return CODEC_ERR_DATA;  // the count byte is missing
        int k = in[i + 1];
        i += 2;
        if (k == 0) {
            previous = kEscape;
            out[fill++] = kEscape;
            continue;
        }
        // k more copies of the previous byte, across full output buffers.
        while (k > 0) {
            if (fill == kIoSize) {
                int result = write_(out, fill, writeContext_);
                if (result < 0) return result;
                provisional_ = result;
                fill = 0;
            }
            int take = std::min(k, kIoSize - fill);
            std::memset(out + fill, previous, static_cast<std::size_t>(take));
            fill += take;
            k -= take;
        }
    }
    outputFill_ = fill;
    previous_ = previous;
    return 0;
}

// Side by side. The caller's thread reads the block records and captures
// each coded block's chunks; a worker decodes them while the next ones are
// read. Blocks are emitted in stream order, a stored block only after every
// block before it; a failure is reported only after every block before it
// has been emitted, as when decoding block by block.
int Decompressor::ParallelLoop() {
    for (;;) {
        if (capturing_) {
            int status = capturing_->Capture(read_, readContext_);
            if (status == CODEC_SUSPENDED) {
                int emitted = EmitDoneJobs();
                return emitted < 0 ? emitted : CODEC_SUSPENDED;
            }
            if (status != 0) return DrainJobs(status);
            status = capturing_->Launch();
            if (status != 0) return DrainJobs(status);
            jobs_[(firstJob_ + jobCount_) % kMaxWorkers] = std::move(capturing_);
            ++jobCount_;
        }
        int status = ParallelRecord();
        if (status == 0) {
            status = DrainJobs(0);
            return status < 0 ? status : FinishStream();
        }
        if (status != 1) return DrainJobs(status);
    }
}

int Decompressor::ParallelRecord() {
    std::int32_t n = 0;
    int status = ReadRecordHead(n);
    if (status != 1) return status;
    if (n < kStoredLimit) {
        if ((status = DrainJobs(0)) != 0 || (status = ReadStoredBlock(n)) != 0) return status;
        if ((status = EmitBlock()) < 0) {
            stopStatus_ = status;
            return status;
        }
        return 1;
    }
    std::uint32_t origin = 0;
    if ((status = ReadOrigin(n, origin)) != 0) return status;
    // A lane for the block: the oldest block goes out first when all are taken.
    while (jobCount_ >= lanes_) {
        if ((status = EmitOldestJob()) < 0) return status;
    }
    capturing_.reset(new (std::nothrow) BlockJob);
    if (!capturing_) return CODEC_ERR_MEMORY;
    capturing_->Prepare(n, origin);
    return 1;
}

int Decompressor::EmitOldestJob() {
    std::unique_ptr<BlockJob> job = std::move(jobs_[firstJob_]);
    firstJob_ = (firstJob_ + 1) % kMaxWorkers;
    --jobCount_;
    int status = job->Finish();
    if (status == 0) status = Emit(job->block(), job->length());
    if (status < 0) stopStatus_ = status;
    return status;
}

// The blocks at the front that are decoded already, without waiting.
int Decompressor::EmitDoneJobs() {
    while (jobCount_ > 0 && jobs_[firstJob_]->Done()) {
        if (int status = EmitOldestJob(); status < 0) return status;
    }
    return 0;
}

int Decompressor::DrainJobs(int status) {
    if (stopStatus_ < 0) return stopStatus_;
    while (jobCount_ > 0) {
        if (int emitted = EmitOldestJob(); emitted < 0) return emitted;
    }
    return status;
}

void Decompressor::CancelJobs() {
    // Each job waits for its worker as it goes.
    for (auto& job : jobs_) job.reset();
    capturing_.reset();
    firstJob_ = 0;
    jobCount_ = 0;
    stopStatus_ = 0;
}

int Decompressor::FinishStream() {
    if (outputFill_ == 0) return provisional_;
    return write_(output_.get(), outputFill_, writeContext_);
}

}  // namespace zv
