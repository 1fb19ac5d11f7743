// sete3260.dll under Wine: loaded from a folder of product files with
// LoadLibraryA, created through QZXCreateInstance and driven slot by slot
// the way the launcher does. Files and folders are installed byte for byte,
// the log lists them, the engine file stays behind, a locked target is
// replaced at restart, the -cfg settings apply, and bad input fails cleanly.
// From a folder named like the launcher's temporary directory the new files
// are moved and take the destination's permissions.
#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <sstream>

#include "tests/engine/engine_test_support.h"

namespace zv {
namespace {

using test::IsFile;
using test::IsFolder;
using test::JoinPath;
using test::LoadedEngine;
using test::ReadWholeFile;
using test::TextBuffer;
using test::WriteWholeFile;

// A bar separates the fields. The log is expected to show the product name without the part after
// the bar, and that part is the short name used for the default destination folder.
const char kManifest[] =
    "PRODUCT Beispielprodukt 1.0|Beispiel\nCOMPONENT Kern|1.0.0.0|readme.txt\n";
// The literal is split because "e" is a hex digit: unsplit, the escape would run on as \xdfe and
// not fit a char.
const char kUmlautName[] =
    "Gr\xf6\xdf"
    "e.txt";  // "Größe.txt" in code page 1252

// Gives the same bytes on each run, from a linear congruential generator with a fixed seed that
// wraps at 32 bits. The top byte is taken because the low bits of such a generator repeat quickly.
// The first state is 7 * 1664525 + 1013904223 = 1025555898, whose top byte is 61.
std::string BinaryBytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 7;
    for (char& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<char>(state >> 24);
    }
    return bytes;
}

// The product files, relative path -> contents; "" marks a folder.
const std::vector<std::pair<std::string, std::string>>& ProductTree() {
    // Order matters: SetUp creates the entries one after another, and CreateDirectoryA does not
    // make missing parents, so a folder must stand before its contents. readme.txt must stay
    // first, since the locked-target test reads it as entry 0.
    static const std::vector<std::pair<std::string, std::string>> tree = {
        {"readme.txt", "Willkommen zum Beispielprodukt.\r\n"},
        {kUmlautName,
         "\xc4pfel, \xd6l, \xdc"
         "bung\n"},
        {"docs", ""},
        {"docs\\handbuch.txt", "Kapitel 1\n"},
        {"docs\\leer", ""},
        {"data", ""},
        {"data\\werte.bin", BinaryBytes(70000)},
        {"data\\null.bin", std::string()},  // empty: folders are the names without a dot
    };
    return tree;
}

// Empty contents alone do not make a folder, as data\null.bin shows: the dot in its path marks it
// as a file. A new folder entry therefore needs a path without a dot, and an empty file needs a
// name with one.
bool IsFolderEntry(const std::pair<std::string, std::string>& e) {
    return e.second.empty() && e.first.find('.') == std::string::npos;
}

// Gives each test its own root with a filled source, a loaded engine and a manifest. Derived
// fixtures change the source folder's name and creation through the two virtual methods, which
// SetUp calls before it writes the product files.
class EngineDllTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = test::MakeScratchFolder(info->name());
        source_ = JoinPath(root_, SourceName());
        // The path is only composed, not created. Tests that expect nothing to be written rely on
        // the folder being absent, and tests that need existing targets create it themselves.
        destination_ = JoinPath(root_, "ziel");
        // A failed ASSERT leaves SetUp at once and skips the test body, but TearDown still runs.
        // It must therefore cope with a fixture that is only partly set up.
        ASSERT_TRUE(CreateSourceFolder());
        for (const auto& entry : ProductTree()) {
            const std::string path = JoinPath(source_, entry.first);
            if (IsFolderEntry(entry))
                ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
            else
                ASSERT_TRUE(WriteWholeFile(path, entry.second)) << path;
        }
        char current[MAX_PATH];
        GetCurrentDirectoryA(MAX_PATH, current);
        // Kept so that TearDown can leave the source folder again.
        previous_directory_ = current;
        // The launcher makes its temporary directory current before loading.
        ASSERT_TRUE(SetCurrentDirectoryA(source_.c_str()));
        engine_ = std::make_unique<LoadedEngine>(source_);
        ASSERT_NE(engine_->Get(), nullptr) << "sete3260.dll did not load or create an engine";
        manifest_ = TextBuffer(kManifest, false);
    }

    void TearDown() override {
        // The engine goes first, because Windows does not delete the file of a library that is
        // still loaded.
        engine_.reset();
        // Still null when SetUp stopped before it made the manifest.
        if (manifest_) manifest_->Release();
        // Windows refuses to remove a process's current directory, so this must come before
        // RemoveTree.
        SetCurrentDirectoryA(previous_directory_.c_str());
        // Renames waiting for a restart are recorded outside the test's folder, so removing the
        // tree would not undo them.
        test::ForgetPendingRenames(root_);
        test::RemoveTree(root_);
    }

    virtual const char* SourceName() const { return "src"; }
    virtual bool CreateSourceFolder() { return CreateDirectoryA(source_.c_str(), nullptr); }

    // Initialize, SetDestination (when given), Execute, Shutdown: Execute's result.
    HResult Install(DataBuffer* configuration, const char* destination) {
        // A failed Initialize skips Execute and its error becomes the result, while Shutdown runs
        // in both cases. The check is an EXPECT because ASSERT cannot be used in a function that
        // returns a value.
        const HResult initialized = engine_->Get()->Initialize(manifest_, configuration, nullptr);
        EXPECT_EQ(initialized, S_OK);
        // With null the call is left out altogether, so the engine has to take the destination
        // from the settings file or from its default.
        if (destination) engine_->Get()->SetDestination(destination);
        const HResult executed = initialized == S_OK ? engine_->Get()->Execute() : initialized;
        engine_->Get()->Shutdown();
        return executed;
    }

    // A file that cannot be read is reported as a failure and gives an empty list, so check for
    // that before using front or back. Lines are split at line feeds alone: a carriage return
    // would stay at the end and break the exact comparisons.
    std::vector<std::string> LogLines(const std::string& path) {
        std::string text;
        EXPECT_TRUE(ReadWholeFile(path, text)) << path;
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Matches a whole line, wherever it stands. Neither the order of the lines nor a repeated one
    // is noticed, which is why some tests also count them.
    static bool Has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::string root_, source_, destination_, previous_directory_;
    std::unique_ptr<LoadedEngine> engine_;
    // Holds one reference, released in TearDown. A test that wants another manifest must release
    // this one before it replaces the pointer.
    DataBuffer* manifest_ = nullptr;
};

