// The draw state the device's calls set on its context, blending and its factors, passed on to
// GL only when it changes; and the clear to a Direct3D colour. Where the colour buffer has alpha
// bits, draws leave them alone and clears set them to one: Direct3D's X formats read back an
// alpha of one. The context must be current for every call.
#pragma once

#include "platform/d3d8/d3d8.h"
#include "platform/gl/gl_api.h"

namespace d3d8gl {

class GlDrawState {
  public:
    // Puts GL in the state a device starts with (no blending, factors ONE and ZERO) and masks
    // the alpha bits of a buffer that has them.
    void SetUp(bool hasAlpha);
    // The state a device starts with again, for a new device on the context.
    void Reset();

    void SetBlending(bool enabled);
    void SetBlendFactors(GLenum src, GLenum dest);
    bool blending() const { return blending_; }
    GLenum srcFactor() const { return srcFactor_; }
    GLenum destFactor() const { return destFactor_; }

    // Fills what the scissor leaves of the bound framebuffer with `color`'s red, green and
    // blue, and alpha one.
    void Clear(d3d8::D3DCOLOR color) const;

  private:
    bool hasAlpha_ = false;
    bool blending_ = false;
    GLenum srcFactor_ = GL_ONE;
    GLenum destFactor_ = GL_ZERO;
};

} // namespace d3d8gl
