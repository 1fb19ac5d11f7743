// pkv: packs directory trees into ".pkv" containers for the setup launcher,
// lists, verifies and extracts them, and compresses or decompresses single
// files with the same codec. Works the same on Linux and on Windows.
#include <cstdio>
#include <cstring>

#include "codec/codec.h"
#include "codec/codec_component.h"
#include "tools/pkv/commands.h"
#include "tools/pkv/tool_support.h"

namespace {

constexpr char kUsage[] =
    "Usage: pkv COMMAND [ARGUMENTS]\n"
    "\n"
    "Packs files and directory trees into .pkv containers for the setup launcher,\n"
    "and reads them back.\n"
    "\n"
    "Commands:\n"
    "  pack OUT.pkv ITEM... [-C DIR] [--manifest FILE] [-p N]\n"
    "                          pack items into a new container\n"
    "  list FILE               show the container's file table\n"
    "  extract FILE DEST       unpack the container below DEST\n"
    "  verify FILE             decode and check the whole container\n"
    "  compress IN OUT [-p N]  compress one file into one stream (\"-\": stdin/stdout)\n"
    "  decompress IN OUT       decompress a stream file (\"-\": stdin/stdout)\n"
    "  make-setup DIR -o SETUP.exe [--manifest FILE] [--engine FILE] [--stub FILE] [-p N]\n"
    "                          build a setup.exe that installs DIR\n"
    "\n"
    "Run 'pkv COMMAND --help' for the details of a command.\n";

struct Command {
    const char* name;
    int (*run)(int argc, char** argv);
};

constexpr Command kCommands[] = {
    {"pack", zv::pkv::RunPack},
    {"list", zv::pkv::RunList},
    {"extract", zv::pkv::RunExtract},
    {"verify", zv::pkv::RunVerify},
    {"compress", zv::pkv::RunCompress},
    {"decompress", zv::pkv::RunDecompress},
    {"make-setup", zv::pkv::RunMakeSetup},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return zv::pkv::kExitUsage;
    }
    const char* word = argv[1];
    if (!std::strcmp(word, "--help") || !std::strcmp(word, "-h") || !std::strcmp(word, "help")) {
        std::fputs(kUsage, stdout);
        return zv::pkv::kExitOk;
    }
    // Extraction, verification and decompression decode blocks side by side.
    zv::SetDecompressWorkers(zv::kDecompressWorkersPerProcessor);
    // Packing (pack, make-setup) compresses its streams side by side.
    zv::SetCompressWorkers(zv::kCompressWorkersPerProcessor);
    for (const Command& command : kCommands)
        if (!std::strcmp(word, command.name)) return command.run(argc, argv);
    return zv::pkv::UsageError(nullptr, "unknown command '%s'", word);
}
