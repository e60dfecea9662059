#include "platform/gl/refresh_clock.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/sdl_video_driver.h"

namespace d3d8gl {

namespace {

constexpr int kDefaultRefreshHz = 60;

std::int64_t MonotonicNow() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void SleepUntil(std::int64_t when) {
    const timespec t{static_cast<time_t>(when / 1'000'000'000),
                     static_cast<long>(when % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

bool WaitingSwitchedOff() {
    const char* mode = std::getenv("vblank_mode");
    return mode != nullptr && std::strcmp(mode, "0") == 0;
}

// The display mode's refresh rate; 0 where it reports none.
int RefreshRate(SDL_Window* window) {
    SDL_DisplayMode mode{};
    const int display = window != nullptr ? SDL_GetWindowDisplayIndex(window) : 0;
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    return 0;
}

std::int64_t RefreshPeriod(SDL_Window* window) {
    const int hz = RefreshRate(window);
    return 1'000'000'000 / (hz > 0 ? hz : kDefaultRefreshHz);
}

// SDL's swap on Wayland waits for the compositor's frame event up to ten refreshes, or a whole
// second where the output reports no rate (wlroots' nested outputs); on a connection that broke
// it spins all that time before the event loop can see the loss. There the frames are paced
// here, and the swap does not wait.
bool SwapMayWait(SDL_Window* window) {
    return !platform::OnWayland() || RefreshRate(window) > 0;
}

} // namespace

RefreshClock::RefreshClock(SDL_Window* window, bool waitForRefresh, bool swapsEveryFrame)
    : pacer_(RefreshPeriod(window)) {
    const int interval = waitForRefresh && swapsEveryFrame && SwapMayWait(window) ? 1 : 0;
    const bool swapWaits = SDL_GL_SetSwapInterval(interval) == 0 && interval == 1;
    pacing_ = waitForRefresh && !swapWaits && !WaitingSwitchedOff();
}

void RefreshClock::WaitForRefresh() {
    if (!pacing_) return;
    const std::int64_t now = MonotonicNow();
    const std::int64_t wake = pacer_.Wake(now);
    if (wake > now) SleepUntil(wake);
}

} // namespace d3d8gl
