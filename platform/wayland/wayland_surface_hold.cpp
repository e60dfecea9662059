/*
 * Parks the events of SDL's surfaces on a private queue by switching the queue of each wl_surface
 * proxy. Hold makes the switch, Release undoes it, and Drain runs the listeners already set on the
 * proxies for whatever has gathered.
 */
#include "platform/wayland/wayland_surface_hold.h"

#include <wayland-client.h>

#include <algorithm>

#include "platform/sdl_native.h"

namespace wayland {

SurfaceEventHold::~SurfaceEventHold() {
    if (queue_ != nullptr && surfaces_.empty()) wl_event_queue_destroy(queue_);
}

bool SurfaceEventHold::Hold(SDL_Window* window) {
    platform::WaylandHandles handles;
    if (!platform::LookUpWayland(window, &handles) || handles.surface == nullptr) return false;
    auto* surface = handles.surface;
    // Holding a surface twice succeeds without listing it again.
    if (std::find(surfaces_.begin(), surfaces_.end(), surface) != surfaces_.end()) return true;
    if (queue_ == nullptr) {
        queue_ = wl_display_create_queue(handles.display);
        if (queue_ == nullptr) return false;
        display_ = handles.display;
    }
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(surface), queue_);
    surfaces_.push_back(surface);
    return true;
}

void SurfaceEventHold::Release() {
    if (surfaces_.empty()) return;
    // What SDL's reads put on the hold's queue so far comes first; later events go to SDL's.
    for (wl_surface* surface : surfaces_)
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(surface), nullptr);
    // Cleared before the dispatch, so holding() is already false when SDL's handlers run.
    surfaces_.clear();
    Drain();
}

void SurfaceEventHold::Drain() {
    if (queue_ != nullptr) wl_display_dispatch_queue_pending(display_, queue_);
}

} // namespace wayland
