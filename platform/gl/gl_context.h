// The GL context that a device shares with its vertex buffers: made on the device's SDL window
// (the best kind the system offers, gl_context_kind.h), checked to be the kind asked for with the
// format's colour bits, set to draw with Direct3D's pixel rules, and made current on demand. It
// holds the parts that draw on it: the programs (gl_programs.h), the draw state
// (gl_draw_state.h), the upload ring (gl_upload_ring.h) and, for a while after it is set up, the
// warm-up that borrows it (gl_warm_up.h). The device and each of its buffers keep it by
// shared_ptr, so that any release order is safe and no reference runs back to the device; the
// last of them deletes the GL objects and the context. It holds its own references on SDL's video
// subsystem and GL library for as long as it lives.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>

#include "platform/d3d8/d3d8.h"
#include "platform/gl/flip_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_context_kind.h"
#include "platform/gl/gl_draw_state.h"
#include "platform/gl/gl_programs.h"
#include "platform/gl/gl_upload_ring.h"
#include "platform/gl/gl_warm_up.h"

namespace d3d8gl {

struct ColorBits {
    int red, green, blue;
};

class GlContext {
  public:
    // A current context on `window` whose colour buffer has exactly `bits` and no alpha, depth
    // or stencil, with the flat program, vertex layout and ring made; null and *hr set otherwise.
    // Of the kind `choice` forces, or else of the first kind in ContextOrder() that can be
    // made; each kind tried, and the one taken, said on stderr where the choice asks for it.
    // Set up for a device of width x height.
    static std::shared_ptr<GlContext> Create(SDL_Window* window, ColorBits bits, int width,
                                             int height, const ContextChoice& choice,
                                             d3d8::HRESULT* hr);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // The window, looked up by its id: null once it has been destroyed.
    SDL_Window* Window() const { return SDL_GetWindowFromID(windowId_); }
    std::uint32_t windowId() const { return windowId_; }

    // Makes this context current if it is not, first taking it back from the warm-up; false
    // when its window is gone.
    bool MakeCurrent();

    // Whether the colour buffer was asked for with `bits`.
    bool Has(ColorBits bits) const {
        return bits.red == bits_.red && bits.green == bits_.green && bits.blue == bits_.blue;
    }
    // The colour buffer's bits, as Create was asked for and found them.
    ColorBits bits() const { return bits_; }
    // The colour buffer has alpha bits, which draws leave alone and clears set to one.
    bool HasAlpha() const { return alphaBits_ > 0; }
    // For a new device taking over the context of one that has gone: current, with the draw
    // state a device starts with. False when it cannot be made current.
    bool ResetForDevice();

    // Lends the context to the warm-up (gl_warm_up.h), once per context.
    void WarmUpInBackground();

    ContextKind kind() const { return kind_; }
    // Pixel centres at integer coordinates and the top-left rule come from glClipControl.
    // Without it the device draws into a flip target (flip_target.h), whose rows run upside
    // down, and Present copies the frame to the window's back buffer: only then, and only
    // through CopyToWindow (flip_target.h), does anything reach the back buffer.
    bool hasClipControl() const { return caps_.clipControl; }
    bool DrawsUpsideDown() const { return flip_.Made(); }
    const FlipTarget& flip() const { return flip_; }

    GlPrograms& programs() { return programs_; }
    GlDrawState& state() { return state_; }
    const GlDrawState& state() const { return state_; }
    GlUploadRing& ring() { return ring_; }

  private:
    GlContext(std::uint32_t windowId, SDL_GLContext context, ContextKind kind, bool report);
    static std::shared_ptr<GlContext> Create(SDL_Window* window, ColorBits bits, int width,
                                             int height, ContextKind kind, bool report,
                                             d3d8::HRESULT* hr);
    bool SetUp(ColorBits bits, int width, int height, d3d8::HRESULT* hr);

    std::uint32_t windowId_;
    SDL_GLContext context_;
    ContextKind kind_;
    bool report_; // its problems on stderr too
    ContextCaps caps_;
    FlipTarget flip_;
    GLint alphaBits_ = 0;
    ColorBits bits_{};
    GlPrograms programs_;
    GlDrawState state_;
    GlUploadRing ring_;
    // Last: it borrows the parts above.
    GlWarmUp warmUp_;
};

} // namespace d3d8gl
