// The presenter's choice of path from what the probes found: a recording path only where all it
// relies on is there, the plain swap everywhere else.
#include <gtest/gtest.h>

#include "platform/gl/present_path.h"

namespace d3d8gl {
namespace {

TEST(PresentPath, RecordsOnlyWhereEverythingItReliesOnWasFound) {
    // A software rasteriser on X11 with the copy, and on Wayland with an EGL surface.
    PathProbes x11;
    x11.window = x11.softwareRasteriser = x11.x11 = x11.glxCopySubBuffer = true;
    PathProbes wayland;
    wayland.window = wayland.softwareRasteriser = wayland.wayland = wayland.eglSurface = true;
    const auto with = [](PathProbes p, auto change) {
        change(p);
        return p;
    };
    struct Case {
        const char* what;
        PathProbes probes;
        PresentPath want;
    };
    const Case cases[] = {
        {"X11, llvmpipe, GLX_MESA_copy_sub_buffer", x11, PresentPath::kCopyChanges},
        {"Wayland, llvmpipe, EGL surface", wayland, PresentPath::kSwapChanges},
        {"nothing found", PathProbes{}, PresentPath::kSwap},
        {"X11 forced to swap", with(x11, [](PathProbes& p) { p.plainSwapForced = true; }),
         PresentPath::kSwap},
        {"Wayland forced to swap", with(wayland, [](PathProbes& p) { p.plainSwapForced = true; }),
         PresentPath::kSwap},
        {"X11, a hardware driver", with(x11, [](PathProbes& p) { p.softwareRasteriser = false; }),
         PresentPath::kSwap},
        {"Wayland, a hardware driver",
         with(wayland, [](PathProbes& p) { p.softwareRasteriser = false; }), PresentPath::kSwap},
        {"the window gone", with(x11, [](PathProbes& p) { p.window = false; }), PresentPath::kSwap},
        // SDL_VIDEO_X11_FORCE_EGL: an X11 window whose context is EGL's has no such copy.
        {"X11 through EGL",
         with(x11,
              [](PathProbes& p) {
                  p.glxCopySubBuffer = false;
                  p.eglSurface = true;
              }),
         PresentPath::kSwap},
        {"Wayland without an EGL surface",
         with(wayland, [](PathProbes& p) { p.eglSurface = false; }), PresentPath::kSwap},
        // Another video driver (KMSDRM, offscreen) with every probe set: neither path applies.
        {"another video driver",
         with(x11,
              [](PathProbes& p) {
                  p.x11 = false;
                  p.eglSurface = true;
              }),
         PresentPath::kSwap},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChoosePresentPath(c.probes), c.want) << c.what;
}

} // namespace
} // namespace d3d8gl
