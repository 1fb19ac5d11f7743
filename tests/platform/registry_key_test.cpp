// RegistryKey under Wine, below HKEY_CURRENT_USER\Software\<a name of this
// run> (removed again at the end) and, for the launcher's write test, below
// HKEY_CLASSES_ROOT\Software.
#include "platform/registry_key.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zv {
namespace {

// Runs RegistryKey against the real registry, with the raw-API helpers KeyExists and MakeKey
// preparing and checking state independently of it. The fixture makes a base key before each test
// and deletes its whole subtree afterwards. The tests follow the life of a key object: parent,
// path and access are set while it is closed, Open or Create gets a handle, enumeration and
// DeleteTree work on that handle, and Close allows new settings. KeyExists counts any failure to
// open for reading as absence, a denied access included.
bool KeyExists(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// RegCreateKeyExA also makes missing levels above the key and accepts an existing one, so a nested
// path takes one call. A failed ASSERT leaves this helper but not the calling test.
void MakeKey(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS)
        << path;
    RegCloseKey(key);
}

// The process id keeps concurrent runs apart; tests of one process share the name, so each depends
// on the previous clean-up.
class RegistryKeyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        base_ = "Software\\zv-platform-test-" + std::to_string(GetCurrentProcessId());
        MakeKey(HKEY_CURRENT_USER, base_);
    }
    // Independent of the code under test.
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, base_.c_str()); }

    // base_ opened for the tree operations.
    void OpenBase(RegistryKey& key, REGSAM access = KEY_ALL_ACCESS) {
        // key must be closed on entry, because the setters refuse an open one.
        key.SetParent(HKEY_CURRENT_USER);
        key.SetPath(base_.c_str());
        key.SetAccess(access);
        ASSERT_EQ(key.Open(), S_OK);
    }

    std::string base_;
};

TEST_F(RegistryKeyTest, SettersWorkOnlyWhileClosed) {
    RegistryKey key;
    EXPECT_EQ(key.SetPath("\\Software"), 1);
    EXPECT_STREQ(key.Path().CStr(), "Software");  // one leading backslash skipped
    EXPECT_EQ(key.SetPath("\\\\x"), 1);
    EXPECT_STREQ(key.Path().CStr(), "\\x");

    OpenBase(key);
    EXPECT_EQ(key.SetParent(HKEY_LOCAL_MACHINE), 0);
    EXPECT_EQ(key.SetPath("other"), 0);
    EXPECT_EQ(key.SetAccess(KEY_READ), 0);
    EXPECT_EQ(std::string(key.Path().CStr()), base_);
    EXPECT_EQ(key.Close(), S_OK);
    EXPECT_EQ(key.SetPath("other"), 1);
}

TEST_F(RegistryKeyTest, PreconditionsAndFailures) {
    RegistryKey key;
    EXPECT_EQ(key.Open(), E_NOT_ALLOWED);  // no parent
    EXPECT_EQ(key.Create(nullptr, 0), E_NOT_ALLOWED);
    key.SetParent(HKEY_CURRENT_USER);
    EXPECT_EQ(key.Open(), E_NOT_ALLOWED);  // no path
    EXPECT_EQ(key.Close(), E_NOT_ALLOWED);
    EXPECT_EQ(key.DeleteTree("x"), E_NOT_ALLOWED);
    EXPECT_EQ(key.ResetEnum(), 0);
    RegistryKey out;
    EXPECT_EQ(key.EnumNext(&out), 0);

    key.SetPath((base_ + "\\missing").c_str());
    // 0x8007 marks a wrapped Win32 error and the low word is its code, here 2,
    // ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(key.Open(), static_cast<HResult>(0x80070002));
    EXPECT_FALSE(key.IsOpen());
}

TEST_F(RegistryKeyTest, CreateOpenAndReopen) {
    RegistryKey key;
    key.SetParent(HKEY_CURRENT_USER);
    key.SetAccess(KEY_ALL_ACCESS);
    key.SetPath((base_ + "\\made").c_str());
    ASSERT_EQ(key.Create(nullptr, 0), S_OK);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, base_ + "\\made"));
    EXPECT_EQ(key.Create("class", 0), S_OK);  // opens an existing key
    EXPECT_EQ(key.Open(), S_OK);              // the old handle is closed first
    EXPECT_EQ(key.Close(), S_OK);
    // The object holds one handle at a time: after a Create and two reopenings, a single Close
    // empties it.
    EXPECT_EQ(key.Close(), E_NOT_ALLOWED);
}

TEST_F(RegistryKeyTest, EnumeratesEverySubkeyIntoClosedKeyObjects) {
    const std::string longName(200, 'n');  // longer than 128 characters
    for (const std::string& name : {std::string("a"), std::string("b"), longName}) {
        MakeKey(HKEY_CURRENT_USER, base_ + "\\" + name);
    }
    RegistryKey key;
    // The children take over this access too, so KEY_READ has to suffice both for enumerating and
    // for opening them.
    OpenBase(key, KEY_READ);
    RegistryKey child;
    std::set<std::string> names;
    ASSERT_EQ(key.ResetEnum(), 1);
    while (key.EnumNext(&child) == 1) {
        names.insert(child.Path().CStr());
        // Path gives just the name below key, so child opens relative to key, which has to stay
        // open meanwhile.
        ASSERT_EQ(child.Open(), S_OK);  // parent and access came from key
        EXPECT_EQ(child.Close(), S_OK);
        if (names.size() > 10) break;
    }
    EXPECT_EQ(names, (std::set<std::string>{"a", "b", longName}));

    // An out object that is open is closed and reused.
    key.ResetEnum();
    ASSERT_EQ(key.EnumNext(&child), 1);
    ASSERT_EQ(child.Open(), S_OK);
    ASSERT_EQ(key.EnumNext(&child), 1);
    EXPECT_FALSE(child.IsOpen());
    // One of the three subkeys is still unread here, so the 0 comes from the null pointer and not
    // from the end of the enumeration.
    EXPECT_EQ(key.EnumNext(nullptr), 0);
}

