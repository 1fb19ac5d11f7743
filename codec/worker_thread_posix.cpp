/*
 * Runs one function on a POSIX thread through a heap record that Start allocates and Join frees;
 * handle_ holds the record, and being non-null makes Start refuse a second function.
 */
#include "codec/worker_thread.h"

#include <pthread.h>
#include <unistd.h>

#include <new>

namespace zv {

namespace {

struct Thread {
    pthread_t id;
    WorkerThread::Work work;
    void* argument;
};

void* RunCall(void* parameter) {
    Thread* thread = static_cast<Thread*>(parameter);
    thread->work(thread->argument);
    return nullptr;
}

}  // namespace

bool WorkerThread::Start(Work work, void* argument) {
    if (handle_ != nullptr) return false;
    Thread* thread = new (std::nothrow) Thread{pthread_t{}, work, argument};
    if (thread == nullptr) return false;
    if (pthread_create(&thread->id, nullptr, RunCall, thread) != 0) {
        delete thread;
        return false;
    }
    handle_ = thread;
    return true;
}

void WorkerThread::Join() {
    if (handle_ == nullptr) return;
    Thread* thread = static_cast<Thread*>(handle_);
    pthread_join(thread->id, nullptr);
    // Freed only after the join, since RunCall reads the record on the new thread.
    delete thread;
    handle_ = nullptr;
}

int ProcessorCount() {
    // sysconf gives -1 on failure, which becomes 1.
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}

}  // namespace zv
