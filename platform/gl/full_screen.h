// A window's full-screen use by a device: taken when the device is created, given back when it
// goes. In the desktop's own mode the window covers the desktop instead of switching modes; on
// X11 that is done through Xlib on the window's own handle (platform/x11), since SDL's way waits
// up to 100 ms after each step for the window manager to confirm it. A mode switch, and every
// other video driver, goes through SDL.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace d3d8gl {

struct FullScreenUse {
    std::uint32_t windowId = 0;
    SDL_Rect windowed{};  // where the window was before
    bool x11 = false;     // held through Xlib, not through SDL's full screen
    bool foreign = false; // inside another program's window: its size and state stay as they are
};

// Covers the primary display with `window` at `mode`'s size, as a mode switch unless `desktop`.
// False, with the window put back, when the video driver refuses. A window inside another
// program's (platform/x11/foreign_window.h) covers that one, its screen, and is left as it is.
bool EnterFullScreen(SDL_Window* window, const SDL_DisplayMode& mode, bool desktop,
                     FullScreenUse* use);

enum class FullScreenExit {
    kInPlace,  // the device went: full screen ends, the window keeps its size
    kWindowed, // creation failed: also back to where the window was
};

// Nothing when the window is gone. A device that goes (kInPlace) leaves its window full screen
// while a Direct3D object lives that may make the next device at once, as a restore does:
// leaving and taking it again would have the window manager shrink the window and grow it
// again behind the new device's first frames, and weston's shell answers a Wayland window that
// asks for full screen again right after leaving it with no configure at all (the window stays
// below the panel). Full screen then ends with the last Direct3D object, unless the next
// device takes the window on.
void LeaveFullScreen(const FullScreenUse& use, FullScreenExit exit);

// A Direct3D object came and went: the bounds of the marks above.
void HoldFullScreenMarks();
void DropFullScreenMarks();

} // namespace d3d8gl
