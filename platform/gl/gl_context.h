// The GL side that a device shares with its vertex buffers: the GL context on the device's SDL
// window (the best kind the system offers, gl_context_kind.h), the programs (flat colour, and
// smooth once a draw needs it) and the vertex layout for pre-transformed coloured vertices, and the
// upload ring that every Unlock writes into. The device and each of its buffers keep it by
// shared_ptr, so that any release order is safe and no reference runs back to the device; the last
// of them deletes the GL objects and the context. It holds its own references on SDL's video
// subsystem and GL library for as long as it lives, and for a while after it is set up it may lend
// the context to a thread of its own (see WarmUpInBackground).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/d3d8/d3d8.h"
#include "platform/gl/flip_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_context_kind.h"
#include "platform/gl/upload_ring.h"

namespace d3d8gl {

struct ColorBits {
    int red, green, blue;
};

class GlContext {
  public:
    // A current context on `window` whose colour buffer has exactly `bits` and no alpha, depth
    // or stencil, with the flat program, vertex layout and ring made; null and *hr set otherwise.
    // Of the kind CurrentContextChoice() forces, or else of the first kind in ContextOrder()
    // that can be made.
    // Set up for a device of width x height.
    static std::shared_ptr<GlContext> Create(SDL_Window* window, ColorBits bits, int width,
                                             int height, d3d8::HRESULT* hr);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // The window, looked up by its id: null once it has been destroyed.
    SDL_Window* Window() const { return SDL_GetWindowFromID(windowId_); }
    std::uint32_t WindowId() const { return windowId_; }

    // Makes this context current if it is not, first taking it back from the warm-up; false
    // when its window is gone.
    bool MakeCurrent();

    // Whether the colour buffer was asked for with `bits`.
    bool Has(ColorBits bits) const {
        return bits.red == bits_.red && bits.green == bits_.green && bits.blue == bits_.blue;
    }
    // For a new device taking over the context of one that has gone: current, with the draw
    // state a device starts with (no blending, factors ONE and ZERO). False when it cannot be
    // made current.
    bool ResetForDevice();

    // llvmpipe compiles the code for a state at the first draw in it, which would hold up the
    // first frame by tens of milliseconds. This draws, on a thread of its own, a triangle with
    // no area in each state a first frame usually needs (one colour, opaque or alpha-blended),
    // while the caller goes on with work that needs no GL, such as showing the window. The
    // context is lent to that thread until the next MakeCurrent, which waits for it; every X
    // call of the thread happens while the caller waits. Once per context; nothing is drawn.
    void WarmUpInBackground();

    ContextKind Kind() const { return kind_; }
    const ContextCaps& Caps() const { return caps_; }
    // Pixel centres at integer coordinates and the top-left rule come from glClipControl.
    // Without it the device draws into a flip target (flip_target.h), whose rows run upside
    // down, and Present copies the frame to the window's back buffer: only then, and only
    // through CopyToWindow, does anything reach the back buffer.
    bool HasClipControl() const { return clipControl_; }
    bool DrawsUpsideDown() const { return flip_.Made(); }
    // The rectangles (the device's pixels, rows from the top) of the frame drawn, into the
    // window's back buffer, cleared first to `clearFirst` where given; the draw state is left
    // as it was.
    void CopyToWindow(std::span<const PixelRect> rects, std::optional<d3d8::D3DCOLOR> clearFirst);

    // Vertex sources other than the ring (the presenter's): a vertex array for `buffer` where
    // the context has them (0 where not), and binding `buffer` for drawing and for
    // GL_ARRAY_BUFFER uploads; BindRing goes back to the ring, which draws and uploads expect.
    GLuint MakeVertexArray(GLuint buffer) const;
    void BindVertices(GLuint buffer, GLuint vertexArray) const;
    void BindRing() const;
    // The size in pixels that vertex positions are mapped over, for every program.
    void SetViewport(float width, float height);
    // Whether the last device drew at that size. The driver reads the window's size when the
    // context is first bound and after a swap, which the damage path never makes: a context
    // serves a new device only at the old one's size.
    bool ViewportIs(float width, float height) const {
        return width == viewportWidth_ && height == viewportHeight_;
    }