TEST_F(EngineDllTest, InstallsTheTreeByteForByteAndLogsEveryFile) {
    engine_->Get()->SetUiMode(kEngineUiSilent);
    ASSERT_EQ(Install(nullptr, destination_.c_str()), S_OK);
    EXPECT_EQ(engine_->Get()->IsRestartNeeded(), 0);

    const std::vector<std::string> log = LogLines(JoinPath(destination_, "install.log"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "# zv reference engine install log");
    EXPECT_TRUE(Has(log, "product Beispielprodukt 1.0"));
    EXPECT_TRUE(Has(log, "destination " + destination_));
    EXPECT_TRUE(Has(log, "ui silent"));
    EXPECT_TRUE(Has(log, "postpone-reboot no"));
    EXPECT_TRUE(Has(log, "component Kern 1.0.0.0 readme.txt"));
    EXPECT_EQ(log.back(), "result ok");
    for (const auto& entry : ProductTree()) {
        SCOPED_TRACE(entry.first);
        const std::string target = JoinPath(destination_, entry.first);
        if (IsFolderEntry(entry)) {
            // The empty folder docs\leer matters most here: no file is installed into it, so it
            // exists just when the engine creates folders for their own sake.
            EXPECT_TRUE(IsFolder(target));
            EXPECT_TRUE(Has(log, "dir " + entry.first));
            continue;
        }
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(target, bytes));
        EXPECT_EQ(bytes, entry.second);
        EXPECT_TRUE(Has(log, "file " + entry.first));
        EXPECT_TRUE(IsFile(JoinPath(source_, entry.first)));  // any other source is only read
    }
    // Exactly the product: no engine library, nothing else but the log.
    EXPECT_FALSE(IsFile(JoinPath(destination_, "sete3260.dll")));
    // The checks above find the expected lines but would miss extra ones. The tree has 8 entries,
    // so an additional or doubled "file" or "dir" line would give 9.
    const auto listed = std::count_if(log.begin(), log.end(), [](const std::string& l) {
        return l.starts_with("file ") || l.starts_with("dir ");
    });
    EXPECT_EQ(static_cast<std::size_t>(listed), ProductTree().size());
}

