/*
 * Takes SDL video, then the GL library, and on destruction releases whichever it got in reverse
 * order.
 */
#include "platform/gl/gl_driver.h"

#include <SDL.h>

namespace d3d8gl {

GlDriver::GlDriver() {
    video_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    loaded_ = video_ && SDL_GL_LoadLibrary(nullptr) == 0;
}

GlDriver::~GlDriver() {
    if (loaded_) SDL_GL_UnloadLibrary();
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace d3d8gl
