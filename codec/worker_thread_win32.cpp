/*
 * Runs one function on a Windows thread; the call record passes from Start to the new thread, so
 * Join has only the thread handle to wait on and close.
 */
#include "codec/worker_thread.h"

#include <windows.h>

namespace zv {

namespace {

struct Call {
    WorkerThread::Work work;
    void* argument;
};

// The thread procedure's convention is the system's; the call record is
// freed by the thread that runs it.
DWORD WINAPI RunCall(void* parameter) {
    // Copied to the stack first, so that the record can be freed before the work runs.
    Call call = *static_cast<Call*>(parameter);
    HeapFree(GetProcessHeap(), 0, parameter);
    call.work(call.argument);
    return 0;
}

}  // namespace

bool WorkerThread::Start(Work work, void* argument) {
    if (handle_ != nullptr) return false;
    void* memory = HeapAlloc(GetProcessHeap(), 0, sizeof(Call));
    if (memory == nullptr) return false;
    *static_cast<Call*>(memory) = Call{work, argument};
    HANDLE thread = CreateThread(nullptr, 0, RunCall, memory, 0, nullptr);
    if (thread == nullptr) {
        // No thread took the record over, so it is still Start's to free.
        HeapFree(GetProcessHeap(), 0, memory);
        return false;
    }
    handle_ = thread;
    return true;
}

void WorkerThread::Join() {
    if (handle_ == nullptr) return;
    WaitForSingleObject(static_cast<HANDLE>(handle_), INFINITE);
    CloseHandle(static_cast<HANDLE>(handle_));
    // Lets Start be used again and makes a repeated Join return at once.
    handle_ = nullptr;
}

int ProcessorCount() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

}  // namespace zv
