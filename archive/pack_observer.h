// PackObserver: what a tool learns while SetupArchive packs, for a progress
// display. Not part of any interface slot; the observer lives in the caller's
// module and is called on the packing thread.
#pragma once

#include <cstdint>

namespace zv {

class PackObserver {
  public:
    // A file is about to be packed: its path as the walk found it, its size.
    virtual void OnFileStarted(const char* path, std::uint64_t size) = 0;
    // bytes more of the current file's content went to the compressor.
    virtual void OnBytesPacked(std::uint64_t bytes) = 0;

  protected:
    ~PackObserver() = default;
};

}  // namespace zv
