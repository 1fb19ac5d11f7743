// The COM binary convention that crosses module boundaries: 128-bit interface
// identifiers, the three IUnknown slots, and the calling convention of every
// interface slot (__stdcall on 32-bit Windows, the default elsewhere).
#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/status.h"

#if defined(_WIN32) && !defined(_WIN64)
#define ZV_STDCALL __stdcall
#else
#define ZV_STDCALL
#endif

namespace zv {

// Layout-compatible with the platform's GUID.
struct Guid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};
static_assert(sizeof(Guid) == 16);

// Identifiers are compared as four 32-bit words, nothing else.
inline bool IsEqualGuid(const Guid& a, const Guid& b) {
    std::uint32_t wa[4], wb[4];
    std::memcpy(wa, &a, 16);
    std::memcpy(wb, &b, 16);
    return wa[0] == wb[0] && wa[1] == wb[1] && wa[2] == wb[2] && wa[3] == wb[3];
}

// Slots 0..2 of every interface. No virtual destructor: the table must hold
// exactly these slots, in this order, for callers in other modules.
struct IUnknown {
    virtual HResult ZV_STDCALL QueryInterface(const Guid& iid, void** out) = 0;
    virtual std::uint32_t ZV_STDCALL AddRef() = 0;
    virtual std::uint32_t ZV_STDCALL Release() = 0;
};

inline constexpr Guid IID_IUnknown{0x00000000, 0x0000, 0x0000,
                                   {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// The archive calls OnManifest, OnFinished and OnSpaceNeeded on the sink it is
// given and asks for the second identifier before OnProgress and GetSourceSize.
inline constexpr Guid IID_ExtractionSink{0x1E272571, 0xA888, 0x11D1,
                                         {0x8E, 0xEE, 0x00, 0x60, 0x08, 0x3B, 0xE5, 0x61}};
inline constexpr Guid IID_ExtractionSinkProgress{0xD7537351, 0x2051, 0x11D4,
                                                 {0x95, 0x01, 0x00, 0xD0, 0xB7, 0x23, 0xAD, 0xB5}};
inline constexpr Guid IID_DataSource{0x00000200, 0x0901, 0x11D1,
                                     {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr Guid IID_DataSink{0x00000201, 0x0901, 0x11D1,
                                   {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr Guid IID_DataBuffer{0x00001300, 0x0901, 0x11D1,
                                     {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr Guid IID_Archiver{0xB869F411, 0xA8C8, 0x11D1,
                                   {0x8E, 0xEE, 0x00, 0x60, 0x08, 0x3B, 0xE5, 0x61}};
inline constexpr Guid IID_Serializable{0x47533471, 0xBECE, 0x11D1,
                                       {0x8F, 0x09, 0x00, 0x60, 0x08, 0x3B, 0xE5, 0x61}};
inline constexpr Guid IID_ByteWriter{0xB3A156D1, 0xBEDD, 0x11D1,
                                     {0x8F, 0x0A, 0x00, 0x60, 0x08, 0x3B, 0xE5, 0x61}};
inline constexpr Guid IID_ByteReader{0xB3A156D2, 0xBEDD, 0x11D1,
                                     {0x8F, 0x0A, 0x00, 0x60, 0x08, 0x3B, 0xE5, 0x61}};
inline constexpr Guid IID_StreamCodec{0x040475FE, 0x5D6A, 0x11D2,
                                      {0xB2, 0xF1, 0x00, 0xC0, 0xF0, 0x31, 0x87, 0x98}};

}  // namespace zv
