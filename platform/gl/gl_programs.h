// The device's programs over the screen vertex on its context: flat colour, linked at set-up,
// and smooth, linked at the first draw that needs it (each program costs the driver memory, and
// its first draw a compile). It keeps which one is bound and hands both the size in pixels that
// vertex positions are mapped over. The context must be current for every call.
#pragma once

#include "platform/gl/gl_api.h"
#include "platform/gl/gl_context_kind.h"

namespace d3d8gl {

class GlPrograms {
  public:
    // How the colour runs across a primitive. Flat gives the same pixels as smooth when all
    // vertices of a draw have one colour, and costs llvmpipe less per pixel.
    enum class Shading { kSmooth, kFlat };

    // Links the flat program and binds it; false when it cannot be linked. `flipY`: neither
    // clip control nor a flip target, so y is flipped in the shader. `report`: a program that
    // cannot be linked is said on stderr too.
    bool Create(ContextKind kind, const ContextCaps& caps, bool flipY, bool report);
    void Destroy();

    // Binds that program if it is not bound yet, linking it first if it is not there yet; false
    // when it cannot be linked.
    bool Use(Shading shading);
    // Links that program if it is not there yet, without binding it; false when it cannot be.
    bool Prepare(Shading shading);
    Shading bound() const { return shading_; }
    // Binds the bound program again, after something else was bound (the flip target's copy).
    void Rebind() const;

    void SetViewport(float width, float height);
    // Whether the last device drew at that size. The driver reads the window's size when the
    // context is first bound and after a swap, which the damage path never makes: a context
    // serves a new device only at the old one's size.
    bool ViewportIs(float width, float height) const {
        return width == viewportWidth_ && height == viewportHeight_;
    }

  private:
    struct Program {
        GLuint name = 0;
        GLint viewport = -1;
    };
    bool Ensure(Shading shading);
    GLuint NameOf(Shading shading) const { return programs_[static_cast<int>(shading)].name; }

    ContextKind kind_ = ContextKind::kGl33Core;
    ContextCaps caps_;
    bool flipY_ = false;
    bool report_ = false;
    Program programs_[2]; // by Shading; 0 until first needed
    Shading shading_ = Shading::kFlat;
    float viewportWidth_ = 0, viewportHeight_ = 0;
};

// Lets the driver drop what it keeps for compiling more shaders, and the heap give back the
// pages that frees.
void ReleaseShaderCompiler(const ContextCaps& caps);

} // namespace d3d8gl
