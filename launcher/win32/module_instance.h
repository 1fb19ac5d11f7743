// The launcher's module instance handle, set first thing by the entry point
// and read by the dialog code and by every resource lookup.
#pragma once

#include "foundation/status.h"  // <windows.h>, without the GetFreeSpace macro

namespace zv {

HINSTANCE LauncherModule();
void SetLauncherModule(HINSTANCE module);

}  // namespace zv
