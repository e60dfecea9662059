// An SDL window's X display connection and window, for the Xlib calls of platform/x11.
#pragma once

// Ahead of Xlib, whose None macro would replace its enumerator.
#include "platform/sdl_video_driver.h"

#include <SDL.h>
#include <X11/Xlib.h>

namespace sdlx11 {

struct Native {
    Display* display = nullptr;
    ::Window window = 0;
};

// False unless SDL drives `window` through its x11 video driver.
bool Lookup(SDL_Window* window, Native* native);

} // namespace sdlx11
