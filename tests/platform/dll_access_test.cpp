// DllAccess, AccessPathTable and the library name rule, with the small test
// libraries built beside this test (one with a "SetDLLAccessPath" export, one
// without).
#include "platform/dll_access.h"

#include <gtest/gtest.h>

#include <string>

#include "scratch_dir.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace zv {
namespace {

using TagFunction = int (*)();
using PublishCallsFunction = int (*)();
using ReceivedBlockFunction = const char* (*)(int*);

// The folder of the test libraries, in the internal form, without a
// trailing backslash.
std::string LibraryDirectory() {
#if defined(_WIN32)
    char file[MAX_PATH];
    // The returned length leaves out the terminating null, so the string built from it ends with
    // the file name. Cutting at the last backslash then leaves the folder.
    const DWORD length = GetModuleFileNameA(nullptr, file, sizeof file);
    const std::string path(file, length);
    return path.substr(0, path.rfind('\\'));
#else
    return test::Internal(ZV_TEST_LIBRARY_DIR);
#endif
}

std::string PlainLibrary() {
    return LibraryDirectory() + "\\" + ZV_TEST_PLAIN_LIBRARY;
}
std::string PublishLibrary() {
    return LibraryDirectory() + "\\" + ZV_TEST_PUBLISH_LIBRARY;
}

// The caller names the function type, and nothing checks it against the export. A failed lookup
// stays null through the cast, so a test that calls the result at once relies on the export being
// there.
template <typename Function>
Function Symbol(DllAccess& library, const char* name) {
    return reinterpret_cast<Function>(library.GetSymbol(name));
}

class DllAccessTest : public ::testing::Test {
  protected:
    // The table is shared by the whole process. Without clearing it, a path set in one test would
    // be offered to libraries loaded in a later one, where no publish call is expected.
    void TearDown() override { AccessPathTable::Process().Clear(); }
};

// A new object reports null for text and path, not empty strings. The same text "DLL not loaded"
// comes with code 2 from GetSymbol and code 1 from Unload, so the code tells which kind of call
// failed.
TEST_F(DllAccessTest, WithoutALibraryNothingIsLoaded) {
    DllAccess library;
    EXPECT_EQ(library.Error(), 0);
    EXPECT_EQ(library.ErrorText(), nullptr);
    EXPECT_EQ(library.Path(), nullptr);
    EXPECT_FALSE(library.IsLoaded());

    EXPECT_EQ(library.GetSymbol("ZvTestLibraryTag"), nullptr);
    EXPECT_EQ(library.Error(), 2);
    EXPECT_STREQ(library.ErrorText(), "DLL not loaded");
    EXPECT_EQ(library.Unload(), 1);
    EXPECT_EQ(library.Error(), 1);
    EXPECT_STREQ(library.ErrorText(), "DLL not loaded");
}

TEST_F(DllAccessTest, LoadsLooksUpAndUnloads) {
    const std::string plain = PlainLibrary();
    DllAccess library;
    ASSERT_EQ(library.Load(plain.c_str(), DT_NotDef), 0);  // no "SetDLLAccessPath": no error
    EXPECT_STREQ(library.ErrorText(), "");
    EXPECT_EQ(std::string(library.Path()), plain);
    // After a successful load the error text is empty and no longer null, and the path is the one
    // actually loaded.
    EXPECT_TRUE(library.IsLoaded());

    const TagFunction tag = Symbol<TagFunction>(library, "ZvTestLibraryTag");
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag(), 1);
    EXPECT_EQ(library.GetSymbol("NoSuchExport"), nullptr);
    EXPECT_EQ(library.Error(), 2);
    EXPECT_STREQ(library.ErrorText(), "Symbol not found");
    EXPECT_EQ(library.GetSymbol(nullptr), nullptr);

    // A second load is refused; the first library stays.
    EXPECT_EQ(library.Load(PublishLibrary().c_str(), DT_NotDef), 1);
    EXPECT_STREQ(library.ErrorText(), "DLL already open");
    EXPECT_EQ(std::string(library.Path()), plain);
    EXPECT_EQ(Symbol<TagFunction>(library, "ZvTestLibraryTag")(), 1);

    EXPECT_EQ(library.Unload(), 0);
    EXPECT_STREQ(library.ErrorText(), "");
    // After an unload the path is an empty string, whereas an object that never loaded anything
    // returns null. Code that tests only for null would miss this state.
    EXPECT_STREQ(library.Path(), "");
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(library.Unload(), 1);
    EXPECT_STREQ(library.ErrorText(), "DLL not loaded");
}

TEST_F(DllAccessTest, AMissingLibraryIsALoadError) {
    DllAccess library;
    EXPECT_EQ(library.Load((LibraryDirectory() + "\\no_such_library.dll").c_str(), DT_NotDef), 1);
    EXPECT_STREQ(library.ErrorText(), "Unable to load library");
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(library.Path(), nullptr);
}

