// Directory::CreatePrivate on Win32: the directory gets an access list for
// the current user, the Administrators and SYSTEM only, so other users of a
// shared temporary folder can neither plant nor swap files in it while an
// elevated launcher fills it.
#include "platform/directory.h"
#include "platform/win32/private_security.h"

namespace zv {

int Directory::CreatePrivate() {
    win32::PrivateSecurity security;
    if (!security.Build()) return 0;
    // Only a directory made by this very call is ours; one that existed
    // already may belong to someone else.
    if (!CreateDirectoryA(Path().CStr(), security.Attributes())) return 0;
    return Exists();
}

}  // namespace zv
