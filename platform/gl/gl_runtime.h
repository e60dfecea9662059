// The real Direct3D-8-style runtime: the entry point of a device implementation over OpenGL 3.3
// core on an SDL2 window. Callers see only the interfaces of platform/d3d8.
#pragma once

#include "platform/d3d8/d3d8.h"
#include "platform/gl/device_options.h"

namespace d3d8gl {

// A new IDirect3D8 reference when `sdkVersion` is 120 and SDL's video subsystem reaches a real
// display (the object holds a reference on that subsystem until its last Release); else null.
// Its devices follow `options`.
d3d8::IDirect3D8* CreateDirect3D(d3d8::UINT sdkVersion, const DeviceOptions& options);

// The same with the default options, as a PFN_Direct3DCreate8.
d3d8::IDirect3D8* Direct3DCreate8(d3d8::UINT sdkVersion);

} // namespace d3d8gl
