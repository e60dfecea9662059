/*
 * Measures the primary display and reports when the result differs from the last one kept. Windows
 * are recorded by SDL id as they are made, and on X11 the monitor is looked up through them. The
 * event filter only announces that the screens may have changed; Changed measures anew and decides
 * whether anything really differs.
 */
#include "platform/forms/sdl_display_size.h"

#include "platform/sdl_video_driver.h"
#include "platform/wayland/wayland_output.h"
#include "platform/x11/sdl_x11_window.h"
#include "platform/x11/x11_screen_changes.h"

namespace vcl {

DisplaySizeWatch::DisplaySizeWatch(Uint32 displayChanged, wayland::OutputWatch* outputs)
    : displayChanged_(displayChanged), outputs_(outputs) {}

DisplaySizeWatch::~DisplaySizeWatch() {
    if (filtering_) SDL_SetEventFilter(nullptr, nullptr);
}

void DisplaySizeWatch::WindowMade(SDL_Window* window) {
    windows_.push_back(SDL_GetWindowID(window));
    // A width of 0 means nothing is measured yet: a failed first attempt is repeated with the next
    // window, and a later window does not replace a size already kept.
    if (seen_.width == 0) MeasurePrimaryDisplay(&seen_);
    if (platform::OnX11() && !filtering_ && sdlx11::WatchScreenChanges(window)) {
        filtering_ = true;
        SDL_SetEventFilter(&DisplaySizeWatch::KeepScreenChanges, this);
        // SDL leaves this event type off by default. It is enabled only once the filter is in
        // place, so that the unwanted ones are dropped before they are queued.
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
}

void DisplaySizeWatch::WindowGone(WindowId window) {
    std::erase(windows_, window);
}

bool DisplaySizeWatch::Changed() {
    Measure now;
    // A failed or empty measurement leaves the last size kept, so it is still what the next call
    // compares with.
    if (!MeasurePrimaryDisplay(&now) || now.width <= 0 || now == seen_) return false;
    seen_ = now;
    return true;
}

int SDLCALL DisplaySizeWatch::KeepScreenChanges(void* self, SDL_Event* event) {
    if (event->type != SDL_SYSWMEVENT) return 1;
    if (event->syswm.msg == nullptr || !sdlx11::IsScreenChange(*event->syswm.msg)) return 0;
    SDL_Event changed{};
    changed.type = static_cast<DisplaySizeWatch*>(self)->displayChanged_;
    changed.common.timestamp = event->common.timestamp;
    *event = changed;
    return 1;
}

bool DisplaySizeWatch::MeasurePrimaryDisplay(Measure* measure) {
    if (platform::OnWayland())
        return outputs_ != nullptr &&
               outputs_->PrimaryOutputSize(&measure->width, &measure->height, &measure->output);
    x11::Monitor monitor;
    for (const WindowId window : windows_) {
        if (!sdlx11::PrimaryMonitor(SDL_GetWindowFromID(window), &monitor)) continue;
        *measure = {monitor.x, monitor.y, monitor.width, monitor.height, {}};
        return true;
    }
    return false;
}

} // namespace vcl
