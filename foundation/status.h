// Status codes shared by every component: 32-bit, HRESULT-style, negative
// means failure. On Windows the platform headers supply the standard names
// (S_OK, E_FAIL, ...) with the same values; elsewhere they are defined here.
#pragma once

#include <cstdint>

namespace zv {
using HResult = std::int32_t;

// Win32 error e as a status: 0x80070000 with the low 16 bits of e.
constexpr HResult StatusFromWin32(std::uint32_t error) {
    return static_cast<HResult>(0x80070000u | (error & 0xFFFFu));
}
constexpr bool Failed(HResult status) { return status < 0; }
constexpr bool Succeeded(HResult status) { return status >= 0; }
}  // namespace zv

#if defined(_WIN32)
#include <windows.h>  // S_OK, E_NOTIMPL, E_NOINTERFACE, E_POINTER, E_FAIL, E_OUTOFMEMORY
// Win16 leftovers that would swallow our own method names.
#undef GetFreeSpace
#undef Yield
#else
#define S_OK ((zv::HResult)0x00000000)
#define E_NOTIMPL ((zv::HResult)0x80004001)
#define E_NOINTERFACE ((zv::HResult)0x80004002)
#define E_POINTER ((zv::HResult)0x80004003)
#define E_FAIL ((zv::HResult)0x80004005)
#define E_OUTOFMEMORY ((zv::HResult)0x8007000E)
#endif

#define S_END_OF_DATA ((zv::HResult)0x00040042)      // a data source has no more bytes
#define E_NOT_ALLOWED ((zv::HResult)0x80040009)      // refused: unsupported, shared, wrong state
#define E_NO_SPACE ((zv::HResult)0x8004000D)         // not enough free disk space
#define E_ARCHIVE_INVALID ((zv::HResult)0x80040081)  // the container is not valid
#define E_CANCELLED ((zv::HResult)0x80040088)        // cancelled, or another launcher runs
#define E_ARCHIVE_WRITE ((zv::HResult)0x8004008A)    // a directory or file could not be written
