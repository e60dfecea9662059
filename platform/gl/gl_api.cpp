#include "platform/gl/gl_api.h"

#include <SDL.h>

#include <cstring>

namespace d3d8gl::gl {

Functions functions;

bool Load() {
    Functions found;
#define D3D8GL_LOOK_UP(type, name)                                                                 \
    found.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                        \
    if (found.name == nullptr) {                                                                   \
        SDL_LogError(SDL_LOG_CATEGORY_VIDEO, "d3d8gl: no gl" #name);                               \
        return false;                                                                              \
    }
    D3D8GL_FUNCTIONS(D3D8GL_LOOK_UP)
#undef D3D8GL_LOOK_UP
#define D3D8GL_LOOK_UP_OPTIONAL(type, name)                                                        \
    found.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));
    D3D8GL_OPTIONAL_FUNCTIONS(D3D8GL_LOOK_UP_OPTIONAL)
#undef D3D8GL_LOOK_UP_OPTIONAL
    // A context that lives on (the warm-up's thread may be reading) has these same addresses:
    // they change only when SDL loaded the library anew, after every context was gone.
    if (std::memcmp(&found, &functions, sizeof found) != 0) functions = found;
    return true;
}

bool IsDesktop() {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return version != nullptr && std::strncmp(version, "OpenGL ES", 9) != 0;
}

int Version() {
    // Both queries exist from 3.0 on; before that they fail and leave 0, which is below 3.3.
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
    return major * 10 + minor;
}

bool HasExtension(const char* name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* extension =
            reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (extension != nullptr && std::strcmp(extension, name) == 0) return true;
    }
    return false;
}

} // namespace d3d8gl::gl