// The source as the launcher makes it: a folder named "~zvsetup" that only
// the user, the Administrators and SYSTEM may enter.
class EngineDllMoveTest : public EngineDllTest {
  protected:
    // The name decides how the engine treats its source: under this one new files are moved, while
    // the plain "src" of the base fixture is only read.
    const char* SourceName() const override { return "~zvsetup"; }
    bool CreateSourceFolder() override {
        // In the text, P shuts out what the parent folder passes on, and OICI passes the three
        // full-access entries to the files and folders inside. The product files thus start with
        // permissions that differ from the destination's, which gives the test something to
        // detect.
        SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(
                "D:P(A;OICI;FA;;;OW)(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", SDDL_REVISION_1,
                &attributes.lpSecurityDescriptor, nullptr))
            return false;
        // The descriptor must live until the folder exists, so the result is kept and the memory
        // freed afterwards.
        const bool created = CreateDirectoryA(source_.c_str(), &attributes);
        LocalFree(attributes.lpSecurityDescriptor);
        return created;
    }

    // The access list of a file as text, and whether it is protected from
    // what its folder passes on.
    static std::string AccessText(const std::string& path, bool& is_protected) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        PACL acl = nullptr;
        // acl points into the descriptor, so freeing the descriptor covers both. On failure
        // is_protected keeps the value the caller gave it.
        if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS)
            return "(unreadable)";
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        GetSecurityDescriptorControl(descriptor, &control, &revision);
        is_protected = (control & SE_DACL_PROTECTED) != 0;
        char* text = nullptr;
        std::string result = "(no text)";
        if (ConvertSecurityDescriptorToStringSecurityDescriptorA(
                descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
            result = text;
            LocalFree(text);
        }
        LocalFree(descriptor);
        return result;
    }
};

