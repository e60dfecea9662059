// The bare SDL2 program: what start-up, memory and presenting cost with SDL and GL alone.
// SDL_Init(VIDEO), one window of the desktop's size made desktop full screen with OpenGL, a
// GL 3.3 core context with a colour buffer only, then clear and swap until Escape or a quit
// request. No forms layer, no device, no event handling beyond that; GL is reached through
// SDL_GL_GetProcAddress, so nothing else is loaded. process_bench sets the program against it.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr unsigned kColorBufferBit = 0x00004000; // GL_COLOR_BUFFER_BIT

using ClearColor = void (*)(float, float, float, float);
using Clear = void (*)(unsigned);

} // namespace

int main() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bare_sdl: %s\n", SDL_GetError());
        return EXIT_FAILURE;
    }
    SDL_DisplayMode desktop{};
    SDL_GetDesktopDisplayMode(0, &desktop);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // A colour buffer only, like the program's. SDL's default asks for 16 depth bits, and
    // llvmpipe gives a depth buffer of 4 bytes a pixel (7.9 MiB at 1080p, 31.6 at 2160p) that
    // would count as a cost of SDL and GL alone when it is not one of the program's.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_Window* window =
        SDL_CreateWindow("bare_sdl", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, desktop.w,
                         desktop.h, SDL_WINDOW_OPENGL | SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    const auto clearColor = reinterpret_cast<ClearColor>(SDL_GL_GetProcAddress("glClearColor"));
    const auto clear = reinterpret_cast<Clear>(SDL_GL_GetProcAddress("glClear"));
    if (context == nullptr || clearColor == nullptr || clear == nullptr) {
        std::fprintf(stderr, "bare_sdl: no window with a GL 3.3 core context: %s\n",
                     SDL_GetError());
        SDL_Quit();
        return EXIT_FAILURE;
    }
    clearColor(0, 0, 0, 1);
    for (bool quit = false; !quit;) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            if (event.type == SDL_QUIT) quit = true;
            if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) quit = true;
        }
        clear(kColorBufferBit);
        SDL_GL_SwapWindow(window);
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return EXIT_SUCCESS;
}
