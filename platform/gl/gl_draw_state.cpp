/*
 * Mirrors GL's blend state in fields so that unchanged settings cost no GL call. The mirror holds
 * only while other code on the context leaves that state alone or restores it.
 */
#include "platform/gl/gl_draw_state.h"

namespace d3d8gl {

// Calls GL unconditionally, since the setters would skip values that match the fields' defaults.
void GlDrawState::SetUp(bool hasAlpha) {
    hasAlpha_ = hasAlpha;
    blending_ = false;
    srcFactor_ = GL_ONE;
    destFactor_ = GL_ZERO;
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    if (hasAlpha_) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
}

void GlDrawState::Reset() {
    SetBlending(false);
    SetBlendFactors(GL_ONE, GL_ZERO);
}

void GlDrawState::SetBlending(bool enabled) {
    if (enabled == blending_) return;
    blending_ = enabled;
    if (enabled)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
}

void GlDrawState::SetBlendFactors(GLenum src, GLenum dest) {
    if (src == srcFactor_ && dest == destFactor_) return;
    srcFactor_ = src;
    destFactor_ = dest;
    glBlendFunc(src, dest);
}

void GlDrawState::Clear(d3d8::D3DCOLOR color) const {
    // Colours are packed as 0xAARRGGBB: 0xFFFF8000 gives red 1.0, green 128/255 and blue 0. The
    // packed alpha is ignored.
    glClearColor(static_cast<float>((color >> 16) & 0xFF) / 255.0f,
                 static_cast<float>((color >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(color & 0xFF) / 255.0f, 1.0f);
    if (hasAlpha_) {
        // glClear obeys the colour mask, so alpha is opened for the clear and masked again for
        // draws.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    } else {
        glClear(GL_COLOR_BUFFER_BIT);
    }
}

} // namespace d3d8gl
