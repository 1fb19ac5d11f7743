// Extracts arbitrary bytes as a container into a scratch directory, through a
// DataSource that answers like the launcher's. Nothing may be written outside
// the destination, nothing may crash or leak, and OnFinished comes exactly
// once.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "archive/interfaces.h"
#include "archive/setup_archive.h"
#include "components/data_buffer.h"

namespace {

namespace fs = std::filesystem;

// Answers each request through the sink before the call returns. The object lives on the fuzz
// function's stack, so the reference counts are fixed at 1 and Release never deletes it.
class BytesSource final : public zv::DataSource {
  public:
    BytesSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    zv::HResult ZV_STDCALL QueryInterface(const zv::Guid&, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t ZV_STDCALL AddRef() override { return 1; }
    std::uint32_t ZV_STDCALL Release() override { return 1; }
    zv::HResult ZV_STDCALL Init(std::uint32_t, zv::DataSink* sink) override {
        sink_ = sink;
        sink_->InitDone(S_OK);
        return S_OK;
    }
    zv::HResult ZV_STDCALL Reserved1() override { return E_NOT_ALLOWED; }
    // Forgetting the sink makes a second Close return S_OK without another CloseDone.
    zv::HResult ZV_STDCALL Close() override {
        if (sink_) sink_->CloseDone(S_OK);
        sink_ = nullptr;
        return S_OK;
    }
    zv::HResult ZV_STDCALL Read(std::uint32_t count) override {
        // position_ never passes size_, so the subtraction cannot wrap. With size_ 10, position_ 8
        // and count 4, n is 2; the following Read gets n = 0 and reports the end of the data.
        std::size_t n = size_ - position_ < count ? size_ - position_ : count;
        if (n == 0) {
            sink_->ReadDone(S_END_OF_DATA, nullptr);
            return S_END_OF_DATA;
        }
        zv::DataBuffer* chunk =
            zv::CreateDataBufferWith(data_ + position_, static_cast<std::uint32_t>(n));
        if (!chunk) return E_OUTOFMEMORY;
        // The position moves before ReadDone, because a sink that calls Read again from inside the
        // callback must get the next bytes and not the same ones.
        position_ += n;
        zv::HResult status = sink_->ReadDone(S_OK, chunk);
        chunk->Release();
        return status;
    }
    zv::HResult ZV_STDCALL Reserved2() override { return E_NOT_ALLOWED; }
    zv::HResult ZV_STDCALL Seek(std::int32_t, std::int32_t) override { return E_NOT_ALLOWED; }
    zv::HResult ZV_STDCALL Reserved3() override { return E_NOT_ALLOWED; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    zv::DataSink* sink_ = nullptr;
};

class CountingSink final : public zv::ExtractionSink {
  public:
    zv::HResult ZV_STDCALL QueryInterface(const zv::Guid& iid, void** out) override {
        // The progress interface is the one id granted here, and no reference is counted because
        // the object's lifetime is its scope.
        if (zv::IsEqualGuid(iid, zv::IID_ExtractionSinkProgress)) {
            *out = static_cast<zv::ExtractionSink*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t ZV_STDCALL AddRef() override { return 1; }
    std::uint32_t ZV_STDCALL Release() override { return 1; }
    zv::HResult ZV_STDCALL OnManifest(std::uint32_t, zv::DataBuffer*) override { return S_OK; }
    zv::HResult ZV_STDCALL OnFinished(zv::HResult) override {
        ++finished;
        return S_OK;
    }
    zv::HResult ZV_STDCALL OnCompleted(zv::HResult) override { return S_OK; }
    zv::HResult ZV_STDCALL OnSpaceNeeded(std::uint32_t) override { return S_OK; }
    zv::HResult ZV_STDCALL OnProgress(std::uint32_t percent) override {
        // A percentage above 100 counts as a finding in itself.
        if (percent > 100) std::abort();
        return S_OK;
    }
    zv::HResult ZV_STDCALL GetSourceSize(std::uint32_t* bytes) override {
        *bytes = size;
        return S_OK;
    }
    std::uint32_t size = 0;
    int finished = 0;
};

// scratch/outer/inner/dest: a ".." that got through would show up above dest.
const fs::path& Scratch() {
    // Built on the first call and reused for the whole process; the process id in the name keeps
    // fuzzers running in parallel out of each other's tree.
    static const fs::path scratch = [] {
        fs::path path = fs::temp_directory_path() / ("zv-extract-fuzz-" + std::to_string(getpid()));
        fs::create_directories(path / "outer" / "inner" / "dest");
        return path;
    }();
    return scratch;
}

// Gives the destination backslash separators for ExtractSource: "/tmp/a" becomes "\tmp\a".
std::string Internal(const fs::path& path) {
    std::string text = path.string();
    for (char& c : text)
        if (c == '/') c = '\\';
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path destination = Scratch() / "outer" / "inner" / "dest";
    std::error_code ignored;
    // Files left by the previous input could change how this one behaves, so dest is emptied but
    // kept itself.
    for (const auto& entry : fs::directory_iterator(destination, ignored))
        fs::remove_all(entry.path(), ignored);

    BytesSource source(data, size);
    CountingSink sink;
    sink.size = static_cast<std::uint32_t>(size);
    auto* archive = new zv::SetupArchive;
    archive->AddRef();
    archive->ExtractSource(&source, Internal(destination).c_str(), &sink);
    archive->Release();
    // The outcome must have been reported by the time ExtractSource returns, even for an empty or
    // rejected input; no report and two reports both abort.
    if (sink.finished != 1) std::abort();

    for (const auto& entry : fs::recursive_directory_iterator(Scratch(), ignored)) {
        const fs::path relative = fs::relative(entry.path(), Scratch());
        const std::string text = relative.generic_string();
        // The slash that ends the prefix matters: "outer/inner/dest/a" passes, while a sibling
        // such as "outer/inner/dest2" aborts. Three ".." steps up from dest land directly in the
        // scratch root, which this walk still covers.
        if (text != "outer" && text != "outer/inner" && text != "outer/inner/dest" &&
            text.rfind("outer/inner/dest/", 0) != 0)
            std::abort();  // written outside the destination
    }
    return 0;
}
