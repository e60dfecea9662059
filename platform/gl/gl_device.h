// The full-screen device over OpenGL: owns its window's full-screen use from creation
// to its last Release, and draws pre-transformed coloured vertices from stream 0 with
// Direct3D's pixel rules. It holds a reference on the buffer bound to stream 0; the GL context
// it shares with its buffers goes with the last of them.
#pragma once

#include <memory>

#include "platform/d3d8/d3d8.h"
#include "platform/gl/full_screen.h"
#include "platform/gl/gl_context.h"
#include "platform/gl/gl_presenter.h"
#include "platform/gl/ref_counted.h"

namespace d3d8gl {

class GlVertexBuffer;

class GlDevice final : public RefCounted<d3d8::IDirect3DDevice8> {
  public:
    // Takes over a context that is current and a window already in full-screen use at
    // width x height, which it gives back when it goes; `waitForRefresh` as the presentation
    // interval asks; `plainSwap` as the presenter takes it. The picture fills `drawn` pixels of
    // the window: width x height, or fewer (a window of another program smaller than the screen
    // asked for), scaled down into them, points staying one pixel.
    GlDevice(std::shared_ptr<GlContext> context, d3d8::UINT width, d3d8::UINT height,
             bool waitForRefresh, bool plainSwap, const FullScreenUse& fullScreen, SDL_Point drawn);

    d3d8::HRESULT CreateVertexBuffer(d3d8::UINT length, d3d8::DWORD usage, d3d8::DWORD fvf,
                                     d3d8::D3DPOOL pool,
                                     d3d8::IDirect3DVertexBuffer8** vertexBuffer) override;
    d3d8::HRESULT SetStreamSource(d3d8::UINT streamNumber, d3d8::IDirect3DVertexBuffer8* streamData,
                                  d3d8::UINT stride) override;
    d3d8::HRESULT SetVertexShader(d3d8::DWORD handle) override;
    d3d8::HRESULT Clear(d3d8::DWORD count, const d3d8::D3DRECT* rects, d3d8::DWORD flags,
                        d3d8::D3DCOLOR color, float z, d3d8::DWORD stencil) override;
    d3d8::HRESULT BeginScene() override;
    d3d8::HRESULT EndScene() override;
    d3d8::HRESULT SetRenderState(d3d8::D3DRENDERSTATETYPE state, d3d8::DWORD value) override;
    d3d8::HRESULT DrawPrimitive(d3d8::D3DPRIMITIVETYPE primitiveType, d3d8::UINT startVertex,
                                d3d8::UINT primitiveCount) override;
    d3d8::HRESULT Present(const d3d8::RECT* sourceRect, const d3d8::RECT* destRect,
                          d3d8::HWND destWindowOverride, const d3d8::RGNDATA* dirtyRegion) override;

    const GlPresenter& presenter() const { return presenter_; }
    const GlContext& context() const { return *context_; }

  private:
    // Gives the display back and lets go of the stream's buffer.
    ~GlDevice() override;
    void ApplyBlendFactors();

    std::shared_ptr<GlContext> context_;
    FullScreenUse fullScreen_;
    d3d8::UINT width_;
    d3d8::UINT height_;
    GlPresenter presenter_;
    bool inScene_ = false;
    GlVertexBuffer* stream_ = nullptr; // one reference held
    d3d8::DWORD vertexShader_ = 0;
    d3d8::D3DBLEND srcBlend_ = d3d8::D3DBLEND_ONE;
    d3d8::D3DBLEND destBlend_ = d3d8::D3DBLEND_ZERO;
};

} // namespace d3d8gl
