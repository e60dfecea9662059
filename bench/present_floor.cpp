// The floor of the whole-process benchmark: what presenting costs at all. The program's window
// (hidden, borderless, OpenGL, then shown and given the focus), its device set-up through the
// same runtime and InitD3D, and SDL's event queue drained before every frame; but each frame
// only clears and presents, from the start (it does not wait for the focus). It makes no vertex
// buffer and sets no vertex shader, so the device never compiles anything for drawing here,
// neither ahead on its warm-up thread nor at a draw. Ends on Escape, on a quit request, or when
// a device call fails.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "bench/stand_in_window.h"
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

} // namespace

int main() {
    SDL_Window* window = bench::OpenStandInWindow("present_floor");
    if (window == nullptr) {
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
            bench::ShowStandInWindow(window);
            while (SUCCEEDED(hr) && !bench::DrainEvents()) {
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
