// A Wayland window made full screen before it is shown. SDL 2.26 names an output in
// xdg_toplevel.set_fullscreen, that of the window's display (the first, before the window is
// anywhere), and a compositor puts the window there, away from the output the user is on (sway:
// on an output without the focus, where it never draws and takes no key). So where the window
// system offers to (the program's own windows), the device only marks the window, and the window
// system makes it full screen once the compositor has put it on the output it chose (the focused
// one) and SDL knows which that is. Window data, which SDL keeps with the window: for the GL
// runtime and the window system alike.
#pragma once

#include <SDL.h>

namespace wayland {

inline constexpr const char* kFullScreenAtMapOffered = "rosette.full-screen-at-map.offered";
inline constexpr const char* kFullScreenAtMapDue = "rosette.full-screen-at-map.due";

// The window system: full screen asked before the map is its to make.
inline void OfferFullScreenAtMap(SDL_Window* window) {
    SDL_SetWindowData(window, kFullScreenAtMapOffered, window);
}

// The device: true, with the window marked, where the window system takes it full screen at
// the map; false where SDL is to be asked now.
inline bool DeferFullScreen(SDL_Window* window) {
    if (SDL_GetWindowData(window, kFullScreenAtMapOffered) == nullptr ||
        (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0)
        return false;
    SDL_SetWindowData(window, kFullScreenAtMapDue, window);
    return true;
}

// Full screen is no longer due (it was made, or the device ended it).
inline void ForgetFullScreenAtMap(SDL_Window* window) {
    SDL_SetWindowData(window, kFullScreenAtMapDue, nullptr);
}

inline bool FullScreenAtMapDue(SDL_Window* window) {
    return window != nullptr && SDL_GetWindowData(window, kFullScreenAtMapDue) != nullptr;
}

} // namespace wayland
