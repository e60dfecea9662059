// The operating-system services over SDL2, with X11 where SDL has no call or a stale answer:
// screen size, tick count, pointer and message box. Needs SDL's video subsystem running
// (SdlWindowSystem).
#pragma once

#include <functional>

#include "platform/os/os_services.h"
#include "platform/x11/x11_connection.h"

namespace wayland {
class OutputWatch;
}

namespace os {

// Milliseconds of the monotonic clock (from system start), cut to 32 bits.
std::uint32_t MonotonicTickCount();

struct ScreenSize {
    int width = 0, height = 0;
    bool operator==(const ScreenSize&) const = default;
};

// The screen a screen saver's window of `window`'s size stands for: the window itself where
// both its sides hold `smallest` pixels; else the window's shape grown until its smaller side
// does, which the device draws scaled down into the window (a settings dialog's preview shows
// the whole picture in small). Never smaller than the window.
ScreenSize SaverScreen(ScreenSize window, int smallest);

class SdlOsServices final : public IOsServices {
  public:
    // With `foreignWindow` (an X window id) the program draws into that window of another
    // program, as a screen saver does: it is the screen whose size is asked, the pointer is left
    // to that program, and no box is shown: a report is one line on stderr, after which the
    // hook of SetReportedHook is called (once: the program is to end). `outputs` (which must
    // outlive it; may be null) tells the screen's size on Wayland. The screen's size is
    // SaverScreen's for the window and `smallestScreen`.
    explicit SdlOsServices(std::uint32_t foreignWindow = 0, wayland::OutputWatch* outputs = nullptr,
                           int smallestScreen = 0)
        : foreignWindow_(foreignWindow), outputs_(outputs), smallestScreen_(smallestScreen) {}
    SdlOsServices(const SdlOsServices&) = delete;
    SdlOsServices& operator=(const SdlOsServices&) = delete;

    // Called around every message box, so that the application can tell the focus the box
    // takes from a deactivation.
    void SetModalHooks(std::function<void()> begin, std::function<void()> end);
    void SetReportedHook(std::function<void()> reported);

    int GetSystemMetrics(int index) override;
    std::uint32_t GetTickCount() override;
    int ShowCursor(bool show) override;
    int MessageBox(d3d8::HWND owner, const char* text, const char* caption, unsigned type) override;

  private:
    std::uint32_t foreignWindow_ = 0;
    wayland::OutputWatch* outputs_ = nullptr;
    int smallestScreen_ = 0;
    std::function<void()> reported_;
    bool reportedOnce_ = false;
    std::function<void()> beginModal_;
    std::function<void()> endModal_;
    int cursorCount_ = 0;
    // Our own, for the screen's size; opened at the first look.
    x11::X11Connection x11_;
};

} // namespace os
