// The launch logic of SetupShell through a test subclass: the callbacks the
// archive makes (manifest, space, progress, cancel), the end of a failed or
// cancelled extraction, and the engine hand-off with a fake engine (options,
// call order, exit codes).
#include "launcher/setup_shell.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/data_buffer.h"
#include "launcher/command_line.h"

namespace zv {
namespace {

// Runs the logic of SetupShell without a real dialog, archive or engine. TestShell overrides the
// steps that show errors, quit, pump messages, measure free space or look for another instance,
// recording the calls or giving adjustable answers. Tests that need a dialog or options call Start
// first; they then play the archive's part through callbacks such as OnManifest, OnProgress and
// OnFinished, or hand a FakeEngine to Drive. FakeProgress answers 0 once cancelled, which the
// shell turns into E_CANCELLED for the archive.
struct FakeProgress final : ProgressView {
    int SetProgress(std::uint32_t percent) override {
        positions.push_back(percent & 0xFFFFu);
        return cancelled ? 0 : 1;
    }
    void SetProductName(const char* name) override { productName = name; }
    void* WindowHandle() const override { return nullptr; }

    std::vector<std::uint32_t> positions;
    std::string productName;
    bool cancelled = false;
};

class TestShell final : public SetupShell {
  public:
    TestShell() : SetupShell(nullptr) {}

    void ShowError(std::uint32_t id, const char* argument) override {
        errors.push_back(id);
        lastArgument = argument != nullptr ? argument : "";
    }
    void Quit() override { ++quits; }
    void ReleaseArchive() override { ++archiveReleases; }
    void PumpMessages() override { ++pumps; }
    int IsAlreadyRunning(const char* name) override {
        askedName = name;
        return otherInstance ? 1 : 0;
    }
    // Both path overrides forward to the real command_line helpers, so the configuration tests
    // below exercise the true joining rules.
    int IsAbsolutePath(const char* text) override { return command_line::IsAbsolutePath(text); }
    void MakeAbsolutePath(RefString& path, const char* base) override {
        path = command_line::MakeAbsolutePath(path.CStr(), base).c_str();
    }
    std::uint32_t GetFreeSpace(const char*) override { return freeSpace; }
    // Ownership of the dialog goes to the shell, and the raw pointer in progress is good only as
    // long as the shell keeps the dialog. It is null until the shell asks for one, so a test must
    // call Start before it reads progress.
    std::unique_ptr<ProgressView> CreateProgressDialog() override {
        auto dialog = std::make_unique<FakeProgress>();
        progress = dialog.get();
        return dialog;
    }

    // Test access to the protected steps.
    void Start(const char* line) {
        RecordStart(line);
        OpenProgressDialog();
    }
    void Drive(SetupEngine* engine) { DriveEngine(engine); }
    // The tests using this need only the size for the space sum, so no archive bytes are given.
    void Archive(std::uint32_t size) { SetArchive(nullptr, size); }
    const char* Start() const { return StartDirectory().Path().CStr(); }

