// SystemLibrary: a system DLL that the engine needs only on some paths (the
// common controls for its window, the shell for the program-files folder),
// loaded when that path runs instead of at load time, by its full path in the
// system folder (never from the folder the engine was loaded from). A silent
// install thus never loads them; under Wine, loading the common controls
// alone takes a sizeable share of a small install's time.
//
// Ownership: the holder owns one reference to the module and frees it when
// it goes (moves only). Whatever the module registered (window classes) must
// be used up before then.
#pragma once

#include <windows.h>

#include <utility>

namespace zv::engine {

class SystemLibrary {
  public:
    // Loads <system folder>\<file_name>; Loaded() tells whether that worked.
    explicit SystemLibrary(const char* file_name);
    SystemLibrary() = default;
    SystemLibrary(SystemLibrary&& other) noexcept
        : module_(std::exchange(other.module_, nullptr)) {}
    SystemLibrary& operator=(SystemLibrary&& other) noexcept {
        if (this != &other) {
            Reset();
            module_ = std::exchange(other.module_, nullptr);
        }
        return *this;
    }
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;
    ~SystemLibrary() { Reset(); }

    bool Loaded() const { return module_ != nullptr; }
    // The export `name` as a function pointer of type F; null when the
    // library is not loaded or lacks it.
    template <typename F>
    F Function(const char* name) const {
        return module_ ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)))
                       : nullptr;
    }
    void Reset();

  private:
    HMODULE module_ = nullptr;
};

}  // namespace zv::engine
