/*
 * Checks Direct3D 8 calls against the narrow set this device supports, then turns them into GL
 * state and draws. Calls that reach GL make the context current first and answer D3DERR_DEVICELOST
 * when that fails. Blending goes to the context's draw state, while clears, draws and presents go
 * through the presenter. A draw needs a bound stream, a vertex format and an open scene; Present
 * needs the scene closed.
 */
#include "platform/gl/gl_device.h"

#include <cstdint>

#include "platform/gl/gl_vertex_buffer.h"
#include "platform/gl/screen_vertex.h"

namespace d3d8gl {

using namespace d3d8;

namespace {

// Far beyond any use here, and small enough for the ring's 32-bit offsets.
constexpr UINT kMaxBufferBytes = 64u << 20;

// Indexed directly by the D3DBLEND value, so the entries must keep that enumeration's order.
// ValidBlend keeps the index inside the table.
constexpr GLenum kBlendFactors[] = {
    GL_ZERO,                // unused: factors start at 1
    GL_ZERO,                // D3DBLEND_ZERO
    GL_ONE,                 // D3DBLEND_ONE
    GL_SRC_COLOR,           // D3DBLEND_SRCCOLOR
    GL_ONE_MINUS_SRC_COLOR, // D3DBLEND_INVSRCCOLOR
    GL_SRC_ALPHA,           // D3DBLEND_SRCALPHA
    GL_ONE_MINUS_SRC_ALPHA, // D3DBLEND_INVSRCALPHA
    GL_DST_ALPHA,           // D3DBLEND_DESTALPHA
    GL_ONE_MINUS_DST_ALPHA, // D3DBLEND_INVDESTALPHA
    GL_DST_COLOR,           // D3DBLEND_DESTCOLOR
    GL_ONE_MINUS_DST_COLOR, // D3DBLEND_INVDESTCOLOR
    GL_SRC_ALPHA_SATURATE,  // D3DBLEND_SRCALPHASAT
    GL_SRC_ALPHA,           // D3DBLEND_BOTHSRCALPHA (source; destination overridden)
    GL_ONE_MINUS_SRC_ALPHA, // D3DBLEND_BOTHINVSRCALPHA (likewise)
};

// With `both` the range also takes in the two BOTH factors, which close the enumeration; zero is
// refused either way.
bool ValidBlend(DWORD value, bool both) {
    return value >= D3DBLEND_ZERO &&
           value <= (both ? D3DBLEND_BOTHINVSRCALPHA : D3DBLEND_SRCALPHASAT);
}

// The GL mode of the primitive types this device draws.
bool PrimitiveMode(D3DPRIMITIVETYPE type, GLenum* mode) {
    switch (type) {
    case D3DPT_POINTLIST:
        *mode = GL_POINTS;
        return true;
    case D3DPT_TRIANGLELIST:
        *mode = GL_TRIANGLES;
        return true;
    case D3DPT_TRIANGLESTRIP:
        *mode = GL_TRIANGLE_STRIP;
        return true;
    default:
        return false;
    }
}

// A strip shares vertices, so 2 triangles take 4 vertices where a list takes 6. The result is 64
// bits wide because 1431655766 triangles times 3 would wrap to 2 in 32 bits and slip past the
// caller's bounds check.
std::uint64_t VertexCount(GLenum mode, UINT primitives) {
    switch (mode) {
    case GL_TRIANGLES:
        return std::uint64_t{primitives} * 3;
    case GL_TRIANGLE_STRIP:
        return std::uint64_t{primitives} + 2;
    default:
        return primitives;
    }
}

} // namespace

// The presenter is built from *context_, width and height, so context_ must stay declared before
// it; that order also destroys the presenter first.
GlDevice::GlDevice(std::shared_ptr<GlContext> context, UINT width, UINT height, bool waitForRefresh,
                   bool plainSwap, const FullScreenUse& fullScreen, SDL_Point drawn)
    : context_(std::move(context)), fullScreen_(fullScreen), width_(width), height_(height),
      presenter_(*context_, width, height, waitForRefresh, plainSwap, drawn) {
    context_->MakeCurrent();
    // Vertices are mapped over the device's size, and that onto the pixels drawn.
    glViewport(0, 0, drawn.x, drawn.y);
    context_->programs().SetViewport(static_cast<float>(width_), static_cast<float>(height_));
}

// The body runs before the members go, so context_ still holds the GL context while the stream's
// buffer is released.
GlDevice::~GlDevice() {
    if (stream_ != nullptr) stream_->Release();
    LeaveFullScreen(fullScreen_, FullScreenExit::kInPlace);
}

HRESULT GlDevice::CreateVertexBuffer(UINT length, DWORD, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer8** vertexBuffer) {
    // The result is nulled before the other checks, so the caller never sees a stale pointer after
    // a later failure.
    if (vertexBuffer == nullptr) return D3DERR_INVALIDCALL;
    *vertexBuffer = nullptr;
    // The usage flags are ignored. A format of zero is accepted as well as the one this device
    // draws.
    if (length == 0 || (fvf != 0 && fvf != kScreenVertexFvf) || pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    if (length > kMaxBufferBytes) return D3DERR_OUTOFVIDEOMEMORY;
    if (!context_->MakeCurrent()) return D3DERR_DEVICELOST;
    // Room in the ring is made now, so a shortage fails the creation and not a later draw.
    if (!context_->ring().EnsureCapacity(length)) return D3DERR_OUTOFVIDEOMEMORY;
    // The buffer gets its own share of the context, which lets it outlive the device.
    GlVertexBuffer* buffer = GlVertexBuffer::Create(context_, length);
    if (buffer == nullptr) return E_OUTOFMEMORY;
    *vertexBuffer = buffer;
    return D3D_OK;
}

HRESULT GlDevice::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData,
                                  UINT stride) {
    if (streamNumber != 0) return D3DERR_INVALIDCALL;
    GlVertexBuffer* buffer = nullptr;
    if (streamData != nullptr) {
        buffer = dynamic_cast<GlVertexBuffer*>(streamData);
        // A buffer from another implementation fails the cast, and one made on another context is
        // refused because its GL objects may not exist here.
        if (buffer == nullptr || buffer->context() != context_.get() ||
            stride != kScreenVertexStride)
            return D3DERR_INVALIDCALL;
        // The new reference is taken before the old one is dropped: rebinding the same buffer
        // could otherwise destroy it in between. A null buffer skips this, ignores the stride and
        // just unbinds.
        buffer->AddRef();
    }
    if (stream_ != nullptr) stream_->Release();
    stream_ = buffer;
    return D3D_OK;
}

HRESULT GlDevice::SetVertexShader(DWORD handle) {
    // The handle is a vertex format code, not a compiled shader. Storing it makes vertexShader_
    // nonzero, which DrawPrimitive requires.
    if (handle != kScreenVertexFvf) return D3DERR_INVALIDCALL;
    vertexShader_ = handle;
    // From here the device is set to draw; what it will need compiles while the caller goes
    // on to show the window.
    context_->WarmUpInBackground();
    return D3D_OK;
}

HRESULT GlDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float,
                        DWORD) {
    // There is no depth or stencil buffer to clear, and only whole-target clears are offered.
    if (flags != D3DCLEAR_TARGET || count != 0 || rects != nullptr) return D3DERR_INVALIDCALL;
    if (!context_->MakeCurrent()) return D3DERR_DEVICELOST;
    presenter_.Clear(color);
    return D3D_OK;
}

