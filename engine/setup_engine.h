// The setup engine interface: what a setup engine library carried in a
// launcher's archive must export and answer so that the launcher can hand an
// installation over to it.
//
// A setup engine library is a 32-bit Windows DLL named "sete3260.dll" (the
// base name "sete" with the versioned-name rule "%s32%d%d.dll", version 6.0).
// It exports, undecorated (write a .def file: EXPORTS
// QZXCreateInstance=QZXCreateInstance@4), the factory
//
//     extern "C" HResult ZV_STDCALL QZXCreateInstance(SetupEngine** out);
//
// which sets *out to a new engine holding one reference for the caller. The
// launcher ignores the factory's result and looks only at the pointer: a null
// pointer means "no engine" (message 5, exit code 2).
//
// The launcher loads the library by its full path from its temporary
// directory, with that directory current, so the engine may open the other
// extracted files by relative names. Libraries the engine itself imports are
// looked up in the engine's own folder first. Everything runs on the
// launcher's one thread.
//
// The call sequence, in this order (slots in brackets):
//   SetUiMode [8]          only when "-s" (mode 0) or "-p" (mode 1) was given
//   SetPostponeReboot [14] only when "-postponereboot" was given, always 1
//   Initialize [3]         always
//   SetDestination [13]    only when Initialize returned 0 and "-dest" has a value
//   Execute [5]            only when Initialize returned 0
//   Shutdown [4]           always, also after a failed Initialize
//   IsRestartNeeded [15]   always, after Shutdown
//   Release [2]            always, last; the library is unloaded right after
//
// The slot order is binary: every slot is ZV_STDCALL, there is no virtual
// destructor, and slots 6, 7 and 9 to 12 are reserved. Our own engines answer
// E_NOTIMPL there; the launcher never calls them.
#pragma once

#include <cstdint>

#include "components/data_buffer.h"
#include "foundation/unknown.h"

namespace zv {

// The launcher's module instance handle (HINSTANCE on Windows), through which
// the engine may load the launcher's own resources.
using ModuleHandle = void*;

// UI modes passed to SetUiMode.
inline constexpr std::int32_t kEngineUiSilent = 0;    // "-s": show nothing
inline constexpr std::int32_t kEngineUiProgress = 1;  // "-p": progress only

struct SetupEngine : IUnknown {
    // [3] Prepares the installation.
    //   manifest: the container's manifest text (not zero-terminated; use its
    //     size), or null when the container has none. The launcher keeps its
    //     own reference until it exits; AddRef it to keep it past Shutdown.
    //   configuration: the "-cfg" path as an absolute path text including its
    //     terminating zero byte, or null without a usable "-cfg". The launcher
    //     releases its reference after Release; AddRef to keep it.
    //   module: the launcher's module handle.
    // Returns 0 when ready; anything else is a failure (exit code 2, no
    // Execute, no message from the launcher).
    virtual HResult ZV_STDCALL Initialize(DataBuffer* manifest, DataBuffer* configuration,
                                          ModuleHandle module) = 0;
    // [4] Ends the engine's work; called whether or not Initialize succeeded.
    // Result ignored.
    virtual HResult ZV_STDCALL Shutdown() = 0;
    // [5] Runs the installation. 0 success (exit code 0, or 4 with a restart
    // needed), E_CANCELLED cancelled by the user (exit code 1), anything else
    // a failure (exit code 2).
    virtual HResult ZV_STDCALL Execute() = 0;
    virtual HResult ZV_STDCALL Reserved6() = 0;  // [6] not called by the launcher
    virtual HResult ZV_STDCALL Reserved7() = 0;  // [7] not called by the launcher
    // [8] kEngineUiSilent or kEngineUiProgress; without either option the
    // engine keeps its own default. Result ignored.
    virtual HResult ZV_STDCALL SetUiMode(std::int32_t mode) = 0;
    virtual HResult ZV_STDCALL Reserved9() = 0;   // [9] not called by the launcher
    virtual HResult ZV_STDCALL Reserved10() = 0;  // [10] not called by the launcher
    virtual HResult ZV_STDCALL Reserved11() = 0;  // [11] not called by the launcher
    virtual HResult ZV_STDCALL Reserved12() = 0;  // [12] not called by the launcher
    // [13] The destination folder, zero-terminated, valid only for the call
    // (copy it). One pair of enclosing double quotes has been removed, so the
    // text may be empty. Result ignored.
    virtual HResult ZV_STDCALL SetDestination(const char* folder) = 0;
    // [14] flag is always 1: do not restart the machine, leave it pending.
    // Result ignored.
    virtual HResult ZV_STDCALL SetPostponeReboot(std::int32_t flag) = 0;
    // [15] Non-zero when the installation needs a restart; turns exit code 0
    // into 4 (a failed run stays a failure).
    virtual HResult ZV_STDCALL IsRestartNeeded() = 0;
};

// The factory's exported name and type.
inline constexpr const char* kSetupEngineFactoryName = "QZXCreateInstance";
using SetupEngineFactory = HResult(ZV_STDCALL*)(SetupEngine** out);

}  // namespace zv
