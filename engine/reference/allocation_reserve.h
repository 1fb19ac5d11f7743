// How sete3260.dll notices an allocation failure without C++ exceptions (the
// library is built without them: the unwinder, its tables and the threads
// library it drags in would be most of the file). The library's operator new
// (slim_runtime.cpp) gives back a reserve held for this moment when the heap
// refuses a request and marks the failure; the work in progress then still
// gets its memory, stops at its next check and the slot answers
// E_OUTOFMEMORY. Only when the reserve is gone too does the process end
// (std::abort).
//
// Single-threaded, like the whole engine: the launcher calls every slot on
// its one thread.
#pragma once

namespace zv::engine {

// True when an allocation failed since the last ArmAllocationReserve.
bool AllocationFailed();

// Clears the failure mark and takes the reserve again if it was given back.
// False when the reserve cannot be had (the heap is that short already).
bool ArmAllocationReserve();

}  // namespace zv::engine
