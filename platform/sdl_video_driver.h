// Which of SDL's video drivers runs the program, and SDL's names for them: the one place that
// names or compares them. The paths that only one window system has (our own X11 message box,
// the X window background, presenting part of the back buffer on X11; the buffer a Wayland
// window needs before it is mapped) are chosen by it, never reached by a native call that
// fails elsewhere. CurrentVideoDriver needs SDL's video subsystem running; before that, or
// without a display, the driver is kNone.
#pragma once

#include <SDL.h>

#include <string_view>

namespace platform {

enum class VideoDriver {
    kNone,
    kX11,
    kWayland,
    kKmsDrm,    // the console's display, without a window system
    kOffscreen, // drawn where nobody sees it
    kDummy,     // drawn nowhere
    kOther,
};

// SDL's name of `driver`; empty for kNone and kOther.
constexpr std::string_view DriverName(VideoDriver driver) {
    switch (driver) {
    case VideoDriver::kX11:
        return "x11";
    case VideoDriver::kWayland:
        return "wayland";
    case VideoDriver::kKmsDrm:
        return "KMSDRM";
    case VideoDriver::kOffscreen:
        return "offscreen";
    case VideoDriver::kDummy:
        return "dummy";
    case VideoDriver::kNone:
    case VideoDriver::kOther:
        break;
    }
    return {};
}

// The driver SDL calls `name` (exactly so); kNone for an empty name.
constexpr VideoDriver DriverNamed(std::string_view name) {
    if (name.empty()) return VideoDriver::kNone;
    for (const VideoDriver driver : {VideoDriver::kX11, VideoDriver::kWayland, VideoDriver::kKmsDrm,
                                     VideoDriver::kOffscreen, VideoDriver::kDummy})
        if (DriverName(driver) == name) return driver;
    return VideoDriver::kOther;
}

// Whether the driver shows something to a user; the others draw where nobody sees it.
constexpr bool ShowsOnScreen(VideoDriver driver) {
    return driver == VideoDriver::kX11 || driver == VideoDriver::kWayland ||
           driver == VideoDriver::kKmsDrm;
}

inline VideoDriver CurrentVideoDriver() {
    const char* name = SDL_GetCurrentVideoDriver();
    return name != nullptr ? DriverNamed(name) : VideoDriver::kNone;
}

inline bool OnX11() {
    return CurrentVideoDriver() == VideoDriver::kX11;
}

inline bool OnWayland() {
    return CurrentVideoDriver() == VideoDriver::kWayland;
}

// Every output of the compositor gone (the last unplugged). SDL 2.26 then takes the first of no
// displays for a window's, and a window taken out of full screen, hidden or destroyed (also at
// SDL_Quit) reads through a null pointer: callers leave the window as it is.
inline bool WaylandWithoutOutputs() {
    return OnWayland() && SDL_GetNumVideoDisplays() == 0;
}

} // namespace platform
