// SDL2/X11 operating-system services. The pointer is hidden over the program's own windows
// only: SDL gives its windows a blank cursor (on Wayland, hides it over its surfaces), and the
// X11 boxes carry one of their own; over every other window and the root it is drawn as
// usual, also while the program is minimised or out of the way. Our own X connection asks the
// server for the screen's size.
#include "platform/os/sdl_os_services.h"

#include "platform/os/quit_signals.h"
#include "platform/sdl_native.h"
#include "platform/sdl_video_driver.h"
#include "platform/wayland/wayland_output.h"
#include "platform/x11/sdl_x11_window.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_message_box.h"
#include "platform/x11/x11_screen.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <utility>

namespace os {

std::uint32_t MonotonicTickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

ScreenSize SaverScreen(ScreenSize window, int smallest) {
    const int side = std::min(window.width, window.height);
    if (side <= 0 || side >= smallest) return window;
    // Rounded up: the screen holds the window at least, and its smaller side `smallest`.
    const auto grow = [&](int length) {
        return static_cast<int>((static_cast<long long>(length) * smallest + side - 1) / side);
    };
    return {grow(window.width), grow(window.height)};
}

void SdlOsServices::SetModalHooks(std::function<void()> begin, std::function<void()> end) {
    beginModal_ = std::move(begin);
    endModal_ = std::move(end);
}

void SdlOsServices::SetReportedHook(std::function<void()> reported) {
    reported_ = std::move(reported);
}

int SdlOsServices::GetSystemMetrics(int index) {
    if (index != SM_CXSCREEN && index != SM_CYSCREEN) return 0;
    // Read anew each time: SDL's desktop mode keeps the size the screen had at start.
    int width = 0, height = 0;
    if (foreignWindow_ != 0) {
        if (!x11::WindowSize(x11_.Get(), foreignWindow_, &width, &height)) return 0;
        const ScreenSize screen = SaverScreen({width, height}, smallestScreen_);
        width = screen.width;
        height = screen.height;
    } else if (platform::OnWayland()
                   ? outputs_ == nullptr || !outputs_->PrimaryOutputSize(&width, &height)
                   : !platform::OnX11() ||
                         // The program's window, where the window manager put it.
                         (!sdlx11::CoveredMonitorSize(&width, &height) &&
                          !x11::PrimaryScreenSize(x11_.Get(), &width, &height))) {
        SDL_DisplayMode mode{};
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
        width = mode.w;
        height = mode.h;
    }
    return index == SM_CXSCREEN ? width : height;
}

std::uint32_t SdlOsServices::GetTickCount() {
    return MonotonicTickCount();
}

int SdlOsServices::ShowCursor(bool show) {
    const bool wasVisible = cursorCount_ >= 0;
    cursorCount_ += show ? 1 : -1;
    const bool visible = cursorCount_ >= 0;
    // On X11, SDL defines a blank cursor on each of its windows, and no other. Inside another
    // program's window the pointer is that program's business.
    if (visible != wasVisible && foreignWindow_ == 0)
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    return cursorCount_;
}

namespace {

// SDL's X11 box never takes the keyboard focus, so without a window manager nothing could
// dismiss it from the keyboard; on X11 the box is our own, on the server of the owner.
x11::X11BoxOutcome ShowOnX11(SDL_Window* owner, const char* text, const char* caption,
                             bool hidePointer) {
    if (!platform::OnX11()) return x11::X11BoxOutcome::kNotShown;
    platform::X11Handles x;
    if (platform::LookUpX11(owner, &x))
        return x11::ShowX11MessageBox(x11::ServerName(x.display), x.window, text, caption,
                                      QuitSignalFd(), hidePointer);
    return x11::ShowX11MessageBox(nullptr, 0, text, caption, QuitSignalFd(), hidePointer);
}

// SDL's box, on a thread of its own so that a quit signal can take it down: SDL waits for the
// child process that shows it, which is then killed. 0 when shown and dismissed or taken down.
int ShowWithSdl(SDL_Window* owner, const char* text, const char* caption) {
    struct Call {
        std::string text, caption;
        int rc = 0;
        std::string error;
    };
    auto call = std::make_shared<Call>();
    call->text = text;
    call->caption = caption;
    const bool answered = CallUnlessQuit(
        [call, owner] {
            const SDL_MessageBoxButtonData ok{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT |
                                                  SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                                              IDOK, "OK"};
            SDL_MessageBoxData box{};
            box.flags = SDL_MESSAGEBOX_INFORMATION;
            box.window = owner;
            box.title = call->caption.c_str();
            box.message = call->text.c_str();
            box.numbuttons = 1;
            box.buttons = &ok;
            int button = 0;
            call->rc = SDL_ShowMessageBox(&box, &button);
            if (call->rc != 0) call->error = SDL_GetError();
        },
        QuitSignalFd());
    if (!answered) return 0;
    if (call->rc != 0) SDL_SetError("%s", call->error.c_str());
    return call->rc;
}

} // namespace

int SdlOsServices::MessageBox(d3d8::HWND owner, const char* text, const char* caption,
                              unsigned /*type: MB_OK is the only kind there is*/) {
    if (foreignWindow_ != 0) {
        // Another program's screen: nobody there could dismiss a box.
        if (reportedOnce_) return 0;
        reportedOnce_ = true;
        std::fprintf(stderr, "rosette: %s: %s\n", caption, text);
        if (reported_) reported_();
        return 0;
    }
    // Ending: a box now would only be taken down again.
    if (QuitSignal() != 0) {
        std::fprintf(stderr, "rosette: %s: %s (not shown: the program is ending)\n", caption, text);
        return 0;
    }
    SDL_Window* window = owner == 0 ? nullptr : SDL_GetWindowFromID(owner);
    if (beginModal_) beginModal_();
    int rc = 0;
    const x11::X11BoxOutcome outcome = ShowOnX11(window, text, caption, cursorCount_ < 0);
    if (outcome == x11::X11BoxOutcome::kNotShown)
        rc = ShowWithSdl(window, text, caption);
    else if (outcome == x11::X11BoxOutcome::kConnectionLost)
        rc = SDL_SetError("the X server went away");
    if (endModal_) endModal_();
    if (rc != 0) {
        // Nobody saw the report; keep it where it can still be read.
        std::fprintf(stderr, "rosette: cannot show the message box \"%s\" (%s): %s\n", caption,
                     SDL_GetError(), text);
        return 0;
    }
    return QuitSignal() != 0 ? 0 : IDOK;
}

} // namespace os