TEST_F(EngineDllMoveTest, NewFilesAndFoldersAreMovedAndTakeTheDestinationsPermissions) {
    // One target exists already: it is copied over, its source stays.
    CreateDirectoryA(destination_.c_str(), nullptr);
    // The one target that exists beforehand. It separates the two ways of installing: readme.txt
    // is copied over, while the files without a target are moved.
    ASSERT_TRUE(WriteWholeFile(JoinPath(destination_, "readme.txt"), "alte Fassung\n"));
    // The engine library again, linked into a folder: that folder cannot go
    // in one move, since the engine never installs itself.
    const std::string engine_link = JoinPath(source_, "data\\sete3260.dll");
    // A hard link is a second name for the loaded library file, so no copy is needed. Inside data
    // it forces the engine to handle that folder item by item.
    ASSERT_TRUE(CreateHardLinkA(engine_link.c_str(), engine_->LibraryPath().c_str(), nullptr));
    engine_->Get()->SetUiMode(kEngineUiSilent);
    ASSERT_EQ(Install(nullptr, destination_.c_str()), S_OK);

    const std::vector<std::string> log = LogLines(JoinPath(destination_, "install.log"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "result ok");
    const std::string fresh = JoinPath(destination_, "fresh.txt");
    // Serves as the yardstick: a file created directly in the destination has exactly the
    // permissions that folder passes on. It is written after the installation, so it cannot
    // influence the log or the count.
    ASSERT_TRUE(WriteWholeFile(fresh, "x"));
    bool fresh_protected = true;
    const std::string fresh_access = AccessText(fresh, fresh_protected);
    for (const auto& entry : ProductTree()) {
        SCOPED_TRACE(entry.first);
        const std::string target = JoinPath(destination_, entry.first);
        if (IsFolderEntry(entry)) {
            EXPECT_TRUE(IsFolder(target));
            continue;
        }
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(target, bytes));
        EXPECT_EQ(bytes, entry.second);
        EXPECT_TRUE(Has(log, "file " + entry.first));
        // A moved file is gone from the source. Just readme.txt may remain, because its target
        // existed and it was copied.
        EXPECT_EQ(IsFile(JoinPath(source_, entry.first)), entry.first == "readme.txt");
        bool is_protected = true;
        // A file moved within a volume normally keeps its own access list, so equal text shows
        // that the engine replaced the restricted one brought from the source. The protected flag
        // is compared too, since it decides whether later changes to the folder reach the file.
        EXPECT_EQ(AccessText(target, is_protected), fresh_access);
        EXPECT_EQ(is_protected, fresh_protected);
    }
    // The engine never installs itself, and it stays where it was loaded from.
    EXPECT_FALSE(IsFile(JoinPath(destination_, "sete3260.dll")));
    EXPECT_FALSE(IsFile(JoinPath(destination_, "data\\sete3260.dll")));
    EXPECT_TRUE(IsFile(engine_->LibraryPath()));
    EXPECT_TRUE(IsFile(engine_link));
    EXPECT_FALSE(IsFolder(JoinPath(source_, "docs")));  // moved in one piece
    EXPECT_TRUE(IsFolder(JoinPath(source_, "data")));   // item by item
    const auto listed = std::count_if(log.begin(), log.end(), [](const std::string& l) {
        return l.starts_with("file ") || l.starts_with("dir ");
    });
    // Still 8 lines, although docs moved in one piece: its contents must be logged one by one all
    // the same.
    EXPECT_EQ(static_cast<std::size_t>(listed), ProductTree().size());
}

TEST_F(EngineDllTest, LockedTargetIsWrittenBesideItAndReplacedAtRestart) {
    CreateDirectoryA(destination_.c_str(), nullptr);
    const std::string target = JoinPath(destination_, "readme.txt");
    ASSERT_TRUE(WriteWholeFile(target, "alte Fassung\n"));
    // Share mode 0 keeps others from opening the file, even for reading, until the handle is
    // closed. That stands in for a program that is using the target during the installation.
    HANDLE lock = CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    engine_->Get()->SetUiMode(kEngineUiSilent);
    engine_->Get()->SetPostponeReboot(1);
    const HResult result = Install(nullptr, destination_.c_str());
    // Closed before the assertion, which may leave the test early, and before the target is read
    // below, which the lock would refuse.
    CloseHandle(lock);
    ASSERT_EQ(result, S_OK);
    EXPECT_EQ(engine_->Get()->IsRestartNeeded(), 1);  // asked after Shutdown, as the launcher does

    std::string now, pending;
    ASSERT_TRUE(ReadWholeFile(target, now));
    // Until the restart the old contents stay in place and the new ones wait beside them under the
    // added ending .zvnew.
    EXPECT_EQ(now, "alte Fassung\n");
    ASSERT_TRUE(ReadWholeFile(target + ".zvnew", pending));
    EXPECT_EQ(pending, ProductTree()[0].second);
    const std::vector<std::string> log = LogLines(JoinPath(destination_, "install.log"));
    EXPECT_TRUE(Has(log, "pending readme.txt"));
    EXPECT_TRUE(Has(log, "postpone-reboot yes"));
    // A pending file is not a failure: Execute answered S_OK, and the need to restart shows in
    // this line and in IsRestartNeeded.
    EXPECT_EQ(log.back(), "result restart-needed");
    // The search is limited to this test's root, so renames that other programs left waiting do
    // not count.
    EXPECT_EQ(test::PendingRenamesContaining(root_).size(), 1u);
}

