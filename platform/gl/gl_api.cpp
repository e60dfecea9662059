/*
 * Answers questions about the current GL context, asking SDL whether there is one and epoxy or GL
 * for the rest. Load comes first, since the other functions need a current context.
 */
#include "platform/gl/gl_api.h"

#include <SDL.h>

namespace d3d8gl::gl {

bool Load() {
    // epoxy looks functions up lazily; what it cannot do without is a current context to ask.
    if (SDL_GL_GetCurrentContext() == nullptr) {
        SDL_LogError(SDL_LOG_CATEGORY_VIDEO, "d3d8gl: no current GL context");
        return false;
    }
    return true;
}

bool IsDesktop() { return epoxy_is_desktop_gl(); }

int Version() { return epoxy_gl_version(); }

bool HasExtension(const char* name) { return epoxy_has_gl_extension(name); }

void ClearErrors() {
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

FramebufferBits ColorBitsOf(bool core, GLenum target, GLenum attachment) {
    const GLenum attachmentNames[] = {
        GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
        GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE};
    const GLenum legacyNames[] = {GL_RED_BITS, GL_GREEN_BITS, GL_BLUE_BITS, GL_ALPHA_BITS};
    // A query the driver rejects writes nothing, so its entry stays -1. It also leaves a GL error
    // behind, which the caller's next glGetError will see.
    GLint size[4] = {-1, -1, -1, -1};
    for (int i = 0; i < 4; ++i) {
        if (core)
            glGetFramebufferAttachmentParameteriv(target, attachment, attachmentNames[i], &size[i]);
        else
            glGetIntegerv(legacyNames[i], &size[i]);
    }
    return {size[0], size[1], size[2], size[3]};
}

} // namespace d3d8gl::gl