HRESULT GlDevice::BeginScene() {
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT GlDevice::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

HRESULT GlDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    switch (state) {
    case D3DRS_ALPHABLENDENABLE:
        if (value != FALSE && value != TRUE) return D3DERR_INVALIDCALL;
        if (!context_->MakeCurrent()) return D3DERR_DEVICELOST;
        context_->state().SetBlending(value == TRUE);
        return D3D_OK;
    case D3DRS_SRCBLEND:
        if (!ValidBlend(value, true)) return D3DERR_INVALIDCALL;
        srcBlend_ = static_cast<D3DBLEND>(value);
        break;
    case D3DRS_DESTBLEND:
        // The BOTH factors are set through the source factor only.
        if (!ValidBlend(value, false)) return D3DERR_INVALIDCALL;
        destBlend_ = static_cast<D3DBLEND>(value);
        break;
    default:
        return D3DERR_INVALIDCALL;
    }
    if (!context_->MakeCurrent()) return D3DERR_DEVICELOST;
    ApplyBlendFactors();
    return D3D_OK;
}

// Both factors are worked out again on a change to either. A BOTH source overrides the destination
// only here, leaving destBlend_ as set, so a later ordinary source brings the caller's destination
// back.
void GlDevice::ApplyBlendFactors() {
    const GLenum src = kBlendFactors[srcBlend_];
    GLenum dest = kBlendFactors[destBlend_];
    if (srcBlend_ == D3DBLEND_BOTHSRCALPHA) dest = GL_ONE_MINUS_SRC_ALPHA;
    if (srcBlend_ == D3DBLEND_BOTHINVSRCALPHA) dest = GL_SRC_ALPHA;
    context_->state().SetBlendFactors(src, dest);
}

HRESULT GlDevice::DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex,
                                UINT primitiveCount) {
    if (!inScene_ || stream_ == nullptr || vertexShader_ == 0) return D3DERR_INVALIDCALL;
    GLenum mode = GL_POINTS;
    if (!PrimitiveMode(primitiveType, &mode)) return D3DERR_INVALIDCALL;
    // Must come before the count: a strip of zero triangles would otherwise be taken as 2
    // vertices.
    if (primitiveCount == 0) return D3D_OK;
    const std::uint64_t vertices = VertexCount(mode, primitiveCount);
    // Compares the byte just past the last vertex with the buffer's length. A strip of 2 triangles
    // from vertex 4 uses vertices 4 to 7, so the buffer must hold 8 strides. Passing this also
    // bounds the count by the buffer's size, so the narrowing to UINT below loses nothing.
    const std::uint64_t end = (std::uint64_t{startVertex} + vertices) * kScreenVertexStride;
    if (end > stream_->length()) return D3DERR_INVALIDCALL;
    if (!context_->MakeCurrent()) return D3DERR_DEVICELOST;
    // A point has the colour of its one vertex however it is shaded.
    const bool oneColor =
        mode == GL_POINTS || stream_->OneColor(startVertex, static_cast<UINT>(vertices));
    if (!presenter_.Draw(*stream_, mode, startVertex, static_cast<UINT>(vertices), oneColor))
        return D3DERR_DRIVERINTERNALERROR;
    return D3D_OK;
}

HRESULT GlDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                          const RGNDATA* dirtyRegion) {
    // A full-screen swap shows the whole back buffer on the device's own window.
    if (sourceRect != nullptr || destRect != nullptr || destWindowOverride != 0 ||
        dirtyRegion != nullptr || inScene_)
        return D3DERR_INVALIDCALL;
    if (!context_->MakeCurrent()) return D3DERR_DEVICELOST;
    presenter_.Present();
    return D3D_OK;
}

} // namespace d3d8gl
