// The codec's procedural interface: one compressed stream per call, pulled and
// pushed through plain callbacks with an opaque context.
//
//   read(buffer, count, context)  -> bytes delivered (0..count), or a negative error
//   write(buffer, count, context) -> a negative error, or anything else
//
// Decompress / CancelDecompress and Compress each drive one process-wide
// instance (one decompression and one compression at a time); the working
// state lives in context objects (see decompressor.h, compressor.h) so that
// tests and tools can run independent instances.
#pragma once

namespace zv {

using CodecRead = int (*)(unsigned char* buffer, int count, void* context);
using CodecWrite = int (*)(const unsigned char* buffer, int count, void* context);

inline constexpr int CODEC_ERR_MEMORY = -1;   // working storage not obtainable
inline constexpr int CODEC_ERR_DATA = -2;     // damaged or foreign data
inline constexpr int CODEC_ERR_SETTING = -3;  // block-size setting outside 1..128
inline constexpr int CODEC_SUSPENDED = -99;   // paused for want of input; call again

// Decodes one stream. Returns the last write result (>= 0) at the end marker,
// CODEC_SUSPENDED when paused, or a negative error. While suspended, a call
// resumes with the callbacks given when the stream began and ignores its own.
int Decompress(CodecRead read, void* readContext, CodecWrite write, void* writeContext);

// Discards a suspended decompression and its storage; nothing otherwise.
void CancelDecompress();

// How many coded blocks Decompress decodes side by side on worker threads
// from the next stream on: 1..8, or 0 for one per processor, at most 4. The
// default 1 decodes them in turn on the caller's thread, each call returning
// with every block it completed written. With more, the output and the
// statuses are the same, but a call may return before blocks it has read
// are decoded and written: they follow in later calls, at the latest in the
// one that reaches the stream's end (see decompressor.h).
inline constexpr int kDecompressWorkersPerProcessor = 0;
void SetDecompressWorkers(int workers);

// Encodes everything read delivers into one complete stream with block-size
// setting p (1..128). Returns 0 when the whole stream was written.
int Compress(CodecRead read, void* readContext, CodecWrite write, void* writeContext, int p);

}  // namespace zv
