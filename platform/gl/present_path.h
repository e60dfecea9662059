// Which way a presenter's frames reach the window, chosen once per device: a pure choice over
// what the probes found. The probes ask the GL renderer's name, GLX and EGL, and make nothing.
#pragma once

#include <SDL.h>

namespace d3d8gl {

// Swapped as drawn (the plain path); recorded, and only their changes drawn and copied (X11);
// recorded, and swapped only when they change (Wayland).
enum class PresentPath { kSwap, kCopyChanges, kSwapChanges };

struct PathProbes {
    bool plainSwapForced = false;    // ROSETTE_PRESENT=swap
    bool window = false;             // the device's window is there
    bool softwareRasteriser = false; // llvmpipe, softpipe or swrast: drawing a frame is what costs
    // SDL drives the window through its x11 or its Wayland driver (platform/sdl_native.h).
    bool x11 = false;
    bool wayland = false;
    // X11: the context is GLX's and the display offers GLX_MESA_copy_sub_buffer.
    bool glxCopySubBuffer = false;
    // The context is current on an EGL surface (SDL's Wayland contexts are EGL's).
    bool eglSurface = false;
};

// A recording path only where everything it relies on is known to be there; the plain swap on
// hardware drivers, anywhere else, and where it is forced.
PresentPath ChoosePresentPath(const PathProbes& probes);

// What the system has for the current context on `window`, asked in the order of PathProbes and
// only as far as the choice can still depend on it. None of it is a failing X call.
PathProbes ProbePresentPath(SDL_Window* window, bool plainSwapForced);

} // namespace d3d8gl
