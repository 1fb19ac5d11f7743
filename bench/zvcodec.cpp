// zvcodec: command-line driver of the block codec for benchmarks and manual
// checks. Compresses (default) or decompresses (-d) one file or stdin into one
// file or stdout:
//
//     zvcodec [-d] [-p N] [-j N] [input [output]]  ("-" or nothing: stdin/stdout;
//                                              -j: blocks decoded side by side, default 1)
//
// Compression writes one stream with block-size setting N (default 6);
// decompression decodes every stream of the input, one after another.
// Exit status 0 on success, 1 on a codec or file error, 2 on bad usage.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codec/codec.h"

namespace {

int ReadFile(unsigned char* buffer, int count, void* context) {
    auto* file = static_cast<std::FILE*>(context);
    std::size_t n = std::fread(buffer, 1, static_cast<std::size_t>(count), file);
    if (n == 0 && std::ferror(file)) return -1;
    return static_cast<int>(n);
}

int WriteFile(const unsigned char* buffer, int count, void* context) {
    std::size_t n =
        std::fwrite(buffer, 1, static_cast<std::size_t>(count), static_cast<std::FILE*>(context));
    return n == static_cast<std::size_t>(count) ? count : -1;
}

// The compressor prints a banner line on stdout; when stdout carries the
// stream, the stream gets its own descriptor and the banner goes to stderr.
std::FILE* OpenOutput(const char* path) {
    if (path != nullptr && std::strcmp(path, "-") != 0) return std::fopen(path, "wb");
    std::fflush(stdout);
    int fd = dup(fileno(stdout));
    if (fd < 0 || dup2(fileno(stderr), fileno(stdout)) < 0) return nullptr;
    return fdopen(fd, "wb");
}

int Usage() {
    std::fprintf(stderr, "usage: zvcodec [-d] [-p 1..128] [-j 1..8] [input [output]]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool decompress = false;
    int p = 6;
    int workers = 1;  // single-threaded unless asked: the figures compare with single-threaded peers
    const char* paths[2] = {nullptr, nullptr};
    int pathCount = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-d") == 0) {
            decompress = true;
        } else if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc) {
            p = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "-j") == 0 && i + 1 < argc) {
            workers = std::atoi(argv[++i]);
        } else if (pathCount < 2 && (argv[i][0] != '-' || argv[i][1] == '\0')) {
            paths[pathCount++] = argv[i];
        } else {
            return Usage();
        }
    }
    std::FILE* in =
        paths[0] && std::strcmp(paths[0], "-") != 0 ? std::fopen(paths[0], "rb") : stdin;
    if (in == nullptr) {
        std::perror(paths[0]);
        return 1;
    }
    std::FILE* out = OpenOutput(paths[1]);
    if (out == nullptr) {
        std::perror(paths[1] ? paths[1] : "stdout");
        return 1;
    }

    int status = 0;
    if (decompress) {
        zv::SetDecompressWorkers(workers);
        // One call per stream; the input's end shows as a clean 0 at a signature.
        for (int c; status >= 0 && (c = std::fgetc(in)) != EOF;) {
            std::ungetc(c, in);
            status = zv::Decompress(ReadFile, in, WriteFile, out);
        }
    } else {
        status = zv::Compress(ReadFile, in, WriteFile, out, p);
    }
    bool closed = std::fclose(out) == 0;
    if (in != stdin) std::fclose(in);
    if (status < 0 || !closed) {
        std::fprintf(stderr, "zvcodec: %s failed with status %d\n",
                     decompress ? "decompression" : "compression", status);
        return 1;
    }
    return 0;
}