TEST_F(EngineDllTest, SettingsFileGivesDestinationLogAndOverwrite) {
    // destination= is relative to the settings file's folder.
    const std::string settings = JoinPath(root_, "setup.cfg");
    // The text also covers a comment line, carriage returns and the unknown key "unbekannt". None
    // of them may make Initialize fail, in contrast to a known key with a bad value, which the
    // bad-start cases test.
    ASSERT_TRUE(WriteWholeFile(settings,
                               "# Einstellungen\r\ndestination=ziel\r\nlog=logs\\setup.log\r\n"
                               "overwrite=no\r\nunbekannt=1\r\n"));
    CreateDirectoryA(destination_.c_str(), nullptr);
    ASSERT_TRUE(WriteWholeFile(JoinPath(destination_, "readme.txt"), "behalten\n"));
    // The buffer carries the path of the settings file, not its contents; the engine opens the
    // file itself.
    DataBuffer* configuration = TextBuffer(settings, true);
    engine_->Get()->SetUiMode(kEngineUiSilent);
    // No destination is set, so "ziel" from the file applies. Relative to the folder of setup.cfg,
    // which is root_, it gives destination_.
    EXPECT_EQ(Install(configuration, nullptr), S_OK);
    configuration->Release();

    std::string kept;
    ASSERT_TRUE(ReadWholeFile(JoinPath(destination_, "readme.txt"), kept));
    EXPECT_EQ(kept, "behalten\n");
    // The log path counts from the destination, not from the settings file's folder. The test does
    // not create the folder logs, so the engine has to.
    const std::vector<std::string> log = LogLines(JoinPath(destination_, "logs\\setup.log"));
    EXPECT_TRUE(Has(log, "kept readme.txt"));
    EXPECT_TRUE(Has(log, "overwrite no"));
    EXPECT_TRUE(Has(log, "file docs\\handbuch.txt"));
    // The log setting replaces the default log; it does not add a second one.
    EXPECT_FALSE(IsFile(JoinPath(destination_, "install.log")));
}

TEST_F(EngineDllTest, DestinationOptionWinsOverTheSettingsFile) {
    const std::string settings = JoinPath(root_, "setup.cfg");
    ASSERT_TRUE(WriteWholeFile(settings, "destination=" + JoinPath(root_, "anderswo") + "\n"));
    DataBuffer* configuration = TextBuffer(settings, true);
    engine_->Get()->SetUiMode(kEngineUiSilent);
    // Install calls SetDestination after Initialize, when the engine has already been given the
    // settings, and the later explicit value must win.
    EXPECT_EQ(Install(configuration, destination_.c_str()), S_OK);
    configuration->Release();
    EXPECT_TRUE(IsFile(JoinPath(destination_, "readme.txt")));
    EXPECT_FALSE(IsFolder(JoinPath(root_, "anderswo")));
}

TEST_F(EngineDllTest, DefaultDestinationIsProgramFilesPlusShortName) {
    // The process id keeps the folder apart from installed programs and from test runs at the same
    // time, since this test writes outside its scratch root.
    const std::string short_name = "ZvEngineTest" + std::to_string(GetCurrentProcessId());
    manifest_->Release();
    manifest_ = TextBuffer("PRODUCT Test|" + short_name + "\n", false);
    char program_files[MAX_PATH];
    ASSERT_GT(GetEnvironmentVariableA("ProgramFiles", program_files, MAX_PATH), 0u);
    const std::string expected = JoinPath(program_files, short_name);
    engine_->Get()->SetUiMode(kEngineUiSilent);
    EXPECT_EQ(Install(nullptr, nullptr), S_OK);
    EXPECT_TRUE(IsFile(JoinPath(expected, "docs\\handbuch.txt")));
    // This folder lies outside root_, so TearDown would leave it behind. The checks above are
    // EXPECTs, so a failure there still reaches this line.
    test::RemoveTree(expected);
}

