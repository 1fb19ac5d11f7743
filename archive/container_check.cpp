/*
 * Checks a container from front to back: CheckContainer reads the head, table and manifest, then
 * feeds the payload to the codec chunk by chunk. After each chunk EntryChecker drains the decoded
 * bytes, alternating between entry headers and their content while it steps along the file table
 * in parallel. Both write into the caller's ContainerReport, so after a fault its counters hold
 * the figures up to that point. When the input ends, the codec's status is judged before Finish
 * looks for missing entries.
 */
#include "archive/container_check.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "archive/entry_header.h"
#include "archive/entry_path.h"
#include "archive/file_table.h"
#include "archive/setup_archive.h"
#include "codec/codec.h"
#include "codec/codec_component.h"
#include "components/byte_reader.h"

namespace zv {
namespace {

constexpr std::int32_t kHeaderBytes = static_cast<std::int32_t>(kEntryHeaderSize);

// Each byte is widened to 32 bits before its shift, since a promoted signed int would overflow for
// a first byte of 0x80 or more. The bytes 00 00 01 2C give 300.
std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// Reads exactly n bytes; false when the file ends first.
bool ReadExactly(std::FILE* file, std::uint8_t* data, std::size_t n, ContainerReport* report) {
    // An empty vector's data() may be null, so a zero length skips fread and counts as a complete
    // read.
    std::size_t got = n ? std::fread(data, 1, n, file) : 0;
    report->containerBytes += got;
    return got == n;
}

// Walks the decoded entry stream, header by header.
class EntryChecker {
  public:
    // Table and report are borrowed and must outlive the checker.
    EntryChecker(const FileTable* table, ContainerReport* report)
        : report_(report), position_(table->FirstPosition()), table_(table) {}

    // Takes every decoded byte the codec holds; false once a problem is found.
    bool Drain(StreamCodec* codec) {
        std::int32_t count = 0;
        for (;;) {
            if (remaining_ > 0) {
                // Content is taken in pieces that fit buffer_: 70000 bytes need at least three
                // reads, of 32768, 32768 and 4464. The codec may give less, so remaining_ falls by
                // what actually came and carries over to the next Drain.
                std::int32_t want =
                    remaining_ < 32768 ? static_cast<std::int32_t>(remaining_) : 32768;
                codec->ReadOutput(buffer_, 0, want, &count);
                if (count == 0) return true;
                remaining_ -= static_cast<std::uint32_t>(count);
                report_->entryStreamBytes += static_cast<std::uint32_t>(count);
                continue;
            }
            // The next header follows the content directly, with no padding to a 512-byte
            // boundary. A zero count is taken to mean that no whole header is decoded yet, and
            // Drain waits for more input.
            codec->ReadOutput(buffer_, kHeaderBytes, kHeaderBytes, &count);
            if (count == 0) return true;
            report_->entryStreamBytes += kEntryHeaderSize;
            if (!CheckHeader()) return false;
        }
    }

    // After the last byte: the stream must end between entries and hold every
    // file of the table.
    bool Finish(StreamCodec* codec) {
        if (remaining_ > 0) return Problem("the entry stream ends inside the content of " + last_);
        std::int32_t leftOver = 0;
        // Drain has already taken the whole headers, so anything still readable here is the start
        // of an incomplete one.
        codec->ReadOutput(buffer_, 0, kHeaderBytes, &leftOver);
        if (leftOver > 0) return Problem("the entry stream ends inside an entry header");
        // Only too few files can show up here; a surplus file has already failed in CheckHeader,
        // where NextEntry finds nothing.
        if (report_->files < report_->tableEntries)
            return Problem("the file table lists " + std::to_string(report_->tableEntries) +
                           " files, the entry stream holds " + std::to_string(report_->files));
        return true;
    }

  private:
    // Returns false so that a check can report and leave in one statement; a text already stored
    // is kept.
    bool Problem(std::string text) {
        if (report_->problem.empty()) report_->problem = std::move(text);
        return false;
    }

    bool CheckHeader() {
        ++index_;
        const std::string name = HeaderName(buffer_);
        const std::string prefix = HeaderPrefix(buffer_);
        // Set before the checks, because Finish uses it later to name the entry whose content is
        // cut short.
        last_ = prefix.empty() ? name : prefix + "\\" + name;
        const std::string where = "entry " + std::to_string(index_) + " (" + last_ + ")";
        if (!HeaderChecksumMatches(buffer_))
            return Problem(where + ": header checksum does not match");
        // Six bytes are compared, so the zero after "ustar" must be there as well.
        if (std::memcmp(buffer_ + 257, "ustar", 6) != 0) return Problem(where + ": no ustar magic");
        if (IsUnsafeEntryPath(prefix) || IsUnsafeEntryPath(name))
            return Problem(where + ": the path would leave the destination");
        const std::int32_t size = HeaderSize(buffer_);
        // Markers return without touching position_: the table lists files only, and remaining_
        // stays 0, so Drain goes on to the next header.
        if (IsDirectoryMarkerName(name.c_str())) {
            if (size != 0) return Problem(where + ": a directory marker with content");
            ++report_->directories;
            return true;
        }
        if (name.empty()) return Problem(where + ": a file without a name");
        // Moves position_ on by one, so the stream must hold the files in the table's order, and
        // two files of the same name need two table entries.
        const FileTableEntry* entry = table_->NextEntry(position_);
        if (!entry) return Problem(where + ": a file that the file table does not list");
        // A negative size means no content, as 0 does, and must not become a huge unsigned count.
        const std::uint32_t length = size > 0 ? static_cast<std::uint32_t>(size) : 0;
        // The prefix takes no part in this comparison, and letter case counts.
        if (name != entry->name.CStr() || length != entry->size)
            return Problem(where + ": the file table lists " + entry->name.CStr() + " (" +
                           std::to_string(entry->size) + " bytes) here, the header " +
                           std::to_string(length) + " bytes");
        ++report_->files;
        report_->fileBytes += length;
        remaining_ = length;
        return true;
    }