    // How the colour runs across a primitive. Flat gives the same pixels as smooth when all
    // vertices of a draw have one colour, and costs llvmpipe less per pixel.
    enum class Shading { kSmooth, kFlat };
    // Binds that program if it is not bound yet, linking it first if it is not there yet; false
    // when it cannot be linked.
    bool UseShading(Shading shading);
    // Links that program if it is not there yet, without binding it; false when it cannot be.
    bool PrepareShading(Shading shading);
    // Blending and its factors, passed on to GL only when they change.
    void SetBlending(bool enabled);
    void SetBlendFactors(GLenum src, GLenum dest);
    bool Blending() const { return blending_; }
    GLenum SrcFactor() const { return srcFactor_; }
    GLenum DestFactor() const { return destFactor_; }
    // The colour buffer has alpha bits, which draws leave alone and clears set to one.
    bool HasAlpha() const { return alphaBits_ > 0; }
    // The colour buffer's bits, as Create was asked for and found them.
    ColorBits Bits() const { return bits_; }

    // A range of the ring for `bytes` that no issued draw reads; orphans the GL buffer when the
    // ring starts over. The context must be current.
    UploadRing::Slot Reserve(std::uint32_t bytes);
    std::uint64_t Generation() const { return ring_.generation(); }
    // Writes without waiting for the rasteriser: only into ranges from Reserve that no draw
    // has read yet. False when the buffer cannot be mapped.
    bool Write(std::uint32_t offset, const void* data, std::uint32_t bytes);
    // Grows the ring (fresh storage, a new generation) so that several frames of uploads of a
    // buffer of `bufferBytes` fit; false if the storage cannot be had.
    bool EnsureCapacity(std::uint32_t bufferBytes);

  private:
    GlContext(std::uint32_t windowId, SDL_GLContext context, ContextKind kind);
    static std::shared_ptr<GlContext> Create(SDL_Window* window, ColorBits bits, int width,
                                             int height, ContextKind kind, d3d8::HRESULT* hr);
    bool SetUp(ColorBits bits, int width, int height, d3d8::HRESULT* hr);
    // Points the bound attributes at pre-transformed coloured vertices in the buffer bound to
    // GL_ARRAY_BUFFER.
    void SetVertexLayout() const;
    bool EnsureProgram(Shading shading);
    // Lets the driver drop what it keeps for compiling more shaders, and the heap give back
    // the pages that frees.
    void ReleaseCompiler();
    static int SDLCALL WarmUp(void* self);
    void DrawWarmUp();
    void TakeBackFromWarmUp();

    std::uint32_t windowId_;
    SDL_GLContext context_;
    ContextKind kind_;
    ContextCaps caps_;
    bool clipControl_ = false;
    FlipTarget flip_;
    bool flipY_ = false; // neither clip control nor a flip target: y flipped in the shader
    struct Program {
        GLuint name = 0;
        GLint viewport = -1;
    };
    Program programs_[2]; // by Shading; 0 until first needed
    Shading shading_ = Shading::kFlat;
    float viewportWidth_ = 0, viewportHeight_ = 0;
    bool blending_ = false;
    GLenum srcFactor_ = GL_ONE;
    GLenum destFactor_ = GL_ZERO;
    GLuint vertexArray_ = 0;
    GLuint ringBuffer_ = 0;
    GLint alphaBits_ = 0;
    ColorBits bits_{};
    UploadRing ring_;

    // The warm-up's thread while it holds the context; `bound` is posted once it has made the
    // context current (`lent` tells whether it could), `back` tells it to give it up again.
    struct WarmUpThread {
        SDL_Window* window = nullptr;
        SDL_Thread* thread = nullptr;
        SDL_sem* bound = nullptr;
        SDL_sem* back = nullptr;
        bool lent = false;
    };
    WarmUpThread warmUp_;
    bool warmedUp_ = false;
};

} // namespace d3d8gl
