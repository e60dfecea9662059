#include "platform/gl/full_screen.h"

#include <algorithm>
#include <vector>

#include "platform/x11/sdl_x11_window.h"

namespace d3d8gl {

namespace {

int g_direct3DObjects = 0;
std::vector<std::uint32_t> g_leftMarked; // windows whose device went, still marked

SDL_Rect PrimaryBounds() {
    SDL_Rect bounds{};
    SDL_GetDisplayBounds(0, &bounds);
    return bounds;
}

} // namespace

bool EnterFullScreen(SDL_Window* window, const SDL_DisplayMode& mode, bool desktop,
                     FullScreenUse* use) {
    *use = FullScreenUse{};
    use->windowId = SDL_GetWindowID(window);
    SDL_GetWindowPosition(window, &use->windowed.x, &use->windowed.y);
    SDL_GetWindowSize(window, &use->windowed.w, &use->windowed.h);
    SDL_Rect bounds = PrimaryBounds();
    bounds.w = mode.w;
    bounds.h = mode.h;
    if (desktop && sdlx11::SetFullScreen(window, true, &bounds)) {
        std::erase(g_leftMarked, use->windowId);
        use->x11 = true;
        return true;
    }
    // Without a window manager nobody resizes the window for full screen, so it is given the
    // screen's size itself.
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, mode.w, mode.h);
    const Uint32 kind = desktop ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_FULLSCREEN;
    if (SDL_SetWindowDisplayMode(window, &mode) == 0 && SDL_SetWindowFullscreen(window, kind) == 0)
        return true;
    SDL_LogError(SDL_LOG_CATEGORY_VIDEO, "d3d8gl: cannot go full-screen: %s", SDL_GetError());
    LeaveFullScreen(*use, FullScreenExit::kWindowed);
    return false;
}

void LeaveFullScreen(const FullScreenUse& use, FullScreenExit exit) {
    SDL_Window* window = SDL_GetWindowFromID(use.windowId);
    if (window == nullptr) return;
    if (use.x11) {
        if (exit == FullScreenExit::kInPlace && g_direct3DObjects > 0) {
            if (std::find(g_leftMarked.begin(), g_leftMarked.end(), use.windowId) ==
                g_leftMarked.end())
                g_leftMarked.push_back(use.windowId);
            return;
        }
        sdlx11::SetFullScreen(window, false,
                              exit == FullScreenExit::kWindowed ? &use.windowed : nullptr);
        return;
    }
    SDL_SetWindowFullscreen(window, 0);
    if (exit == FullScreenExit::kWindowed) {
        SDL_SetWindowSize(window, use.windowed.w, use.windowed.h);
        SDL_SetWindowPosition(window, use.windowed.x, use.windowed.y);
    }
}

void HoldFullScreenMarks() {
    ++g_direct3DObjects;
}

void DropFullScreenMarks() {
    if (--g_direct3DObjects > 0) return;
    for (const std::uint32_t id : g_leftMarked)
        if (SDL_Window* window = SDL_GetWindowFromID(id))
            sdlx11::SetFullScreen(window, false, nullptr);
    g_leftMarked.clear();
}

} // namespace d3d8gl