    ContainerReport* report_;
    ListNode* position_;
    const FileTable* table_;
    std::uint32_t remaining_ = 0;
    std::uint32_t index_ = 0;
    std::string last_;
    std::uint8_t buffer_[32768];
};

}  // namespace

HResult CheckContainer(std::FILE* file, ContainerReport* report) {
    *report = ContainerReport();
    std::uint8_t head[8];
    if (!ReadExactly(file, head, 8, report)) {
        report->problem = "shorter than a container head";
        return E_ARCHIVE_INVALID;
    }
    if (std::memcmp(head, kContainerMagic, 4) != 0) {
        report->problem = "not a container (no \".pkv\" magic)";
        return E_ARCHIVE_INVALID;
    }
    report->tableLength = BigEndian32(head + 4);
    // Checked before the vector is sized, so that a damaged length cannot ask for up to 4 GB.
    if (report->tableLength > kMaxTableLength) {
        report->problem = "file table length " + std::to_string(report->tableLength) + " above " +
                          std::to_string(kMaxTableLength);
        return E_ARCHIVE_INVALID;
    }
    std::vector<std::uint8_t> tableBytes(report->tableLength);
    if (!ReadExactly(file, tableBytes.data(), tableBytes.size(), report)) {
        report->problem = "the container ends inside its file table";
        return E_ARCHIVE_INVALID;
    }
    FileTable* table = new (std::nothrow) FileTable;
    if (!table) return E_OUTOFMEMORY;
    table->AddRef();
    // Releases the table on every return below.
    struct TableHolder {
        FileTable* table;
        ~TableHolder() { table->Release(); }
    } holder{table};
    ByteReaderObject reader;
    reader.AddRef();  // held for the reader's whole scope
    // Even a table without files takes four bytes for its count, so an empty one is refused before
    // Parse.
    if (tableBytes.empty() || !reader.Parse(tableBytes.data(), report->tableLength, table)) {
        report->problem = "the file table does not read";
        return E_ARCHIVE_INVALID;
    }
    report->tableEntries = table->EntryCount();

    std::uint8_t lengthBytes[4];
    if (!ReadExactly(file, lengthBytes, 4, report)) {
        report->problem = "the container ends before its manifest length";
        return E_ARCHIVE_INVALID;
    }
    report->manifestLength = BigEndian32(lengthBytes);
    if (report->manifestLength > kMaxManifestLength) {
        report->problem = "manifest length " + std::to_string(report->manifestLength) + " above " +
                          std::to_string(kMaxManifestLength);
        return E_ARCHIVE_INVALID;
    }
    std::vector<std::uint8_t> manifest(report->manifestLength);
    // The manifest's bytes are only read past and counted; their content is not examined.
    if (!ReadExactly(file, manifest.data(), manifest.size(), report)) {
        report->problem = "the container ends inside its manifest";
        return E_ARCHIVE_INVALID;
    }

    // Kept on the heap because the checker carries a 32 KB buffer.
    auto checker = std::unique_ptr<EntryChecker>(new (std::nothrow) EntryChecker(table, report));
    if (!checker) return E_OUTOFMEMORY;
    CodecComponent* codec = new (std::nothrow) CodecComponent;
    if (!codec) return E_OUTOFMEMORY;
    codec->AddRef();
    struct CodecHolder {
        CodecComponent* codec;
        ~CodecHolder() { codec->Release(); }
    } codecHolder{codec};

    std::vector<std::uint8_t> chunk(kPayloadChunkSize);
    bool sound = true;
    for (;;) {
        std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
        report->containerBytes += got;
        report->payloadBytes += got;
        // A short read marks the end. A payload that is an exact multiple of the chunk size
        // therefore ends with a read of 0 bytes, which is fed as the final chunk.
        const bool last = got < chunk.size();
        std::int32_t consumed = 0;
        if (last) {
            codec->FeedFinal(chunk.data(), static_cast<std::int32_t>(got), &consumed);
        } else {
            codec->Feed(chunk.data(), static_cast<std::int32_t>(got), &consumed);
        }
        if (!checker->Drain(codec)) {
            sound = false;
            break;
        }
        if (last) break;
    }
    // A read error also gives a short chunk; without this test it would be reported as a truncated
    // or incomplete payload.
    if (sound && std::ferror(file)) {
        report->problem = "the container could not be read to its end";
        return E_ARCHIVE_INVALID;
    }
    if (sound) {
        // Judged before Finish, which would otherwise blame an entry for output that is missing
        // because the compressed stream broke off.
        const int decoded = codec->DecodeStatus();
        if (decoded == CODEC_SUSPENDED) {
            report->problem = "the payload is cut short inside a compressed stream";
            sound = false;
        } else if (decoded != 0) {
            report->problem =
                "the payload does not decode (codec status " + std::to_string(decoded) + ")";
            sound = false;
        }
    }
    if (sound) sound = checker->Finish(codec);
    return sound ? S_OK : E_ARCHIVE_INVALID;
}

}  // namespace zv
