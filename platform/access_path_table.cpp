// AccessPathTable: directories per library kind, and the block that hands
// them to a library's "SetDLLAccessPath" export.
#include <cstring>
#include <memory>
#include <new>

#include "platform/dll_access.h"

namespace zv {
namespace {

const char* const kKindKeys[kLibraryKindCount] = {"DT_NotDef", "DT_Plugins", "DT_Codecs",
                                                  "DT_EncSDK", "DT_Common",  "DT_Update"};

// The process's table, with the one reference the process holds for good.
// Made on first use, which is before main at the latest (below), so that
// another file's static initialisation may use it too.
AccessPathTable& ProcessTable() {
    static AccessPathTable table;
    static const bool referenced = (table.AddRef(), true);
    (void)referenced;
    return table;
}

[[maybe_unused]] AccessPathTable& madeBeforeMain = ProcessTable();

}  // namespace

const char* LibraryKindKey(std::uint32_t kind) {
    return kind < kLibraryKindCount ? kKindKeys[kind] : nullptr;
}

AccessPathTable::AccessPathTable() : count_(0), paths_(10) {}

AccessPathTable::~AccessPathTable() = default;

std::uint32_t ZV_STDCALL AccessPathTable::AddRef() {
    return static_cast<std::uint32_t>(AtomicIncrement(&count_));
}

std::uint32_t ZV_STDCALL AccessPathTable::Release() {
    const CountWord count = AtomicDecrement(&count_);
    if (count > 0) return static_cast<std::uint32_t>(count);
    delete this;
    return 0;
}

AccessPathTable& AccessPathTable::Process() {
    return ProcessTable();
}

const char* AccessPathTable::Lookup(const char* key) const {
    RefString value;
    if (key == nullptr || !paths_.Lookup(key, value)) return nullptr;
    // value shares the entry's buffer, which outlives this copy.
    return value.CStr();
}

const char* AccessPathTable::GetPath(std::uint32_t kind) const {
    const char* key = LibraryKindKey(kind);
    return key != nullptr ? Lookup(key) : nullptr;
}

int AccessPathTable::SetPath(std::uint32_t kind, const char* directory) {
    const char* key = LibraryKindKey(kind);
    if (key == nullptr) return 0;
    paths_.ValueFor(key) = directory;
    return 1;
}

void AccessPathTable::Clear() {
    paths_.RemoveAll();
}

HResult AccessPathTable::PublishTo(SetDllAccessPathFunction function) const {
    std::size_t total = 0;
    RefString key;
    RefString value;
    for (StringMapPosition pos = paths_.StartPosition(); pos != nullptr;) {
        paths_.NextEntry(pos, key, value);
        total +=
            static_cast<std::size_t>(key.Length()) + static_cast<std::size_t>(value.Length()) + 2;
    }
    if (total == 0 || function == nullptr) return S_OK;

    std::unique_ptr<char[]> block(new (std::nothrow) char[total + 1]);
    if (!block) return E_FAIL;
    char* at = block.get();
    for (StringMapPosition pos = paths_.StartPosition(); pos != nullptr;) {
        paths_.NextEntry(pos, key, value);
        std::memcpy(at, key.CStr(), static_cast<std::size_t>(key.Length()));
        at += key.Length();
        *at++ = '=';
        std::memcpy(at, value.CStr(), static_cast<std::size_t>(value.Length()) + 1);
        at += value.Length() + 1;
    }
    *at = '\0';  // the block ends with two zero bytes
    function(block.get());
    return S_OK;
}

}  // namespace zv
