// SetupShell: the launcher's application object. It holds the launch logic
// that does not depend on the window system: choosing and creating the
// temporary directory, running the extraction with the setup archive,
// answering the archive's callbacks (it is the ExtractionSink), and handing
// the extracted installation to the setup engine. A platform class
// (WinSetupShell on Windows) supplies message boxes, the message pump, the
// archive resource, the single-instance check and the path and disk helpers.
//
// Slot order (part of the design; slots 0 to 8 are the ExtractionSink that
// the archive calls, ZV_STDCALL):
//   0 QueryInterface  1 AddRef  2 Release  3 OnManifest  4 OnFinished
//   5 OnCompleted  6 OnSpaceNeeded  7 OnProgress  8 GetSourceSize
//   9 Run  10 Cleanup  11 ShowError  12 HasOption  13 UpdateProgress  14 Quit
//   15 ReleaseArchive  16 SetExitCode  17 GetExitCode  18 PumpMessages
//   19 IsAlreadyRunning  20 IsAbsolutePath  21 MakeAbsolutePath  22 GetFreeSpace
//   then CreateProgressDialog and the destructor, used only inside the launcher.
//
// Lifetime: reference counted; a new object has count 0, its creator adds
// the first reference, the last Release deletes it. The object owns the
// temporary Directory, the progress dialog and one reference to the manifest.
//
// Exit codes: 0 the engine succeeded, 1 cancelled (Cancel, another launcher of
// the product, or the engine's E_CANCELLED), 2 failure (the initial value),
// 4 the engine succeeded and needs a restart.
#pragma once

#include <cstdint>
#include <memory>

#include "archive/interfaces.h"
#include "engine/setup_engine.h"
#include "foundation/interlocked.h"
#include "foundation/ref_string.h"
#include "launcher/progress_view.h"
#include "platform/directory.h"

namespace zv {

class ResourceStream;

// Message ids of the launcher's string table (launcher/resources).
enum LauncherMessage : std::uint32_t {
    kMessageArchiveDamaged = 1,
    kMessageDecompressionFailed = 2,
    kMessageNoTempDirectory = 3,
    kMessageErrorTitle = 4,
    kMessageEngineMissing = 5,
    kMessagePreparingProduct = 6,
    kMessageNoSpace = 7,
    kMessageAlreadyRunning = 8,
    kMessageRegistryNotWritable = 9,
};

inline constexpr std::uint16_t kExitSuccess = 0;
inline constexpr std::uint16_t kExitCancelled = 1;
inline constexpr std::uint16_t kExitFailure = 2;
inline constexpr std::uint16_t kExitRestartNeeded = 4;

class SetupShell : public ExtractionSink {
  public:
    explicit SetupShell(ModuleHandle module);
    SetupShell(const SetupShell&) = delete;
    SetupShell& operator=(const SetupShell&) = delete;

    // Slots 0-2. IUnknown and both ExtractionSink identifiers yield this
    // object (AddRef'd, S_OK); anything else null and E_NOINTERFACE.
    HResult ZV_STDCALL QueryInterface(const Guid& iid, void** out) override;
    std::uint32_t ZV_STDCALL AddRef() override;
    std::uint32_t ZV_STDCALL Release() override;
    // Slot 3. Keeps the manifest (one reference); with a progress dialog, takes
    // the product name, stops with E_CANCELLED (after message 8) when another
    // launcher of the product runs, else puts the name in the caption.
    HResult ZV_STDCALL OnManifest(std::uint32_t reserved, DataBuffer* manifest) override;
    // Slot 4. The end of the extraction and the engine hand-off; always quits.
    HResult ZV_STDCALL OnFinished(HResult status) override;
    // Slot 5. Not called by the archive: quits, with message 2 for a failure
    // other than E_NO_SPACE and E_CANCELLED.
    HResult ZV_STDCALL OnCompleted(HResult status) override;
    // Slot 6. E_NO_SPACE (after message 7) when the drive of the temporary
    // directory has less than archive size + total + 1 MiB free (saturating).
    HResult ZV_STDCALL OnSpaceNeeded(std::uint32_t totalBytes) override;
    // Slot 7. Pumps messages and moves the bar; E_CANCELLED once cancelled.
    HResult ZV_STDCALL OnProgress(std::uint32_t percent) override;
    // Slot 8. The archive size; S_OK.
    HResult ZV_STDCALL GetSourceSize(std::uint32_t* bytes) override;

