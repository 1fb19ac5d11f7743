// RegistryKey on the Win32 registry calls.
#include "platform/registry_key.h"

#include <windows.h>

namespace zv {
namespace {

// Key names are at most 255 characters.
constexpr DWORD kNameBufferSize = 256;

// The access DeleteTree needs on each key it descends into.
constexpr REGSAM kTreeAccess = KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS;

}  // namespace

RegistryKey::RegistryKey()
    : parent_(nullptr), key_(nullptr), enumIndex_(0), access_(KEY_READ), open_(false) {}

RegistryKey::~RegistryKey() {
    if (open_) Close();
}

int RegistryKey::SetParent(HKEY parent) {
    if (open_) return 0;
    parent_ = parent;
    return 1;
}

int RegistryKey::SetPath(const char* path) {
    if (open_) return 0;
    if (path != nullptr && path[0] == '\\') ++path;
    path_ = path;
    return 1;
}

int RegistryKey::SetAccess(REGSAM access) {
    if (open_) return 0;
    access_ = access;
    return 1;
}

HResult RegistryKey::Open() {
    if (parent_ == nullptr || path_.Length() == 0) return E_NOT_ALLOWED;
    Close();  // harmless when not open
    HKEY key = nullptr;
    const LONG error = RegOpenKeyExA(parent_, path_.CStr(), 0, access_, &key);
    if (error != ERROR_SUCCESS) return StatusFromWin32(static_cast<std::uint32_t>(error));
    key_ = key;
    open_ = true;
    return S_OK;
}

HResult RegistryKey::Create(const char* classText, DWORD options) {
    if (parent_ == nullptr || path_.Length() == 0) return E_NOT_ALLOWED;
    Close();
    HKEY key = nullptr;
    DWORD disposition = 0;
    const LONG error = RegCreateKeyExA(parent_, path_.CStr(), 0, const_cast<char*>(classText),
                                       options, access_, nullptr, &key, &disposition);
    if (error != ERROR_SUCCESS) return E_FAIL;
    key_ = key;
    open_ = true;
    return S_OK;
}

HResult RegistryKey::Close() {
    if (!open_) return E_NOT_ALLOWED;
    if (RegCloseKey(key_) != ERROR_SUCCESS) return E_FAIL;
    key_ = nullptr;
    open_ = false;
    return S_OK;
}

int RegistryKey::ResetEnum() {
    if (!open_) return 0;
    enumIndex_ = 0;
    return 1;
}

int RegistryKey::EnumNext(RegistryKey* out) {
    if (!open_ || out == nullptr) return 0;
    char name[kNameBufferSize];
    DWORD nameLength = kNameBufferSize;
    FILETIME written;
    // The class is not wanted; asking for it could only fail on a long one.
    if (RegEnumKeyExA(key_, enumIndex_, name, &nameLength, nullptr, nullptr, nullptr, &written) !=
        ERROR_SUCCESS) {
        return 0;
    }
    ++enumIndex_;
    if (out->open_) out->Close();
    out->SetParent(key_);
    out->SetPath(name);
    out->SetAccess(access_);
    return 1;
}

HResult RegistryKey::DeleteTree(const char* subkey) {
    if (!open_ || subkey == nullptr || subkey[0] == '\0') return E_NOT_ALLOWED;
    RegistryKey child;
    child.SetParent(key_);
    child.SetPath(subkey);
    child.SetAccess(kTreeAccess);
    const HResult opened = child.Open();
    if (Failed(opened)) return opened;

    // Deleting a subkey shifts the indices of the rest, so each round starts
    // at index 0 again. A subkey that resists would come first again every
    // round: stop there and report it.
    RegistryKey scratch;
    child.ResetEnum();
    while (child.EnumNext(&scratch) == 1) {
        const HResult deleted = child.DeleteTree(scratch.Path().CStr());
        if (Failed(deleted)) return deleted;
        child.ResetEnum();
    }
    child.Close();

    const LONG error = RegDeleteKeyA(key_, subkey);
    if (error != ERROR_SUCCESS) return StatusFromWin32(static_cast<std::uint32_t>(error));
    return S_OK;
}

}  // namespace zv
