// Which of SDL's video drivers runs the program, asked in this one place. The paths that only
// one window system has (our own X11 message box, the X window background, presenting
// part of the back buffer on X11; the buffer a Wayland window needs before it is mapped) are
// chosen by it, never reached by a native call that fails elsewhere. Needs SDL's video
// subsystem running; before that, or without a display, the driver is None.
#pragma once

#include <SDL.h>

#include <cstring>

namespace platform {

enum class VideoDriver { None, X11, Wayland, Other };

inline VideoDriver CurrentVideoDriver() {
    const char* name = SDL_GetCurrentVideoDriver();
    if (name == nullptr) return VideoDriver::None;
    if (std::strcmp(name, "x11") == 0) return VideoDriver::X11;
    if (std::strcmp(name, "wayland") == 0) return VideoDriver::Wayland;
    return VideoDriver::Other;
}

inline bool OnX11() {
    return CurrentVideoDriver() == VideoDriver::X11;
}

inline bool OnWayland() {
    return CurrentVideoDriver() == VideoDriver::Wayland;
}

} // namespace platform
