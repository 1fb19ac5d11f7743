// SetupArchive::Pack for the extraction-only build of the archive that the
// launcher executables link: they never pack, so the packing half
// (setup_archive_pack.cpp, the packer and the tree walk) stays out of them
// and the slot refuses. pkv and the tests link the full library.
#include "archive/setup_archive.h"

namespace zv {

HResult ZV_STDCALL SetupArchive::Pack(const char*, std::uint16_t, const RefString*, DataBuffer*) {
    return E_NOTIMPL;
}

}  // namespace zv
