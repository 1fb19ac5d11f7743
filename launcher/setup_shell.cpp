/*
 * Drives one launch: Run makes a temporary directory, then extracts the archive into it with this
 * object as the sink. The extraction calls back for the space check, the manifest and the
 * progress, and OnFinished starts the engine while Run is still active. SetArchive must come
 * before Run, and Cleanup after it, since the engine is loaded from the temporary directory. The
 * callbacks share the manifest, the progress dialog and the exit code, which is kept apart from
 * Run's result.
 */
#include "launcher/setup_shell.h"

#include <new>
#include <string>

#include "archive/setup_archive.h"
#include "components/data_buffer.h"
#include "launcher/command_line.h"
#include "launcher/launch_rules.h"
#include "launcher/resource_stream.h"

namespace zv {

SetupShell::SetupShell(ModuleHandle module) : module_(module) {}

SetupShell::~SetupShell() {
    tempDirectory_.reset();  // closes a search, never touches the disk
    if (manifest_ != nullptr) manifest_->Release();
}

HResult ZV_STDCALL SetupShell::QueryInterface(const Guid& iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (IsEqualGuid(iid, IID_IUnknown) || IsEqualGuid(iid, IID_ExtractionSink) ||
        IsEqualGuid(iid, IID_ExtractionSinkProgress)) {
        *out = static_cast<ExtractionSink*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

std::uint32_t ZV_STDCALL SetupShell::AddRef() {
    return static_cast<std::uint32_t>(AtomicIncrement(&references_));
}

std::uint32_t ZV_STDCALL SetupShell::Release() {
    const CountWord count = AtomicDecrement(&references_);
    if (count > 0) return static_cast<std::uint32_t>(count);
    delete this;
    return 0;
}

// Only the pointer is kept, so the bytes must stay valid until the extraction is over.
void SetupShell::SetArchive(const std::uint8_t* bytes, std::uint32_t size) {
    archiveBytes_ = bytes;
    archiveSize_ = size;
}

// The text belongs to tempDirectory_; do not keep the pointer past a reset or a newly selected
// name. Null while there is no directory.
const char* SetupShell::TempPath() const {
    return tempDirectory_ != nullptr ? tempDirectory_->Path().CStr() : nullptr;
}

void SetupShell::RecordStart(const char* commandLine) {
    commandLine_ = commandLine;
    // Must be taken before the engine hand-off changes the working directory, because a relative
    // "-cfg" path is resolved against it.
    startDirectory_.GetCurrent();
}

int SetupShell::Run(const char* commandLine) {
    RecordStart(commandLine);
    if (!CreateTempDirectory()) return 0;

    SetupArchive* archive = new (std::nothrow) SetupArchive;
    Archiver* archiver = nullptr;
    if (archive == nullptr ||
        Failed(archive->QueryInterface(IID_Archiver, reinterpret_cast<void**>(&archiver)))) {
        // A failed QueryInterface took no reference, so the object is deleted directly; for a
        // failed allocation this deletes null, which does nothing.
        delete archive;
        return 0;  // exit code 2
    }
    OpenProgressDialog();

    sourceStream_ = new (std::nothrow) ResourceStream(archiveBytes_, archiveSize_, this);
    const bool started = sourceStream_ != nullptr;
    if (started) {
        sourceStream_->AddRef();
        // OnFinished has delivered the outcome before ExtractSource returns.
        archiver->ExtractSource(sourceStream_, TempPath(), this);
        sourceStream_->Release();
        sourceStream_ = nullptr;
    }
    archiver->Release();
    // Also covers the path where no stream could be made and OnFinished never ran.
    progressDialog_.reset();
    // 1 means that the extraction was started, not that it succeeded; the outcome is in the exit
    // code.
    return started ? 1 : 0;
}

// Tries "~zvsetup" and its 999 numbered variants under the temp root. An
// empty leftover is removed and made again; a directory that cannot be
// removed is never taken, since Cleanup deletes the temp directory whole.
bool SetupShell::CreateTempDirectory() {
    tempDirectory_.reset(new (std::nothrow) Directory);
    if (tempDirectory_ == nullptr) return false;
    std::string name = launch::kTempBaseName;
    for (unsigned attempt = 0; attempt < launch::kTempNameAttempts; ++attempt) {
        tempDirectory_->SelectTempRoot(module_, name.c_str());
        tempDirectory_->Remove(0);
        if (!tempDirectory_->Exists() && tempDirectory_->CreatePrivate()) return true;
        // Attempt 0 tries the plain name and a failure renames it to "~zvsetu0" for attempt 1, so
        // the last name tried is "~zvse998".
        launch::NumberTempName(name, attempt);
    }
    // The message needs the last candidate's path, so it comes before the reset.
    ShowError(kMessageNoTempDirectory, tempDirectory_->Path().CStr());
    tempDirectory_.reset();
    return false;
}

void SetupShell::OpenProgressDialog() {
    // With "-s" the pointer stays null, which later callbacks read as silent mode.
    if (!HasOption("-s", nullptr)) progressDialog_ = CreateProgressDialog();
}

HResult ZV_STDCALL SetupShell::GetSourceSize(std::uint32_t* bytes) {
    if (bytes != nullptr) *bytes = archiveSize_;
    return S_OK;
}

HResult ZV_STDCALL SetupShell::OnSpaceNeeded(std::uint32_t totalBytes) {
    const std::uint32_t free = GetFreeSpace(TempPath());
    // An archive of 5,000,000 bytes with 20,000,000 bytes of content needs 26,048,576 bytes free,
    // margin included.
    if (launch::RequiredSpace(archiveSize_, totalBytes) <= free) return S_OK;
    ShowError(kMessageNoSpace, TempPath());
    return E_NO_SPACE;
}

HResult ZV_STDCALL SetupShell::OnManifest(std::uint32_t, DataBuffer* manifest) {
    if (manifest == nullptr) return S_OK;
    // Referenced before the old one is released, in case both are the same buffer. The reference
    // is kept because the engine receives the manifest in DriveEngine.
    manifest->AddRef();
    if (manifest_ != nullptr) manifest_->Release();
    manifest_ = manifest;
    if (progressDialog_ == nullptr) return S_OK;  // "-s": no name, no instance check

    const auto* bytes = static_cast<const char*>(static_cast<const void*>(manifest->GetBuffer()));
    const std::string text = bytes != nullptr ? std::string(bytes, manifest->GetSize()) : "";
    // The text ends at its first zero byte, as a copied and terminated text would.
    const std::string name = launch::ProductNameFromManifest(text.c_str());
    if (!name.empty()) {
        if (IsAlreadyRunning(name.c_str())) {
            ShowError(kMessageAlreadyRunning, nullptr);
            // OnFinished shows no message for E_CANCELLED, so the user does not get a second box
            // for this.
            return E_CANCELLED;
        }
        progressDialog_->SetProductName(name.c_str());
    }
    return S_OK;
}

HResult ZV_STDCALL SetupShell::OnProgress(std::uint32_t percent) {
    return UpdateProgress(percent) != 0 ? S_OK : E_CANCELLED;
}

int SetupShell::UpdateProgress(std::uint32_t percent) {
    // Messages are handled first, so that a cancel waiting in the queue can already show in this
    // call's result.
    PumpMessages();
    return progressDialog_ != nullptr ? progressDialog_->SetProgress(percent) : 1;
}

HResult ZV_STDCALL SetupShell::OnCompleted(HResult status) {
    // Nothing to do on success: OnFinished runs the engine and quits.
    if (status == S_OK) return S_OK;
    if (status != E_NO_SPACE && status != E_CANCELLED) {
        ShowError(kMessageDecompressionFailed, nullptr);
    }
    Quit();
    return S_OK;
}

void SetupShell::Cleanup() {
    // The archive goes first, since files it still held open could keep Windows from deleting the
    // directory.
    ReleaseArchive();
    if (tempDirectory_ != nullptr) tempDirectory_->Remove(1);
}

int SetupShell::HasOption(const char* name, RefString* value) {
    std::string found;
    const bool present = command_line::HasOption(commandLine_.CStr(), name != nullptr ? name : "",
                                                 value != nullptr ? &found : nullptr);
    // When the option is absent, value keeps its old content, so callers that reuse one string
    // must test the result first. A present option without a value gives an empty text.
    if (present && value != nullptr)
        value->AssignChars(static_cast<int>(found.size()), found.data());
    return present ? 1 : 0;
}

void SetupShell::SetExitCode(std::uint32_t code) {
    // Only the low 16 bits survive: 0x10002 is stored as 2.
    exitCode_ = static_cast<std::uint16_t>(code);
}

std::uint16_t SetupShell::GetExitCode() {
    return exitCode_;
}

int SetupShell::IsAlreadyRunning(const char*) {
    return 0;
}

}  // namespace zv
