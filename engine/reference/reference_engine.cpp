/*
 * Carries one setup run from the launcher's calls to the installer. Initialize captures the inputs
 * (manifest, settings file, current directory), the setters adjust mode and destination, and
 * Execute turns all of it into an InstallPlan, shows a window unless silent, and hands the plan to
 * RunInstallation. Initialize must succeed before Execute; the setters do not check for it. Slots
 * that build strings run inside Guarded, which turns a failed allocation into a status.
 */
#include "engine/reference/reference_engine.h"

#include <shlobj.h>
#include <windows.h>

#include "engine/reference/allocation_reserve.h"
#include "engine/reference/engine_window.h"
#include "engine/reference/install_log.h"
#include "engine/reference/install_paths.h"
#include "engine/reference/installer.h"
#include "engine/reference/system_library.h"
#include "engine/reference/win32_handles.h"

namespace zv::engine {
namespace {

constexpr const char* kDefaultLogName = "install.log";
constexpr DWORD kMaxSettingsSize = 1u << 20;
constexpr int kLauncherIconId = 900;

// Runs a slot body; an allocation failure on the way gives E_OUTOFMEMORY
// (allocation_reserve.h: the body stops at its next check).
template <typename Body>
HResult Guarded(Body&& body) {
    // Arming clears the failure flag of an earlier slot call and refills a reserve that was given
    // back, so one shortage does not fail later calls. If the reserve cannot be had, the body does
    // not run.
    if (!ArmAllocationReserve()) return E_OUTOFMEMORY;
    const HResult status = body();
    // The flag outranks the body's own status, because a body may return S_OK after an allocation
    // has failed.
    return AllocationFailed() ? E_OUTOFMEMORY : status;
}

// Finds the module that contains this function's own address, so no file name is needed. The
// reference count stays unchanged, so the handle must not be freed.
HMODULE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&ThisModule), &module);
    return module;
}

std::string ModulePath(HMODULE module) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut off; it counts as a failure, so a truncated path
    // is not used.
    return length == 0 || length >= MAX_PATH ? std::string() : std::string(path, length);
}

std::string CurrentDirectory() {
    char path[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, path);
    return length == 0 || length >= MAX_PATH ? std::string() : std::string(path, length);
}

// The full form of an absolute path ("." and ".." resolved, "/" as "\\").
bool FullPath(const std::string& path, std::string& full) {
    char buffer[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, buffer, nullptr);
    // When the buffer is too small, the call returns the size it needs, which is at least
    // MAX_PATH; full is then left untouched.
    if (length == 0 || length >= MAX_PATH) return false;
    full = WithoutTrailingSeparator(std::string(buffer, length));
    return true;
}

bool ProgramFilesFolder(std::string& folder) {
    char path[MAX_PATH];
    // Must outlive the call through get_folder_path: its destructor frees the library that the
    // pointer leads into.
    const SystemLibrary shell("shell32.dll");
    using GetFolderPath = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
    const auto get_folder_path = shell.Function<GetFolderPath>("SHGetFolderPathA");
    // A missing export or a failed call falls through to the environment variable; a successful
    // call with an empty path returns false without trying it.
    if (get_folder_path && SUCCEEDED(get_folder_path(nullptr, CSIDL_PROGRAM_FILES, nullptr,
                                                     SHGFP_TYPE_CURRENT, path))) {
        folder = path;
        return !folder.empty();
    }
    const DWORD length = GetEnvironmentVariableA("ProgramFiles", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    folder.assign(path, length);
    return true;
}

// Text of a buffer: its bytes up to the first zero byte.
std::string BufferText(DataBuffer* buffer) {
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    if (!buffer || Failed(buffer->Get(&data, &size)) || !data) return {};
    // The size is tested before the byte is read, so a buffer without a zero byte is taken whole
    // and not read past its end.
    std::uint32_t length = 0;
    while (length < size && data[length] != 0) ++length;
    return std::string(reinterpret_cast<const char*>(data), length);
}

const char* UiModeName(UiMode mode) {
    switch (mode) {
        case UiMode::kSilent:
            return "silent";
        case UiMode::kProgress:
            return "progress";
        case UiMode::kFull:
            return "full";
    }
    // Reached only with a value outside the enumerators.
    return "full";
}

// The closing message box of the default UI (none in the other modes).
void ReportOutcome(HWND owner, const std::string& title, const InstallResult& result) {
    std::string text;
    UINT icon = MB_ICONINFORMATION;
    // Failure is tested first: a run that failed after a file was put off until the restart is
    // reported as failed.
    if (Failed(result.status)) {
        text = "Die Installation ist fehlgeschlagen (Fehler " + StatusText(result.status) + ").";
        icon = MB_ICONERROR;
    } else if (result.restart_needed) {
        text = "Die Installation wird nach einem Neustart des Computers abgeschlossen.";
    } else {
        text = "Die Installation ist abgeschlossen.";
    }
    MessageBoxA(owner, text.c_str(), title.c_str(), MB_OK | icon);
}

}  // namespace

