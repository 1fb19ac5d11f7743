// Directory::CreatePrivate on Windows. The descriptor it builds grants full
// control to exactly the current user, the Administrators and SYSTEM,
// inherited by what is created inside and protected from the parent's
// entries. Wine keeps no access lists of its own on disk but derives one from
// the Unix mode it made from ours, so the read-back list shows at least that
// nobody else (Everyone) got in, where a plain Create() lets Everyone read.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/directory.h"
#include "platform/win32/private_security.h"
#include "scratch_dir.h"

namespace zv {
namespace {

// Checks the access list twice: as PrivateSecurity builds it in memory, and as it reads back from
// a directory made by CreatePrivate. WellKnown and CurrentUser return the expected SIDs as byte
// copies, and SameSid compares them with the SIDs found in entries. The first test demands the
// exact count, order, flags and mask, the second only looks at who appears. AllowedSids returns
// pointers into the descriptor it is given, so the buffer from ReadDescriptor has to outlive them.
std::vector<std::uint8_t> WellKnown(WELL_KNOWN_SID_TYPE type) {
    DWORD length = SECURITY_MAX_SID_SIZE;
    std::vector<std::uint8_t> sid(length);
    EXPECT_TRUE(CreateWellKnownSid(type, nullptr, sid.data(), &length));
    sid.resize(length);
    return sid;
}

// Returns a copy because the SID in TOKEN_USER lies inside the info buffer, which ends with this
// function.
std::vector<std::uint8_t> CurrentUser() {
    HANDLE token = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD needed = 0;
    // With no buffer this call fails and just reports the size in needed, so its result is not
    // checked.
    GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
    std::vector<std::uint8_t> info(needed);
    EXPECT_TRUE(GetTokenInformation(token, TokenUser, info.data(), needed, &needed));
    CloseHandle(token);
    const PSID sid = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
    const auto* bytes = static_cast<const std::uint8_t*>(sid);
    return std::vector<std::uint8_t>(bytes, bytes + GetLengthSid(sid));
}

bool SameSid(const void* sid, const std::vector<std::uint8_t>& expected) {
    return EqualSid(const_cast<void*>(sid), const_cast<std::uint8_t*>(expected.data())) != FALSE;
}

// The SIDs of the allowed entries of a descriptor's access list.
std::vector<const void*> AllowedSids(PSECURITY_DESCRIPTOR descriptor) {
    std::vector<const void*> sids;
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    // A null list grants everyone access but gives the same empty result as a list without
    // entries, so a caller must treat empty as a failure, as the directory test does.
    if (!GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted) || !present || !acl) {
        return sids;
    }
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(acl, i, &ace)) continue;
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        // The SID is stored in place from SidStart on, so the address of that field is the SID.
        // Entries of other types, such as denials, are skipped.
        if (allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE) sids.push_back(&allowed->SidStart);
    }
    return sids;
}

TEST(PrivateSecurity, GrantsFullControlToUserAdministratorsAndSystemOnly) {
    win32::PrivateSecurity security;
    ASSERT_TRUE(security.Build());
    SECURITY_ATTRIBUTES* attributes = security.Attributes();
    EXPECT_EQ(attributes->nLength, sizeof(SECURITY_ATTRIBUTES));
    EXPECT_FALSE(attributes->bInheritHandle);
    PSECURITY_DESCRIPTOR descriptor = attributes->lpSecurityDescriptor;
    ASSERT_TRUE(IsValidSecurityDescriptor(descriptor));

    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_NE(control & SE_DACL_PROTECTED, 0) << "the parent's entries must not reach it";

    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted));
    ASSERT_TRUE(present);
    ASSERT_NE(acl, nullptr);
    // Stops here on another count, because the loop below uses the entry number as index into the
    // three expected SIDs.
    ASSERT_EQ(acl->AceCount, 3);
    const std::vector<std::uint8_t> expected[] = {
        CurrentUser(), WellKnown(WinBuiltinAdministratorsSid), WellKnown(WinLocalSystemSid)};
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(acl, i, &ace));
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        // Files and subdirectories both inherit the entry; exact equality also rules out
        // INHERIT_ONLY_ACE, with which it would not apply to the directory itself.
        EXPECT_EQ(allowed->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
        EXPECT_EQ(allowed->Mask, static_cast<DWORD>(FILE_ALL_ACCESS));
        EXPECT_TRUE(SameSid(&allowed->SidStart, expected[i])) << "entry " << i;
    }
}

// Wine's ntdll exports wine_get_version and the one of Windows does not.
bool RunsUnderWine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Asks for the size first, then reads. An empty result stands for failure in either step.
std::vector<std::uint8_t> ReadDescriptor(const std::string& path) {
    DWORD needed = 0;
    GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    std::vector<std::uint8_t> descriptor(needed);
    if (needed == 0 || !GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(),
                                         needed, &needed)) {
        descriptor.clear();
    }
    return descriptor;
}

TEST(PrivateSecurity, TheCreatedDirectoryLetsNobodyElseIn) {
    test::ScratchDir scratch;
    const std::vector<std::uint8_t> allowed[] = {
        CurrentUser(), WellKnown(WinBuiltinAdministratorsSid), WellKnown(WinLocalSystemSid)};
    const std::vector<std::uint8_t> everyone = WellKnown(WinWorldSid);

    Directory privateDirectory;
    privateDirectory.SetPath(scratch.Child("private").c_str());
    ASSERT_EQ(privateDirectory.CreatePrivate(), 1);
    // The pointers in sids lead into this buffer; it can be reassigned further down because sids
    // is no longer used there.
    std::vector<std::uint8_t> descriptor = ReadDescriptor(scratch.Child("private"));
    ASSERT_FALSE(descriptor.empty());
    const std::vector<const void*> sids = AllowedSids(descriptor.data());
    ASSERT_FALSE(sids.empty());
    bool userFound = false;
    for (const void* sid : sids) {
        bool known = false;
        for (const auto& expected : allowed) known = known || SameSid(sid, expected);
        EXPECT_TRUE(known) << "an entry for someone else";
        // allowed[0] is the current user. Without this check a list naming just the Administrators
        // would pass.
        userFound = userFound || SameSid(sid, allowed[0]);
    }
    EXPECT_TRUE(userFound);

    // Under Wine the same read-back sees Everyone on an ordinary directory (on
    // Windows that depends on the temporary folder's own list).
    if (!RunsUnderWine()) return;
    // Serves as the control: if Everyone shows up here, the read-back can reveal it, and its
    // absence above means something.
    Directory ordinary;
    ordinary.SetPath(scratch.Child("ordinary").c_str());
    ASSERT_EQ(ordinary.Create(), 1);
    descriptor = ReadDescriptor(scratch.Child("ordinary"));
    bool everyoneFound = false;
    for (const void* sid : AllowedSids(descriptor.data())) {
        everyoneFound = everyoneFound || SameSid(sid, everyone);
    }
    EXPECT_TRUE(everyoneFound);
}

}  // namespace
}  // namespace zv
