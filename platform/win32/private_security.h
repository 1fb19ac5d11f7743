// The security descriptor of a private directory on Win32: an access list
// that grants full control to the current user, the Administrators and SYSTEM,
// each entry inherited by files and directories created inside, and protected
// from the parent's inheritable entries. Internal to platform/ (and its tests).
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace zv::win32 {

class PrivateSecurity {
  public:
    PrivateSecurity() = default;
    PrivateSecurity(const PrivateSecurity&) = delete;
    PrivateSecurity& operator=(const PrivateSecurity&) = delete;

    // Builds the descriptor; false when a SID, the list or the descriptor
    // cannot be made. The object owns everything the attributes point to.
    bool Build();

    // For CreateDirectoryA; valid after a successful Build while this object
    // lives. Handles made with it are not inherited.
    SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }

    // The three SIDs in the order of their entries: user, Administrators, SYSTEM.
    const std::vector<std::uint8_t>& Sid(int index) const { return sids_[index]; }

  private:
    std::vector<std::uint8_t> sids_[3];
    std::vector<std::uint8_t> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace zv::win32
