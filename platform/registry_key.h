// RegistryKey: one Windows registry key, set up while closed (parent key,
// path below it, access mask), then opened or created, enumerated, and
// subtrees below it deleted. Windows only.
//
// Statuses: S_OK (0) on success; E_NOT_ALLOWED when a precondition is not met
// (no parent, empty path, key not open), without touching the registry;
// 0x80070000 | (error & 0xFFFF) for a failed Win32 registry call (for example
// 0x80070002 for a missing key), E_FAIL where noted. The setters, ResetEnum
// and EnumNext answer 1 or 0 instead.
//
// Ownership: the object owns its key handle and closes it on destruction; the
// parent handle belongs to the caller and must stay open while this key is
// opened, created or enumerated. Not copyable.
#pragma once

#if !defined(_WIN32)
#error "RegistryKey is a Windows-only service"
#endif

#include <cstdint>

#include "foundation/ref_string.h"
#include "foundation/status.h"  // <windows.h>: HKEY, REGSAM

namespace zv {

class RegistryKey {
  public:
    // No parent, no key, empty path, enumeration index 0, access KEY_READ.
    RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    // Closes the key if it is open.
    virtual ~RegistryKey();

    // Each stores its value and returns 1 while the key is closed; on an open
    // key it changes nothing and returns 0.
    int SetParent(HKEY parent);
    int SetPath(const char* path);  // a single leading "\" is skipped; null: empty
    int SetAccess(REGSAM access);

    // Opens parent\path with the access mask, closing an open handle first.
    // E_NOT_ALLOWED without parent or path; the Win32 status on failure, the
    // object then being closed.
    HResult Open();
    // Creates or opens parent\path (RegCreateKeyExA with classText, which may
    // be null, and options). E_NOT_ALLOWED as Open; E_FAIL on failure.
    HResult Create(const char* classText, DWORD options);
    // E_NOT_ALLOWED when not open; E_FAIL when RegCloseKey fails (the key
    // then stays open).
    HResult Close();

    // Deletes subkey (a direct subkey of this open key) with everything below
    // it, deepest first. E_NOT_ALLOWED when this key is not open or subkey is
    // null or empty; the status of opening the subkey when that fails (nothing
    // deleted); when some key below cannot be deleted, the operation stops at
    // once with that failure, leaving the rest of the subtree in place.
    HResult DeleteTree(const char* subkey);

    // Enumeration index back to 0; 1, or 0 when the key is not open.
    int ResetEnum();
    // Prepares out for the next subkey: out is closed if it was open, then gets
    // parent = this key, path = the subkey's name, access = this access. 1 when
    // a subkey was delivered; 0 when the key is not open, out is null, or no
    // subkey is left. Names of any legal length (up to 255) are delivered.
    int EnumNext(RegistryKey* out);

    HKEY Handle() const { return key_; }
    bool IsOpen() const { return open_; }
    const RefString& Path() const { return path_; }

  private:
    HKEY parent_;
    HKEY key_;
    RefString path_;
    std::uint32_t enumIndex_;
    REGSAM access_;
    bool open_;
};

}  // namespace zv
