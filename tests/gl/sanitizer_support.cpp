// Leak checking for the GL tests under AddressSanitizer (-DROSETTE_SANITIZE=ON).
// Mesa unloads its DRI driver when the X connection closes, and what the driver keeps in its
// own globals is then reported as leaked from an unknown module that no suppression can name;
// keeping the driver loaded lets those blocks stay reachable. SDL's D-Bus connection is never
// freed by libdbus itself. Neither is memory of ours.
#include "tests/gl/gl_screen.h"

#if defined(__SANITIZE_ADDRESS__)

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

bool g_pinned = false;

__attribute__((constructor)) void KeepMesaDriverLoaded() {
    std::string dirs = ROSETTE_SYSTEM_DRI_DIR;
    if (const char* path = std::getenv("LIBGL_DRIVERS_PATH")) dirs = std::string(path) + ":" + dirs;
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string driver = dirs.substr(start, end - start) + "/swrast_dri.so";
        if (dlopen(driver.c_str(), RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE) != nullptr) {
            g_pinned = true;
            return;
        }
        start = end + 1;
    }
}

} // namespace

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

bool gltest::MesaDriverPinned() {
    return g_pinned;
}

#else

bool gltest::MesaDriverPinned() {
    return false;
}

#endif
