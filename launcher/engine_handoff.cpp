// The end of the extraction and the hand-off to the setup engine carried in
// the archive: OnFinished loads "sete3260.dll" from the temporary directory,
// creates the engine through "QZXCreateInstance", passes the options, runs it
// and turns its answers into the exit code.
#include "components/data_buffer.h"
#include "launcher/setup_shell.h"
#include "platform/dll_access.h"

namespace zv {

HResult ZV_STDCALL SetupShell::OnFinished(HResult status) {
    DestroyProgressDialog();
    ReleaseArchive();
    if (status != S_OK) {
        SetExitCode(status == E_CANCELLED ? kExitCancelled : kExitFailure);
        // Lack of space was reported already; a cancel needs no message.
        if (status != E_NO_SPACE && status != E_CANCELLED) {
            ShowError(kMessageDecompressionFailed, nullptr);
        }
    } else {
        RunEngineFromTempDirectory();
    }
    Quit();
    return S_OK;
}

void SetupShell::RunEngineFromTempDirectory() {
    Directory previous;
    previous.GetCurrent();
    if (tempDirectory_ != nullptr) tempDirectory_->SetCurrent();  // the engine's working folder

    char fileName[256];
    std::uint32_t size = sizeof fileName;
    BuildLibraryName("sete", "seteng", fileName, &size);
    RefString path(TempPath() != nullptr ? TempPath() : "");
    path.Append("\\");
    path.Append(fileName);

    DllAccess library;
    if (library.Load(path.CStr(), DT_NotDef) != 0) {
        ShowError(kMessageEngineMissing, fileName);
    } else {
        SetupEngine* engine = nullptr;
        if (auto factory =
                reinterpret_cast<SetupEngineFactory>(library.GetSymbol(kSetupEngineFactoryName))) {
            factory(&engine);  // only the pointer matters, not the result
        }
        if (engine == nullptr) {
            ShowError(kMessageEngineMissing, fileName);
        } else {
            DriveEngine(engine);  // releases the engine
        }
        library.Unload();
    }
    previous.SetCurrent();
}

void SetupShell::DriveEngine(SetupEngine* engine) {
    DataBuffer* configuration = nullptr;
    RefString value;
    if (HasOption("-cfg", &value) && !value.IsEmpty()) {
        if (!IsAbsolutePath(value.CStr())) MakeAbsolutePath(value, StartDirectory().Path().CStr());
        configuration = CreateDataBuffer();
        if (configuration != nullptr) {
            configuration->AddRef();
            // The path text with its terminating zero byte.
            if (Failed(configuration->Set(value.CStr(), value.Length() + 1))) {
                configuration->Release();
                configuration = nullptr;
            }
        }
    }
    if (HasOption("-s", nullptr)) {
        engine->SetUiMode(kEngineUiSilent);
    } else if (HasOption("-p", nullptr)) {
        engine->SetUiMode(kEngineUiProgress);
    }
    if (HasOption("-postponereboot", nullptr)) engine->SetPostponeReboot(1);

    if (engine->Initialize(manifest_, configuration, Module()) != S_OK) {
        SetExitCode(kExitFailure);
    } else {
        if (HasOption("-dest", &value) && !value.IsEmpty()) {
            const std::uint32_t length = value.Length();
            if (length >= 2 && value.CStr()[0] == '"' && value.CStr()[length - 1] == '"') {
                value = value.Substring(1, length - 2);
            }
            engine->SetDestination(value.CStr());
        }
        const HResult result = engine->Execute();
        SetExitCode(result == E_CANCELLED ? kExitCancelled
                    : result == S_OK      ? kExitSuccess
                                          : kExitFailure);
    }
    engine->Shutdown();
    if (engine->IsRestartNeeded() != 0 && GetExitCode() == kExitSuccess) {
        SetExitCode(kExitRestartNeeded);
    }
    engine->Release();
    if (configuration != nullptr) configuration->Release();
}

}  // namespace zv
