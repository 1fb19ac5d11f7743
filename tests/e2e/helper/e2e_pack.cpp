// Build-time helper of the end-to-end tests: packs the contents of one folder
// into a container with a manifest, using the setup archive component, so
// that the folder's files land at the top of the extraction directory.
//
//   e2e_pack <output container> <manifest file> <folder>
//
// Unix paths ("/...") are taken as paths on Wine's drive Z:.
#include <cstdio>
#include <string>
#include <vector>

#include "archive/setup_archive.h"
#include "components/data_buffer.h"
#include "foundation/ref_string.h"

namespace {

std::string WindowsPath(std::string path) {
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: e2e_pack <output> <manifest file> <folder>\n");
        return 64;
    }
    const std::string output = WindowsPath(argv[1]);
    std::vector<char> manifestText;
    if (std::FILE* file = std::fopen(WindowsPath(argv[2]).c_str(), "rb")) {
        char chunk[4096];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            manifestText.insert(manifestText.end(), chunk, chunk + got);
        }
        std::fclose(file);
    } else {
        std::fprintf(stderr, "e2e_pack: cannot read %s\n", argv[2]);
        return 1;
    }
    if (!SetCurrentDirectoryA(WindowsPath(argv[3]).c_str())) {
        std::fprintf(stderr, "e2e_pack: cannot enter %s\n", argv[3]);
        return 1;
    }
    zv::DataBuffer* manifest = zv::CreateDataBufferWith(
        manifestText.data(), static_cast<std::uint32_t>(manifestText.size()));

    auto* archive = new zv::SetupArchive;
    zv::Archiver* archiver = nullptr;
    if (archive->QueryInterface(zv::IID_Archiver, reinterpret_cast<void**>(&archiver)) != S_OK) {
        std::fprintf(stderr, "e2e_pack: no Archiver interface\n");
        return 1;
    }
    const zv::RefString items[1] = {zv::RefString("*.*")};
    const zv::HResult status = archiver->Pack(output.c_str(), 1, items, manifest);
    archiver->Release();
    manifest->Release();
    if (status != S_OK) {
        std::fprintf(stderr, "e2e_pack: packing failed with %08lX\n",
                     static_cast<unsigned long>(status));
        return 1;
    }
    return 0;
}