struct BadStart {
    const char* name;
    const char* manifest;     // null: none
    const char* settings;     // file text; null: no -cfg; "<missing>": a path that does not exist
    const char* destination;  // null: no -dest
    HResult initialize;
    // Used only when initialize is S_OK. After a failed Initialize the loop expects E_NOT_ALLOWED
    // from Execute, so those rows carry an unused 0.
    HResult execute;
};

TEST_F(EngineDllTest, BadStartsFailWithoutWritingAnything) {
    // An absolute path to an existing product folder, so its place inside the source is all that
    // is wrong with it. The string must outlive the table, which keeps its c_str pointer.
    const std::string inside = JoinPath(source_, "docs");
    const BadStart cases[] = {
        {"missing settings file", kManifest, "<missing>", nullptr,
         StatusFromWin32(ERROR_FILE_NOT_FOUND), 0},
        {"bad settings line", kManifest, "overwrite=vielleicht\n", nullptr, E_INVALIDARG, 0},
        {"relative -dest", kManifest, nullptr, "ziel", S_OK, E_INVALIDARG},
        {"root-relative -dest", kManifest, nullptr, "\\ziel", S_OK, E_INVALIDARG},
        {"-dest inside the source", kManifest, nullptr, inside.c_str(), S_OK, E_INVALIDARG},
        {"no manifest, no destination", nullptr, nullptr, nullptr, S_OK, E_INVALIDARG},
        {"short name climbs out", "PRODUCT X|..\\..\\Windows\n", nullptr, nullptr, S_OK,
         E_INVALIDARG},
    };
    for (const BadStart& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets an engine of its own beside the fixture's, so settings or states from one
        // case cannot affect the next.
        LoadedEngine engine(source_);
        ASSERT_NE(engine.Get(), nullptr);
        engine->SetUiMode(kEngineUiSilent);
        DataBuffer* manifest = c.manifest ? TextBuffer(c.manifest, false) : nullptr;
        DataBuffer* configuration = nullptr;
        if (c.settings) {
            const std::string path = JoinPath(root_, "bad.cfg");
            // Removes the file of an earlier case, which would otherwise be found by a case that
            // needs it missing. The result is ignored because there is often nothing to delete.
            DeleteFileA(path.c_str());
            if (std::string(c.settings) != "<missing>") WriteWholeFile(path, c.settings);
            configuration = TextBuffer(path, true);
        }
        EXPECT_EQ(engine->Initialize(manifest, configuration, nullptr), c.initialize);
        if (c.initialize == S_OK) {
            if (c.destination) engine->SetDestination(c.destination);
            EXPECT_EQ(engine->Execute(), c.execute);
        } else {
            // A failed Initialize leaves the engine as if it had not been called, with Execute
            // refused.
            EXPECT_EQ(engine->Execute(), E_NOT_ALLOWED);
        }
        EXPECT_EQ(engine->Shutdown(), S_OK);
        // A second Shutdown, or one after a failed start, must also succeed, so callers can clean
        // up without tracking how far they came.
        EXPECT_EQ(engine->Shutdown(), S_OK);
        EXPECT_EQ(engine->IsRestartNeeded(), 0);
        if (manifest) manifest->Release();
        if (configuration) configuration->Release();
        // The destination was never created by the fixture, so its mere existence would show that
        // a failed start had written something.
        EXPECT_FALSE(IsFolder(destination_));
        EXPECT_FALSE(IsFile(JoinPath(source_, "ziel")));
        EXPECT_FALSE(IsFile(JoinPath(inside, "install.log")));
    }
}

