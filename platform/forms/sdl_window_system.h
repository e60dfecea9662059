// The window-system backend over SDL2: windows made for the OpenGL device (borderless, hidden
// until shown), and SDL's events taken and handed on as our WindowEvents (translated by
// sdl_event_translation.h, with what SDL does not say added: the display's change of size,
// the compositor's activation, a foreign window's end).
// Owns SDL's video subsystem: Init starts it, the destructor ends SDL, last of all. A quit
// signal (platform/os/quit_signals.h, caught by the entry point) comes out of PollEvent and
// WaitEvent as a kQuit event, ahead of everything else; SdlQuitWake wakes the wait for it.
#pragma once

#include <SDL.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/forms/sdl_event_translation.h"
#include "platform/forms/sdl_window_options.h"
#include "platform/forms/window_system.h"
#include "platform/wayland/output_scale.h"

namespace wayland {
class OutputWatch;
class SurfaceEventHold;
class WaylandActivation;
class WaylandBackgrounds;
} // namespace wayland

namespace vcl {

class DisplaySizeWatch;
class ForeignWindowHost;
class SdlQuitWake;

class SdlWindowSystem final : public IWindowSystem {
  public:
    // With `foreignWindow` (an X window id) the one window made goes inside that window of
    // another program and covers it, as a screen saver draws: every window operation is then
    // the ForeignWindowHost's (sdl_foreign_window_host.h). SDL runs its x11 driver.
    // `outputs` (which must outlive it; may be null) tells the display's size on Wayland; it
    // is lent to every window made. `options` as the entry point read them.
    explicit SdlWindowSystem(std::uint32_t foreignWindow = 0,
                             wayland::OutputWatch* outputs = nullptr,
                             SdlWindowOptions options = {});
    ~SdlWindowSystem();
    SdlWindowSystem(const SdlWindowSystem&) = delete;
    SdlWindowSystem& operator=(const SdlWindowSystem&) = delete;

    // Starts SDL's video subsystem. False, with one line in `error` that says what was tried
    // and why it failed, when there is no display to show on, or only a driver that shows
    // nothing.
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
    // A quit signal (see platform/os/quit_signals.h) as one kQuit event, at most once.
    bool TakeQuitSignal(WindowEvent& event);
    // SDL_ShowWindow, and on Wayland the background that lets the compositor map the window.
    void Show(SDL_Window* window);
    // The next event for the classes once SDL has taken `native`: those owed by a change of the
    // outputs (FollowOutputs) first, then TranslateOne's.
    WindowEvent Translate(const SDL_Event& native);
    bool TakeOwed(WindowEvent& event);
    // TranslateSdlEvent, ending the program first if a quit means the compositor went away.
    // On Wayland the focus follows the keyboard where the seat has one and the compositor's
    // activation where it has none, and each change of it comes once. A change of the display
    // that left its size as it was is None.
    WindowEvent TranslateOne(const SDL_Event& native);
    // On Wayland, as the last output goes: each window's surface events held
    // (wayland::SurfaceEventHold) and a loss owed where it had the focus; as one comes back,
    // the held events handed to SDL, and the focus the window has then owed.
    void FollowOutputs();
    // On Wayland: the output watch follows the output SDL has the window on, and a window the
    // device marked (platform/wayland/full_screen_at_map.h) goes full screen there once the
    // compositor has put it somewhere: at the output's enter, or at the first focus where SDL
    // knows one display only, else half a second after it (a compositor that sends no enter,
    // or enters the first output, which SDL reports as no change).
    void FollowWaylandOutput(const SDL_Event& native, const WindowEvent& event);
    // On Wayland, at a full-screen window's new configure: an output change SDL took only in
    // part completed (wayland::CompleteSdlOutputChanges), and where the window's drawable is
    // not the buffer the output's figures give, full screen left and taken again, so that SDL
    // configures the window at the output's new scale. Once for each set of figures.
    void MatchOutputScale(SDL_Window* window);
    static Uint32 SDLCALL FullScreenDue(Uint32 interval, void* self);

    std::unique_ptr<ForeignWindowHost> foreign_; // drawing into another program's window
    wayland::OutputWatch* outputs_ = nullptr;
    SdlWindowOptions options_;
    bool initialised_ = false;
    std::unordered_map<WindowId, std::uint32_t> backgrounds_; // 0xRRGGBB by window
    std::unique_ptr<wayland::WaylandBackgrounds> waylandBackgrounds_;
    std::unique_ptr<wayland::WaylandActivation> waylandActivation_;
    std::unordered_map<WindowId, std::optional<bool>> waylandFocus_; // as last passed on
    bool withoutOutputs_ = false; // SDL knows no display (the last output unplugged)
    std::unique_ptr<wayland::SurfaceEventHold> surfaceHold_;
    wayland::OutputGeometry scaleMatched_; // the output's figures MatchOutputScale last took
    std::deque<WindowEvent> owed_;         // made here, ahead of SDL's next
    OwnEventTypes own_;
    bool quitDelivered_ = false;
    std::unique_ptr<DisplaySizeWatch> displaySize_; // from Init on
    std::unique_ptr<SdlQuitWake> quitWake_;
    // Windows left to the process's end, which takes them with the connection: SDL could not
    // destroy them (platform::WaylandWithoutOutputs).
    bool windowsLeft_ = false;
    Uint32 fullScreenDue_ = 0; // an event of our own: the half second above has passed
    SDL_TimerID fullScreenTimer_ = 0;
    WindowId fullScreenWindow_ = 0; // the window the timer is for
};

} // namespace vcl