    // Slot 9. Prepares the temporary directory and extracts. 1 when the
    // extraction was started (the quit request then comes from OnFinished),
    // 0 when the launch stopped before it, after its message.
    virtual int Run(const char* commandLine);
    // Slot 10. Frees the archive resource and removes the temporary directory
    // with everything in it.
    virtual void Cleanup();
    // Slot 11. Shows message id with argument (null: none) for "%s", unless
    // "-s" is given.
    virtual void ShowError(std::uint32_t messageId, const char* argument) = 0;
    // Slot 12. 1 when the option is present; value (optional) gets its value.
    virtual int HasOption(const char* name, RefString* value);
    // Slot 13. Pumps messages, then sets the dialog's progress: 1, or 0 once
    // the user has cancelled; 1 without a dialog.
    virtual int UpdateProgress(std::uint32_t percent);
    virtual void Quit() = 0;                       // slot 14
    virtual void ReleaseArchive() = 0;             // slot 15; safe to call twice
    virtual void SetExitCode(std::uint32_t code);  // slot 16: keeps the low 16 bits
    virtual std::uint16_t GetExitCode();           // slot 17
    virtual void PumpMessages() = 0;               // slot 18
    // Slot 19. 1 when another launcher of the product runs; never here.
    virtual int IsAlreadyRunning(const char* productName);
    virtual int IsAbsolutePath(const char* text) = 0;                      // slot 20
    virtual void MakeAbsolutePath(RefString& path, const char* base) = 0;  // slot 21
    virtual std::uint32_t GetFreeSpace(const char* path) = 0;              // slot 22
    // The progress dialog for Run; null when none can be shown.
    virtual std::unique_ptr<ProgressView> CreateProgressDialog() { return nullptr; }
    virtual ~SetupShell();

    // The temporary directory's path, or null before Run created it.
    const char* TempPath() const;

  protected:
    // The engine hand-off with an engine already created: options,
    // Initialize, SetDestination, Execute, Shutdown and IsRestartNeeded, with
    // the exit code recorded; then releases the engine (the factory's
    // reference, taken over) and the configuration buffer, in that order.
    void DriveEngine(SetupEngine* engine);
    // Loads the engine library from the temporary directory and runs it.
    void RunEngineFromTempDirectory();
    // Run's first steps: keeps the command line and records the current
    // directory as the start directory (against which "-cfg" is resolved).
    void RecordStart(const char* commandLine);
    // Run's dialog step: creates the progress dialog unless "-s" is given.
    void OpenProgressDialog();
    // The embedded archive, set by the platform class before Run.
    void SetArchive(const std::uint8_t* bytes, std::uint32_t size);
    ModuleHandle Module() const { return module_; }
    bool HasProgressDialog() const { return progressDialog_ != nullptr; }
    ProgressView* Dialog() const { return progressDialog_.get(); }
    void DestroyProgressDialog() { progressDialog_.reset(); }
    const RefString& CommandLine() const { return commandLine_; }
    const Directory& StartDirectory() const { return startDirectory_; }

  private:
    bool CreateTempDirectory();
    void Extract();

    ModuleHandle module_;
    const std::uint8_t* archiveBytes_ = nullptr;
    std::uint32_t archiveSize_ = 0;
    std::unique_ptr<Directory> tempDirectory_;
    DataBuffer* manifest_ = nullptr;
    std::unique_ptr<ProgressView> progressDialog_;
    CountWord references_ = 0;
    ResourceStream* sourceStream_ = nullptr;
    RefString commandLine_;
    std::uint16_t exitCode_ = kExitFailure;
    Directory startDirectory_;
};

}  // namespace zv
