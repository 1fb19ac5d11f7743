/*
 * Keeps an ordered list of file names and sizes and turns it into bytes and back: a count, then
 * for each file its zero-terminated name and a four-byte size. Read builds the list through
 * AddEntry; Write, the totals and Print walk it from the head, while users of NextEntry hold their
 * own position. The list stores plain pointers, and the table owns the entries behind them.
 */
#include "archive/file_table.h"

#include <new>

#include "foundation/decimal_text.h"

namespace zv {

FileTable::~FileTable() {
    // GetNext moves pos on before the entry is deleted; the nodes themselves stay until RemoveAll.
    for (ListNode* pos = entries_.Head(); pos;)
        delete static_cast<FileTableEntry*>(*entries_.GetNext(pos));
    entries_.RemoveAll();
}

HResult ZV_STDCALL FileTable::Write(ByteWriter* writer) {
    if (!writer) return E_POINTER;
    if (writer->WriteU32(count_) != 4) return E_FAIL;
    for (ListNode* pos = entries_.Head(); pos;) {
        const auto* entry = static_cast<const FileTableEntry*>(*entries_.GetNext(pos));
        // The expected result includes the closing zero: 6 for "a.txt".
        if (writer->WriteString(entry->name) !=
            static_cast<std::uint32_t>(entry->name.Length()) + 1)
            return E_FAIL;
        if (writer->WriteU32(entry->size) != 4) return E_FAIL;
    }
    return S_OK;
}

// Appends to the entries already held, and those read before a failure stay in the list.
HResult ZV_STDCALL FileTable::Read(ByteReader* reader) {
    if (!reader) return E_POINTER;
    std::uint32_t count = 0;
    if (reader->ReadU32(&count) != 4) return E_FAIL;
    // A count whose entries run past the range fails at the first missing
    // byte, since every read of the reader stops at the end of its range.
    for (std::uint32_t i = 0; i < count; ++i) {
        RefString name;
        std::uint32_t size = 0;
        if (reader->ReadString(&name) == 0) return E_FAIL;
        if (reader->ReadU32(&size) != 4) return E_FAIL;
        if (!AddEntry(name, size)) return E_OUTOFMEMORY;
    }
    // Bytes left over after the last entry are a failure too, so the count and the range must
    // agree exactly.
    return reader->IsAtEnd() ? S_OK : E_FAIL;
}

bool FileTable::AddEntry(const char* name, std::uint32_t size) {
    auto* entry = new (std::nothrow) FileTableEntry;
    if (!entry) return false;
    entry->name = name;
    entry->size = size;
    // On failure the list has not taken the entry, so it is deleted here; count_ rises only after
    // success and so matches the list.
    if (!entries_.AddTail(entry)) {
        delete entry;
        return false;
    }
    ++count_;
    return true;
}

void FileTable::GetTotals(std::uint16_t* count, std::uint32_t* total) const {
    // The total saturates instead of wrapping: it feeds the free-space check,
    // which must never pass because a sum of large files wrapped to a small one.
    const std::uint64_t sum = TotalBytes();
    if (count) *count = static_cast<std::uint16_t>(count_);
    if (total) *total = sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(sum);
}

std::uint64_t FileTable::TotalBytes() const {
    std::uint64_t sum = 0;
    for (ListNode* pos = entries_.Head(); pos;)
        sum += static_cast<const FileTableEntry*>(*entries_.GetNext(pos))->size;
    return sum;
}

// Must follow the layout of Write: a table with the single file "a.txt" takes 4 + 1 + 5 + 4 = 14
// bytes.
std::uint32_t FileTable::SerializedLength() const {
    std::uint32_t length = 4;
    for (ListNode* pos = entries_.Head(); pos;)
        length += 1 +
                  static_cast<std::uint32_t>(
                      static_cast<const FileTableEntry*>(*entries_.GetNext(pos))->name.Length()) +
                  4;
    return length;
}

// Advances the caller's position; once that is null, further calls keep returning null.
const FileTableEntry* FileTable::NextEntry(ListNode*& pos) const {
    if (!pos) return nullptr;
    return static_cast<const FileTableEntry*>(*entries_.GetNext(pos));
}

// The body is serialized first because its length goes ahead of it in the file. The result leaves
// out those four length bytes, and -1 reports a failure.
std::int32_t FileTable::WriteWithLength(std::FILE* file) {
    ByteWriterObject body;
    body.AddRef();  // held for the object's whole scope
    // Even an empty table writes its count, so 0 can only mean failure.
    if (body.SerializeObject(this) == 0) return -1;
    const std::uint32_t length = body.GetLength();
    ByteWriterObject prefix;
    prefix.AddRef();
    prefix.WriteU32(length);
    if (std::fwrite(prefix.GetData(), 1, 4, file) != 4) return -1;
    if (length && std::fwrite(body.GetData(), 1, length, file) != length) return -1;
    return static_cast<std::int32_t>(length);
}

void FileTable::Print() const {
    // One buffer serves all the lines, as each list formats a single number and is printed before
    // the next is formatted.
    char number[kDecimalTextSize];
    for (const char* piece :
         {"# files    : ", FormatDecimal(static_cast<int>(count_), number), "\n"})
        std::fputs(piece, stdout);
    for (ListNode* pos = entries_.Head(); pos;) {
        const auto* entry = static_cast<const FileTableEntry*>(*entries_.GetNext(pos));
        for (const char* piece : {"           : ", entry->name.CStr(), "(",
                                  FormatDecimal(entry->size, number), " bytes)\n"})
            std::fputs(piece, stdout);
    }
}

}  // namespace zv
