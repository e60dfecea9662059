/*
 * Draws one frame as a fixed sequence in which later shapes cover earlier ones: the stars lie
 * under the square and both lie under the blended rosette. The square and the rosette have their
 * shared vertex arrays recomputed just before upload, while the stars are uploaded as they stand.
 * All three overwrite the same buffer from offset 0, so each shape must be drawn before the next
 * one is uploaded.
 */
#include "gfx/render.h"

#include <cstring>

#include "scene/animation.h"
#include "scene/scene_state.h"

namespace rosette {

using namespace d3d8;

namespace {

// The byte count is sizeof(Array), so Array must hold its elements inside itself, as std::array
// does; a std::vector would give only the size of its header. DrawPrimitive reads the stream
// already bound to the device, not the buffer argument, so both must be the same buffer.
template <class Array>
HRESULT UploadAndDraw(IDirect3DDevice8* device, IDirect3DVertexBuffer8* buffer, const Array& src,
                      D3DPRIMITIVETYPE type, UINT primitiveCount) {
    if (buffer == nullptr) return E_FAIL;
    constexpr UINT bytes = sizeof(Array);
    BYTE* data = nullptr;
    HRESULT hr = buffer->Lock(0, bytes, &data, 0);
    if (FAILED(hr)) return hr;
    std::memcpy(data, src.data(), bytes);
    hr = buffer->Unlock();
    if (FAILED(hr)) return hr;
    return device->DrawPrimitive(type, 0, primitiveCount);
}

} // namespace

HRESULT DrawStars(IDirect3DDevice8* FDevice, IDirect3DVertexBuffer8* FVertexBuffer) {
    return UploadAndDraw(FDevice, FVertexBuffer, StarVertices, D3DPT_POINTLIST, kStarCount);
}

HRESULT DrawSquare(IDirect3DDevice8* FDevice, IDirect3DVertexBuffer8* FVertexBuffer, float X,
                   float Y) {
    SquareGeometry(X, Y);
    // A strip of n triangles uses n + 2 vertices, so 2 triangles read 4.
    return UploadAndDraw(FDevice, FVertexBuffer, SquareVertices, D3DPT_TRIANGLESTRIP, 2);
}

HRESULT DrawRosette(IDirect3DDevice8* FDevice, IDirect3DVertexBuffer8* FVertexBuffer) {
    RosetteGeometry();
    return UploadAndDraw(FDevice, FVertexBuffer, RosetteVertices, D3DPT_TRIANGLELIST,
                         kRosetteVertexCount / 3);
}

HRESULT Render(IDirect3DDevice8* FDevice, IDirect3DVertexBuffer8* FVertexBuffer) {
    if (FDevice == nullptr) return E_FAIL;

    HRESULT hr = FDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 0.0f, 0);
    if (FAILED(hr)) return hr;
    hr = FDevice->BeginScene();
    if (FAILED(hr)) return hr;

    hr = DrawStars(FDevice, FVertexBuffer);
    if (FAILED(hr)) return hr;
    hr = DrawSquare(FDevice, FVertexBuffer, static_cast<float>(CenterX),
                    static_cast<float>(CenterY));
    if (FAILED(hr)) return hr;

    // Each result is source * alpha + destination * (1 - alpha), so the shapes beneath must
    // already be drawn. Blending goes off again afterwards because the device keeps the state into
    // the next frame's stars and square.
    FDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    FDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    FDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    hr = DrawRosette(FDevice, FVertexBuffer);
    if (FAILED(hr)) return hr;
    FDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);

    hr = FDevice->EndScene();
    if (FAILED(hr)) return hr;
    return FDevice->Present(nullptr, nullptr, 0, nullptr);
}

} // namespace rosette
