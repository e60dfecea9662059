/*
 * Asks what the current GL context runs on and turns the answers into a present path.
 * ProbePresentPath fills a PathProbes and returns at the first answer that settles the matter,
 * leaving the later fields false; ChoosePresentPath takes a missing requirement as a reason for
 * the plain swap. The GL and EGL questions concern the calling thread's current context, so it
 * must be current before probing.
 */
#include "platform/gl/present_path.h"

#include <cstdint>
#include <cstring>

#include "platform/gl/gl_api.h"
#include "platform/sdl_native.h"
#include "platform/x11/glx_copy_target.h"

namespace d3d8gl {

namespace {

bool SoftwareRasteriser() {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // Null when no context is current: counted as hardware, which ends in the plain swap.
    if (renderer == nullptr) return false;
    for (const char* name : {"llvmpipe", "softpipe", "swrast"})
        if (std::strstr(renderer, name) != nullptr) return true;
    return false;
}

template <typename T> bool LookUp(const char* name, T* function) {
    *function = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    return *function != nullptr;
}

bool CurrentEglSurface() {
    using GetCurrentDisplay = void* (*)();
    using GetCurrentSurface = void* (*)(std::int32_t readDraw);
    constexpr std::int32_t kEglDraw = 0x3059;
    GetCurrentDisplay getDisplay = nullptr;
    GetCurrentSurface getSurface = nullptr;
    // The order matters: each && stops before a pointer that was not found could be called, so a
    // missing EGL function reads as no surface.
    return LookUp("eglGetCurrentDisplay", &getDisplay) &&
           LookUp("eglGetCurrentSurface", &getSurface) && getDisplay() != nullptr &&
           getSurface(kEglDraw) != nullptr;
}

} // namespace

PresentPath ChoosePresentPath(const PathProbes& p) {
    if (p.plainSwapForced || !p.window || !p.softwareRasteriser) return PresentPath::kSwap;
    if (p.x11) return p.glxCopySubBuffer ? PresentPath::kCopyChanges : PresentPath::kSwap;
    // The compositor keeps showing the last buffer it was given, so a frame like it needs no
    // swap at all.
    if (p.wayland) return p.eglSurface ? PresentPath::kSwapChanges : PresentPath::kSwap;
    return PresentPath::kSwap;
}

PathProbes ProbePresentPath(SDL_Window* window, bool plainSwapForced) {
    PathProbes p;
    p.plainSwapForced = plainSwapForced;
    if (plainSwapForced) return p;
    p.window = window != nullptr;
    if (!p.window) return p;
    p.softwareRasteriser = SoftwareRasteriser();
    if (!p.softwareRasteriser) return p;
    platform::X11Handles x11;
    platform::WaylandHandles wayland;
    p.x11 = platform::LookUpX11(window, &x11);
    // X11 is asked first and rules Wayland out, so at most one of the two is set and only that
    // system's last probe runs.
    p.wayland = !p.x11 && platform::LookUpWayland(window, &wayland);
    if (p.x11) p.glxCopySubBuffer = sdlx11::GlxCopiesSubBuffers(window);
    if (p.wayland) p.eglSurface = CurrentEglSurface();
    return p;
}

} // namespace d3d8gl
