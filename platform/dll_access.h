// Loading of dynamic libraries: DllAccess (load one library, look up its
// exports, unload it, with an error code and text for the last operation),
// the process-wide AccessPathTable that maps library kinds to directories and
// is offered to every library loaded through its "SetDLLAccessPath" export,
// and the rule for versioned library file names ("sete3260.dll").
//
// Backends: LoadLibraryA / LoadLibraryExA / GetProcAddress / FreeLibrary on
// Windows, dlopen / dlsym / dlclose elsewhere (where "\" in a path becomes
// "/"). Nothing here shows a message.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/interlocked.h"
#include "foundation/ref_string.h"
#include "foundation/status.h"
#include "foundation/string_map.h"
#include "foundation/unknown.h"  // ZV_STDCALL

namespace zv {

// Library kinds; each but DT_NotDef has its key of the same name in the
// AccessPathTable ("DT_Plugins", ...). DT_NotDef means no access path.
enum LibraryKind : std::uint32_t {
    DT_NotDef = 0,
    DT_Plugins = 1,
    DT_Codecs = 2,
    DT_EncSDK = 3,
    DT_Common = 4,
    DT_Update = 5,
};
inline constexpr std::uint32_t kLibraryKindCount = 6;

// The key of a kind below kLibraryKindCount ("DT_NotDef" for 0), else null.
const char* LibraryKindKey(std::uint32_t kind);

// The optional export "SetDLLAccessPath" of a loaded library, declared by a
// library as
//   extern "C" void ZV_STDCALL SetDLLAccessPath(const char* block)
// and exported under that plain name. The block holds one "key=directory"
// text per table entry, each ending with a zero byte, and one more zero byte
// after the last; it lives only for the call, so the library copies it.
using SetDllAccessPathFunction = void(ZV_STDCALL*)(const char* block);

// Directories per library kind. One instance per process (Process()), made
// before main and living until exit; the process holds one reference to it
// that it never gives back, so Release never destroys it. Other instances
// (for example in tests) are made with new, start at count 0, get their first
// reference from their creator and destroy themselves when Release reaches 0.
// Not thread-safe but for the count.
class AccessPathTable {
  public:
    AccessPathTable();
    AccessPathTable(const AccessPathTable&) = delete;
    AccessPathTable& operator=(const AccessPathTable&) = delete;

    // Slots 0 to 2, in this order.
    virtual ~AccessPathTable();
    virtual std::uint32_t ZV_STDCALL AddRef();
    virtual std::uint32_t ZV_STDCALL Release();

    static AccessPathTable& Process();

    // The directory stored for a kind below kLibraryKindCount, or null. The
    // text lives until the entry changes or the table is cleared.
    const char* GetPath(std::uint32_t kind) const;
    // The directory stored under key, or null.
    const char* Lookup(const char* key) const;
    // Stores directory (null: "") for a kind below kLibraryKindCount; 1 when
    // stored, 0 for another kind. Load prefixes it to library names as it
    // stands, so it must end with "\".
    int SetPath(std::uint32_t kind, const char* directory);
    // Forgets every entry.
    void Clear();

    // Calls function (when not null) with the block described at
    // SetDllAccessPathFunction, entries in the map's iteration order. An
    // empty table calls nothing. S_OK, or E_FAIL when the block's memory
    // cannot be obtained.
    HResult PublishTo(SetDllAccessPathFunction function) const;

  private:
    CountWord count_;
    StringMap paths_;  // kind key -> directory
};

// Makes the process look for libraries that are named without a path only in
// the system directory (SetDefaultDllDirectories with
// LOAD_LIBRARY_SEARCH_SYSTEM32, when kernel32 has it), so that nothing is
// picked up from the launcher's own folder. 1 when applied, else 0 (always 0
// on POSIX). Call it first thing in a program that loads by full path only.
int RestrictLibrarySearchToSystem();

// One loaded library. Starts with everything zero; used by value on the
// caller's stack; not copyable. The destructor unloads a loaded library.
//
// Errors: Error() is 0 (none), 1 (load or unload error) or 2 (symbol error);
// ErrorText() is "", "DLL already open", "Unable to load library", "DLL not
// loaded" or "Symbol not found" (null before the first operation).
class DllAccess {
  public:
    DllAccess();
    ~DllAccess();
    DllAccess(const DllAccess&) = delete;
    DllAccess& operator=(const DllAccess&) = delete;

    // Loads dllName, prefixed by the access path of kind (low 16 bits) when
    // the kind is not DT_NotDef and the process table has one. A null dllName
    // stops the process with an assertion failure. 0 on success; 1 when a
    // library is loaded already ("DLL already open", the first one stays) or
    // the load fails ("Unable to load library"). After a load, the process
    // table is offered to the library's "SetDLLAccessPath" export, if any.
    //
    // On Windows a full path ("X:\..." or "\\server\...") is loaded with
    // LoadLibraryExA and LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR |
    // LOAD_LIBRARY_SEARCH_SYSTEM32 where the system has these flags: the
    // library's own dependencies come from its folder and the system
    // directory, never from the program's folder or the current directory.
    // Elsewhere, and for other names, LoadLibraryA.
    int Load(const char* dllName, std::uint32_t kind);

    // Unloads the library: 0, or 1 with "DLL not loaded" when none is loaded.
    int Unload();

    // The address of export name, or null: with error 2 and "DLL not loaded"
    // when nothing is loaded, "Symbol not found" when the export is missing.
    void* GetSymbol(const char* name);

    int Error() const { return error_; }
    const char* ErrorText() const { return errorText_.get(); }
    // The full name the library was loaded from; "" after Unload, null before
    // the first load.
    const char* Path() const { return path_.get(); }
    bool IsLoaded() const { return loaded_; }

  private:
    void SetError(int error, const char* text);

    void* module_;
    int error_;
    std::unique_ptr<char[]> errorText_;
    bool loaded_;
    std::unique_ptr<char[]> path_;
};

// Writes "<base>32<major><minor>.dll" into buffer and its length into *size.
// When strlen(base) + 32 exceeds *size, buffer gets "" and *size 0 (the first
// byte is always cleared). secondName is not used. Null base, buffer or size:
// nothing written but what can be (buffer "", *size 0).
void BuildVersionedName(const char* base, const char* secondName, char* buffer, std::uint32_t* size,
                        int major, int minor);

// BuildVersionedName with major 6 and minor 0: "sete" gives "sete3260.dll".
void BuildLibraryName(const char* base, const char* secondName, char* buffer, std::uint32_t* size);

}  // namespace zv