HResult ZV_STDCALL ReferenceEngine::Initialize(DataBuffer* manifest, DataBuffer* configuration,
                                               ModuleHandle module) {
    return Guarded([&] { return InitializeUnguarded(manifest, configuration, module); });
}

// Sets initialized_ only as its last step, so a failed attempt can be repeated; each attempt
// replaces the manifest and settings of the one before. A manifest buffer that yields no data is
// no error and leaves the manifest empty.
HResult ReferenceEngine::InitializeUnguarded(DataBuffer* manifest, DataBuffer* configuration,
                                             ModuleHandle module) {
    if (initialized_) return E_NOT_ALLOWED;
    module_ = module;
    manifest_ = Manifest{};
    if (manifest) {
        std::uint8_t* data = nullptr;
        std::uint32_t size = 0;
        if (Succeeded(manifest->Get(&data, &size)) && data)
            manifest_ = ParseManifest(std::string_view(reinterpret_cast<const char*>(data), size));
    }
    // The defaults stay in force when there is no settings path.
    settings_ = EngineSettings{};
    settings_path_ = BufferText(configuration);
    if (!settings_path_.empty()) {
        const HResult status = ReadSettings(settings_path_);
        if (Failed(status)) return status;
    }
    // Taken once here, so a later change of the current directory does not move the source.
    source_ = CurrentDirectory();
    if (source_.empty()) return StatusFromWin32(GetLastError());
    initialized_ = true;
    return S_OK;
}

HResult ReferenceEngine::ReadSettings(const std::string& path) {
    FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return StatusFromWin32(GetLastError());
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size)) return StatusFromWin32(GetLastError());
    // Checked before the text is allocated, and it keeps the later cast to DWORD in range. A file
    // of exactly 1048576 bytes still passes.
    if (size.QuadPart > kMaxSettingsSize) return E_INVALIDARG;
    std::string text(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    // An empty file skips the read and is parsed as empty text.
    if (!text.empty() &&
        (!ReadFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr) ||
         read != text.size()))
        return StatusFromWin32(GetLastError());
    std::string error;
    if (!ParseSettings(text, settings_, error)) {
        OutputDebugStringA(("sete3260: " + path + ": " + error + "\n").c_str());
        return E_INVALIDARG;
    }
    // A relative destination is relative to the settings file's folder.
    if (!settings_.destination.empty() && !IsAbsolutePath(settings_.destination))
        settings_.destination = JoinPath(ParentFolder(path), settings_.destination);
    return S_OK;
}

// Manifest, settings and source keep their values until the next Initialize replaces them;
// initialized_ alone blocks Execute. The UI mode, the destination override and the restart flag
// survive.
HResult ZV_STDCALL ReferenceEngine::Shutdown() {
    initialized_ = false;
    module_ = nullptr;
    return S_OK;
}

// The full UI is only the initial value: no accepted mode leads back to it.
HResult ZV_STDCALL ReferenceEngine::SetUiMode(std::int32_t mode) {
    if (mode == kEngineUiSilent) {
        ui_mode_ = UiMode::kSilent;
    } else if (mode == kEngineUiProgress) {
        ui_mode_ = UiMode::kProgress;
    } else {
        return E_INVALIDARG;
    }
    return S_OK;
}

HResult ZV_STDCALL ReferenceEngine::SetDestination(const char* folder) {
    if (!folder) return E_POINTER;
    return Guarded([&] {
        destination_override_ = folder;
        return S_OK;
    });
}

HResult ZV_STDCALL ReferenceEngine::SetPostponeReboot(std::int32_t flag) {
    postpone_reboot_ = flag != 0;
    return S_OK;
}

