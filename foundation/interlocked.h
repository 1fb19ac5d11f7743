// The one place where reference counts are changed: interlocked increment and
// decrement of a 32-bit word, InterlockedIncrement / InterlockedDecrement on
// Windows and the compiler's atomic operations elsewhere. Both return the new
// value. Reading a count with a plain load is allowed (it is informational).
#pragma once

#include <cstdint>

#include "foundation/status.h"  // <windows.h> on Windows

#if !defined(_WIN32)
#include <atomic>
#endif

namespace zv {

#if defined(_WIN32)
using CountWord = LONG;  // what InterlockedIncrement takes; 32 bits on Windows
#else
using CountWord = std::int32_t;
#endif
static_assert(sizeof(CountWord) == 4, "reference counts are 32-bit words");

inline CountWord AtomicIncrement(CountWord* word) {
#if defined(_WIN32)
    return InterlockedIncrement(word);
#else
    return std::atomic_ref<CountWord>(*word).fetch_add(1) + 1;
#endif
}

inline CountWord AtomicDecrement(CountWord* word) {
#if defined(_WIN32)
    return InterlockedDecrement(word);
#else
    return std::atomic_ref<CountWord>(*word).fetch_sub(1) - 1;
#endif
}

}  // namespace zv
