/*
 * Holds one process-wide module handle, which reads as null until set.
 */
#include "launcher/win32/module_instance.h"

namespace zv {
namespace {
HINSTANCE g_launcherModule = nullptr;
}

HINSTANCE LauncherModule() {
    return g_launcherModule;
}
void SetLauncherModule(HINSTANCE module) {
    g_launcherModule = module;
}

}  // namespace zv
