/*
 * Probes a display format, reads the screen size and creates the full-screen device from both. The
 * results go into shared state that outlasts the call (ChosenFormat, the screen values,
 * PresentParams) and stay there even if creation fails. Cleanup drops only the references.
 */
#include "gfx/device_setup.h"

#include "scene/scene_state.h"

namespace rosette {

using namespace d3d8;

HRESULT InitD3D(ComRef<IDirect3D8>& FD3D, ComRef<IDirect3DDevice8>& FDevice, HWND focusWindow,
                const Direct3DFactory& direct3DCreate8, os::IOsServices& os) {
    if (!FD3D && direct3DCreate8) FD3D.Attach(direct3DCreate8(D3D_SDK_VERSION));
    if (!FD3D) return E_FAIL;

    // No accepted format keeps the previous pick (D3DFMT_UNKNOWN at first), and creation
    // goes ahead with it.
    for (const D3DFORMAT format : FormatCandidates) {
        // The first accepted format wins, so the order of FormatCandidates is the order of
        // preference.
        if (SUCCEEDED(
                FD3D->CheckDeviceType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, format, format, FALSE))) {
            ChosenFormat = format;
            break;
        }
    }

    ScreenWidth = os.GetSystemMetrics(os::SM_CXSCREEN);
    ScreenHeight = os.GetSystemMetrics(os::SM_CYSCREEN);
    CenterX = ScreenWidth / 2;
    CenterY = ScreenHeight / 2;

    PresentParams = {};
    PresentParams.BackBufferWidth = static_cast<UINT>(ScreenWidth);
    PresentParams.BackBufferHeight = static_cast<UINT>(ScreenHeight);
    PresentParams.BackBufferFormat = ChosenFormat;
    PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    PresentParams.Windowed = FALSE;

    // Out() releases a device already held before CreateDevice runs, so a failed call does not
    // leave the old one in place.
    return FD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, focusWindow,
                              D3DCREATE_SOFTWARE_VERTEXPROCESSING, &PresentParams, FDevice.Out());
}

// Resetting an empty reference does nothing, so this also works after a failed InitD3D or a second
// time.
void Cleanup(ComRef<IDirect3D8>& FD3D, ComRef<IDirect3DDevice8>& FDevice,
             ComRef<IDirect3DVertexBuffer8>& FVertexBuffer) {
    FVertexBuffer.Reset();
    FDevice.Reset();
    FD3D.Reset();
}

} // namespace rosette
