// RAII holders for the Win32 handles the reference engine opens: files and
// directory searches. Each closes its handle on destruction; moves only.
#pragma once

#include <windows.h>

#include <utility>

namespace zv::engine {

// Traits supplies kNone, the value held while nothing is owned, and Close, the call that ends
// ownership.
template <typename Traits>
class UniqueHandle {
  public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept
        : handle_(std::exchange(other.handle_, Traits::kNone)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        // Without this test a self-move would close the very handle the object is meant to keep.
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, Traits::kNone);
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { Reset(); }

    HANDLE Get() const { return handle_; }
    // Null counts as empty too, since some Win32 calls report failure with null and others with
    // INVALID_HANDLE_VALUE.
    bool Valid() const { return handle_ != Traits::kNone && handle_ != nullptr; }
    // Gives up ownership without closing.
    HANDLE Release() { return std::exchange(handle_, Traits::kNone); }
    void Reset() {
        if (Valid()) Traits::Close(handle_);
        // Clearing the handle keeps a later Reset, the destructor's included, from closing it
        // twice.
        handle_ = Traits::kNone;
    }

  private:
    HANDLE handle_ = Traits::kNone;
};

struct FileHandleTraits {
    static inline const HANDLE kNone = INVALID_HANDLE_VALUE;
    static void Close(HANDLE handle) { CloseHandle(handle); }
};

// A separate traits type is needed because search handles end with FindClose, not CloseHandle.
struct FindHandleTraits {
    static inline const HANDLE kNone = INVALID_HANDLE_VALUE;
    static void Close(HANDLE handle) { FindClose(handle); }
};

using FileHandle = UniqueHandle<FileHandleTraits>;
using FindHandle = UniqueHandle<FindHandleTraits>;

}  // namespace zv::engine
