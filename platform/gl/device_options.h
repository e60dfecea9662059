// What the entry point read for the GL runtime, once, from the program's switches: handed to
// CreateDirect3D and from there to every context and presenter it makes. The default tries
// every kind of context silently and takes the recording paths where they can be taken.
#pragma once

#include "platform/gl/gl_context_kind.h"

namespace d3d8gl {

struct DeviceOptions {
    ContextChoice context;
    // Every whole frame drawn and swapped, also where only the changes would be (a driver
    // whose partial copies go wrong).
    bool plainSwap = false;
};

} // namespace d3d8gl
