// Directory: path rules, existence, creation, removal, enumeration, file
// deletion and replacement, current directory and the temporary-root choice.
// The same cases run against the Win32 backend (under Wine) and the POSIX one.
#include "platform/directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "scratch_dir.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace zv {
namespace {

using test::ScratchDir;

// The text is returned as a std::string, so it is copied out before the local Directory ends. A
// new Directory for each call keeps one case's path from reaching the next.
std::string PathAfterSetPath(const char* text) {
    Directory directory;
    directory.SetPath(text);
    return directory.Path().CStr();
}

// The length decides what happens to a final backslash. "C:\" and "ab\" have three characters and
// keep it, while "C:\dir\" has seven and is stored with six. "C:" is the one case that gains a
// character, and null is stored as an empty path.
TEST(DirectoryPath, SetPathKeepsDriveRootsAndDropsOneTrailingBackslash) {
    const struct {
        const char* text;
        const char* stored;
    } cases[] = {
        {nullptr, ""},
        {"", ""},
        {"C:", "C:\\"},
        {"C:\\", "C:\\"},
        {"ab\\", "ab\\"},  // three characters: left alone
        {"C:\\dir\\", "C:\\dir"},
        {"C:\\dir\\\\", "C:\\dir\\"},  // only one is dropped
        {"\\tmp\\x", "\\tmp\\x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathAfterSetPath(c.text), c.stored) << (c.text ? c.text : "(null)");
    }
}

// All entries a search reports, full path -> kind.
std::map<std::string, int> Enumerate(Directory& directory, const char* pattern,
                                     std::uint32_t size = 260) {
    // The size argument is what the search is told, not the real size of the buffer, which stays
    // 1024 bytes. Callers use this to make paths look too long without risking a different buffer.
    std::map<std::string, int> found;
    char buffer[1024];
    // FindFirst and FindNext share the same end value, so a search without matches skips the loop
    // and gives back an empty map.
    for (int kind = directory.FindFirst(pattern, buffer, size); kind != kEntryNoMore;
         kind = directory.FindNext(buffer, size)) {
        // The second member of emplace's result is false when the path is already in the map. The
        // check records a failure but does not leave the loop.
        EXPECT_TRUE(found.emplace(buffer, kind).second) << "reported twice: " << buffer;
        // A search that keeps delivering new paths is cut off at the 101st, so the test fails on
        // the comparison instead of running on.
        if (found.size() > 100) break;
    }
    return found;
}

// The empty path, "." and anything below ".\" answer 0 without regard to the disk, although "."
// does name a directory. An existing file also answers 0, so 1 means a directory and not just a
// name in use.
TEST(DirectoryExists, AnswersForDirectoriesOnly) {
    ScratchDir scratch;
    scratch.WriteFile("file");
    const struct {
        std::string path;
        int exists;
    } cases[] = {
        {"", 0},
        {".", 0},
        {".\\anything", 0},
        {scratch.Path(), 1},
        {scratch.Path() + "\\", 1},  // SetPath drops the backslash
        {scratch.Child("file"), 0},
        {scratch.Child("missing"), 0},
#if defined(_WIN32)
        {"C:\\", 1},
        {"Z:\\", 1},
        {"Q:\\", 0},  // no such drive under Wine
        {"C:", 1},    // SetPath makes it the root
#else
        {"\\", 1},
#endif
    };
    for (const auto& c : cases) {
        Directory directory;
        directory.SetPath(c.path.c_str());
        EXPECT_EQ(directory.Exists(), c.exists) << c.path;
    }
}

// A return of 1 means that the directory is there afterwards, not that this call made it, as the
// repeated call shows. Missing parents are not created: with "missing" absent, "missing\new" gives
// 0.
TEST(DirectoryCreate, CreatesTheLastLevelOnly) {
    ScratchDir scratch;
    Directory directory;
    directory.SetPath(scratch.Child("new").c_str());
    EXPECT_EQ(directory.Create(), 1);
    EXPECT_EQ(directory.Create(), 1);  // exists already
    directory.SetPath(scratch.Child("missing\\new").c_str());
    EXPECT_EQ(directory.Create(), 0);
}

// Unlike Create, which answers 1 for a directory that exists already, the second CreatePrivate on
// the same path must answer 0. A caller can therefore take 1 as proof that the directory was made
// by its own call.
TEST(DirectoryCreatePrivate, OnlyANewDirectoryCounts) {
    ScratchDir scratch;
    Directory directory;
    directory.SetPath(scratch.Child("private").c_str());
    EXPECT_EQ(directory.CreatePrivate(), 1);
    EXPECT_EQ(directory.Exists(), 1);
    // One that is there already may have been planted by someone else.
    EXPECT_EQ(directory.CreatePrivate(), 0);
#if !defined(_WIN32)
    // The mask keeps the nine read, write and execute bits, so the comparison demands exactly
    // 0700: full access for the owner and none for group or others. Special bits such as
    // set-group-ID, which a parent may pass on, are masked out.
    const auto perms = std::filesystem::status(scratch.NativeChild("private")).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
#endif
}

// The tree mixes files at several depths, an empty directory and a read-only file, because a
// directory can go only once it is empty. On Windows a read-only file cannot be deleted until that
// attribute is cleared, so one such file would otherwise keep "a" and "tree" alive.
TEST(DirectoryRemove, RecursiveRemovesNestedDirectoriesAndReadOnlyFiles) {
    ScratchDir scratch;
    scratch.MakeDir("tree\\a\\b\\c");
    scratch.MakeDir("tree\\empty");
    scratch.WriteFile("tree\\top.txt");
    scratch.WriteFile("tree\\a\\b\\c\\deep.txt");
    scratch.WriteFile("tree\\a\\locked.txt");
    scratch.MakeReadOnly("tree\\a\\locked.txt");
    Directory directory;
    directory.SetPath(scratch.Child("tree").c_str());
    EXPECT_EQ(directory.Remove(1), 1);
    EXPECT_FALSE(scratch.Has("tree"));
}

// With argument 0 the contents are never deleted to make room: the full directory gives 0 and its
// file survives. As with RemoveFile, the result tells whether the target is gone, so a path that
// never existed gives 1.
TEST(DirectoryRemove, NonRecursiveLeavesANonEmptyDirectory) {
    ScratchDir scratch;
    scratch.WriteFile("full\\file");
    scratch.MakeDir("empty");
    Directory directory;
    directory.SetPath(scratch.Child("full").c_str());
    EXPECT_EQ(directory.Remove(0), 0);
    EXPECT_TRUE(scratch.Has("full\\file"));
    directory.SetPath(scratch.Child("empty").c_str());
    EXPECT_EQ(directory.Remove(0), 1);
    EXPECT_FALSE(scratch.Has("empty"));
    directory.SetPath(scratch.Child("never-was").c_str());
    EXPECT_EQ(directory.Remove(0), 1);  // gone already
}

TEST(DirectoryRemove, RecursiveWorksOnARelativePath) {
    ScratchDir scratch;
    scratch.WriteFile("rel\\sub\\file");
    scratch.WriteFile("rel\\file");
    // The current directory belongs to the whole process, so it is remembered here before the test
    // moves into the scratch directory. The ASSERT stops the test early if there is nothing to
    // return to.
    Directory previous;
    ASSERT_EQ(previous.GetCurrent(), 1);
    Directory base;
    base.SetPath(scratch.Path().c_str());
    ASSERT_EQ(base.SetCurrent(), 1);

    Directory relative;
    relative.SetPath("rel");
    // The result is kept in a variable so that the old current directory is restored before
    // anything is checked. On Windows a directory that is still the current one of a process
    // cannot be deleted, which would hinder clearing the scratch directory.
    const int removed = relative.Remove(1);
    previous.SetCurrent();
    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(scratch.Has("rel"));
}

// Names are resolved against the path given to SetPath, while a full path is used as it stands, as
// "full.txt" shows. The result answers whether the file is gone, so a missing one gives 1, but
// null and a directory give 0.
TEST(DirectoryRemoveFile, MissingCountsAsRemovedAndDirectoriesAreRefused) {
    ScratchDir scratch;
    scratch.WriteFile("relative.txt");
    scratch.WriteFile("full.txt");
    scratch.WriteFile("readonly.txt");
    scratch.MakeReadOnly("readonly.txt");
    scratch.MakeDir("subdir");
    Directory directory;
    directory.SetPath(scratch.Path().c_str());

    EXPECT_EQ(directory.RemoveFile(nullptr), 0);
    EXPECT_EQ(directory.RemoveFile("missing.txt"), 1);
    EXPECT_EQ(directory.RemoveFile("relative.txt"), 1);
    EXPECT_EQ(directory.RemoveFile(scratch.Child("full.txt").c_str()), 1);
    EXPECT_EQ(directory.RemoveFile("readonly.txt"), 1);
    EXPECT_EQ(directory.RemoveFile("subdir"), 0);  // not a file: refused as on Windows
    EXPECT_FALSE(scratch.Has("relative.txt"));
    EXPECT_FALSE(scratch.Has("full.txt"));
    EXPECT_FALSE(scratch.Has("readonly.txt"));
    EXPECT_TRUE(scratch.Has("subdir"));
}

#if defined(_WIN32)
TEST(DirectoryRemoveFile, AFileOpenElsewhereIsReportedAsNotRemoved) {
    ScratchDir scratch;
    scratch.WriteFile("open.txt");
    // The share mode of 0 denies other openings, including one for deletion, for as long as this
    // handle lives. That is what makes the first RemoveFile fail, and closing the handle is what
    // lets the second succeed.
    const HANDLE open = CreateFileA(scratch.Child("open.txt").c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    Directory directory;
    directory.SetPath(scratch.Path().c_str());
    EXPECT_EQ(directory.RemoveFile("open.txt"), 0);  // sharing violation
    CloseHandle(open);
    EXPECT_EQ(directory.RemoveFile("open.txt"), 1);
}
#endif

TEST(DirectoryFind, ReportsFullPathsAndKindsButNeverDotEntries) {
    ScratchDir scratch;
    scratch.WriteFile("a.txt");
    scratch.WriteFile("b");
    scratch.MakeDir("sub");
    scratch.WriteFile("sub\\inner.txt");
    Directory directory;
    directory.SetPath(scratch.Path().c_str());

    // The expected map leaves out "sub\inner.txt" because a search covers one level only.
    // Comparing whole maps also catches surplus entries, such as "." and "..".
    const std::map<std::string, int> all = {
        {scratch.Child("a.txt"), kEntryFile},
        {scratch.Child("b"), kEntryFile},
        {scratch.Child("sub"), kEntryDirectory},
    };
    EXPECT_EQ(Enumerate(directory, "*"), all);
    EXPECT_EQ(Enumerate(directory, "*.*"), all);  // also names without a dot
    EXPECT_EQ(Enumerate(directory, "*.txt"),
              (std::map<std::string, int>{{scratch.Child("a.txt"), kEntryFile}}));
    // "?" stands for exactly one character here, so "b" matches while "sub" and "a.txt" do not.
    EXPECT_EQ(Enumerate(directory, "?"),
              (std::map<std::string, int>{{scratch.Child("b"), kEntryFile}}));
    // A pattern without wildcards finds the directory entry itself and does not list what it
    // contains.
    EXPECT_EQ(Enumerate(directory, "sub"),
              (std::map<std::string, int>{{scratch.Child("sub"), kEntryDirectory}}));
    EXPECT_TRUE(Enumerate(directory, "nothing*").empty());

    char buffer[260];
    EXPECT_EQ(directory.FindNext(buffer, sizeof buffer), kEntryNoMore);  // stays at the end
    Directory fresh;
    fresh.SetPath(scratch.Path().c_str());
    EXPECT_EQ(fresh.FindNext(buffer, sizeof buffer), kEntryNoMore);  // no search open

    Directory empty;
    empty.SetPath(scratch.Child("sub").c_str());
    EXPECT_EQ(Enumerate(empty, "*"),
              (std::map<std::string, int>{{scratch.Child("sub\\inner.txt"), kEntryFile}}));
}

TEST(DirectoryFind, SkipsEntriesWhoseFullPathDoesNotFit) {
    ScratchDir scratch;
    scratch.WriteFile("short");
    scratch.WriteFile("a-much-longer-name");
    Directory directory;
    directory.SetPath(scratch.Path().c_str());
    // The added 1 is for the terminating null, so this is the smallest size that holds the full
    // path of "short". One byte less must make the entry disappear, not come back truncated.
    const std::uint32_t fits = static_cast<std::uint32_t>(scratch.Child("short").size()) + 1;
    EXPECT_EQ(Enumerate(directory, "*", fits),
              (std::map<std::string, int>{{scratch.Child("short"), kEntryFile}}));
    EXPECT_TRUE(Enumerate(directory, "*", fits - 1).empty());
    // Only the low 16 bits of the size count.
    EXPECT_TRUE(Enumerate(directory, "*", 0x10000u + 3).empty());
}

// The three moves go to the same destination in order: first with nothing there, then over a plain
// file, then over a read-only one. Each relies on the file left by the move before it, so they
// cannot be reordered.
TEST(DirectoryMoveOver, ReplacesPlainAndReadOnlyDestinations) {
    ScratchDir scratch;
    Directory directory;
    const std::string destination = scratch.Child("dest");

    scratch.WriteFile("first", "one");
    EXPECT_EQ(directory.MoveOver(scratch.Child("first").c_str(), destination.c_str()), S_OK);
    EXPECT_EQ(scratch.Read("dest"), "one");
    EXPECT_FALSE(scratch.Has("first"));

    scratch.WriteFile("second", "two");
    EXPECT_EQ(directory.MoveOver(scratch.Child("second").c_str(), destination.c_str()), S_OK);
    EXPECT_EQ(scratch.Read("dest"), "two");
    EXPECT_FALSE(scratch.IsReadOnly("dest"));

    scratch.MakeReadOnly("dest");
    scratch.WriteFile("third", "three");
    EXPECT_EQ(directory.MoveOver(scratch.Child("third").c_str(), destination.c_str()), S_OK);
    EXPECT_EQ(scratch.Read("dest"), "three");
    EXPECT_TRUE(scratch.IsReadOnly("dest"));  // like the file it replaced

    // A null on either side gives E_FAIL, and so does a source that does not exist. Neither path
    // is taken from the Directory, which never had SetPath called in this test.
    EXPECT_EQ(directory.MoveOver(nullptr, destination.c_str()), E_FAIL);
    EXPECT_EQ(directory.MoveOver(destination.c_str(), nullptr), E_FAIL);
    EXPECT_EQ(directory.MoveOver(scratch.Child("missing").c_str(), scratch.Child("x").c_str()),
              E_FAIL);
}

TEST(DirectoryCurrent, SetThenGetGivesTheSamePath) {
    ScratchDir scratch;
    Directory previous;
    ASSERT_EQ(previous.GetCurrent(), 1);
    Directory directory;
    directory.SetPath(scratch.Path().c_str());
    ASSERT_EQ(directory.SetCurrent(), 1);
    Directory current;
    // The answer is stored first and the previous directory restored next, so the checks run with
    // the process back where it was. The path in "current" is a snapshot and does not follow that
    // change.
    const int got = current.GetCurrent();
    EXPECT_EQ(previous.SetCurrent(), 1);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(std::string(current.Path().CStr()), scratch.Path());

    Directory missing;
    missing.SetPath(scratch.Child("missing").c_str());
    EXPECT_EQ(missing.SetCurrent(), 0);
}

// HasFreeSpace answers 1 only when both conditions hold. The missing directory lies on a drive
// that has space, so its 0 comes from the existence test alone.
TEST(DirectoryDrive, FreeSpaceNeedsAnExistingDirectoryOnANamedDrive) {
    ScratchDir scratch;
    scratch.MakeDir("rel");
    Directory directory;
    directory.SetPath(scratch.Path().c_str());
    EXPECT_EQ(directory.HasFreeSpace(), 1);
    EXPECT_EQ(directory.IsRemovableDrive(), 0);
    directory.SetPath(scratch.Child("missing").c_str());
    EXPECT_EQ(directory.HasFreeSpace(), 0);

    // A relative path names no drive, even while it exists.
    Directory previous;
    ASSERT_EQ(previous.GetCurrent(), 1);
    Directory base;
    base.SetPath(scratch.Path().c_str());
    ASSERT_EQ(base.SetCurrent(), 1);
    Directory relative;
    relative.SetPath("rel");
    // Both answers are taken while the scratch directory is current, because "rel" exists only
    // relative to it. Exists giving 1 shows that the 0 from HasFreeSpace is due to the missing
    // drive and not to a missing directory.
    const int exists = relative.Exists();
    const int hasSpace = relative.HasFreeSpace();
    previous.SetCurrent();
    EXPECT_EQ(exists, 1);
    EXPECT_EQ(hasSpace, 0);
#if defined(_WIN32)
    Directory root;
    root.SetPath("C:");
    EXPECT_EQ(root.HasFreeSpace(), 1);
    EXPECT_EQ(root.IsRemovableDrive(), 0);
#endif
}

// Sets TEMP for one test and restores it afterwards.
class TempVariable {
  public:
    // A null value removes TEMP for the duration, on Windows as well, where
    // SetEnvironmentVariableA deletes the variable when given null. Only one level is remembered
    // per object, so nested objects must end in reverse order, as scopes ensure.
    explicit TempVariable(const char* value) {
#if defined(_WIN32)
        char text[1024];
        const DWORD length = GetEnvironmentVariableA("TEMP", text, sizeof text);
        // A length of 0 means no value was read, and 1024 or more is the size that would have been
        // needed. Only between those does the buffer hold the value.
        hadOld_ = length > 0 && length < sizeof text;
        if (hadOld_) old_ = text;
        SetEnvironmentVariableA("TEMP", value);
#else
        const char* old = std::getenv("TEMP");
        hadOld_ = old != nullptr;
        // The value is copied because a later setenv or unsetenv may invalidate the pointer that
        // getenv returned.
        if (hadOld_) old_ = old;
        if (value != nullptr) {
            setenv("TEMP", value, 1);
        } else {
            unsetenv("TEMP");
        }
#endif
    }
    ~TempVariable() {
#if defined(_WIN32)
        SetEnvironmentVariableA("TEMP", hadOld_ ? old_.c_str() : nullptr);
#else
        if (hadOld_) {
            setenv("TEMP", old_.c_str(), 1);
        } else {
            unsetenv("TEMP");
        }
#endif
    }

  private:
    // Keeps an unset variable apart from one with text, so the destructor knows whether to write
    // the old value back or remove TEMP.
    bool hadOld_ = false;
    std::string old_;
};

void* SomeModule() {
#if defined(_WIN32)
    return GetModuleHandleA(nullptr);
#else
    // Being static, the variable keeps a valid address after the function returns. SelectTempRoot
    // gets it only as a non-null module.
    static int program;  // any non-null module stands for the running program
    return &program;
#endif
}

std::string ProgramDirectory() {
#if defined(_WIN32)
    char text[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, text, sizeof text);
    std::string file(text, length);
#else
    // The link leads to the running executable. Internal brings its path into the backslash form,
    // which the search for the last backslash below depends on.
    std::string file = test::Internal(std::filesystem::read_symlink("/proc/self/exe").string());
#endif
    return file.substr(0, file.rfind('\\'));
}

std::string SystemRoot() {
#if defined(_WIN32)
    char text[MAX_PATH];
    const UINT length = GetWindowsDirectoryA(text, sizeof text);
    return std::string(text, length);
#else
    return "\\tmp";
#endif
}

// TEMP wins even though a module is given, so the program's folder is not used. A null and an
// empty name both leave the bare root, without a trailing backslash.
TEST(DirectoryTempRoot, TakesTempWhenItIsAnExistingDirectory) {
    ScratchDir scratch;
    TempVariable temp(scratch.Path().c_str());
    Directory directory;
    EXPECT_EQ(directory.SelectTempRoot(SomeModule(), "~zvsetup"), 1);
    EXPECT_EQ(std::string(directory.Path().CStr()), scratch.Child("~zvsetup"));
    EXPECT_EQ(directory.SelectTempRoot(nullptr, nullptr), 1);
    EXPECT_EQ(std::string(directory.Path().CStr()), scratch.Path());
    EXPECT_EQ(directory.SelectTempRoot(nullptr, ""), 1);
    EXPECT_EQ(std::string(directory.Path().CStr()), scratch.Path());
}

TEST(DirectoryTempRoot, FallsBackToTheModuleFolderThenTheSystemRoot) {
    ScratchDir scratch;
    scratch.MakeDir("rel");
    // A trailing backslash fails the existence test; a missing directory and
    // a relative one (no drive) are not taken either.
    const std::string rejected[] = {scratch.Path() + "\\", scratch.Child("missing"), "rel"};
    Directory previous;
    ASSERT_EQ(previous.GetCurrent(), 1);
    Directory base;
    base.SetPath(scratch.Path().c_str());
    // With the scratch directory current, "rel" really exists, so its rejection below can only
    // come from its being relative.
    ASSERT_EQ(base.SetCurrent(), 1);
    for (const std::string& value : rejected) {
        // The object lives for one pass of the loop, so the old TEMP is back before the next value
        // is set.
        TempVariable temp(value.c_str());
        Directory directory;
        EXPECT_EQ(directory.SelectTempRoot(SomeModule(), "name"), 1) << value;
        EXPECT_EQ(std::string(directory.Path().CStr()), ProgramDirectory() + "\\name") << value;
        // Without a module the middle step drops out, and the same rejected TEMP leads straight to
        // the system root. The two calls on one Directory also show that the second replaces the
        // path instead of extending it.
        EXPECT_EQ(directory.SelectTempRoot(nullptr, "name"), 1) << value;
        EXPECT_EQ(std::string(directory.Path().CStr()), SystemRoot() + "\\name") << value;
    }
    previous.SetCurrent();
    TempVariable unset(nullptr);
    Directory directory;
    EXPECT_EQ(directory.SelectTempRoot(nullptr, "name"), 1);
    EXPECT_EQ(std::string(directory.Path().CStr()), SystemRoot() + "\\name");
}

}  // namespace
}  // namespace zv
