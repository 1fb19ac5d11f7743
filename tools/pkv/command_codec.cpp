// pkv compress and pkv decompress: one file to one compressed stream and
// back, with the archive's codec. "-" stands for standard input or output.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "codec/codec.h"
#include "codec/codec_component.h"
#include "tools/pkv/commands.h"
#include "tools/pkv/terminal.h"
#include "tools/pkv/tool_support.h"

namespace zv::pkv {
namespace {

constexpr char kCompressHelp[] =
    "Usage: pkv compress IN OUT [-p N]\n"
    "\n"
    "Compresses the file IN into OUT as one compressed stream, the format of a\n"
    "container's payload. N is the block-size setting, 1 to 128 (default 6):\n"
    "blocks of N x 166,666 bytes; larger blocks compress better and need more\n"
    "memory. \"-\" as IN reads standard input, as OUT writes standard output (the\n"
    "compressor's banner line then goes to standard error).\n";

constexpr char kDecompressHelp[] =
    "Usage: pkv decompress IN OUT\n"
    "\n"
    "Decompresses every compressed stream of the file IN, one after the other,\n"
    "into OUT; a container's payload decompresses to its entry stream. \"-\" as IN\n"
    "reads standard input, as OUT writes standard output. Damaged or cut-off data\n"
    "are an error.\n";

// Size of the buffers for both reading and decoding in RunDecompress; it must fit the codec's
// 32-bit counts.
constexpr std::size_t kPieceSize = 65536;

// The input and output files of a command, "-" being the standard streams.
struct Files {
    // The own flags say which streams the destructor closes, so every early return of a command
    // cleans up. Standard input is never owned. FinishOutput sets out to null after closing it,
    // which prevents a second close.
    std::FILE* in = nullptr;
    std::FILE* out = nullptr;
    bool ownIn = false, ownOut = false;
    ~Files() {
        if (ownIn && in) std::fclose(in);
        if (ownOut && out) std::fclose(out);
    }
};

// Opens both; prints the error and returns false on failure.
bool OpenFiles(const std::string& input, const std::string& output, Files* files, int* exitCode) {
    if (input == "-") {
        files->in = stdin;
        // Compressed data must pass unchanged, as with the "rb" and "wb" modes used for named
        // files.
        SetBinaryMode(stdin);
    } else {
        files->in = std::fopen(input.c_str(), "rb");
        // Setting the flag before the check does no harm: the destructor skips null streams.
        files->ownIn = true;
        if (!files->in) {
            *exitCode = Fail("cannot open '%s': %s", input.c_str(), ErrorText(errno).c_str());
            return false;
        }
    }
    if (output == "-") {
        // The returned stream is owned and closed like a named file. Compression data go through
        // it, while the compressor's banner goes to standard error.
        files->out = TakeStandardOutputForData();
        files->ownOut = true;
        if (!files->out) {
            *exitCode = Fail("cannot write to standard output");
            return false;
        }
    } else {
        files->out = std::fopen(output.c_str(), "wb");
        files->ownOut = true;
        if (!files->out) {
            *exitCode = Fail("cannot create '%s': %s", output.c_str(), ErrorText(errno).c_str());
            return false;
        }
    }
    return true;
}

// Closes the output and reports a failed write; true when all went out.
bool FinishOutput(Files* files, const std::string& output, int* exitCode) {
    // Buffered bytes may fail only when they are flushed, so success of the earlier writes is not
    // enough.
    bool ok = std::fflush(files->out) == 0 && !std::ferror(files->out);
    // fclose stands on the left of && so that the stream is closed even when the flush has already
    // failed.
    ok = std::fclose(files->out) == 0 && ok;
    files->out = nullptr;
    if (!ok) *exitCode = Fail("cannot write '%s': %s", output.c_str(), ErrorText(errno).c_str());
    return ok;
}

// Passed through the codec's untyped context pointer. The flag lets the command tell a file error
// from an error of the codec itself.
struct StreamContext {
    std::FILE* file;
    bool failed = false;
};

// Input callback of the compressor. A short count is normal at the end of the input, down to 0
// when nothing is left; only a real read error gives -1.
int ReadFromStream(unsigned char* buffer, int count, void* context) {
    auto* stream = static_cast<StreamContext*>(context);
    std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(count), stream->file);
    if (got < static_cast<std::size_t>(count) && std::ferror(stream->file)) {
        stream->failed = true;
        return -1;
    }
    return static_cast<int>(got);
}

// Output callback: either the whole buffer is written or the call counts as failed, so a partial
// write is never reported as progress.
int WriteToStream(const unsigned char* buffer, int count, void* context) {
    auto* stream = static_cast<StreamContext*>(context);
    if (std::fwrite(buffer, 1, static_cast<std::size_t>(count), stream->file) !=
        static_cast<std::size_t>(count)) {
        stream->failed = true;
        return -1;
    }
    return count;
}

}  // namespace

