// The C++ runtime pieces that sete3260.dll defines itself, so that the
// library's own definitions stay out of the static link. The engine is built
// without exceptions: every throw helper of the library (the reference-counted
// string's length and range checks, std::function's empty call) ends the
// process, as a throw without a handler would; none of them can be reached
// with the engine's bounded texts. The allocation functions take what the
// heap gives and fall back on the reserve of allocation_reserve.h. The
// default terminate handler, with its symbol demangler of some 40 KB, is
// replaced by an immediate abort. This file goes into sete3260.dll only.
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <new>

#include "engine/reference/allocation_reserve.h"

namespace {

constexpr std::size_t kReserveSize = 256 * 1024;

class AllocationReserve {
  public:
    AllocationReserve() = default;
    AllocationReserve(const AllocationReserve&) = delete;
    AllocationReserve& operator=(const AllocationReserve&) = delete;
    ~AllocationReserve() { std::free(block_); }

    bool Arm() {
        failed_ = false;
        if (!block_) block_ = std::malloc(kReserveSize);
        return block_ != nullptr;
    }
    bool Failed() const { return failed_; }

    // A request the heap refused: give the reserve back so that it can be
    // met, and remember the failure. False when there is nothing to give.
    bool GiveBack() {
        failed_ = true;
        if (!block_) return false;
        std::free(block_);
        block_ = nullptr;
        return true;
    }

  private:
    void* block_ = nullptr;
    bool failed_ = false;
};

AllocationReserve reserve;

void* Allocate(std::size_t size) {
    if (size == 0) size = 1;
    for (;;) {
        if (void* block = std::malloc(size)) return block;
        if (!reserve.GiveBack()) std::abort();
    }
}

void* AllocateOrNull(std::size_t size) noexcept {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block) reserve.GiveBack();
    return block;
}

}  // namespace

namespace zv::engine {

bool AllocationFailed() {
    return reserve.Failed();
}

bool ArmAllocationReserve() {
    return reserve.Arm();
}

}  // namespace zv::engine

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

#if defined(__GLIBCXX__)

// The tag of the nothrow allocations, which the library defines in the object
// of the new-handler functions (unused here: the operators above need none).
const std::nothrow_t std::nothrow{};

void __gnu_cxx::__verbose_terminate_handler() {
    std::abort();
}

namespace std {
// Every throw helper of the library's object that defines them, so that
// nothing ever needs that object (and a second definition cannot arise).
void __throw_bad_exception() {
    std::abort();
}
void __throw_bad_alloc() {
    std::abort();
}
void __throw_bad_array_new_length() {
    std::abort();
}
void __throw_bad_cast() {
    std::abort();
}
void __throw_bad_typeid() {
    std::abort();
}
void __throw_bad_function_call() {
    std::abort();
}
void __throw_logic_error(const char*) {
    std::abort();
}
void __throw_domain_error(const char*) {
    std::abort();
}
void __throw_invalid_argument(const char*) {
    std::abort();
}
void __throw_length_error(const char*) {
    std::abort();
}
void __throw_out_of_range(const char*) {
    std::abort();
}
void __throw_out_of_range_fmt(const char*, ...) {
    std::abort();
}
void __throw_runtime_error(const char*) {
    std::abort();
}
void __throw_range_error(const char*) {
    std::abort();
}
void __throw_overflow_error(const char*) {
    std::abort();
}
void __throw_underflow_error(const char*) {
    std::abort();
}
}  // namespace std

#endif
