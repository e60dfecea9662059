// The one window of a screen saver's module: an SDL window of the program's own placed inside a
// window of another program and covering it (platform/x11/foreign_window.h). Its state belongs
// to the other program: it is shown without being raised or focused, never hidden, renamed,
// iconified, maximised or restored by the program, and follows the parent's size; the parent's
// end comes as kCloseRequested. SdlWindowSystem hands it every window operation in this mode.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

#include "platform/forms/window_system.h"

namespace vcl {

class ForeignWindowHost {
  public:
    // `parent`: the X window to draw into.
    explicit ForeignWindowHost(std::uint32_t parent) : parent_(parent) {}
    ForeignWindowHost(const ForeignWindowHost&) = delete;
    ForeignWindowHost& operator=(const ForeignWindowHost&) = delete;

    // Before SDL's video starts: an X window is drawn into through X11, whatever else the
    // session offers.
    void PrepareVideo();

    // The window inside the parent, at the parent's size; 0, with one line on stderr, when it
    // cannot be made or placed there. Only one.
    WindowId Create(const WindowLayout& layout);
    // The parent shows again what it showed before.
    void Destroy(WindowId window);
    // Mapped inside the parent, neither raised nor focused.
    void Show(WindowId window);
    // The parent's owner decides these; the program changes nothing.
    void Hide(WindowId) {}
    void SetCaption(WindowId) {}
    void Minimize(WindowId) {}
    void Maximize(WindowId) {}
    void Restore(WindowId) {}

    // What an SDL event about the parent means for the window: its end, kCloseRequested; the
    // window concealed (the parent or a window above it unmapped, or covered whole) or
    // revealed again. nullopt for every other event, which is translated as usual.
    std::optional<WindowEvent> Translate(const SDL_Event& native) const;

  private:
    std::uint32_t parent_;
    WindowId window_ = 0;
};

} // namespace vcl