HResult ZV_STDCALL ReferenceEngine::IsRestartNeeded() {
    // As an HResult, 1 is a success code, so a caller has to compare the value instead of testing
    // for failure.
    return restart_needed_ ? 1 : 0;
}

// Takes the first non-empty choice: override, settings, default. In the final test the order
// counts: FullPath fills destination, which IsSameOrInside then compares with the source, so "."
// and ".." are resolved before the comparison.
HResult ReferenceEngine::ChooseDestination(std::string& destination) const {
    std::string chosen = destination_override_;
    if (chosen.empty()) chosen = settings_.destination;
    if (chosen.empty()) {
        std::string program_files;
        if (!IsPlainFolderName(manifest_.short_name) || !ProgramFilesFolder(program_files))
            return E_INVALIDARG;
        chosen = JoinPath(program_files, manifest_.short_name);
    }
    // A relative folder would land in the launcher's temporary directory,
    // which is deleted after the run, and so would one inside the source.
    if (!IsAbsolutePath(chosen) || !FullPath(chosen, destination) ||
        IsSameOrInside(destination, source_))
        return E_INVALIDARG;
    return S_OK;
}

HResult ZV_STDCALL ReferenceEngine::Execute() {
    return Guarded([&] { return ExecuteUnguarded(); });
}

// Settles the destination before any window opens, because the window shows it, and asks the user
// before RunInstallation, so cancelling starts no installation.
HResult ReferenceEngine::ExecuteUnguarded() {
    if (!initialized_) return E_NOT_ALLOWED;
    InstallPlan plan;
    const HResult chosen = ChooseDestination(plan.destination);
    if (Failed(chosen)) return chosen;
    plan.source = source_;
    // This is the library holding this code, not module_, which came from the caller and here only
    // supplies the icon.
    plan.excluded = ModulePath(ThisModule());
    plan.overwrite = settings_.overwrite;
    // Moving empties the source, so it is limited to the launcher's temporary folder; any other
    // source is copied.
    plan.move_files = IsLauncherTemporaryFolder(source_);
    // With destination C:\App, no log setting gives C:\App\install.log, "logs\a.txt" gives
    // C:\App\logs\a.txt, and an absolute path is used as it is.
    plan.log_path = settings_.log.empty()           ? JoinPath(plan.destination, kDefaultLogName)
                    : IsAbsolutePath(settings_.log) ? settings_.log
                                                    : JoinPath(plan.destination, settings_.log);
    plan.header = {{"product", manifest_.display_name},
                   {"destination", plan.destination},
                   {"ui", UiModeName(ui_mode_)},
                   {"postpone-reboot", postpone_reboot_ ? "yes" : "no"},
                   {"overwrite", plan.overwrite ? "yes" : "no"}};
    // The key "component" repeats, one record for each component in manifest order, after the five
    // fixed records.
    for (const ManifestComponent& c : manifest_.components)
        plan.header.emplace_back("component", c.name + " " + c.version + " " + c.file_name);

    // Exists in silent mode too, where Create is not called; ShowProgress and Destroy are still
    // called and have to cope with that.
    EngineWindow window;
    const std::string title =
        manifest_.display_name.empty() ? std::string("Setup") : manifest_.display_name + " Setup";
    if (ui_mode_ != UiMode::kSilent) {
        HICON icon =
            module_ ? LoadIconA(static_cast<HINSTANCE>(module_), MAKEINTRESOURCEA(kLauncherIconId))
                    : nullptr;
        const bool ask = ui_mode_ == UiMode::kFull;
        const bool shown =
            window.Create(ThisModule(), icon, manifest_.display_name, plan.destination, ask);
        // Without a window there is nobody to ask; progress is only a courtesy.
        if (ask && !shown) return E_FAIL;
        if (ask && !window.AskToInstall()) return E_CANCELLED;
    }
    const InstallResult result =
        RunInstallation(plan, [&](std::uint32_t percent, const std::string& file) {
            window.ShowProgress(percent, file);
        });
    // Only ever set, so a later run without waiting files does not clear it.
    if (result.restart_needed) restart_needed_ = true;
    // Comes before Destroy because the window owns the message box.
    if (ui_mode_ == UiMode::kFull) ReportOutcome(window.Handle(), title, result);
    window.Destroy();
    return result.status;
}

}  // namespace zv::engine
