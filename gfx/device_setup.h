// Device set-up and release: the Direct3D object, the format probe, the screen values, the
// presentation parameters and the full-screen device; and giving all of it back.
#pragma once

#include "platform/d3d8/com_ref.h"
#include "platform/d3d8/d3d8.h"
#include "platform/os/os_services.h"

namespace rosette {

// Keeps FD3D if held, else creates it through `direct3DCreate8`; probes FormatCandidates,
// reads the screen size, fills PresentParams and replaces FDevice with a new full-screen
// device on `focusWindow`. Returns E_FAIL without a Direct3D object, else CreateDevice's result.
d3d8::HRESULT InitD3D(d3d8::ComRef<d3d8::IDirect3D8>& FD3D,
                      d3d8::ComRef<d3d8::IDirect3DDevice8>& FDevice, d3d8::HWND focusWindow,
                      const d3d8::Direct3DFactory& direct3DCreate8, os::IOsServices& os);

// Releases the vertex buffer, the device and the Direct3D object, in that order, each once.
void Cleanup(d3d8::ComRef<d3d8::IDirect3D8>& FD3D, d3d8::ComRef<d3d8::IDirect3DDevice8>& FDevice,
             d3d8::ComRef<d3d8::IDirect3DVertexBuffer8>& FVertexBuffer);

} // namespace rosette
