/*
 * Keeps one SDL window inside another program's X window and tells what happens to that parent.
 * PrepareVideo has to come before SDL's video starts; Create then makes the window hidden, and
 * Show maps it. The id kept in window_ ties the calls together: operations on another id do
 * nothing, and Translate reports nothing while it is 0.
 */
#include "platform/forms/sdl_foreign_window_host.h"

#include <cstdio>

#include "platform/sdl_video_driver.h"
#include "platform/x11/foreign_window.h"

namespace vcl {

void ForeignWindowHost::PrepareVideo() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, platform::DriverName(platform::VideoDriver::kX11).data());
}

WindowId ForeignWindowHost::Create(const WindowLayout& layout) {
    // A second window is refused while the first exists; after Destroy another can be made.
    if (window_ != 0) return 0;
    // At the size the parent has now, which it follows from here on.
    SDL_Window* window =
        SDL_CreateWindow(layout.caption.c_str(), 0, 0, layout.clientWidth, layout.clientHeight,
                         SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    if (window == nullptr) {
        std::fprintf(stderr, "rosette: cannot create the window: %s\n", SDL_GetError());
        return 0;
    }
    // The id is recorded only after the window is placed, so a failure here leaves no half-made
    // window behind and Create can be called again.
    if (!sdlx11::PlaceInForeignWindow(window, parent_)) {
        SDL_DestroyWindow(window);
        return 0;
    }
    window_ = SDL_GetWindowID(window);
    return window_;
}

void ForeignWindowHost::Destroy(WindowId window) {
    SDL_Window* w = window != 0 && window == window_ ? SDL_GetWindowFromID(window) : nullptr;
    if (w == nullptr) return;
    // Taken out of the parent first, while the SDL window still exists.
    sdlx11::LeaveForeignWindow(w);
    window_ = 0;
    SDL_DestroyWindow(w);
}

void ForeignWindowHost::Show(WindowId window) {
    if (window != 0 && window == window_) sdlx11::ShowInForeignWindow(SDL_GetWindowFromID(window));
}

std::optional<WindowEvent> ForeignWindowHost::Translate(const SDL_Event& native) const {
    SDL_Window* window = window_ != 0 ? SDL_GetWindowFromID(window_) : nullptr;
    if (window == nullptr) return std::nullopt;
    WindowEvent event;
    event.window = window_;
    // The other program's window went (its owner ended): the program's own goes with it.
    if (sdlx11::ForeignWindowWent(native, window)) {
        event.type = WindowEventType::kCloseRequested;
        return event;
    }
    // Reached only when the parent has not gone, so its end takes precedence over a change of
    // visibility.
    switch (sdlx11::ForeignWindowView(native, window)) {
    case sdlx11::ForeignView::kUnchanged:
        return std::nullopt;
    case sdlx11::ForeignView::kConcealed:
        event.type = WindowEventType::kConcealed;
        return event;
    case sdlx11::ForeignView::kRevealed:
        event.type = WindowEventType::kRevealed;
        return event;
    }
    return std::nullopt;
}

} // namespace vcl
