// A hint to the processor to fetch the memory at an address into the cache
// ahead of its use, for loops whose reads jump around a table larger than
// the caches. It never faults, whatever the address, and changes no result;
// on compilers without the hint it does nothing.
#pragma once

namespace zv {

inline void PrefetchForRead(const void* address) {
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

}  // namespace zv
