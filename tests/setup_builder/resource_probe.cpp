// A console program with the fixture resources (string table, dialog, icon,
// version information, placeholder ARCHIVE) that checks, through the real
// loader, what the setup.exe builder left in its image:
//   zv_resource_probe EXPECTED_FILE
// exits 0 when FindResourceA(NULL, "ARCHIVE", "Binary") (and the same in
// other letter cases) holds exactly the bytes of EXPECTED_FILE and the other
// resources still load; otherwise it prints what failed and exits non-zero.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int Fail(int code, const char* what) {
    std::printf("probe: %s\n", what);
    return code;
}

bool ReadWhole(const char* path, std::vector<unsigned char>& bytes) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    unsigned char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

bool StringIs(HMODULE module, UINT id, const char* expected) {
    char text[256] = {};
    LoadStringA(module, id, text, sizeof text);
    return std::strcmp(text, expected) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return Fail(2, "usage: zv_resource_probe EXPECTED_FILE");
    std::vector<unsigned char> expected;
    if (!ReadWhole(argv[1], expected)) return Fail(3, "cannot read the expected file");

    HMODULE self = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(nullptr, "ARCHIVE", "Binary");
    if (!found) return Fail(10, "FindResourceA(NULL, \"ARCHIVE\", \"Binary\") found nothing");
    if (FindResourceA(nullptr, "archive", "BINARY") != found)
        return Fail(11, "\"archive\"/\"BINARY\" does not find the same resource");
    HGLOBAL loaded = LoadResource(nullptr, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(nullptr, found);
    if (size != expected.size()) return Fail(12, "the ARCHIVE resource has the wrong size");
    if (size != 0 && (!bytes || std::memcmp(bytes, expected.data(), size) != 0))
        return Fail(13, "the ARCHIVE resource holds other bytes");

    if (!StringIs(self, 1,
                  "Gr\xf6\xdf"
                  "e \x96 s\xfc\xdf"))
        return Fail(20, "string 1 changed");
    if (!StringIs(self, 2, "Fehler bei der Installation")) return Fail(21, "string 2 changed");
    if (!FindResourceA(nullptr, MAKEINTRESOURCEA(800), MAKEINTRESOURCEA(5)))
        return Fail(22, "dialog 800 is missing");
    if (!LoadIconA(self, MAKEINTRESOURCEA(900))) return Fail(23, "icon 900 does not load");
    if (!FindResourceA(nullptr, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16)))
        return Fail(24, "the version information is missing");
    std::printf("probe: ok (%lu bytes)\n", static_cast<unsigned long>(size));
    return 0;
}