    FakeProgress* progress = nullptr;  // owned by the shell
    std::vector<std::uint32_t> errors;
    std::string lastArgument;
    std::string askedName;
    int quits = 0;
    int archiveReleases = 0;
    int pumps = 0;
    bool otherInstance = false;
    // Starts at the largest value, so the space check can fail only after a test lowers it.
    std::uint32_t freeSpace = 0xFFFFFFFFu;
};

// Counts and records every call; answers as configured.
class FakeEngine final : public SetupEngine {
  public:
    HResult ZV_STDCALL QueryInterface(const Guid&, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t ZV_STDCALL AddRef() override { return ++references; }
    std::uint32_t ZV_STDCALL Release() override {
        // Logged like the other calls, so the expected lists also show that the engine is let go
        // last, after IsRestartNeeded.
        calls.push_back("Release");
        return --references;
    }
    HResult ZV_STDCALL Initialize(DataBuffer* manifest, DataBuffer* configuration,
                                  ModuleHandle) override {
        calls.push_back("Initialize");
        sawManifest = manifest != nullptr;
        // Takes the bytes by size and not as a C string, so a terminating zero inside the buffer
        // becomes part of the text. Without a buffer the text stays empty.
        if (configuration != nullptr) {
            configurationText.assign(
                static_cast<const char*>(static_cast<const void*>(configuration->GetBuffer())),
                configuration->GetSize());
        }
        return initializeResult;
    }
    HResult ZV_STDCALL Shutdown() override {
        calls.push_back("Shutdown");
        return S_OK;
    }
    HResult ZV_STDCALL Execute() override {
        calls.push_back("Execute");
        return executeResult;
    }
    HResult ZV_STDCALL Reserved6() override { return Unexpected(); }
    HResult ZV_STDCALL Reserved7() override { return Unexpected(); }
    HResult ZV_STDCALL SetUiMode(std::int32_t mode) override {
        calls.push_back("SetUiMode " + std::to_string(mode));
        return S_OK;
    }
    HResult ZV_STDCALL Reserved9() override { return Unexpected(); }
    HResult ZV_STDCALL Reserved10() override { return Unexpected(); }
    HResult ZV_STDCALL Reserved11() override { return Unexpected(); }
    HResult ZV_STDCALL Reserved12() override { return Unexpected(); }
    HResult ZV_STDCALL SetDestination(const char* folder) override {
        calls.push_back(std::string("SetDestination ") + folder);
        return S_OK;
    }
    HResult ZV_STDCALL SetPostponeReboot(std::int32_t flag) override {
        calls.push_back("SetPostponeReboot " + std::to_string(flag));
        return S_OK;
    }
    HResult ZV_STDCALL IsRestartNeeded() override {
        calls.push_back("IsRestartNeeded");
        return restart;
    }

    // Reserved slots leave an entry in the log, so a call to one of them breaks the comparison
    // with the expected list.
    HResult Unexpected() {
        calls.push_back("reserved slot");
        return E_NOTIMPL;
    }

    std::uint32_t references = 1;  // the factory's reference
    std::vector<std::string> calls;
    HResult initializeResult = S_OK;
    HResult executeResult = S_OK;
    HResult restart = 0;
    bool sawManifest = false;
    std::string configurationText;
};

// The caller owns one reference and must release it. The size is that of the text alone, so no
// terminating zero is counted in.
DataBuffer* MakeBuffer(const std::string& text) {
    return CreateDataBufferWith(text.data(), static_cast<std::uint32_t>(text.size()));
}

// A shell held by its one reference, as the entry point holds it.
struct Held {
    Held() : shell(new TestShell) { shell->AddRef(); }
    ~Held() { shell->Release(); }
    TestShell* operator->() const { return shell; }
    TestShell* shell;
};

TEST(SetupShellObject, AnswersBothSinkIdentifiersWithItself) {
    Held held;
    void* out = nullptr;
    for (const Guid& iid : {IID_IUnknown, IID_ExtractionSink, IID_ExtractionSinkProgress}) {
        ASSERT_EQ(held->QueryInterface(iid, &out), S_OK);
        // The same pointer must come back for all three identifiers, since they name one object.
        EXPECT_EQ(out, static_cast<ExtractionSink*>(held.shell));
        // The successful query added a reference; giving it back at once leaves the one owned by
        // Held.
        EXPECT_EQ(held->Release(), 1u);
    }
    EXPECT_EQ(held->QueryInterface(IID_DataSource, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(held->GetExitCode(), kExitFailure);  // the initial value
    held->SetExitCode(0x10004);
    EXPECT_EQ(held->GetExitCode(), 4);  // low 16 bits
}

TEST(SetupShellObject, SourceSizeAndSpaceCheckAtTheExactBoundary) {
    Held held;
    held->Archive(1000);
    std::uint32_t size = 0;
    EXPECT_EQ(held->GetSourceSize(&size), S_OK);
    EXPECT_EQ(size, 1000u);
    // The need is the archive size, the size asked for and a margin of 0x100000 bytes: 1000 + 5000
    // + 1048576 = 1054576. Exactly that much is enough, while one byte less is refused with a
    // single message.
    held->freeSpace = 1000 + 5000 + 0x100000;
    EXPECT_EQ(held->OnSpaceNeeded(5000), S_OK);
    held->freeSpace -= 1;
    EXPECT_EQ(held->OnSpaceNeeded(5000), E_NO_SPACE);
    EXPECT_EQ(held->errors, std::vector<std::uint32_t>{kMessageNoSpace});
}

// Judged by the wrapped sum of 0x1000 bytes, 2 MiB would look like plenty and the extraction would
// go on, so the total must not be formed in plain 32-bit arithmetic.
TEST(SetupShellObject, HugeTotalDoesNotWrapPastTheSpaceCheck) {
    Held held;
    held->Archive(0x2000);
    held->freeSpace = 0x200000;  // 2 MiB free
    // 0x2000 + 0xFFEFF000 + 1 MiB wraps to 0x1000 in 32-bit arithmetic.
    EXPECT_EQ(held->OnSpaceNeeded(0xFFEFF000u), E_NO_SPACE);
}

// Start is not called, so there is no progress dialog. The shell then keeps the manifest but does
// not ask for another instance, and it accepts a null manifest as well.
TEST(SetupShellObject, SilentManifestIsKeptWithoutNameOrInstanceCheck) {
    Held held;
    DataBuffer* manifest = MakeBuffer("PRODUCT Name|short\n");
    EXPECT_EQ(held->OnManifest(0, manifest), S_OK);
    EXPECT_EQ(manifest->Release(), 1u);  // the shell holds its own reference
    EXPECT_TRUE(held->askedName.empty());
    EXPECT_EQ(held->OnManifest(0, nullptr), S_OK);
}

TEST(SetupShellObject, ManifestNamesTheProductInTheCaption) {
    Held held;
    held->Start("");
    ASSERT_NE(held->progress, nullptr);
    // The three blanks after the keyword are dropped and the name ends at "|", so both the
    // instance question and the dialog get "Zelvanor Studio".
    DataBuffer* manifest = MakeBuffer("PRODUCT   Zelvanor Studio|zvs\nCOMPONENT a|1.0.0.0|a\n");
    EXPECT_EQ(held->OnManifest(0, manifest), S_OK);
    manifest->Release();
    EXPECT_EQ(held->askedName, "Zelvanor Studio");
    EXPECT_EQ(held->progress->productName, "Zelvanor Studio");
    EXPECT_TRUE(held->errors.empty());
}

TEST(SetupShellObject, SecondInstanceOfTheProductStopsWithMessage8) {
    Held held;
    held->Start("-p");
    held->otherInstance = true;
    DataBuffer* manifest = MakeBuffer("PRODUCT Zelvanor Studio|zvs\n");
    EXPECT_EQ(held->OnManifest(0, manifest), E_CANCELLED);
    manifest->Release();
    EXPECT_EQ(held->errors, std::vector<std::uint32_t>{kMessageAlreadyRunning});
    // The dialog has no name yet, which shows that the instance question comes before the name is
    // passed on.
    EXPECT_EQ(held->progress->productName, "");
    // Plays the archive handing the refusal back as its final status. OnFinished sets the exit
    // code but must not add to the message the user has already seen.
    held->OnFinished(E_CANCELLED);
    EXPECT_EQ(held->GetExitCode(), kExitCancelled);
    EXPECT_EQ(held->errors.size(), 1u);  // no second message
}

TEST(SetupShellObject, EmptyProductNameSkipsTheInstanceCheck) {
    Held held;
    held->Start("");
    // Nothing but a blank stands between the keyword and "|", so the name comes out empty and
    // there is nothing to ask about.
    DataBuffer* manifest = MakeBuffer("PRODUCT |short\n");
    EXPECT_EQ(held->OnManifest(0, manifest), S_OK);
    manifest->Release();
    EXPECT_TRUE(held->askedName.empty());
}

TEST(SetupShellObject, CancelledDialogStopsTheExtraction) {
    Held held;
    held->Start("");
    EXPECT_EQ(held->OnProgress(0x10020), S_OK);
    held->progress->cancelled = true;
    EXPECT_EQ(held->OnProgress(40), E_CANCELLED);
    EXPECT_EQ(held->OnProgress(50), E_CANCELLED);
    // Cancelling does not end the reporting: each of the three calls still pumps messages and
    // reaches the dialog. The first position is 0x20 because FakeProgress keeps the low 16 bits of
    // 0x10020.
    EXPECT_EQ(held->pumps, 3);
    EXPECT_EQ(held->progress->positions, (std::vector<std::uint32_t>{0x20, 40, 50}));
}

// Each row ends with one quit and one release of the archive, whatever the status. Only the two
// archive errors bring up a message: a cancel needs none, and for E_NO_SPACE OnSpaceNeeded has
// already shown its own.
TEST(SetupShellObject, OnFinishedMapsFailedExtractions) {
    struct Case {
        HResult status;
        std::uint16_t exitCode;
        std::vector<std::uint32_t> errors;
    };
    for (const Case& c : {Case{E_CANCELLED, kExitCancelled, {}}, Case{E_NO_SPACE, kExitFailure, {}},
                          Case{E_ARCHIVE_INVALID, kExitFailure, {kMessageDecompressionFailed}},
                          Case{E_ARCHIVE_WRITE, kExitFailure, {kMessageDecompressionFailed}}}) {
        Held held;
        // A new shell already holds kExitFailure, so without this reset the rows expecting that
        // code would pass even if OnFinished stored nothing.
        held->SetExitCode(0);
        EXPECT_EQ(held->OnFinished(c.status), S_OK);
        EXPECT_EQ(held->GetExitCode(), c.exitCode);
        EXPECT_EQ(held->errors, c.errors);
        EXPECT_EQ(held->quits, 1);
        EXPECT_EQ(held->archiveReleases, 1);
    }
}

// Success leaves the quit counter at 0, while each of the three failures raises it, with or
// without a message, up to 3. Cancelling and lack of space stay silent here too.
TEST(SetupShellObject, OnCompletedQuitsAndReportsOnlyRealFailures) {
    Held held;
    held->OnCompleted(S_OK);
    EXPECT_EQ(held->quits, 0);
    held->OnCompleted(E_CANCELLED);
    held->OnCompleted(E_NO_SPACE);
    EXPECT_TRUE(held->errors.empty());
    held->OnCompleted(E_FAIL);
    EXPECT_EQ(held->errors, std::vector<std::uint32_t>{kMessageDecompressionFailed});
    EXPECT_EQ(held->quits, 3);
}

// Without Start there is no dialog that could be cancelled, so the answer is S_OK, but messages
// must still be pumped.
TEST(SetupShellObject, ProgressWithoutDialogPumpsAndContinues) {
    Held held;
    EXPECT_EQ(held->OnProgress(50), S_OK);
    EXPECT_EQ(held->pumps, 1);
}

// One engine run: the command line, the three answers FakeEngine is set to give, then the expected
// exit code and call log.
struct EngineCase {
    const char* commandLine;
    HResult initialize;
    HResult execute;
    HResult restart;
    std::uint16_t exitCode;
    // Compared as a whole, so order, arguments and the absence of further calls all count.
    std::vector<std::string> calls;
};

void PrintTo(const EngineCase& c, std::ostream* os) {
    *os << c.commandLine;
}

class EngineHandoff : public testing::TestWithParam<EngineCase> {};

TEST_P(EngineHandoff, PassesOptionsInOrderAndMapsTheResults) {
    const EngineCase& c = GetParam();
    Held held;
    held->Start(c.commandLine);
    FakeEngine engine;
    engine.initializeResult = c.initialize;
    engine.executeResult = c.execute;
    engine.restart = c.restart;
    held->Drive(&engine);
    EXPECT_EQ(held->GetExitCode(), c.exitCode);
    EXPECT_EQ(engine.calls, c.calls);
    // The engine sits on the stack and its Release only counts down, so 0 shows that the factory's
    // reference was given back exactly once.
    EXPECT_EQ(engine.references, 0u);
}

// The calls made when no option is passed on. Shutdown and the restart question follow even when
// Execute fails; after a failed Initialize only Execute drops out of this list.
const std::vector<std::string> kPlainRun = {"Initialize", "Execute", "Shutdown", "IsRestartNeeded",
                                            "Release"};

// A restart answer of 1 counts only after a successful Execute; a cancel or failure keeps its own
// exit code. UI mode and reboot flag go in before Initialize, the destination after it, so a
// failed Initialize never sees SetDestination. With both -p and -s, -s wins and gives mode 0.
// Quotes around the destination are removed only as a pair: a lone opening quote stays, and ""
// becomes an empty destination that is still passed on, whereas -dest without a value makes no
// call.
INSTANTIATE_TEST_SUITE_P(
    Runs, EngineHandoff,
    testing::Values(EngineCase{"", S_OK, S_OK, 0, kExitSuccess, kPlainRun},
                    EngineCase{"", S_OK, S_OK, 1, kExitRestartNeeded, kPlainRun},
                    EngineCase{"", S_OK, E_CANCELLED, 0, kExitCancelled, kPlainRun},
                    EngineCase{"", S_OK, E_CANCELLED, 1, kExitCancelled, kPlainRun},
                    EngineCase{"", S_OK, E_FAIL, 1, kExitFailure, kPlainRun},
                    EngineCase{"", S_OK, 1, 0, kExitFailure, kPlainRun},  // only 0 is success
                    EngineCase{"-dest C:\\x",
                               E_FAIL,
                               S_OK,
                               1,
                               kExitFailure,
                               {"Initialize", "Shutdown", "IsRestartNeeded", "Release"}},
                    EngineCase{"-s",
                               S_OK,
                               S_OK,
                               0,
                               kExitSuccess,
                               {"SetUiMode 0", "Initialize", "Execute", "Shutdown",
                                "IsRestartNeeded", "Release"}},
                    EngineCase{"-p",
                               S_OK,
                               S_OK,
                               0,
                               kExitSuccess,
                               {"SetUiMode 1", "Initialize", "Execute", "Shutdown",
                                "IsRestartNeeded", "Release"}},
                    EngineCase{"-p -s -postponereboot",
                               S_OK,
                               S_OK,
                               0,
                               kExitSuccess,
                               {"SetUiMode 0", "SetPostponeReboot 1", "Initialize", "Execute",
                                "Shutdown", "IsRestartNeeded", "Release"}},
                    EngineCase{"-dest \"C:\\Program Files\\App\"",
                               S_OK,
                               S_OK,
                               0,
                               kExitSuccess,
                               {"Initialize", "SetDestination C:\\Program Files\\App", "Execute",
                                "Shutdown", "IsRestartNeeded", "Release"}},
                    EngineCase{"-dest \"C:\\half",
                               S_OK,
                               S_OK,
                               0,
                               kExitSuccess,
                               {"Initialize", "SetDestination \"C:\\half", "Execute", "Shutdown",
                                "IsRestartNeeded", "Release"}},
                    EngineCase{"-dest \"\"",
                               S_OK,
                               S_OK,
                               0,
                               kExitSuccess,
                               {"Initialize", "SetDestination ", "Execute", "Shutdown",
                                "IsRestartNeeded", "Release"}},
                    EngineCase{"-dest", S_OK, S_OK, 0, kExitSuccess, kPlainRun}));

TEST(EngineHandoffConfiguration, RelativePathIsResolvedAgainstTheStartDirectory) {
    Held held;
    // The value of -cfg stops before " -s", leaving sub\setup.cfg. It has no colon and no two
    // leading backslashes, so it counts as relative and is joined to the start directory with one
    // backslash.
    held->Start("-cfg sub\\setup.cfg -s");
    FakeEngine engine;
    held->Drive(&engine);
    // The directory depends on where the test runs, so the expected text is built from the shell's
    // own record.
    const std::string expected = std::string(held->Start()) + "\\sub\\setup.cfg";
    EXPECT_EQ(engine.configurationText, expected + '\0');  // with its terminating zero
}

TEST(EngineHandoffConfiguration, AbsolutePathIsPassedUnchangedAndEmptyMeansNone) {
    Held held;
    held->Start("-cfg D:\\setup.cfg");
    FakeEngine engine;
    held->Drive(&engine);
    // The colon makes the path absolute, so the start directory is not put in front and only the
    // terminating zero is added.
    EXPECT_EQ(engine.configurationText, std::string("D:\\setup.cfg") + '\0');

    Held none;
    // The next option is never taken as a value, so -cfg is empty here and no path text reaches
    // the engine.
    none->Start("-cfg -s");
    FakeEngine second;
    none->Drive(&second);
    EXPECT_EQ(second.configurationText, "");
}

TEST(EngineHandoffConfiguration, ManifestKeptFromTheExtractionReachesTheEngine) {
    Held held;
    held->Start("-s");
    DataBuffer* manifest = MakeBuffer("PRODUCT P|p\n");
    held->OnManifest(0, manifest);
    // From here on only the shell's own reference keeps the buffer alive; without it the engine
    // would be handed a freed manifest.
    manifest->Release();
    FakeEngine engine;
    held->Drive(&engine);
    EXPECT_TRUE(engine.sawManifest);
}

}  // namespace
}  // namespace zv
