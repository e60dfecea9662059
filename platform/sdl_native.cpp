/*
 * Asks SDL for a window's native record and copies out the handles only if the subsystem in it
 * matches the one wanted.
 */
#include "platform/sdl_native.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace platform {

namespace {

bool Info(SDL_Window* window, SDL_SysWMinfo* info) {
    if (window == nullptr) return false;
    // SDL checks this version before it fills the record, so it is set first.
    SDL_VERSION(&info->version);
    return SDL_GetWindowWMInfo(window, info) == SDL_TRUE;
}

} // namespace

bool LookUpX11(SDL_Window* window, X11Handles* handles) {
    SDL_SysWMinfo info;
    if (!Info(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    handles->display = info.info.x11.display;
    handles->window = info.info.x11.window;
    return handles->display != nullptr && handles->window != 0;
}

bool LookUpWayland(SDL_Window* window, WaylandHandles* handles) {
    SDL_SysWMinfo info;
    if (!Info(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return false;
    handles->display = info.info.wl.display;
    handles->surface = info.info.wl.surface;
    handles->xdgToplevel = info.info.wl.xdg_toplevel;
    // Only the display is required: xdgToplevel can be null on success, so a caller that needs it
    // tests it.
    return handles->display != nullptr;
}

} // namespace platform
