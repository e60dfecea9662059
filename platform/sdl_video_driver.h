// Which of SDL's video drivers runs the program, and SDL's names for them: the one place that
// names or compares them. The paths that only one window system has (our own X11 message box,
// the X window background, presenting part of the back buffer on X11; the buffer a Wayland
// window needs before it is mapped) are chosen by it, never reached by a native call that
// fails elsewhere. CurrentVideoDriver needs SDL's video subsystem running; before that, or
// without a display, the driver is None.
#pragma once

#include <SDL.h>

#include <string_view>

namespace platform {

enum class VideoDriver {
    None,
    X11,
    Wayland,
    KmsDrm,    // the console's display, without a window system
    Offscreen, // drawn where nobody sees it
    Dummy,     // drawn nowhere
    Other,
};

// SDL's name of `driver`; empty for None and Other.
constexpr std::string_view DriverName(VideoDriver driver) {
    switch (driver) {
    case VideoDriver::X11:
        return "x11";
    case VideoDriver::Wayland:
        return "wayland";
    case VideoDriver::KmsDrm:
        return "KMSDRM";
    case VideoDriver::Offscreen:
        return "offscreen";
    case VideoDriver::Dummy:
        return "dummy";
    case VideoDriver::None:
    case VideoDriver::Other:
        break;
    }
    return {};
}

// The driver SDL calls `name` (exactly so); None for an empty name.
constexpr VideoDriver DriverNamed(std::string_view name) {
    if (name.empty()) return VideoDriver::None;
    for (const VideoDriver driver : {VideoDriver::X11, VideoDriver::Wayland, VideoDriver::KmsDrm,
                                     VideoDriver::Offscreen, VideoDriver::Dummy})
        if (DriverName(driver) == name) return driver;
    return VideoDriver::Other;
}

// Whether the driver shows something to a user; the others draw where nobody sees it.
constexpr bool ShowsOnScreen(VideoDriver driver) {
    return driver == VideoDriver::X11 || driver == VideoDriver::Wayland ||
           driver == VideoDriver::KmsDrm;
}

inline VideoDriver CurrentVideoDriver() {
    const char* name = SDL_GetCurrentVideoDriver();
    return name != nullptr ? DriverNamed(name) : VideoDriver::None;
}

inline bool OnX11() {
    return CurrentVideoDriver() == VideoDriver::X11;
}

inline bool OnWayland() {
    return CurrentVideoDriver() == VideoDriver::Wayland;
}

// Every output of the compositor gone (the last unplugged). SDL 2.26 then takes the first of no
// displays for a window's, and a window taken out of full screen, hidden or destroyed (also at
// SDL_Quit) reads through a null pointer: callers leave the window as it is.
inline bool WaylandWithoutOutputs() {
    return OnWayland() && SDL_GetNumVideoDisplays() == 0;
}

} // namespace platform
