// Internal seam between DllAccess (platform/dll_access.cpp) and the system's
// library loader (platform/win32/library_loader.cpp,
// platform/posix/library_loader.cpp). Not for use outside platform/.
#pragma once

namespace zv::native {

// Loads the library fullName; its handle, or null on failure.
void* OpenLibrary(const char* fullName);
// The address of export name in module, or null.
void* FindSymbol(void* module, const char* name);
// Unloads module; false when the system refuses.
bool CloseLibrary(void* module);

}  // namespace zv::native
