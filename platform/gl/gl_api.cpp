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

} // namespace d3d8gl::gl
