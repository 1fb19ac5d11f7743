// The library's one export, QZXCreateInstance (undecorated through
// sete3260.def): a new ReferenceEngine holding one reference for the caller.
#include <new>

#include "engine/reference/reference_engine.h"

extern "C" zv::HResult ZV_STDCALL QZXCreateInstance(zv::SetupEngine** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    auto* engine = new (std::nothrow) zv::engine::ReferenceEngine();
    if (!engine) return E_OUTOFMEMORY;
    engine->AddRef();
    *out = engine;
    return S_OK;
}
