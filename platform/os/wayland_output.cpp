#include "platform/os/wayland_output.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace os {

namespace {

struct Output {
    std::uint32_t name = 0; // of the first wl_output global; 0 for none yet
    std::uint32_t version = 0;
    int width = 0, height = 0, scale = 1;
    bool done = false;
};

void NoteOutput(void* data, wl_registry*, std::uint32_t name, const char* interface,
                std::uint32_t version) {
    auto* output = static_cast<Output*>(data);
    if (output->name == 0 && std::strcmp(interface, wl_output_interface.name) == 0) {
        output->name = name;
        output->version = version;
    }
}

void IgnoreRemoval(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener kRegistryListener = {NoteOutput, IgnoreRemoval};

void IgnoreGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                    std::int32_t, const char*, const char*, std::int32_t) {}

void NoteMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
              std::int32_t height, std::int32_t) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    auto* output = static_cast<Output*>(data);
    output->width = width;
    output->height = height;
}

void NoteDone(void* data, wl_output*) {
    static_cast<Output*>(data)->done = true;
}

void NoteScale(void* data, wl_output*, std::int32_t factor) {
    static_cast<Output*>(data)->scale = std::max(factor, 1);
}

// Up to version 2: the events past it (name, description) are not needed.
constexpr wl_output_listener kOutputListener = {IgnoreGeometry, NoteMode, NoteDone, NoteScale,
                                                nullptr, nullptr};

// The registry and the first output, bound once for each connection on a queue of ours and
// kept for the connection's life: the compositor sends the output's new mode to them as it
// changes, and each look is one round trip (a registry or output bound anew each time would
// stay with the compositor until the program ends).
struct Watch {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    wl_registry* registry = nullptr;
    wl_output* bound = nullptr;
    Output output;
};

std::vector<Watch*> watches;

Watch* WatchOn(wl_display* display) {
    for (Watch* watch : watches)
        if (watch->display == display) return watch;
    auto* watch = new Watch;
    watch->display = display;
    watch->queue = wl_display_create_queue(display);
    watches.push_back(watch);
    auto* wrapped = watch->queue != nullptr
                        ? static_cast<wl_display*>(wl_proxy_create_wrapper(display))
                        : nullptr;
    if (wrapped == nullptr) return watch;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), watch->queue);
    watch->registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    if (watch->registry == nullptr) return watch;
    wl_registry_add_listener(watch->registry, &kRegistryListener, &watch->output);
    if (wl_display_roundtrip_queue(display, watch->queue) < 0 || watch->output.name == 0)
        return watch;
    // Bound through the registry, the output is on our queue too.
    watch->bound = static_cast<wl_output*>(wl_registry_bind(
        watch->registry, watch->output.name, &wl_output_interface,
        std::min(watch->output.version, 2u)));
    if (watch->bound != nullptr) wl_output_add_listener(watch->bound, &kOutputListener, &watch->output);
    return watch;
}

} // namespace

bool WaylandPrimaryOutputSize(void* display, int* width, int* height) {
    auto* wl = static_cast<wl_display*>(display);
    if (wl == nullptr) return false;
    Watch* watch = WatchOn(wl);
    if (watch->bound == nullptr || wl_display_roundtrip_queue(wl, watch->queue) < 0) return false;
    const Output& output = watch->output;
    if (output.width <= 0 || output.height <= 0) return false;
    *width = output.width / output.scale;
    *height = output.height / output.scale;
    return true;
}

bool WaylandPrimaryOutputSize(SDL_Window* window, int* width, int* height) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return window != nullptr && SDL_GetWindowWMInfo(window, &info) &&
           info.subsystem == SDL_SYSWM_WAYLAND &&
           WaylandPrimaryOutputSize(static_cast<void*>(info.info.wl.display), width, height);
}

void ForgetWaylandDisplay(void* display) {
    for (auto it = watches.begin(); it != watches.end(); ++it) {
        Watch* watch = *it;
        if (watch->display != display) continue;
        if (watch->bound != nullptr) wl_output_destroy(watch->bound);
        if (watch->registry != nullptr) wl_registry_destroy(watch->registry);
        if (watch->queue != nullptr) wl_event_queue_destroy(watch->queue);
        delete watch;
        watches.erase(it);
        return;
    }
}

} // namespace os