TEST_F(DllAccessTest, AKindPrefixesItsAccessPathAndDtNotDefNone) {
    AccessPathTable& table = AccessPathTable::Process();
    // The stored folder ends with its backslash, so putting it directly before the bare file name
    // gives the same text as PlainLibrary().
    ASSERT_EQ(table.SetPath(DT_Plugins, (LibraryDirectory() + "\\").c_str()), 1);
    {
        DllAccess library;
        ASSERT_EQ(library.Load(ZV_TEST_PLAIN_LIBRARY, DT_Plugins), 0);
        EXPECT_EQ(std::string(library.Path()), PlainLibrary());
    }
    // A prefix would spoil the full name: only the low 16 bits of the kind
    // count, and DT_NotDef never consults the table.
    ASSERT_EQ(table.SetPath(DT_NotDef, "not-a-folder\\"), 1);
    for (const std::uint32_t kind : {std::uint32_t{DT_NotDef}, 0x10000u, 0x10001u}) {
        DllAccess library;
        EXPECT_EQ(library.Load(PlainLibrary().c_str(), kind), 0) << kind;
        EXPECT_EQ(std::string(library.Path()), PlainLibrary()) << kind;
    }
}

TEST_F(DllAccessTest, TheTableIsOfferedToSetDllAccessPathWhenNotEmpty) {
    AccessPathTable& table = AccessPathTable::Process();
    DllAccess library;
    ASSERT_EQ(library.Load(PublishLibrary().c_str(), DT_NotDef), 0);
    // This library does export SetDLLAccessPath, so the count of 0 comes from the empty table. The
    // later load with two entries set must raise it to 1, one call for the whole table.
    EXPECT_EQ(Symbol<PublishCallsFunction>(library, "ZvTestPublishCalls")(), 0);
    ASSERT_EQ(library.Unload(), 0);

    table.SetPath(DT_Codecs, "C:\\Codecs\\");
    table.SetPath(DT_Plugins, "C:\\Plugins\\");
    ASSERT_EQ(library.Load(PublishLibrary().c_str(), DT_NotDef), 0);
    EXPECT_EQ(Symbol<PublishCallsFunction>(library, "ZvTestPublishCalls")(), 1);
    int length = 0;
    const char* block = Symbol<ReceivedBlockFunction>(library, "ZvTestReceivedBlock")(&length);
    // The length is given because the text contains nulls, at which a plain conversion would stop.
    // It adds up to 23 bytes for the first entry with its null, 21 for the second and 1 for the
    // closing null, making 45.
    const std::string expected("DT_Plugins=C:\\Plugins\\\0DT_Codecs=C:\\Codecs\\\0\0", 45);
    EXPECT_EQ(std::string(block, static_cast<std::size_t>(length)), expected);
}

// Capture is passed as a bare function pointer and has no object to write to, so its results go
// into these two variables. A test must reset the counter before using it.
std::string published;
int publishCalls = 0;

void ZV_STDCALL Capture(const char* block) {
    ++publishCalls;
    // Walks from entry to entry until one is empty. With entries of 22 and 20 characters, end
    // moves to 23 and then to 44, where it finds the closing null, and the copy takes 44 + 1 = 45
    // bytes.
    const char* end = block;
    while (*end != '\0') end += std::string(end).size() + 1;
    published.assign(block, static_cast<std::size_t>(end - block) + 1);
}

TEST(AccessPathTable, PublishesEntriesInTheMapsIterationOrder) {
    // The table is created on the heap because the last Release destroys it. The count starts at
    // 0, so the first AddRef gives 1, and the pointer must not be used after Release has returned
    // 0.
    AccessPathTable* table = new AccessPathTable;
    EXPECT_EQ(table->AddRef(), 1u);
    publishCalls = 0;
    EXPECT_EQ(table->PublishTo(Capture), S_OK);
    EXPECT_EQ(publishCalls, 0);  // empty: not called

    // Codecs is set first on purpose: the published block still begins with Plugins, so the order
    // comes from the buckets and not from insertion.
    table->SetPath(DT_Codecs, "C:\\Codecs\\");
    table->SetPath(DT_Plugins, "C:\\Plugins\\");
    EXPECT_EQ(table->PublishTo(Capture), S_OK);
    EXPECT_EQ(publishCalls, 1);
    // 17 buckets: "DT_Plugins" hashes to bucket 0, "DT_Codecs" to bucket 12.
    EXPECT_EQ(StringMap::HashKey("DT_Plugins") % 17, 0u);
    EXPECT_EQ(StringMap::HashKey("DT_Codecs") % 17, 12u);
    EXPECT_EQ(published, std::string("DT_Plugins=C:\\Plugins\\\0DT_Codecs=C:\\Codecs\\\0\0", 45));

    EXPECT_EQ(table->AddRef(), 2u);
    EXPECT_EQ(table->Release(), 1u);
    EXPECT_EQ(table->Release(), 0u);  // destroyed
}

