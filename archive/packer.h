// Packer: the walking and writing half of SetupArchive's Pack. For every item
// it builds the directory marker template, walks the item's parent with its
// pattern and writes a marker for every directory and a header plus content
// for every file into the codec component, adding each file to the table.
// Everything that the container could not hold, or that extraction would
// refuse, is refused here with a message on standard error.
#pragma once

#include <cstdint>

#include "archive/entry_header.h"
#include "archive/file_table.h"
#include "archive/pack_observer.h"
#include "archive/tree_walk.h"
#include "codec/codec_component.h"
#include "foundation/ref_string.h"

namespace zv {

// The longest item the packer takes (its working text held 1024 characters
// with the terminator).
inline constexpr int kMaxItemLength = 1023;
// Sizes read as signed 32-bit numbers by extraction.
inline constexpr std::uint64_t kMaxPackedFileSize = 0x7FFFFFFF;

class Packer final : public TreeWalkVisitor {
  public:
    // codec, table and work buffer (32768 bytes) belong to the caller and
    // outlive the packer; observer may be null.
    Packer(StreamCodec* codec, FileTable* table, std::uint8_t* workBuffer, PackObserver* observer);

    // Packs one item. S_OK, E_NOT_ALLOWED (refused, reported), E_FAIL (the
    // marker template could not be made), E_OUTOFMEMORY or a codec status.
    HResult PackItem(const RefString& item);

    HResult OnFile(const RefString& directory, const RefString& name) override;
    HResult OnDirectory(const RefString& path) override;

  private:
    HResult BuildMarkerTemplate(const RefString& parent);
    HResult WriteToCodec(const std::uint8_t* data, std::uint32_t length);
    HResult PackContent(std::FILE* file, const char* path, std::uint32_t size);

    StreamCodec* codec_;
    FileTable* table_;
    std::uint8_t* work_;
    PackObserver* observer_;
    unsigned char markerTemplate_[kEntryHeaderSize] = {};
};

}  // namespace zv
