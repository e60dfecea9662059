#include "platform/gl/full_screen.h"

#include <algorithm>
#include <vector>

#include "platform/sdl_video_driver.h"
#include "platform/wayland/full_screen_at_map.h"
#include "platform/x11/foreign_window.h"
#include "platform/x11/sdl_x11_window.h"

namespace d3d8gl {

namespace {

int g_direct3DObjects = 0;
std::vector<FullScreenUse> g_leftMarked; // windows whose device went, still full screen

// Ends full screen the way `use` took it.
void EndFullScreen(SDL_Window* window, const FullScreenUse& use, const SDL_Rect* bounds) {
    wayland::ForgetFullScreenAtMap(window);
    if (platform::WaylandWithoutOutputs()) return;
    if (use.x11) {
        sdlx11::SetFullScreen(window, false, bounds);
        return;
    }
    SDL_SetWindowFullscreen(window, 0);
    if (bounds != nullptr) {
        SDL_SetWindowSize(window, bounds->w, bounds->h);
        SDL_SetWindowPosition(window, bounds->x, bounds->y);
    }
}

void ForgetLeftMarked(std::uint32_t windowId) {
    std::erase_if(g_leftMarked,
                  [&](const FullScreenUse& left) { return left.windowId == windowId; });
}

// SDL 2.26 sees one display of the whole X screen, whatever its RandR 1.5 monitors are: the
// primary monitor is asked of the server.
SDL_Rect PrimaryBounds(SDL_Window* window) {
    SDL_Rect bounds{};
    x11::Monitor monitor;
    if (sdlx11::PrimaryMonitor(window, &monitor))
        bounds = {monitor.x, monitor.y, monitor.width, monitor.height};
    else
        SDL_GetDisplayBounds(0, &bounds);
    return bounds;
}

} // namespace

bool EnterFullScreen(SDL_Window* window, const SDL_DisplayMode& mode, bool desktop,
                     FullScreenUse* use) {
    *use = FullScreenUse{};
    use->windowId = SDL_GetWindowID(window);
    if (sdlx11::InForeignWindow(window)) {
        use->foreign = true;
        return true;
    }
    SDL_GetWindowPosition(window, &use->windowed.x, &use->windowed.y);
    SDL_GetWindowSize(window, &use->windowed.w, &use->windowed.h);
    SDL_Rect bounds = PrimaryBounds(window);
    bounds.w = mode.w;
    bounds.h = mode.h;
    if (desktop && sdlx11::SetFullScreen(window, true, &bounds)) {
        ForgetLeftMarked(use->windowId);
        use->x11 = true;
        return true;
    }
    // Without a window manager nobody resizes the window for full screen, so it is given the
    // screen's size itself. A Wayland compositor places and sizes a full-screen surface, in
    // its own coordinates, which on a scaled output are not the real pixels of `mode`.
    if (!platform::OnWayland()) {
        SDL_SetWindowPosition(window, bounds.x, bounds.y);
        SDL_SetWindowSize(window, mode.w, mode.h);
    }
    const Uint32 kind = desktop ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_FULLSCREEN;
    // The window system takes it full screen where the compositor maps it.
    if (platform::OnWayland() && desktop && wayland::DeferFullScreen(window)) {
        ForgetLeftMarked(use->windowId);
        return true;
    }
    if (SDL_SetWindowDisplayMode(window, &mode) == 0 &&
        SDL_SetWindowFullscreen(window, kind) == 0) {
        ForgetLeftMarked(use->windowId);
        return true;
    }
    SDL_LogError(SDL_LOG_CATEGORY_VIDEO, "d3d8gl: cannot go full-screen: %s", SDL_GetError());
    LeaveFullScreen(*use, FullScreenExit::kWindowed);
    return false;
}

void LeaveFullScreen(const FullScreenUse& use, FullScreenExit exit) {
    SDL_Window* window = SDL_GetWindowFromID(use.windowId);
    // Looked up by id rather than kept as a pointer, since the window may have been destroyed in
    // the meantime.
    if (window == nullptr || use.foreign) return;
    if (exit == FullScreenExit::kInPlace && g_direct3DObjects > 0) {
        // Removing an earlier record first keeps the list at one per window.
        ForgetLeftMarked(use.windowId);
        g_leftMarked.push_back(use);
        return;
    }
    EndFullScreen(window, use, exit == FullScreenExit::kWindowed ? &use.windowed : nullptr);
}

void HoldFullScreenMarks() {
    ++g_direct3DObjects;
}

void DropFullScreenMarks() {
    // Pairs with HoldFullScreenMarks; only the call that brings the count to zero goes on.
    if (--g_direct3DObjects > 0) return;
    for (const FullScreenUse& left : g_leftMarked)
        if (SDL_Window* window = SDL_GetWindowFromID(left.windowId))
            EndFullScreen(window, left, nullptr);
    g_leftMarked.clear();
}

} // namespace d3d8gl
