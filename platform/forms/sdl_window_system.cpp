// SDL2 backend of the form classes.
#include "platform/forms/sdl_window_system.h"

#include "platform/forms/sdl_display_size.h"
#include "platform/forms/sdl_event_translation.h"
#include "platform/forms/sdl_foreign_window_host.h"
#include "platform/forms/sdl_quit_wake.h"
#include "platform/forms/sdl_video_environment.h"
#include "platform/os/quit_signals.h"
#include "platform/os/standard_streams.h"
#include "platform/sdl_video_driver.h"
#include "platform/wayland/full_screen_at_map.h"
#include "platform/wayland/sdl_output_done.h"
#include "platform/wayland/wayland_activation.h"
#include "platform/wayland/wayland_background.h"
#include "platform/wayland/wayland_compositor.h"
#include "platform/wayland/wayland_output.h"
#include "platform/wayland/wayland_surface_hold.h"
#include "platform/x11/sdl_x11_background.h"
#include "platform/x11/sdl_x11_window.h"
#include "platform/x11/x11_display_loss.h"
#include "platform/x11/x11_screen_changes.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace vcl {

namespace {

SDL_Window* Find(WindowId window) {
    return window == 0 ? nullptr : SDL_GetWindowFromID(window);
}

} // namespace

bool SdlWindowSystem::Init(std::string* error) {
    // The program minimises itself when it loses the focus; SDL must not do it as well.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // SDL's handlers would turn SIGINT and SIGTERM into a quit event that no modal box sees;
    // the program's own (platform/os/quit_signals.h, caught by the entry point) reach every loop.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (foreign_ != nullptr) foreign_->PrepareVideo();
    SessionEnvironment session = ReadSessionEnvironment();
    const VideoSetup setup = PrepareSdlVideo(session);
    std::string reason;
    if (setup.nothingToTry) {
        reason = DescribeNoDisplay(session, setup, "", "");
    } else {
        // Before SDL_Init: the server can go while SDL is still setting up its connection.
        x11::EndOnLostDisplay();
        // Where SDL cannot start, what the libraries said on the way goes into our one line.
        os::HeldStderr held;
        const bool started = SDL_Init(SDL_INIT_VIDEO) == 0;
        const std::string sdlError = started ? "" : SDL_GetError();
        // Unasked, SDL falls back to its offscreen driver; asked, to any. Where nobody sees a
        // window or a box, nobody could press Escape either.
        const char* driver = started ? SDL_GetCurrentVideoDriver() : nullptr;
        const std::string name = driver != nullptr ? driver : "";
        if (!started || !platform::ShowsOnScreen(platform::DriverNamed(name))) {
            const std::string libraryLines = held.Take();
            reason = started && !session.videoDriver.empty() && foreign_ == nullptr
                         ? DescribeDriverShowingNothing(name)
                         : DescribeNoDisplay(session, setup, sdlError, libraryLines);
            if (started) SDL_Quit();
        }
    }
    if (!reason.empty()) {
        if (error != nullptr) *error = reason;
        return false;
    }
    initialised_ = true;
    // The marker of PostModalEnded, the quit watcher's wake-up (which translates to None), the
    // compositor's activation and deactivation, and the display's change.
    Uint32 first = SDL_RegisterEvents(5);
    if (first == static_cast<Uint32>(-1)) first = SDL_USEREVENT;
    own_ = {.modalEnded = first,
            .activated = first + 2,
            .deactivated = first + 3,
            .displayChanged = first + 4};
    displaySize_ = std::make_unique<DisplaySizeWatch>(own_.displayChanged, outputs_);
    fullScreenDue_ = SDL_RegisterEvents(1);
    if (fullScreenDue_ == static_cast<Uint32>(-1)) fullScreenDue_ = 0;
    quitWake_ = std::make_unique<SdlQuitWake>(first + 1);
    return true;
}