int RunCompress(int argc, char** argv) {
    Arguments arguments;
    int exitCode = kExitOk;
    // A false return has already set exitCode, which is passed on as it is.
    if (!ScanArguments("compress", argc, argv, 2, {"-p"}, &arguments, &exitCode)) return exitCode;
    if (arguments.help) {
        std::fputs(kCompressHelp, stdout);
        return kExitOk;
    }
    if (arguments.words.size() != 2) return UsageError("compress", "compress needs IN and OUT");
    int setting = 6;
    if (arguments.Has("-p")) {
        const std::string text = arguments.Option("-p");
        char* end = nullptr;
        // Takes the same range as ParseBlockSetting; trailing characters such as in "6x" are
        // refused through the end pointer.
        long value = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end || value < 1 || value > 128)
            return UsageError("compress", "-p needs a number from 1 to 128, not '%s'",
                              text.c_str());
        setting = static_cast<int>(value);
    }
    const std::string input = arguments.words[0], output = arguments.words[1];
    Files files;
    if (!OpenFiles(input, output, &files, &exitCode)) return exitCode;
    StreamContext reader{files.in}, writer{files.out};
    const int status = Compress(ReadFromStream, &reader, WriteToStream, &writer, setting);
    // The stream flags are looked at before the codec status, so a failed read or write is
    // reported with its system error and not as a compression failure.
    if (reader.failed) return Fail("cannot read '%s': %s", input.c_str(), ErrorText(errno).c_str());
    if (writer.failed)
        return Fail("cannot write '%s': %s", output.c_str(), ErrorText(errno).c_str());
    if (status != 0) return Fail("cannot compress '%s': codec status %d", input.c_str(), status);
    // Success is reported only after the output has been flushed and closed, since a full disk may
    // show up only then.
    if (!FinishOutput(&files, output, &exitCode)) return exitCode;
    return kExitOk;
}

int RunDecompress(int argc, char** argv) {
    Arguments arguments;
    int exitCode = kExitOk;
    if (!ScanArguments("decompress", argc, argv, 2, {}, &arguments, &exitCode)) return exitCode;
    if (arguments.help) {
        std::fputs(kDecompressHelp, stdout);
        return kExitOk;
    }
    if (arguments.words.size() != 2) return UsageError("decompress", "decompress needs IN and OUT");
    const std::string input = arguments.words[0], output = arguments.words[1];
    Files files;
    if (!OpenFiles(input, output, &files, &exitCode)) return exitCode;

    auto* codec = new (std::nothrow) CodecComponent;
    if (!codec) return Fail("out of memory");
    // The reference taken here is given back by the holder below on every way out of the function.
    codec->AddRef();
    struct CodecHolder {
        CodecComponent* codec;
        ~CodecHolder() { codec->Release(); }
    } holder{codec};
    std::vector<unsigned char> piece(kPieceSize);
    bool writeFailed = false;
    // Empties the codec's output piece by piece until it has none left. A failed write is only
    // noted here, because a return would leave the lambda and not the command; the caller checks
    // the flag after each drain.
    auto drain = [&] {
        std::int32_t count = 0;
        for (;;) {
            codec->ReadOutput(piece.data(), 0, static_cast<std::int32_t>(piece.size()), &count);
            if (count <= 0) return;
            if (std::fwrite(piece.data(), 1, static_cast<std::size_t>(count), files.out) !=
                static_cast<std::size_t>(count))
                writeFailed = true;
        }
    };
    std::vector<unsigned char> chunk(kPieceSize);
    for (;;) {
        std::size_t got = std::fread(chunk.data(), 1, chunk.size(), files.in);
        if (std::ferror(files.in))
            return Fail("cannot read '%s': %s", input.c_str(), ErrorText(errno).c_str());
        std::int32_t consumed = 0;
        // A short read without an error marks the end. Input of exactly 131,072 bytes gives two
        // full chunks through Feed, then an empty read that goes to FeedFinal, so the final call
        // is made for every length.
        const bool last = got < chunk.size();
        if (last) {
            codec->FeedFinal(chunk.data(), static_cast<std::int32_t>(got), &consumed);
        } else {
            codec->Feed(chunk.data(), static_cast<std::int32_t>(got), &consumed);
        }
        // Draining after each chunk writes the decoded data as it comes, including what the final
        // call releases.
        drain();
        if (writeFailed)
            return Fail("cannot write '%s': %s", output.c_str(), ErrorText(errno).c_str());
        if (last) break;
    }
    // The status is judged only after the last chunk. A decoder still suspended then is waiting
    // for input that will not come, so the data are cut short; any other non-zero status means
    // damage. What was decoded before that has already been passed to the output.
    const int decoded = codec->DecodeStatus();
    if (decoded == CODEC_SUSPENDED)
        return Fail("cannot decompress '%s': the data are cut short", input.c_str());
    if (decoded != 0)
        return Fail("cannot decompress '%s': the data are damaged (codec status %d)", input.c_str(),
                    decoded);
    if (!FinishOutput(&files, output, &exitCode)) return exitCode;
    return kExitOk;
}

}  // namespace zv::pkv
