// SetupArchive::Pack: packs the items into the entry stream through the codec
// component (into a scratch file), then writes the container: magic, file
// table, manifest and the compressed streams. The output file is created only
// after everything else succeeded, and is removed again if writing it fails.
#include <cstring>
#include <new>

#include "archive/native_file.h"
#include "archive/packer.h"
#include "archive/setup_archive.h"
#include "components/byte_writer.h"

namespace zv {
namespace {

constexpr std::size_t kCopyPieceSize = 512;

bool WriteAll(std::FILE* file, const void* data, std::size_t length) {
    return length == 0 || std::fwrite(data, 1, length, file) == length;
}

// Writes the head (magic, table with its length, manifest with its length)
// and appends the compressed streams from scratch; false on a short write.
bool WriteContainer(std::FILE* output, FileTable* table, DataBuffer* manifest, std::FILE* scratch) {
    if (!WriteAll(output, kContainerMagic, 4)) return false;
    if (table->WriteWithLength(output) < 0) return false;
    std::uint32_t manifestLength = manifest ? manifest->GetSize() : 0;
    const std::uint8_t length[4] = {static_cast<std::uint8_t>(manifestLength >> 24),
                                    static_cast<std::uint8_t>(manifestLength >> 16),
                                    static_cast<std::uint8_t>(manifestLength >> 8),
                                    static_cast<std::uint8_t>(manifestLength)};
    if (!WriteAll(output, length, 4)) return false;
    if (manifestLength && !WriteAll(output, manifest->GetBuffer(), manifestLength)) return false;

    if (std::fseek(scratch, 0, SEEK_SET) != 0) return false;
    std::uint8_t piece[kCopyPieceSize];
    std::size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, scratch)) > 0)
        if (!WriteAll(output, piece, got)) return false;
    return !std::ferror(scratch);
}

}  // namespace

HResult SetupArchive::SetPackBlockSetting(std::int32_t setting) {
    if (setting < kMinPackBlockSetting || setting > kMaxPackBlockSetting) return E_NOT_ALLOWED;
    packBlockSetting_ = setting;
    return S_OK;
}

HResult ZV_STDCALL SetupArchive::Pack(const char* outputPath, std::uint16_t itemCount,
                                      const RefString* items, DataBuffer* manifest) {
    HResult status = PackContainer(outputPath, itemCount, items, manifest);
    // The codec of a run goes with it, on every path; its output record lived
    // on PackContainer's stack.
    if (codec_) {
        codec_->SetOutput(nullptr);
        codec_->Release();
        codec_ = nullptr;
    }
    return status;
}

HResult SetupArchive::PackContainer(const char* outputPath, std::uint16_t itemCount,
                                    const RefString* items, DataBuffer* manifest) {
    if (codec_) codec_->Release();
    codec_ = new (std::nothrow) CodecComponent;
    if (!codec_ || !workBuffer_) return E_OUTOFMEMORY;
    codec_->AddRef();
    std::printf("START COMPRESSION USING OVNLIB\n");

    if (manifest) manifest->AddRef();
    if (manifest_) manifest_->Release();
    manifest_ = manifest;
    if (fileTable_) fileTable_->Release();
    fileTable_ = new (std::nothrow) FileTable;
    if (!fileTable_) return E_OUTOFMEMORY;
    fileTable_->AddRef();

    const std::uint32_t manifestLength = manifest_ ? manifest_->GetSize() : 0;
    if (manifestLength > kMaxManifestLength) {
        std::fprintf(stderr, "Can't pack: the manifest holds %lu bytes, more than %lu\n",
                     static_cast<unsigned long>(manifestLength),
                     static_cast<unsigned long>(kMaxManifestLength));
        return E_NOT_ALLOWED;
    }

    std::string scratchName;
    UniqueFile scratch(CreateScratchFile(&scratchName));
    if (!scratch) {
        std::fprintf(stderr, "can't create file %s\n", scratchName.c_str());
        return E_ARCHIVE_WRITE;
    }
    CodecOutputParams params;
    params.stream = scratch.get();
    params.p = packBlockSetting_;
    codec_->SetOutput(&params);

    Packer packer(codec_, fileTable_, workBuffer_, packObserver_);
    for (std::uint16_t i = 0; i < itemCount && items && !items[i].IsEmpty(); ++i) {
        HResult status = packer.PackItem(items[i]);
        if (Failed(status)) return status;
    }
    std::int32_t written = 0;
    int final = codec_->WriteFinal(nullptr, 0, &written);
    if (final < 0) return final;
    if (std::fflush(scratch.get()) != 0 || std::ferror(scratch.get())) {
        std::fprintf(stderr, "can't write file %s\n", scratchName.c_str());
        return E_ARCHIVE_WRITE;
    }

    const std::uint32_t tableLength = fileTable_->SerializedLength();
    if (tableLength > kMaxTableLength) {
        std::fprintf(stderr,
                     "Can't pack: the file table would hold %lu bytes, more than %lu (too many "
                     "files or too long names)\n",
                     static_cast<unsigned long>(tableLength),
                     static_cast<unsigned long>(kMaxTableLength));
        return E_NOT_ALLOWED;
    }

    UniqueFile output(CreateFileForWriting(outputPath));
    if (!output) return E_ARCHIVE_WRITE;
    FileStatus kind;
    const bool regular = ReadFileStatus(output.get(), &kind) && kind.kind == EntryKind::kRegular;
    bool complete = WriteContainer(output.get(), fileTable_, manifest_, scratch.get());
    complete = std::fclose(output.release()) == 0 && complete;
    if (!complete) {
        // Never leave a container that would read as shorter than it is (but
        // never remove what is not a plain file, such as a device).
        if (regular) DeleteFileAt(outputPath);
        return E_ARCHIVE_WRITE;
    }
    return S_OK;
}

}  // namespace zv
