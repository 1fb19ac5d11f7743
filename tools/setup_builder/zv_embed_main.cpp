// zv-embed STUB CONTAINER OUT: writes OUT, a copy of the launcher stub STUB
// whose resource "ARCHIVE" of type "Binary" holds the bytes of CONTAINER.
// Exit code 0 on success, 1 when building fails, 2 on a usage error.
#include <cstdio>
#include <string>

#include "tools/setup_builder/setup_builder.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zv-embed STUB CONTAINER OUT\n");
        return 2;
    }
    std::string error;
    if (!zv::BuildSetupExeFile(argv[1], argv[2], argv[3], error)) {
        std::fprintf(stderr, "zv-embed: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
