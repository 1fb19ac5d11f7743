// A setup engine for the launcher's end-to-end tests. It records every call it
// receives, with its arguments and the current directory, as one line in the
// file named by TESTENGINE_LOG, and answers as TESTENGINE_ANSWERS says: a list
// of words separated by spaces or commas,
//   create=none        the factory makes no engine
//   initialize=fail    Initialize returns E_FAIL
//   execute=fail       Execute returns E_FAIL
//   execute=cancel     Execute returns E_CANCELLED
//   restart=1          IsRestartNeeded answers 1
//   wait=<path>        Execute waits (up to 60 s) until the file <path> exists
// Without the variables it logs nothing and answers success.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/setup_engine.h"

namespace zv {
namespace {

// Concatenation by appending (GCC 12 at -O3 warns falsely about the operator+
// chains that build these records).
template <typename... Parts>
std::string Join(const Parts&... parts) {
    std::string text;
    (text.append(parts), ...);
    return text;
}

std::string Answer(std::string_view key) {
    const char* answers = std::getenv("TESTENGINE_ANSWERS");
    if (answers == nullptr) return {};
    std::string_view rest = answers;
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of(" ,");
        const std::string_view word = rest.substr(0, end);
        if (word.size() > key.size() && word.starts_with(key) && word[key.size()] == '=') {
            return std::string(word.substr(key.size() + 1));
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return {};
}

// Bytes as text with line feeds, carriage returns, backslashes and other
// control bytes escaped, so a record stays on one line.
std::string Escape(const void* data, std::size_t size) {
    std::string out;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = bytes[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string BufferText(DataBuffer* buffer) {
    if (buffer == nullptr) return "null";
    const std::uint32_t size = buffer->GetSize();
    return Join("size=", std::to_string(size), " text=", Escape(buffer->GetBuffer(), size));
}

std::string CurrentDirectory() {
    char path[MAX_PATH + 1] = {};
    const DWORD length = GetCurrentDirectoryA(sizeof path, path);
    return length > 0 && length < sizeof path ? std::string(path, length) : std::string("?");
}

// The names in the current directory, sorted by the file system's order.
std::string DirectoryListing() {
    std::string names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("*", &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        if (!names.empty()) names += '|';
        names += name;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// The access list of the current directory as SDDL ("D:P(A;...)..."), or
// "?" when the system reports none.
std::string CurrentDirectoryAccess() {
    char path[MAX_PATH + 1] = {};
    if (GetCurrentDirectoryA(sizeof path, path) == 0) return "?";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    if (GetNamedSecurityInfoA(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return "?";
    }
    std::string text = "?";
    char* sddl = nullptr;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorA(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &sddl, nullptr)) {
        text = sddl;
        LocalFree(sddl);
    }
    LocalFree(descriptor);
    return text;
}

void Record(const std::string& line) {
    const char* log = std::getenv("TESTENGINE_LOG");
    if (log == nullptr || *log == '\0') return;
    if (std::FILE* file = std::fopen(log, "ab")) {
        const std::string record = Join(line, " cwd=", CurrentDirectory(), "\n");
        std::fwrite(record.data(), 1, record.size(), file);
        std::fclose(file);
    }
}

class TestEngine final : public SetupEngine {
  public:
    HResult ZV_STDCALL QueryInterface(const Guid& iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualGuid(iid, IID_IUnknown)) {
            *out = static_cast<SetupEngine*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t ZV_STDCALL AddRef() override {
        return static_cast<std::uint32_t>(InterlockedIncrement(&references_));
    }
    std::uint32_t ZV_STDCALL Release() override {
        const LONG count = InterlockedDecrement(&references_);
        Record(Join("Release count=", std::to_string(count)));
        if (count == 0) delete this;
        return static_cast<std::uint32_t>(count > 0 ? count : 0);
    }

    HResult ZV_STDCALL Initialize(DataBuffer* manifest, DataBuffer* configuration,
                                  ModuleHandle module) override {
        char title[256] = {};
        if (module != nullptr) {
            LoadStringA(static_cast<HINSTANCE>(module), 4, title, sizeof title);
        }
        const char* moduleKind = module == nullptr                     ? "null"
                                 : module == GetModuleHandleA(nullptr) ? "launcher"
                                                                       : "other";
        Record(Join("Initialize manifest={", BufferText(manifest), "} configuration={",
                    BufferText(configuration), "} module=", moduleKind, " title={",
                    Escape(title, std::char_traits<char>::length(title)), "} files={",
                    DirectoryListing(), "} access={", CurrentDirectoryAccess(), "}"));
        return Answer("initialize") == "fail" ? E_FAIL : S_OK;
    }
    HResult ZV_STDCALL Shutdown() override {
        Record("Shutdown");
        return S_OK;
    }
    HResult ZV_STDCALL Execute() override {
        Record("Execute");
        const std::string wait = Answer("wait");
        for (int i = 0; !wait.empty() && i < 600; ++i) {
            if (GetFileAttributesA(wait.c_str()) != INVALID_FILE_ATTRIBUTES) break;
            Sleep(100);
        }
        const std::string answer = Answer("execute");
        if (answer == "fail") return E_FAIL;
        if (answer == "cancel") return E_CANCELLED;
        return S_OK;
    }
    HResult ZV_STDCALL Reserved6() override { return Unexpected(6); }
    HResult ZV_STDCALL Reserved7() override { return Unexpected(7); }
    HResult ZV_STDCALL SetUiMode(std::int32_t mode) override {
        Record(Join("SetUiMode mode=", std::to_string(mode)));
        return S_OK;
    }
    HResult ZV_STDCALL Reserved9() override { return Unexpected(9); }
    HResult ZV_STDCALL Reserved10() override { return Unexpected(10); }
    HResult ZV_STDCALL Reserved11() override { return Unexpected(11); }
    HResult ZV_STDCALL Reserved12() override { return Unexpected(12); }
    HResult ZV_STDCALL SetDestination(const char* folder) override {
        Record(Join("SetDestination folder={",
                    folder == nullptr ? std::string("null")
                                      : Escape(folder, std::char_traits<char>::length(folder)),
                    "}"));
        return S_OK;
    }
    HResult ZV_STDCALL SetPostponeReboot(std::int32_t flag) override {
        Record(Join("SetPostponeReboot flag=", std::to_string(flag)));
        return S_OK;
    }
    HResult ZV_STDCALL IsRestartNeeded() override {
        Record("IsRestartNeeded");
        return Answer("restart") == "1" ? 1 : 0;
    }

  private:
    HResult Unexpected(int slot) {
        Record(Join("Reserved slot=", std::to_string(slot)));
        return E_NOTIMPL;
    }

    volatile LONG references_ = 0;
};

}  // namespace
}  // namespace zv

#if !defined(ZV_TEST_ENGINE_NO_FACTORY)
extern "C" zv::HResult ZV_STDCALL QZXCreateInstance(zv::SetupEngine** out) {
    zv::Record("QZXCreateInstance");
    if (out == nullptr) return E_POINTER;
    if (zv::Answer("create") == "none") return E_FAIL;
    auto* engine = new zv::TestEngine;
    engine->AddRef();
    *out = engine;
    return S_OK;
}
#endif
