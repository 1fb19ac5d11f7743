// The C++ runtime pieces that sete3260.dll defines itself, so that the
// library's own definitions stay out of the static link: the allocation
// functions, which take what the heap gives and fall back on the reserve of
// allocation_reserve.h. The throw helpers and the terminate handler, which
// abort (the engine is built without exceptions, and none of them can be
// reached with its bounded texts), are in the launcher's abort_on_throw.cpp,
// which this library links too. This file goes into sete3260.dll only.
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
