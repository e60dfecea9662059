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
    if (width_ == 0) PrimaryDisplaySize(&width_, &height_, &output_);
    if (platform::OnX11() && !filtering_ && sdlx11::WatchScreenChanges(window)) {
        filtering_ = true;
        SDL_SetEventFilter(&DisplaySizeWatch::KeepScreenChanges, this);
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
}

void DisplaySizeWatch::WindowGone(WindowId window) {
    std::erase(windows_, window);
}

bool DisplaySizeWatch::Changed() {
    int width = 0, height = 0;
    wayland::OutputGeometry output;
    if (!PrimaryDisplaySize(&width, &height, &output) || width <= 0 ||
        (width == width_ && height == height_ && output == output_))
        return false;
    width_ = width;
    height_ = height;
    output_ = output;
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

bool DisplaySizeWatch::PrimaryDisplaySize(int* width, int* height,
                                          wayland::OutputGeometry* output) {
    if (platform::OnWayland())
        return outputs_ != nullptr && outputs_->PrimaryOutputGeometry(output) &&
               outputs_->PrimaryOutputSize(width, height);
    for (const WindowId window : windows_)
        if (sdlx11::PrimaryScreenSize(SDL_GetWindowFromID(window), width, height)) return true;
    return false;
}

} // namespace vcl
