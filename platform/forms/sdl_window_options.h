// What the entry point read for the SDL window system, once, from the program's switches
// (app/runtime_options.h). No SDL here, so that it can be read without the window system.
#pragma once

namespace vcl {

struct SdlWindowOptions {
    // Says on stderr why a window has no OpenGL (the device's context report is asked for).
    bool reportGl = false;
};

} // namespace vcl
