// The native handles of an SDL window, for the code that speaks to the window system itself
// (platform/x11, platform/wayland): the one place that asks SDL for them.
#pragma once

struct SDL_Window;
// Xlib's and libwayland's own declarations; their headers are not needed here.
typedef struct _XDisplay Display;
struct wl_display;
struct wl_surface;

namespace platform {

struct X11Handles {
    Display* display = nullptr; // SDL's connection
    unsigned long window = 0;   // an Xlib Window
};

struct WaylandHandles {
    wl_display* display = nullptr; // SDL's connection
    wl_surface* surface = nullptr;
    void* xdgToplevel = nullptr; // while the window is shown; null otherwise
};

// True, with the handles, when SDL drives `window` (which may be null) through its x11 driver.
bool LookUpX11(SDL_Window* window, X11Handles* handles);

// True, with the handles, when SDL drives `window` (which may be null) through its Wayland
// driver.
bool LookUpWayland(SDL_Window* window, WaylandHandles* handles);

} // namespace platform