SdlWindowSystem::SdlWindowSystem(std::uint32_t foreignWindow, wayland::OutputWatch* outputs,
                                 SdlWindowOptions options)
    : foreign_(foreignWindow != 0 ? std::make_unique<ForeignWindowHost>(foreignWindow) : nullptr),
      outputs_(outputs), options_(options) {}

SdlWindowSystem::~SdlWindowSystem() {
    // Their objects belong to SDL's display connection.
    waylandBackgrounds_.reset();
    waylandActivation_.reset();
    surfaceHold_.reset();
    displaySize_.reset();
    if (fullScreenTimer_ != 0) SDL_RemoveTimer(fullScreenTimer_);
    quitWake_.reset();
    if (initialised_ && !windowsLeft_) SDL_Quit();
}

bool SdlWindowSystem::TakeQuitSignal(WindowEvent& event) {
    if (quitDelivered_ || os::QuitSignal() == 0) return false;
    quitDelivered_ = true;
    event = WindowEvent{};
    event.type = WindowEventType::kQuit;
    return true;
}

WindowId SdlWindowSystem::CreateWindow(const WindowLayout& layout) {
    if (foreign_ != nullptr) return foreign_->Create(layout);
    // On a scaled Wayland output the drawable is then the output's real pixels (SDL sets the
    // buffer scale, or a viewport at a fractional scale), which the device draws 1:1.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (layout.border == BorderStyle::kNone) flags |= SDL_WINDOW_BORDERLESS;
    const int position = layout.centreOnDesktop ? SDL_WINDOWPOS_CENTERED_DISPLAY(0)
                                                : SDL_WINDOWPOS_UNDEFINED_DISPLAY(0);
    SDL_Window* window = SDL_CreateWindow(layout.caption.c_str(), position, position,
                                          layout.clientWidth, layout.clientHeight, flags);
    // A display without OpenGL (an 8-bit X screen has no GLX visual) still shows the window;
    // the device then fails on it and says so in its boxes.
    if (window == nullptr && (flags & SDL_WINDOW_OPENGL) != 0) {
        const std::string why = SDL_GetError();
        window = SDL_CreateWindow(layout.caption.c_str(), position, position, layout.clientWidth,
                                  layout.clientHeight, flags & ~SDL_WINDOW_OPENGL);
        if (window != nullptr && options_.reportGl)
            std::fprintf(stderr,
                         "rosette: the display gives the window no OpenGL (%s), so no kind of "
                         "context can be tried\n",
                         why.c_str());
    }
    if (window == nullptr) {
        std::fprintf(stderr, "rosette: cannot create the window: %s\n", SDL_GetError());
        return 0;
    }
    const WindowId id = SDL_GetWindowID(window);
    if (outputs_ != nullptr) outputs_->LendTo(window);
    if (platform::OnWayland()) wayland::OfferFullScreenAtMap(window);
    backgrounds_[id] = layout.background;
    if (platform::OnX11()) sdlx11::PaintBackground(window, layout.background);
    if (displaySize_ != nullptr) displaySize_->WindowMade(window);
    return id;
}

void SdlWindowSystem::DestroyWindow(WindowId window) {
    if (foreign_ != nullptr) {
        foreign_->Destroy(window);
        return;
    }
    backgrounds_.erase(window);
    waylandFocus_.erase(window);
    if (displaySize_ != nullptr) displaySize_->WindowGone(window);
    SDL_Window* w = Find(window);
    if (w == nullptr) return;
    if (waylandActivation_ != nullptr) waylandActivation_->Forget(w);
    if (platform::WaylandWithoutOutputs()) {
        windowsLeft_ = true;
        return;
    }
    SDL_DestroyWindow(w);
}

