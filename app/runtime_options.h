// The program's switches, read once from the environment by the entry point and handed down:
// the GL runtime's (which kind of context, whether it is reported, the plain swap) and the
// window system's share of them. Each switch is checked the same way: a value that is not
// understood is one line of complaint, and the default is taken.
// The software rasteriser's pool, a setting of the process itself, is not a field here: its
// value (LP_NUM_THREADS) must be in the environment while the GL driver loads and gone again
// after, so the entry point chooses it at that moment, by a small pure function of its own
// (ChooseRasteriserThreads, rasteriser_pool.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/forms/sdl_window_options.h"
#include "platform/gl/device_options.h"

namespace rosette {

struct RuntimeOptions {
    d3d8gl::DeviceOptions device;
    vcl::SdlWindowOptions windows;
    std::vector<std::string> complaints; // one line each, without the program's name
};

// `variable` gives a variable's value, null where it is unset (std::getenv, in the program).
// Empty counts as unset.
RuntimeOptions ReadRuntimeOptions(const std::function<const char*(const char*)>& variable);

} // namespace rosette