TEST_F(EngineDllTest, SlotsAndStates) {
    SetupEngine* e = engine_->Get();
    EXPECT_EQ(e->Execute(), E_NOT_ALLOWED);  // before Initialize
    EXPECT_EQ(e->Reserved6(), E_NOTIMPL);
    EXPECT_EQ(e->Reserved7(), E_NOTIMPL);
    EXPECT_EQ(e->Reserved9(), E_NOTIMPL);
    EXPECT_EQ(e->Reserved10(), E_NOTIMPL);
    EXPECT_EQ(e->Reserved11(), E_NOTIMPL);
    EXPECT_EQ(e->Reserved12(), E_NOTIMPL);
    EXPECT_EQ(e->SetUiMode(2), E_INVALIDARG);
    EXPECT_EQ(e->SetUiMode(kEngineUiProgress), S_OK);
    EXPECT_EQ(e->SetDestination(nullptr), E_POINTER);
    EXPECT_EQ(e->SetPostponeReboot(1), S_OK);
    // Initialize accepts three nulls. A missing manifest matters first in Execute, and there when
    // no destination is given either.
    EXPECT_EQ(e->Initialize(nullptr, nullptr, nullptr), S_OK);
    // A second Initialize is refused until Shutdown has ended the first.
    EXPECT_EQ(e->Initialize(nullptr, nullptr, nullptr), E_NOT_ALLOWED);
    EXPECT_EQ(e->Shutdown(), S_OK);
    EXPECT_EQ(e->Initialize(manifest_, nullptr, nullptr), S_OK);  // again after Shutdown

    void* unknown = nullptr;
    EXPECT_EQ(e->QueryInterface(IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(unknown, static_cast<void*>(e));
    // The query added a reference, so the answer 1 shows that the fixture's single reference is
    // left.
    EXPECT_EQ(e->Release(), 1u);
    // Starts non-null, so the check below proves that a refused query clears the pointer.
    void* other = &unknown;
    EXPECT_EQ(e->QueryInterface(IID_DataBuffer, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(e->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    EXPECT_EQ(engine_->Factory()(nullptr), E_POINTER);
    SetupEngine* second = nullptr;
    EXPECT_EQ(engine_->Factory()(&second), S_OK);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, e);
    // The factory makes a separate engine on each call and hands it over with count one, so one
    // Release ends it while the fixture's engine lives on.
    EXPECT_EQ(second->Release(), 0u);
    // Zero shows that no call in this test left a reference behind. The engine is also released
    // while initialized, without a Shutdown before it.
    EXPECT_EQ(engine_->ReleaseEngine(), 0u);
}

TEST_F(EngineDllTest, ProgressModeInstallsWithOrWithoutADisplay) {
    // Progress mode must not depend on its window: the installation has to succeed even where none
    // can be shown.
    engine_->Get()->SetUiMode(kEngineUiProgress);
    EXPECT_EQ(Install(nullptr, destination_.c_str()), S_OK);
    const std::vector<std::string> log = LogLines(JoinPath(destination_, "install.log"));
    EXPECT_TRUE(Has(log, "ui progress"));
    EXPECT_EQ(log.back(), "result ok");
}

TEST_F(EngineDllTest, DefaultUiWithoutADisplayFailsBeforeWriting) {
    char display[256];
    // The call returns 0 when the variable is unset. A value too long for the array gives the size
    // needed, which is above 0 as well, so the test is skipped then too.
    if (GetEnvironmentVariableA("DISPLAY", display, sizeof display) > 0)
        GTEST_SKIP() << "a display is set: the default window would wait for a click";
    // SetUiMode is not called, so the default applies. Unlike progress mode it fails without a
    // display, and it must do so before the destination folder is created.
    EXPECT_EQ(Install(nullptr, destination_.c_str()), E_FAIL);
    EXPECT_FALSE(IsFolder(destination_));
}

}  // namespace
}  // namespace zv
