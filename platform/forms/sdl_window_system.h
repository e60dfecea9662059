// The window-system backend over SDL2: windows made for the OpenGL device (borderless, hidden
// until shown), and SDL's events taken and handed on as our WindowEvents (translated by
// sdl_event_translation.h, with what SDL does not say added: the display's change of size,
// the compositor's activation, a foreign window's end).
// Owns SDL's video subsystem: Init starts it, the destructor ends SDL, last of all. Init also
// catches the quit signals (platform/os/quit_signals.h): one comes out of PollEvent and
// WaitEvent as a Quit event, ahead of everything else, and after SDL has ended the destructor
// ends the process by that signal.
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/forms/sdl_event_translation.h"
#include "platform/forms/window_system.h"

namespace wayland {
class OutputWatch;
class WaylandActivation;
class WaylandBackgrounds;
} // namespace wayland

namespace vcl {

class DisplaySizeWatch;

class SdlWindowSystem final : public IWindowSystem {
  public:
    // With `foreignWindow` (an X window id) the one window made goes inside that window of
    // another program and covers it, as a screen saver draws (platform/x11/foreign_window.h):
    // shown without being raised or focused, never resized but with its parent, renamed nor
    // iconified; the parent's changes of size come as Resized events, and its end as a
    // CloseRequested. SDL runs its x11 driver.
    // `outputs` (which must outlive it; may be null) tells the display's size on Wayland; it
    // is lent to every window made.
    explicit SdlWindowSystem(std::uint32_t foreignWindow = 0,
                             wayland::OutputWatch* outputs = nullptr);
    ~SdlWindowSystem();
    SdlWindowSystem(const SdlWindowSystem&) = delete;
    SdlWindowSystem& operator=(const SdlWindowSystem&) = delete;

    // Catches the quit signals and starts SDL's video subsystem. False, with SDL's reason in
    // `error`, when there is no display to show on.
    bool Init(std::string* error);

    WindowId CreateWindow(const WindowLayout& layout) override;
    void DestroyWindow(WindowId window) override;
    void ShowWindow(WindowId window) override;
    void HideWindow(WindowId window) override;
    void SetCaption(WindowId window, const std::string& caption) override;
    void MinimizeWindow(WindowId window) override;
    void MaximizeWindow(WindowId window) override;
    void RestoreWindow(WindowId window) override;
    bool PollEvent(WindowEvent& event) override;
    bool WaitEvent(WindowEvent& event) override;
    bool EventPending(WindowEventType type, WindowId window) override;
    bool PostModalEnded() override;

  private:
    // A quit signal (see platform/os/quit_signals.h) as one Quit event, at most once.
    bool TakeQuitSignal(WindowEvent& event);
    static int SDLCALL WatchQuitSignal(void* self);
    // SDL_ShowWindow, and on Wayland the background that lets the compositor map the window.
    void Show(SDL_Window* window);
    // TranslateSdlEvent, ending the program first if a quit means the compositor went away.
    // On Wayland the focus follows the keyboard where the seat has one and the compositor's
    // activation where it has none, and each change of it comes once. A change of the display
    // that left its size as it was is None.
    WindowEvent Translate(const SDL_Event& native);

    // The window inside the foreign one, once made.
    WindowId CreateInForeignWindow(const WindowLayout& layout);
    bool IsForeign(WindowId window) const { return window != 0 && window == foreignId_; }

    std::uint32_t foreignWindow_ = 0;
    wayland::OutputWatch* outputs_ = nullptr;
    WindowId foreignId_ = 0;
    bool initialised_ = false;
    std::unordered_map<WindowId, std::uint32_t> backgrounds_; // 0xRRGGBB by window
    std::unique_ptr<wayland::WaylandBackgrounds> waylandBackgrounds_;
    std::unique_ptr<wayland::WaylandActivation> waylandActivation_;
    std::unordered_map<WindowId, std::optional<bool>> waylandFocus_; // as last passed on
    OwnEventTypes own_;
    Uint32 wakeType_ = 0;
    bool quitDelivered_ = false;
    std::unique_ptr<DisplaySizeWatch> displaySize_; // from Init on
    // Wakes SDL's event wait when a quit signal comes; `stop_` tells it to end.
    SDL_Thread* watcher_ = nullptr;
    int stop_[2] = {-1, -1};
};

} // namespace vcl
