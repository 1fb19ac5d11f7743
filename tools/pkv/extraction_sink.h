// ToolSink: the ExtractionSink of the pkv commands. It checks the free space
// of the destination against the container's file table, drives the progress
// bar, keeps the manifest, and can stop the run right after the head (for
// listing).
#pragma once

#include <cstdint>
#include <string>

#include "archive/interfaces.h"
#include "tools/pkv/progress_bar.h"

namespace zv {
class SetupArchive;
}

namespace zv::pkv {

class ToolSink final : public ExtractionSink {
  public:
    // archive gives the file table for the space check; bar may be null;
    // destination empty: no space check.
    ToolSink(SetupArchive* archive, std::uint64_t containerSize, std::string destination,
             ProgressBar* bar);

    HResult ZV_STDCALL QueryInterface(const Guid& iid, void** out) override;
    std::uint32_t ZV_STDCALL AddRef() override { return ++references_; }
    std::uint32_t ZV_STDCALL Release() override { return --references_; }
    HResult ZV_STDCALL OnManifest(std::uint32_t reserved, DataBuffer* manifest) override;
    HResult ZV_STDCALL OnFinished(HResult status) override;
    HResult ZV_STDCALL OnCompleted(HResult status) override;
    HResult ZV_STDCALL OnSpaceNeeded(std::uint32_t totalBytes) override;
    HResult ZV_STDCALL OnProgress(std::uint32_t percent) override;
    HResult ZV_STDCALL GetSourceSize(std::uint32_t* bytes) override;

    // Ends the run after the manifest (the result is then E_CANCELLED).
    bool stopAfterHead = false;

    const std::string& Manifest() const { return manifest_; }
    // Set when the space check refused: bytes needed and available.
    std::uint64_t needed = 0, available = 0;
    bool spaceRefused = false;
    int finishedCalls = 0;

  private:
    SetupArchive* archive_;
    std::uint64_t containerSize_;
    std::string destination_;
    ProgressBar* bar_;
    std::string manifest_;
    std::uint32_t references_ = 0;
};

}  // namespace zv::pkv
