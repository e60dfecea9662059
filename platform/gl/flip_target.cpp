/*
 * Keeps an off-screen texture, wrapped in a framebuffer object, with exactly the window's red,
 * green and blue bits, and copies rectangles of it into another framebuffer with a small shader
 * program. Create builds the texture, framebuffer, program and corner buffer in that order and has
 * to succeed before CopyTo can draw. CopyTo only binds and draws; CopyToWindow wraps it with the
 * switch to the window's framebuffer and puts the context's blending, culling, program and
 * vertices back afterwards.
 */
#include "platform/gl/flip_target.h"

#include "platform/gl/gl_context.h"
#include "platform/gl/gl_shader.h"
#include "platform/gl/gl_shader_sources.h"

namespace d3d8gl {

namespace {

struct TextureFormat {
    GLint internal;
    GLenum format, type;
};

// A texture of the window's bits. OpenGL ES takes unsized formats named by their data; the
// 5-5-5 and 10-bit ones come with alpha bits, which draws leave at one as they do for a window
// buffer with alpha.
bool FormatFor(const ContextKindInfo& kind, ColorBits bits, TextureFormat* f) {
    // All three colour sizes have to match, so bits such as 8/8/6 fall through to false.
    const auto is = [&](int r, int g, int b) {
        return bits.red == r && bits.green == g && bits.blue == b;
    };
    if (is(8, 8, 8)) {
        *f = {kind.es ? GL_RGB : GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE};
    } else if (is(5, 6, 5)) {
        *f = {kind.es ? GL_RGB : GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    } else if (is(5, 5, 5)) {
        *f = {kind.es ? GL_RGBA : GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1};
    } else if (is(10, 10, 10) && (!kind.es || kind.major >= 3)) {
        *f = {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV};
    } else {
        return false;
    }
    return true;
}

} // namespace

bool FlipTarget::Create(const ContextKindInfo& kind, const ContextCaps& caps, ColorBits bits,
                        int width, int height, bool report) {
    // Tested before anything is generated, so this early return has nothing to delete.
    TextureFormat format{};
    if (!caps.framebuffers || !FormatFor(kind, bits, &format)) return false;
    width_ = width;
    height_ = height;
    // Old errors would otherwise make the glGetError test below reject a good target.
    gl::ClearErrors();
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // The default minifying filter reads mipmaps, and with only level 0 given the texture would be
    // incomplete. Nearest also keeps the copy free of blending between neighbouring texels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, format.internal, width, height, 0, format.format, format.type,
                 nullptr);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    // A driver may store another size than the internal format names, so the bits it really gave
    // are read back while the framebuffer is still bound.
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    const gl::FramebufferBits got =
        gl::ColorBitsOf(kind.core, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    alphaBits_ = got.alpha;
    static const char* const kAttributes[] = {"corner", nullptr};
    // The program is built only if the framebuffer is complete and its bits match. In all other
    // cases program_ stays 0, so the one test below catches those failures together with a failed
    // build.
    if (complete && got.red == bits.red && got.green == bits.green && got.blue == bits.blue)
        program_ = BuildProgram(kind, caps, "", "", kFlipCopyVertexShader, kFlipCopyFragmentShader,
                                kAttributes, report);
    if (program_ == 0 || glGetError() != GL_NO_ERROR) {
        ContextProblem(report, "no %d/%d/%d-bit texture to draw into (complete %d, %d/%d/%d bits)",
                       bits.red, bits.green, bits.blue, complete, got.red, got.green, got.blue);
        // The window's framebuffer is bound again before Destroy deletes whatever was made so far.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        Destroy();
        return false;
    }
    glUseProgram(program_);
    // Uniforms go to the program in use, hence glUseProgram first. The sampler reads texture unit
    // 0.
    glUniform1i(glGetUniformLocation(program_, "image"), 0);
    rectUniform_ = glGetUniformLocation(program_, "rect");
    // The corners of a unit square in triangle-strip order: (0,0), (1,0), (0,1), (1,1). They serve
    // every rectangle, as only the rect uniform changes between draws.
    const float corners[] = {0, 0, 1, 0, 0, 1, 1, 1};
    glGenBuffers(1, &corners_);
    glBindBuffer(GL_ARRAY_BUFFER, corners_);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    // glVertexAttribPointer records the buffer bound at the time, so corners_ has to be bound
    // already. Without vertex arrays CopyTo sets the attribute itself each time.
    if (caps.vertexArrays) {
        glGenVertexArrays(1, &vertexArray_);
        glBindVertexArray(vertexArray_);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindVertexArray(0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    return true;
}

// Names that are still 0 are skipped, so this also clears up after a Create that stopped halfway.
// The reset to default fields makes Made() false and a second call harmless.
void FlipTarget::Destroy() {
    if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
    if (corners_ != 0) glDeleteBuffers(1, &corners_);
    if (program_ != 0) glDeleteProgram(program_);
    if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
    if (texture_ != 0) glDeleteTextures(1, &texture_);
    *this = FlipTarget{};
}

// The caller binds the destination first; it must not be this target's own framebuffer, whose
// texture is being read here.
void FlipTarget::CopyTo(std::span<const PixelRect> rects) const {
    glUseProgram(program_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glBindBuffer(GL_ARRAY_BUFFER, corners_);
    if (vertexArray_ != 0) {
        glBindVertexArray(vertexArray_);
    } else {
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    // Edges become fractions of the target: in a 640 x 480 target, left 160 gives 0.25 and top 120
    // gives 0.25.
    const auto w = static_cast<float>(width_), h = static_cast<float>(height_);
    for (const PixelRect& r : rects) {
        if (r.Empty()) continue;
        glUniform4f(rectUniform_, static_cast<float>(r.left) / w, static_cast<float>(r.top) / h,
                    static_cast<float>(r.right) / w, static_cast<float>(r.bottom) / h);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
}

void CopyToWindow(GlContext& context, std::span<const PixelRect> rects,
                  std::optional<d3d8::D3DCOLOR> clearFirst) {
    GlDrawState& state = context.state();
    // Read before blending is switched off, so that the caller's setting can be put back at the
    // end.
    const bool blending = state.blending();
    state.SetBlending(false);
    // Culling could drop the strip, depending on which way round it lands, so it is off for the
    // copy.
    glDisable(GL_CULL_FACE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Has to follow the bind above: before it, the clear would wipe the frame in the flip target
    // instead of the window.
    if (clearFirst) state.Clear(*clearFirst);
    context.flip().CopyTo(rects);
    glBindFramebuffer(GL_FRAMEBUFFER, context.flip().framebuffer());
    // Switched on without asking, because GlContext::SetUp leaves culling enabled.
    glEnable(GL_CULL_FACE);
    state.SetBlending(blending);
    context.programs().Rebind();
    context.ring().Bind();
}

} // namespace d3d8gl