TEST(AccessPathTable, KindsAndKeys) {
    const char* keys[] = {"DT_NotDef", "DT_Plugins", "DT_Codecs",
                          "DT_EncSDK", "DT_Common",  "DT_Update"};
    AccessPathTable table;
    // The position in the array is the numeric value of the kind, so reordering the kinds or the
    // keys breaks this loop. Kind 6 is the first value past the end and is refused without being
    // stored.
    for (std::uint32_t kind = 0; kind < kLibraryKindCount; ++kind) {
        EXPECT_STREQ(LibraryKindKey(kind), keys[kind]);
        EXPECT_EQ(table.GetPath(kind), nullptr);
    }
    EXPECT_EQ(LibraryKindKey(6), nullptr);
    EXPECT_EQ(table.SetPath(6, "X\\"), 0);
    EXPECT_EQ(table.GetPath(6), nullptr);
    EXPECT_EQ(table.SetPath(DT_Common, "C:\\Common\\"), 1);
    EXPECT_STREQ(table.GetPath(DT_Common), "C:\\Common\\");
    EXPECT_STREQ(table.Lookup("DT_Common"), "C:\\Common\\");
    EXPECT_EQ(table.Lookup("DT_Update"), nullptr);
    EXPECT_EQ(table.Lookup(nullptr), nullptr);
}

// The size goes in as the capacity and comes back as the name's length without the null. The
// capacity must be at least the base's length plus 32: for "sete" 36 is enough and 35 gives an
// empty name.
TEST(LibraryName, BuildsVersionedNamesWhenTheBufferIsLargeEnough) {
    const struct {
        const char* base;
        std::uint32_t size;
        const char* name;
        std::uint32_t length;
    } cases[] = {
        {"sete", 256, "sete3260.dll", 12},
        {"sete", 36, "sete3260.dll", 12},  // length of base + 32 is just the size
        {"sete", 35, "", 0},
        {"", 32, "3260.dll", 8},
    };
    for (const auto& c : cases) {
        // The old content proves that a refused call writes an empty string and does not just
        // leave the buffer alone.
        char buffer[256] = "stale";
        std::uint32_t size = c.size;
        BuildLibraryName(c.base, "seteng", buffer, &size);
        EXPECT_STREQ(buffer, c.name) << c.size;
        EXPECT_EQ(size, c.length) << c.size;
    }
    char buffer[64];
    std::uint32_t size = sizeof buffer;
    // The name is the base, "32", the two numbers and ".dll": "abc", "32", "7", "12" and ".dll"
    // make 12 characters.
    BuildVersionedName("abc", nullptr, buffer, &size, 7, 12);
    EXPECT_STREQ(buffer, "abc32712.dll");
    EXPECT_EQ(size, 12u);
    // The previous call left 12 here. Without the reset the null base would meet a capacity below
    // 32, and the empty result could be due to that instead.
    size = sizeof buffer;
    BuildVersionedName(nullptr, nullptr, buffer, &size, 6, 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(size, 0u);
}

TEST(DllAccessDeathTest, ANullNameStopsTheProcess) {
    // In this style the child process starts the test program anew and runs only this test,
    // instead of continuing from a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            DllAccess library;
            library.Load(nullptr, DT_NotDef);
        },
        "dllName.*dll_access\\.cpp");
}

#if defined(_WIN32)
// A library loaded by its full path finds its own dependencies in its folder,
// but never in the program's folder.
TEST_F(DllAccessTest, DependenciesComeFromTheLibrarysFolderOnly) {
    test::ScratchDir scratch;
    scratch.MakeDir("alone");
    scratch.MakeDir("both");
    const std::string from = LibraryDirectory() + "\\";
    ASSERT_TRUE(CopyFileA((from + "zv_test_dependent.dll").c_str(),
                          scratch.Child("alone\\zv_test_dependent.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((from + "zv_test_dependent.dll").c_str(),
                          scratch.Child("both\\zv_test_dependent.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((from + "zv_test_helper.dll").c_str(),
                          scratch.Child("both\\zv_test_helper.dll").c_str(), FALSE));

    // The helper lies beside this program, which is not searched.
    DllAccess alone;
    // The library itself is present, so the failure comes from its dependency. If the program's
    // folder were searched, the helper there would be found and this load would succeed.
    EXPECT_EQ(alone.Load(scratch.Child("alone\\zv_test_dependent.dll").c_str(), DT_NotDef), 1);

    DllAccess both;
    ASSERT_EQ(both.Load(scratch.Child("both\\zv_test_dependent.dll").c_str(), DT_NotDef), 0);
    EXPECT_EQ(Symbol<TagFunction>(both, "ZvTestDependentValue")(), 42);
    // Windows does not let the file of a loaded library be deleted, so the library is unloaded
    // before the scratch directory goes.
    EXPECT_EQ(both.Unload(), 0);
}
#endif

}  // namespace
}  // namespace zv
