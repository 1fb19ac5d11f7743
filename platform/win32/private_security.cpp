// Builds the private directory's security descriptor from the process
// token's user SID and the well-known Administrators and SYSTEM SIDs.
#include "platform/win32/private_security.h"

namespace zv::win32 {
namespace {

// Holds the process token for one scope. A failed open leaves the handle null, which the
// destructor skips; copying is deleted because two owners would close the same handle twice.
class TokenHandle {
  public:
    TokenHandle() {
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &handle_)) handle_ = nullptr;
    }
    ~TokenHandle() {
        if (handle_ != nullptr) CloseHandle(handle_);
    }
    TokenHandle(const TokenHandle&) = delete;
    TokenHandle& operator=(const TokenHandle&) = delete;
    HANDLE Get() const { return handle_; }

  private:
    HANDLE handle_ = nullptr;
};

// The SID of the user the process runs as, copied into sid.
bool ReadCurrentUserSid(std::vector<std::uint8_t>* sid) {
    TokenHandle token;
    if (token.Get() == nullptr) return false;
    DWORD needed = 0;
    // Called with no buffer, this call is expected to fail and only reports the size, so its
    // result is ignored and a size still at zero marks the real failure.
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &needed);
    if (needed == 0) return false;
    std::vector<std::uint8_t> info(needed);
    if (!GetTokenInformation(token.Get(), TokenUser, info.data(), needed, &needed)) return false;
    // The SID lies inside info, so it is copied out before info goes.
    const PSID user = reinterpret_cast<const TOKEN_USER*>(info.data())->User.Sid;
    if (!IsValidSid(user)) return false;
    const DWORD length = GetLengthSid(user);
    sid->resize(length);
    return CopySid(length, sid->data(), user) != FALSE;
}

bool MakeWellKnownSid(WELL_KNOWN_SID_TYPE type, std::vector<std::uint8_t>* sid) {
    DWORD length = SECURITY_MAX_SID_SIZE;
    sid->resize(length);
    if (!CreateWellKnownSid(type, nullptr, sid->data(), &length)) return false;
    // Cut to the real length, since Build sizes the list from sid.size().
    sid->resize(length);
    return true;
}

}  // namespace

bool PrivateSecurity::Build() {
    if (!ReadCurrentUserSid(&sids_[0]) ||
        !MakeWellKnownSid(WinBuiltinAdministratorsSid, &sids_[1]) ||
        !MakeWellKnownSid(WinLocalSystemSid, &sids_[2])) {
        return false;
    }

    // ACCESS_ALLOWED_ACE already contains the first DWORD of its SID, hence the subtraction. A
    // 16-byte SID takes 12 - 4 + 16 = 24 bytes.
    DWORD aclSize = sizeof(ACL);
    for (const auto& sid : sids_) {
        aclSize += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + static_cast<DWORD>(sid.size());
    }
    acl_.assign(aclSize, 0);
    const PACL acl = reinterpret_cast<PACL>(acl_.data());
    if (!InitializeAcl(acl, aclSize, ACL_REVISION)) return false;
    for (auto& sid : sids_) {
        if (!AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                   FILE_ALL_ACCESS, sid.data())) {
            return false;
        }
    }

    // The descriptor stores a pointer to the list, not a copy, which is why acl_ is a member and
    // must not be resized afterwards.
    if (!InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        return false;
    }
    attributes_ = SECURITY_ATTRIBUTES{sizeof attributes_, &descriptor_, FALSE};
    return true;
}

}  // namespace zv::win32
