// A small library for the DllAccess tests. Built twice: plainly, and with
// ZV_TEST_WITH_PUBLISH for the "SetDLLAccessPath" export, which keeps a copy
// of the block it was given for the test to read back.
#include <cstring>
#include <string>

#include "foundation/unknown.h"  // ZV_STDCALL

#if defined(_WIN32)
#define ZV_TEST_EXPORT __declspec(dllexport)
#else
#define ZV_TEST_EXPORT __attribute__((visibility("default")))
#endif

extern "C" ZV_TEST_EXPORT int ZvTestLibraryTag() {
    return ZV_TEST_TAG;
}

#if defined(ZV_TEST_WITH_PUBLISH)
namespace {
std::string received;  // the block up to and including its final zero byte
int calls = 0;
}  // namespace

extern "C" ZV_TEST_EXPORT void ZV_STDCALL SetDLLAccessPath(const char* block) {
    ++calls;
    const char* end = block;
    while (*end != '\0') end += std::strlen(end) + 1;
    received.assign(block, static_cast<std::size_t>(end - block) + 1);
}

extern "C" ZV_TEST_EXPORT int ZvTestPublishCalls() {
    return calls;
}

extern "C" ZV_TEST_EXPORT const char* ZvTestReceivedBlock(int* length) {
    *length = static_cast<int>(received.size());
    return received.data();
}
#endif
