// Library loading on POSIX: dlopen / dlsym / dlclose, with "\" paths turned
// into "/" ones.
#include "platform/library_loader.h"

#include <dlfcn.h>

#include "platform/dll_access.h"
#include "platform/posix/native_path.h"

namespace zv {

int RestrictLibrarySearchToSystem() {
    return 0;
}

namespace native {

void* OpenLibrary(const char* fullName) {
    return dlopen(posix::ToNativePath(fullName).c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindSymbol(void* module, const char* name) {
    return dlsym(module, name);
}

bool CloseLibrary(void* module) {
    return dlclose(module) == 0;
}

}  // namespace native
}  // namespace zv
