// FileTable, the container's file table: the name (no directory) and size of
// every packed file, in entry stream order. A component on ComponentBase
// (aggregatable) whose primary interface is Serializable: Write and Read give
// the table's encoding, an unsigned 32-bit count and per entry a short string
// name and an unsigned 32-bit size, all big-endian.
//
// The table serves listing and totals only: extraction takes every name,
// directory and size from the entry headers. Names are at most 255 bytes (the
// short string's length byte); nothing in the system requires them unique.
//
// Creation: `new (std::nothrow) FileTable`, then AddRef; the last Release
// frees it with its entries.
#pragma once

#include <cstdint>
#include <cstdio>

#include "components/byte_reader.h"
#include "components/byte_writer.h"
#include "components/serializable.h"
#include "foundation/component_base.h"
#include "foundation/pointer_list.h"
#include "foundation/ref_string.h"

namespace zv {

struct FileTableEntry {
    RefString name;
    std::uint32_t size = 0;
};

class FileTable final : public Component<Serializable, IID_Serializable> {
  public:
    FileTable() = default;

    // The count, then each entry's name and size. S_OK, or E_FAIL when the
    // writer could not take every byte (or a name is over 255 bytes).
    HResult ZV_STDCALL Write(ByteWriter* writer) override;
    // Reads the count and that many entries, appending them. S_OK when fewer
    // than 4 bytes of the reader's range are left after the last entry;
    // E_FAIL when more are left or an entry runs past the end of the range.
    HResult ZV_STDCALL Read(ByteReader* reader) override;

    // Appends an entry; false when no memory is left (nothing changes).
    bool AddEntry(const char* name, std::uint32_t size);
    // The count as an unsigned 16-bit number (wrapping) and the sum of all
    // sizes as an unsigned 32-bit one, saturating at 0xFFFFFFFF.
    void GetTotals(std::uint16_t* count, std::uint32_t* total) const;
    // Serialises the table, writes its length L as 4 bytes big-endian and then
    // the L bytes to file. L, or -1 when a write to the file was short.
    std::int32_t WriteWithLength(std::FILE* file);
    // "# files    : %d\n", then "           : %s(%d bytes)\n" per entry, on
    // standard output.
    void Print() const;

    // Exact figures, without the limits of GetTotals.
    std::uint32_t EntryCount() const { return count_; }
    std::uint64_t TotalBytes() const;
    // The serialised length (what WriteWithLength writes after the length).
    std::uint32_t SerializedLength() const;
    // Iteration: pos = FirstPosition(); NextEntry(pos) until it gives null.
    ListNode* FirstPosition() const { return entries_.Head(); }
    const FileTableEntry* NextEntry(ListNode*& pos) const;

  private:
    ~FileTable() override;

    std::uint32_t count_ = 0;
    PointerList entries_;
};

}  // namespace zv
