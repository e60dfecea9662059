// The floor of the whole-process benchmark: what presenting costs at all. The program's window
// (hidden, borderless, OpenGL, then shown and given the focus), its device set-up through the
// same runtime and InitD3D, and SDL's event queue drained before every frame; but each frame
// only clears and presents, from the start (it does not wait for the focus). Ends on Escape, on
// a quit request, or when a device call fails.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "gfx/device_setup.h"
#include "platform/d3d8/com_ref.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/error_text.h"
#include "platform/gl/gl_runtime.h"
#include "platform/os/sdl_os_services.h"

namespace {

using namespace d3d8;

constexpr unsigned kGlRenderer = 0x1F01; // GL_RENDERER

// The rasteriser in use goes to stdout, where the benchmark runner looks for it.
void PrintRenderer() {
    using GetString = const unsigned char* (*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString != nullptr ? getString(kGlRenderer) : nullptr;
    std::printf("renderer: %s\n",
                name != nullptr ? reinterpret_cast<const char*>(name) : "unknown");
    std::fflush(stdout);
}

// The program draws only once it has the focus, so the runner wants to know when the floor
// got it: CLOCK_MONOTONIC, on stdout.
void PrintFocusGained() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("focus_gained_ns %lld\n",
                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stdout);
}

bool QuitRequested() {
    static bool focused = false;
    SDL_Event event;
    bool quit = false;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_QUIT) quit = true;
        if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) quit = true;
        if (!focused && event.type == SDL_WINDOWEVENT &&
            event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            focused = true;
            PrintFocusGained();
        }
    }
    return quit;
}

} // namespace

int main() {
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "present_floor: %s\n", SDL_GetError());
        return EXIT_FAILURE;
    }
    SDL_Window* window = SDL_CreateWindow(
        "present_floor", SDL_WINDOWPOS_CENTERED_DISPLAY(0), SDL_WINDOWPOS_CENTERED_DISPLAY(0), 300,
        300, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    if (window == nullptr) {
        std::fprintf(stderr, "present_floor: cannot create the window: %s\n", SDL_GetError());
        SDL_Quit();
        return EXIT_FAILURE;
    }

    int status = EXIT_SUCCESS;
    {
        os::SdlOsServices os;
        os.ShowCursor(false);
        ComRef<IDirect3D8> d3d;
        ComRef<IDirect3DDevice8> device;
        ComRef<IDirect3DVertexBuffer8> noBuffer;
        HRESULT hr =
            rosette::InitD3D(d3d, device, SDL_GetWindowID(window), &d3d8gl::Direct3DCreate8, os);
        if (SUCCEEDED(hr)) {
            PrintRenderer();
            SDL_ShowWindow(window);
            SDL_RaiseWindow(window);
            SDL_SetWindowInputFocus(window);
            while (SUCCEEDED(hr) && !QuitRequested()) {
                hr = device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 0.0f, 0);
                if (SUCCEEDED(hr)) hr = device->Present(nullptr, nullptr, 0, nullptr);
            }
        }
        if (FAILED(hr)) {
            std::fprintf(stderr, "present_floor: %s\n", ErrorDescription(hr));
            status = EXIT_FAILURE;
        }
        rosette::Cleanup(d3d, device, noBuffer);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return status;
}