void SdlWindowSystem::Show(SDL_Window* window) {
    const bool wasShown = (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0;
    SDL_ShowWindow(window);
    if (wasShown || !platform::OnWayland()) return;
    // SDL makes the window's toplevel as it is shown, before the compositor can activate it.
    if (waylandActivation_ == nullptr)
        waylandActivation_ =
            std::make_unique<wayland::WaylandActivation>(own_.activated, own_.deactivated);
    waylandActivation_->Follow(window);
    if (waylandBackgrounds_ == nullptr)
        waylandBackgrounds_ = std::make_unique<wayland::WaylandBackgrounds>();
    if (!waylandBackgrounds_->Paint(window, backgrounds_[SDL_GetWindowID(window)]))
        std::fprintf(stderr, "rosette: the compositor cannot show the window: %s\n",
                     SDL_GetError());
}

void SdlWindowSystem::ShowWindow(WindowId window) {
    SDL_Window* w = Find(window);
    // Ending before the loop first showed the window: showing it would only hold up the end.
    if (w == nullptr || os::QuitSignal() != 0) return;
    if (foreign_ != nullptr) {
        foreign_->Show(window);
        return;
    }
    Show(w);
    SDL_RaiseWindow(w);
    // Without a window manager nobody else gives the window the keyboard focus on X11. A
    // Wayland client cannot take it: the compositor gives it to the surface it maps.
    if (platform::OnX11()) SDL_SetWindowInputFocus(w);
    sdlx11::FullScreenOnItsMonitor(w);
}

void SdlWindowSystem::HideWindow(WindowId window) {
    if (foreign_ != nullptr) return foreign_->Hide(window);
    SDL_Window* w = Find(window);
    if (w == nullptr) return;
    // SDL destroys the toplevel with the hiding.
    if (waylandActivation_ != nullptr) waylandActivation_->Forget(w);
    if (!platform::WaylandWithoutOutputs()) SDL_HideWindow(w);
}

void SdlWindowSystem::SetCaption(WindowId window, const std::string& caption) {
    if (foreign_ != nullptr) return foreign_->SetCaption(window);
    if (SDL_Window* w = Find(window)) SDL_SetWindowTitle(w, caption.c_str());
}

// On X11 SDL waits after minimising (it leaves full screen first) and maximising until the
// window manager has done it, or 100 ms have passed: the whole cost of a focus change.
void SdlWindowSystem::MinimizeWindow(WindowId window) {
    if (foreign_ != nullptr) return foreign_->Minimize(window);
    SDL_Window* w = Find(window);
    if (w != nullptr && !sdlx11::Iconify(w)) SDL_MinimizeWindow(w);
}

void SdlWindowSystem::MaximizeWindow(WindowId window) {
    if (foreign_ != nullptr) return foreign_->Maximize(window);
    SDL_Window* w = Find(window);
    if (w == nullptr) return;
    if (sdlx11::IsX11Window(w)) {
        sdlx11::MapAndActivate(w);
        sdlx11::Maximize(w);
        return;
    }
    const Uint32 flags = SDL_GetWindowFlags(w);
    if (flags & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(w);
    if (!(flags & SDL_WINDOW_SHOWN)) Show(w);
    SDL_MaximizeWindow(w);
    SDL_RaiseWindow(w);
}

void SdlWindowSystem::RestoreWindow(WindowId window) {
    if (foreign_ != nullptr) return foreign_->Restore(window);
    if (SDL_Window* w = Find(window)) SDL_RestoreWindow(w);
}

WindowEvent SdlWindowSystem::Translate(const SDL_Event& native) {
    // Before `native` is looked at: SDL has read the outputs' change along with it.
    if (foreign_ == nullptr && platform::OnWayland()) FollowOutputs();
    WindowEvent event = TranslateOne(native);
    if (owed_.empty()) return event;
    if (event.type != WindowEventType::kNone) owed_.push_back(event);
    TakeOwed(event);
    return event;
}

bool SdlWindowSystem::TakeOwed(WindowEvent& event) {
    if (owed_.empty()) return false;
    event = owed_.front();
    owed_.pop_front();
    return true;
}

void SdlWindowSystem::FollowOutputs() {
    if (surfaceHold_ != nullptr && !surfaceHold_->holding()) surfaceHold_->Drain();
    const OutputsChange change = FollowWaylandOutputs(SDL_GetNumVideoDisplays(), &withoutOutputs_);
    if (change == OutputsChange::kNone) return;
    if (change == OutputsChange::kAllGone && surfaceHold_ == nullptr)
        surfaceHold_ = std::make_unique<wayland::SurfaceEventHold>();
    // SDL has the new output as a display now: the enter held since reaches it.
    if (change == OutputsChange::kBack && surfaceHold_ != nullptr) surfaceHold_->Release();
    const bool keyboard = waylandActivation_ != nullptr && waylandActivation_->SeatHasKeyboard();
    for (const auto& [id, colour] : backgrounds_) {
        SDL_Window* window = Find(id);
        if (window == nullptr) continue;
        if (change == OutputsChange::kAllGone) surfaceHold_->Hold(window);
        const bool focusedNow =
            keyboard ? (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0
                     : waylandActivation_ != nullptr && waylandActivation_->Active(window);
        if (const std::optional<bool> owed = FocusOwed(change, focusedNow, &waylandFocus_[id])) {
            WindowEvent event{};
            event.type = *owed ? WindowEventType::kFocusGained : WindowEventType::kFocusLost;
            event.window = id;
            owed_.push_back(event);
        }
    }
}

WindowEvent SdlWindowSystem::TranslateOne(const SDL_Event& native) {
    if (foreign_ != nullptr)
        if (std::optional<WindowEvent> event = foreign_->Translate(native)) return *event;
    // SDL reports a compositor that went away as a quit request.
    if (native.type == SDL_QUIT && platform::OnWayland())
        for (const auto& [window, colour] : backgrounds_)
            wayland::EndIfCompositorLost(Find(window));
    WindowEvent event = TranslateSdlEvent(native, own_);
    if (platform::OnWayland()) FollowWaylandOutput(native, event);
    // The server tells of every change of its screens' set-up; only a new size is one here.
    const auto displayChanged = [this] {
        return displaySize_ != nullptr && displaySize_->Changed();
    };
    // Another primary monitor is one too, also of the same size: the restore it asks for puts
    // the window there (stopped, the return does).
    if (event.type == WindowEventType::kDisplayChanged && !displayChanged()) return {};
    // A compositor tells a full-screen window the output's new size in its configure; before it
    // is full screen a new size is the window's own.
    // So does the window manager to one that covers a monitor, on the monitor it chose.
    if (event.type == WindowEventType::kResized && sdlx11::CoversOneMonitor(Find(event.window)) &&
        displayChanged())
        event.type = WindowEventType::kDisplayChanged;
    if (event.type == WindowEventType::kResized && platform::OnWayland() &&
        (SDL_GetWindowFlags(Find(event.window)) & SDL_WINDOW_FULLSCREEN) != 0) {
        MatchOutputScale(Find(event.window));
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(Find(event.window), &width, &height);
        if (outputs_ != nullptr) outputs_->NoteFullScreenDrawable(width, height);
        if (displayChanged()) event.type = WindowEventType::kDisplayChanged;
    }
    if (event.type != WindowEventType::kFocusGained && event.type != WindowEventType::kFocusLost)
        return event;
    SDL_Window* window = Find(event.window);
    if (waylandActivation_ == nullptr || window == nullptr || !platform::OnWayland()) return event;
    const bool fromKeyboard = native.type == SDL_WINDOWEVENT;
    if (!PassWaylandFocus(event.type == WindowEventType::kFocusGained, fromKeyboard,
                          waylandActivation_->SeatHasKeyboard(), &waylandFocus_[event.window],
                          withoutOutputs_))
        return WindowEvent{};
    return event;
}

void SdlWindowSystem::FollowWaylandOutput(const SDL_Event& native, const WindowEvent& event) {
    const bool entered =
        native.type == SDL_WINDOWEVENT && native.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED;
    const bool due = fullScreenDue_ != 0 && native.type == fullScreenDue_;
    const WindowId id = entered ? native.window.windowID : due ? fullScreenWindow_ : event.window;
    SDL_Window* window = Find(id);
    if (window == nullptr) return;
    if (entered || due) {
        SDL_Rect bounds{};
        const int display = SDL_GetWindowDisplayIndex(window);
        if (outputs_ != nullptr && display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0)
            outputs_->FollowOutputAt(bounds.x, bounds.y);
    }
    if (!wayland::FullScreenAtMapDue(window)) return;
    if (event.type == WindowEventType::kFocusGained && !entered && !due &&
        SDL_GetNumVideoDisplays() > 1) {
        if (fullScreenTimer_ == 0 && fullScreenDue_ != 0) {
            fullScreenWindow_ = id;
            fullScreenTimer_ = SDL_AddTimer(500, &SdlWindowSystem::FullScreenDue, this);
        }
        return;
    }
    if (!entered && !due && event.type != WindowEventType::kFocusGained) return;
    if (due || entered) {
        if (fullScreenTimer_ != 0) SDL_RemoveTimer(fullScreenTimer_);
        fullScreenTimer_ = 0;
    }
    wayland::ForgetFullScreenAtMap(window);
    if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        std::fprintf(stderr, "rosette: cannot go full screen: %s\n", SDL_GetError());
}

void SdlWindowSystem::MatchOutputScale(SDL_Window* window) {
    wayland::OutputGeometry output;
    if (outputs_ == nullptr || !outputs_->PrimaryOutputGeometry(&output) || output == scaleMatched_)
        return;
    scaleMatched_ = output;
    wayland::CompleteSdlOutputChanges();
    const wayland::SurfacePlan plan = wayland::PlanFullScreenSurface(output);
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    // A logical size that is no whole number of pixels rounds a pixel off (1280 x 1023).
    if (plan.width == 0 ||
        (std::abs(width - plan.width) <= 1 && std::abs(height - plan.height) <= 1))
        return;
    // SDL ignores a full-screen request for a window that is full screen already.
    SDL_SetWindowFullscreen(window, 0);
    if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        std::fprintf(stderr, "rosette: cannot go full screen: %s\n", SDL_GetError());
}

Uint32 SDLCALL SdlWindowSystem::FullScreenDue(Uint32, void* self) {
    SDL_Event due{};
    due.type = static_cast<SdlWindowSystem*>(self)->fullScreenDue_;
    SDL_PushEvent(&due);
    return 0;
}

bool SdlWindowSystem::PollEvent(WindowEvent& event) {
    if (TakeQuitSignal(event) || TakeOwed(event)) return true;
    SDL_Event native;
    while (SDL_PollEvent(&native) != 0) {
        event = Translate(native);
        if (event.type != WindowEventType::kNone) return true;
    }
    return false;
}

bool SdlWindowSystem::WaitEvent(WindowEvent& event) {
    if (TakeQuitSignal(event) || TakeOwed(event)) return true;
    SDL_Event native;
    for (;;) {
        if (SDL_WaitEvent(&native) == 0) {
            std::fprintf(stderr, "rosette: waiting for window events failed: %s\n", SDL_GetError());
            return false;
        }
        if (TakeQuitSignal(event)) return true;
        event = Translate(native);
        if (event.type != WindowEventType::kNone) return true;
    }
}

bool SdlWindowSystem::EventPending(WindowEventType type, WindowId window) {
    // Without an output a gain is held (PassWaylandFocus): the loss owed before it stands.
    if (type == WindowEventType::kFocusGained && withoutOutputs_) return false;
    // On X11 a round trip first, so that what the server has sent by now is in.
    if (SDL_Window* w = Find(window)) sdlx11::Sync(w);
    SDL_PumpEvents();
    SDL_Event queued[64];
    const int count = SDL_PeepEvents(queued, 64, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < count; ++i) {
        const WindowEvent event = TranslateSdlEvent(queued[i], own_);
        if (event.type == type && event.window == window) return true;
    }
    return false;
}

bool SdlWindowSystem::PostModalEnded() {
    // Pumping first moves what the X server sent while the box was up into SDL's queue.
    SDL_PumpEvents();
    SDL_Event marker{};
    marker.type = own_.modalEnded;
    return SDL_PushEvent(&marker) == 1;
}

} // namespace vcl
