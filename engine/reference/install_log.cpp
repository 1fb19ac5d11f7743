/*
 * Writes the install log record by record and keeps the first write error instead of interrupting
 * the installation. Open comes first, since Record does nothing without a valid file; Close hands
 * the kept error back.
 */
#include "engine/reference/install_log.h"

#include <cstdint>

namespace zv::engine {

HResult InstallLog::Open(const std::string& path) {
    // Others may read the log while the installation runs, but not write to it.
    file_ = FileHandle(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file_.Valid()) return StatusFromWin32(GetLastError());
    write_status_ = S_OK;
    Record("#", "zv reference engine install log");
    return S_OK;
}

void InstallLog::Record(std::string_view keyword, std::string_view text) {
    if (!file_.Valid()) return;
    std::string line;
    line.append(keyword).append(" ").append(text).append("\n");
    DWORD written = 0;
    if ((!WriteFile(file_.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
         written != line.size()) &&
        Succeeded(write_status_))
        write_status_ = StatusFromWin32(GetLastError());
}

HResult InstallLog::Close() {
    if (!file_.Valid()) return S_OK;
    if (!CloseHandle(file_.Release()) && Succeeded(write_status_))
        write_status_ = StatusFromWin32(GetLastError());
    return write_status_;
}

// By hand rather than with snprintf, whose formatter (floating point and
// all) would be the largest single part of the library.
std::string StatusText(HResult status) {
    const auto value = static_cast<std::uint32_t>(status);
    std::string text = "0x00000000";
    // Digit 0 is the lowest four bits and goes to the last place: for 0x80070005 the 5 lands at
    // index 9 and the 8, as digit 7, at index 2.
    for (int digit = 0; digit < 8; ++digit)
        text[9 - digit] = "0123456789ABCDEF"[(value >> (4 * digit)) & 0xFu];
    return text;
}

}  // namespace zv::engine
