/*
 * Answers the callbacks of an extraction run on behalf of a pkv command. The returned status
 * steers the run: E_CANCELLED ends it after the manifest and E_NO_SPACE refuses it for lack of
 * room. What the callbacks learn stays in the object, so the command can read the manifest and the
 * space figures afterwards. The archive and the bar are borrowed pointers and must outlive the
 * sink.
 */
#include "tools/pkv/extraction_sink.h"

#include <filesystem>

#include "archive/setup_archive.h"
#include "components/data_buffer.h"

namespace zv::pkv {
namespace {

// Room kept free beyond the files themselves, as the launcher does.
constexpr std::uint64_t kSpaceMargin = 0x100000;

}  // namespace

ToolSink::ToolSink(SetupArchive* archive, std::uint64_t containerSize, std::string destination,
                   ProgressBar* bar)
    : archive_(archive),
      containerSize_(containerSize),
      destination_(std::move(destination)),
      bar_(bar) {}

HResult ZV_STDCALL ToolSink::QueryInterface(const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualGuid(iid, IID_IUnknown) || IsEqualGuid(iid, IID_ExtractionSink) ||
        IsEqualGuid(iid, IID_ExtractionSinkProgress)) {
        // The count only satisfies the interface: Release counts down and deletes nothing, so
        // whoever created the sink must keep it alive during the run.
        AddRef();
        *out = static_cast<ExtractionSink*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// Copies the bytes, so the kept text does not depend on the buffer's life. A null manifest leaves
// the text as it was.
HResult ZV_STDCALL ToolSink::OnManifest(std::uint32_t, DataBuffer* manifest) {
    if (manifest)
        manifest_.assign(reinterpret_cast<const char*>(manifest->GetBuffer()), manifest->GetSize());
    return stopAfterHead ? E_CANCELLED : S_OK;
}

HResult ZV_STDCALL ToolSink::OnFinished(HResult) {
    ++finishedCalls;
    return S_OK;
}

HResult ZV_STDCALL ToolSink::OnCompleted(HResult) {
    return S_OK;
}

HResult ZV_STDCALL ToolSink::OnSpaceNeeded(std::uint32_t totalBytes) {
    if (destination_.empty()) return S_OK;
    // The table's exact sum; the 32-bit total wraps for large products.
    const FileTable* table = archive_ ? archive_->GetFileTable() : nullptr;
    // A table total of 3,000,000 bytes gives 4,048,576 needed with the margin. The parameter is
    // only the fallback when there is no table.
    needed = (table ? table->TotalBytes() : totalBytes) + kSpaceMargin;
    std::error_code error;
    std::filesystem::space_info space = std::filesystem::space(destination_, error);
    if (error) return S_OK;  // nothing known: let the writes tell
    available = space.available;
    if (needed <= available) return S_OK;
    spaceRefused = true;
    return E_NO_SPACE;
}

HResult ZV_STDCALL ToolSink::OnProgress(std::uint32_t percent) {
    // The bar takes bytes, so the percentage is turned back into them. Multiplying first keeps
    // precision: 30 percent of 250 gives 75, while dividing first would give 60.
    if (bar_) bar_->Update(containerSize_ * percent / 100, containerSize_);
    return S_OK;
}

// Caps the size at the largest 32-bit value, so 5 GiB reads as 0xFFFFFFFF and not as a wrapped 1
// GiB.
HResult ZV_STDCALL ToolSink::GetSourceSize(std::uint32_t* bytes) {
    *bytes =
        containerSize_ > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(containerSize_);
    return S_OK;
}

}  // namespace zv::pkv
