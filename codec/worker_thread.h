// One background thread for one piece of work, and the number of processors:
// the seam through which the decompressor decodes blocks side by side. The
// Windows build uses the system's threads, the others POSIX threads.
//
// A WorkerThread runs one function once: Start hands it the function and its
// argument, Join waits until the function has returned. The owner keeps the
// argument alive until Join; the destructor joins a thread still running.
#pragma once

namespace zv {

class WorkerThread {
  public:
    using Work = void (*)(void* argument);

    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    ~WorkerThread() { Join(); }

    // False when no thread could be made (nothing runs then); at most one
    // function per thread object between joins.
    bool Start(Work work, void* argument);
    // Waits for the function to return; nothing when none was started.
    void Join();

  private:
    void* handle_ = nullptr;  // the system's thread handle or thread id holder
};

// Processors this process may run on (at least 1).
int ProcessorCount();

}  // namespace zv
