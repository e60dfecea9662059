// Where a context without clip control draws: a texture of the back buffer's bits that holds
// Direct3D's rows in GL's order (row y at GL row y), copied into the window's back buffer
// turned over, texel for pixel. Flipping y in the vertex shader instead would turn the
// driver's tie-breaking for edges through pixel centres over with it: horizontal edges on a
// row of centres would take the bottom edge's pixels and leave the top edge's. Drawn this
// way, the driver's rule in its own rows is Direct3D's top-left rule on screen, as clip
// control makes it.
#pragma once

#include <optional>
#include <span>

#include "platform/d3d8/d3d8.h"
#include "platform/gl/frame_record.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_context_kind.h"

namespace d3d8gl {

struct ColorBits;
class GlContext;

class FlipTarget {
  public:
    // Made on the current context at width x height; false, with nothing left made, where the
    // context has no framebuffer objects or cannot draw into a texture of exactly `bits`.
    // Leaves the target bound for drawing. `report`: why not, on stderr too.
    bool Create(const ContextKindInfo& kind, const ContextCaps& caps, ColorBits bits, int width,
                int height, bool report);
    // With the context current.
    void Destroy();
    bool Made() const { return framebuffer_ != 0; }
    GLint alphaBits() const { return alphaBits_; }
    GLuint framebuffer() const { return framebuffer_; }

    // Draws the rectangles (the device's pixels, rows from the top) of the target into the
    // framebuffer bound now, opaque, turned over. Binds a program, texture and vertices of its
    // own; the caller puts its own back.
    void CopyTo(std::span<const PixelRect> rects) const;

  private:
    GLuint framebuffer_ = 0;
    GLuint texture_ = 0;
    GLuint program_ = 0;
    GLuint corners_ = 0;
    GLuint vertexArray_ = 0;
    GLint rectUniform_ = -1;
    GLint alphaBits_ = 0;
    int width_ = 0, height_ = 0;
};

// The rectangles (the device's pixels, rows from the top) of the frame drawn in the flip target
// of `context`, into the window's back buffer, cleared first to `clearFirst` where given; the
// context's draw state, program and vertices are left as they were. Only with a flip target.
void CopyToWindow(GlContext& context, std::span<const PixelRect> rects,
                  std::optional<d3d8::D3DCOLOR> clearFirst);

} // namespace d3d8gl
