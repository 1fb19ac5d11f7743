// DllAccess: one library loaded by name or by kind, its exports, and the
// offer of the process's access-path table to the library.
#include "platform/dll_access.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/decimal_text.h"
#include "platform/library_loader.h"

namespace zv {
namespace {

// Flushes before std::abort, which need not write out buffered streams.
[[noreturn]] void StopOnNullArgument(const char* argument, const char* file, int line) {
    char lineText[kDecimalTextSize];
    for (const char* piece : {"Assertion failed: ", argument, ", file ", file, ", line ",
                              FormatDecimal(line, lineText), "\n"})
        std::fputs(piece, stderr);
    std::fflush(stderr);
    std::abort();
}

// Gives null when memory runs out, so errorText_ and path_ can be null. The text itself must not
// be null, as strlen reads it.
std::unique_ptr<char[]> CopyText(const char* text) {
    const std::size_t length = std::strlen(text);
    std::unique_ptr<char[]> copy(new (std::nothrow) char[length + 1]);
    if (copy) std::memcpy(copy.get(), text, length + 1);
    return copy;
}

}  // namespace

DllAccess::DllAccess() : module_(nullptr), error_(0), loaded_(false) {}

// Closes a library that is still loaded, so addresses from GetSymbol must not be used after this
// object is gone.
DllAccess::~DllAccess() {
    if (loaded_) Unload();
}

void DllAccess::SetError(int error, const char* text) {
    error_ = error;
    errorText_ = CopyText(text);
}

int DllAccess::Load(const char* dllName, std::uint32_t kind) {
    if (dllName == nullptr) StopOnNullArgument("dllName", __FILE__, __LINE__);
    // The open library and its path stay as they are; only the error changes. Call Unload before
    // loading another.
    if (loaded_) {
        SetError(1, "DLL already open");
        return error_;
    }

    AccessPathTable& table = AccessPathTable::Process();
    // Kind 0, or a kind without an entry in the table, leaves the bare name to the loader. With
    // "C:\App\" stored for kind 1, "x.dll" becomes "C:\App\x.dll".
    const char* directory = (kind & 0xFFFFu) != 0 ? table.GetPath(kind) : nullptr;
    RefString fullName = directory;  // no separator added: the directory ends with "\"
    fullName.Append(dllName);

    void* module = native::OpenLibrary(fullName.CStr());
    if (module == nullptr) {
        SetError(1, "Unable to load library");
        return error_;
    }
    module_ = module;
    // Must be set before the GetSymbol call below, which refuses to search while loaded_ is false.
    loaded_ = true;
    path_ = CopyText(fullName.CStr());

    void* publish = GetSymbol("SetDLLAccessPath");
    if (publish != nullptr) {
        table.PublishTo(reinterpret_cast<SetDllAccessPathFunction>(publish));
    }
    // A library without the export is no error; neither code nor text says so.
    SetError(0, "");
    return error_;
}

int DllAccess::Unload() {
    if (!loaded_) {
        SetError(1, "DLL not loaded");
        return error_;
    }
    native::CloseLibrary(module_);
    module_ = nullptr;
    loaded_ = false;
    SetError(0, "");
    path_ = CopyText("");
    return error_;
}

void* DllAccess::GetSymbol(const char* name) {
    if (!loaded_) {
        SetError(2, "DLL not loaded");
        return nullptr;
    }
    // A null name counts as not found. Success leaves the error of an earlier call in place, so
    // judge the result by the returned address, not by the error code.
    void* address = name != nullptr ? native::FindSymbol(module_, name) : nullptr;
    if (address == nullptr) SetError(2, "Symbol not found");
    return address;
}

}  // namespace zv
