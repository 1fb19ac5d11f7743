// ReferenceEngine, the setup engine in sete3260.dll: it installs the product
// files that the launcher extracted (its current directory when Initialize
// runs) into the destination folder and writes an install log there.
//
// Slots (SetupEngine, engine/setup_engine.h), statuses and limits:
//   SetUiMode(0|1)       silent / progress only; without a call the default
//                        window with "Installieren" / "Abbrechen". S_OK, or
//                        E_INVALIDARG for another mode (nothing changes).
//   SetPostponeReboot(f) recorded and logged; the engine never restarts the
//                        machine itself. S_OK.
//   Initialize(m, c, h)  reads the manifest (may be null) and the "-cfg"
//                        settings file whose path c holds (may be null).
//                        S_OK; E_NOT_ALLOWED when initialised already; the
//                        Win32 error as a status when the file cannot be read
//                        (0x80070002 when it is missing); E_INVALIDARG for a
//                        bad line in it.
//   SetDestination(t)    overrides destination= and the default; an empty
//                        text clears the override. S_OK, E_POINTER for null.
//   Execute()            S_OK; E_CANCELLED ("Abbrechen" or closing the
//                        window); E_NOT_ALLOWED before Initialize;
//                        E_INVALIDARG for a destination that is not absolute,
//                        lies inside the source folder, or (the default)
//                        cannot be made from the manifest's short name; E_FAIL
//                        when the default window cannot be shown; else the
//                        status of the failing file operation.
//   Shutdown()           back to the state before Initialize; safe at any
//                        time, also twice. S_OK.
//   IsRestartNeeded()    1 once a file waits for the restart (also after
//                        Shutdown), else 0.
//   slots 6, 7, 9-12     E_NOTIMPL.
// The destination is -dest, else destination= of the settings file, else
// the program-files folder plus the manifest's short name. Exceptions never
// leave a slot (an allocation failure gives E_OUTOFMEMORY).
#pragma once

#include <string>

#include "engine/reference/engine_settings.h"
#include "engine/reference/manifest.h"
#include "engine/setup_engine.h"
#include "foundation/component_base.h"

namespace zv::engine {

enum class UiMode { kFull, kSilent, kProgress };

class ReferenceEngine final : public SimpleComponent<SetupEngine, IID_IUnknown> {
  public:
    ReferenceEngine() = default;

    HResult ZV_STDCALL Initialize(DataBuffer* manifest, DataBuffer* configuration,
                                  ModuleHandle module) override;
    HResult ZV_STDCALL Shutdown() override;
    HResult ZV_STDCALL Execute() override;
    HResult ZV_STDCALL Reserved6() override { return E_NOTIMPL; }
    HResult ZV_STDCALL Reserved7() override { return E_NOTIMPL; }
    HResult ZV_STDCALL SetUiMode(std::int32_t mode) override;
    HResult ZV_STDCALL Reserved9() override { return E_NOTIMPL; }
    HResult ZV_STDCALL Reserved10() override { return E_NOTIMPL; }
    HResult ZV_STDCALL Reserved11() override { return E_NOTIMPL; }
    HResult ZV_STDCALL Reserved12() override { return E_NOTIMPL; }
    HResult ZV_STDCALL SetDestination(const char* folder) override;
    HResult ZV_STDCALL SetPostponeReboot(std::int32_t flag) override;
    HResult ZV_STDCALL IsRestartNeeded() override;

  private:
    ~ReferenceEngine() override = default;

    HResult InitializeUnguarded(DataBuffer* manifest, DataBuffer* configuration,
                                ModuleHandle module);
    HResult ExecuteUnguarded();
    HResult ReadSettings(const std::string& path);
    HResult ChooseDestination(std::string& destination) const;

    bool initialized_ = false;
    UiMode ui_mode_ = UiMode::kFull;
    bool postpone_reboot_ = false;
    bool restart_needed_ = false;
    ModuleHandle module_ = nullptr;
    Manifest manifest_;
    EngineSettings settings_;
    std::string settings_path_;
    std::string destination_override_;
    std::string source_;  // the current directory at Initialize
};

}  // namespace zv::engine