// The registry's plain delete refuses a key that still has subkeys, so l4 has to go before l3, l3
// before l2 and so on up to root.
TEST_F(RegistryKeyTest, DeleteTreeRemovesNestedSubkeysDeepestFirst) {
    for (const char* path : {"root\\l1\\l2\\l3\\l4", "root\\l1\\side", "root\\l1\\l2\\x",
                             "root\\other\\deep\\er", "keep"}) {
        MakeKey(HKEY_CURRENT_USER, base_ + "\\" + path);
    }
    MakeKey(HKEY_CURRENT_USER, base_ + "\\leaf");
    RegistryKey key;
    OpenBase(key);
    EXPECT_EQ(key.DeleteTree("root"), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, base_ + "\\root"));
    EXPECT_EQ(key.DeleteTree("leaf"), S_OK);  // no subkeys: just the key
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, base_ + "\\leaf"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, base_ + "\\keep"));

    EXPECT_EQ(key.DeleteTree("missing"), static_cast<HResult>(0x80070002));
    EXPECT_EQ(key.DeleteTree(""), E_NOT_ALLOWED);  // never this key itself
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, base_));
}

// A subkey whose access list lets nobody in cannot be descended into. Without
// a stop, every restart of the enumeration would meet it again.
TEST_F(RegistryKeyTest, DeleteTreeStopsAtASubkeyThatCannotBeDeleted) {
    MakeKey(HKEY_CURRENT_USER, base_ + "\\root\\open");
    MakeKey(HKEY_CURRENT_USER, base_ + "\\root\\a-locked\\inner");
    SECURITY_DESCRIPTOR locked;
    ASSERT_TRUE(InitializeSecurityDescriptor(&locked, SECURITY_DESCRIPTOR_REVISION));
    // An empty list grants nobody anything, whereas the null list used for the unlocking grants
    // everyone everything.
    ACL empty;
    ASSERT_TRUE(InitializeAcl(&empty, sizeof empty, ACL_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&locked, TRUE, &empty, FALSE));
    HKEY lock = nullptr;
    ASSERT_EQ(
        RegOpenKeyExA(HKEY_CURRENT_USER, (base_ + "\\root\\a-locked").c_str(), 0, WRITE_DAC, &lock),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetKeySecurity(lock, DACL_SECURITY_INFORMATION, &locked), ERROR_SUCCESS);
    RegCloseKey(lock);
    HKEY probe = nullptr;
    // Tries the right that a descent needs, since a registry that ignores access lists would let
    // DeleteTree succeed and the checks below would not apply.
    const bool enforced = RegOpenKeyExA(HKEY_CURRENT_USER, (base_ + "\\root\\a-locked").c_str(), 0,
                                        KEY_ENUMERATE_SUB_KEYS, &probe) == ERROR_ACCESS_DENIED;
    if (probe != nullptr) RegCloseKey(probe);

    RegistryKey key;
    OpenBase(key);
    const HResult result = key.DeleteTree("root");
    if (enforced) {
        EXPECT_EQ(result, static_cast<HResult>(0x80070005));
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, base_ + "\\root"));
    }

    // Unlock for the clean-up: the owner may always rewrite the list.
    HKEY unlock = nullptr;
    // Without this, TearDown could not remove the locked key and base_ would remain. Where lists
    // are not enforced the key may be gone already, and then there is nothing to unlock.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, (base_ + "\\root\\a-locked").c_str(), 0, WRITE_DAC,
                      &unlock) == ERROR_SUCCESS) {
        SECURITY_DESCRIPTOR open;
        InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE);  // null list: everyone
        RegSetKeySecurity(unlock, DACL_SECURITY_INFORMATION, &open);
        RegCloseKey(unlock);
    }
    // Comes last because GTEST_SKIP returns from the test, which would otherwise miss the
    // unlocking.
    if (!enforced) GTEST_SKIP() << "this registry does not enforce key access lists";
}

// The launcher's write test: under HKEY_CLASSES_ROOT, create
// Software\<name>\test and delete what was created.
TEST_F(RegistryKeyTest, ClassesRootWriteTestCleansUpAfterItself) {
    const std::string root =
        "Software\\Zelvanor-platform-test-" + std::to_string(GetCurrentProcessId());
    RegistryKey key;
    key.SetParent(HKEY_CLASSES_ROOT);
    key.SetAccess(0x2001F);  // KEY_READ | KEY_WRITE
    key.SetPath(root.c_str());
    ASSERT_NE(key.Open(), S_OK);  // not there yet
    ASSERT_EQ(key.Create(nullptr, 0), S_OK);
    key.Close();

    key.SetPath((root + "\\test").c_str());
    ASSERT_EQ(key.Create(nullptr, 0), S_OK);
    key.Close();
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, root + "\\test"));
    // DeleteTree removes a named subkey of the open key, so the object moves up one level before
    // each deletion.
    key.SetPath(root.c_str());
    ASSERT_EQ(key.Open(), S_OK);
    EXPECT_EQ(key.DeleteTree("test"), S_OK);
    key.Close();
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, root + "\\test"));

    key.SetPath("Software");
    ASSERT_EQ(key.Open(), S_OK);
    // sizeof "Software" is 9, eight letters and the zero byte, which equals the length of the
    // prefix with its backslash; substr(9) thus leaves the bare key name.
    EXPECT_EQ(key.DeleteTree(root.substr(sizeof "Software").c_str()), S_OK);
    key.Close();
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, root));
}

}  // namespace
}  // namespace zv
