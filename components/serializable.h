// Serializable, the interface of objects that write themselves into a
// ByteWriter and read themselves back from a ByteReader (the container's file
// table is one). Slot order is binary: the IUnknown slots, then Write, Read;
// every slot ZV_STDCALL. Its identifier is IID_Serializable.
#pragma once

#include "foundation/unknown.h"

namespace zv {

struct ByteWriter;
struct ByteReader;

struct Serializable : IUnknown {
    // [3] Writes the object with the writer's encodings. S_OK or a failure;
    // the writer's WriteObject reports 0 bytes for anything but S_OK.
    virtual HResult ZV_STDCALL Write(ByteWriter* writer) = 0;
    // [4] Reads the object back. Every ByteReader read returns 0 when the
    // bytes it needs run past the end of the range, which Read must treat as
    // a failure. S_OK or a failure.
    virtual HResult ZV_STDCALL Read(ByteReader* reader) = 0;
};

}  // namespace zv
