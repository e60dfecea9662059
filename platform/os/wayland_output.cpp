/*
 * Asks the compositor for the first output's current mode and scale over a connection kept in
 * g_watch. Open builds it once: the registry listener picks the output, which is then bound with a
 * listener that writes into the same Output record. WaylandPrimaryOutputSize makes a round trip so
 * that pending mode and scale events land there, then divides. CloseWaylandOutputConnection tears
 * it all down, after which Open starts afresh.
 */
#include "platform/os/wayland_output.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace os {

namespace {

struct Output {
    std::uint32_t name = 0; // of the first wl_output global; 0 for none yet
    std::uint32_t version = 0;
    int width = 0, height = 0, scale = 1;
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

void NoteMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
              std::int32_t) {
    // A compositor may announce modes that are not in use; only the current one counts.
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    auto* output = static_cast<Output*>(data);
    output->width = width;
    output->height = height;
}

void IgnoreDone(void*, wl_output*) {}

void NoteScale(void* data, wl_output*, std::int32_t factor) {
    // The scale is a divisor later, so it is kept at 1 or more.
    static_cast<Output*>(data)->scale = std::max(factor, 1);
}

// Up to version 2: the events past it (name, description) are not needed.
constexpr wl_output_listener kOutputListener = {IgnoreGeometry, NoteMode, IgnoreDone,
                                                NoteScale,      nullptr,  nullptr};

// Our connection, its registry and the first output, kept open: the compositor sends the
// output's new mode as it changes, and each look is one round trip.
struct Watch {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_output* bound = nullptr;
    Output output;
};

Watch* g_watch = nullptr;

Watch* Open() {
    // A failed attempt leaves g_watch set with `bound` null, so later looks return false without
    // connecting again until the connection is closed.
    if (g_watch != nullptr) return g_watch;
    g_watch = new Watch;
    g_watch->display = wl_display_connect(nullptr);
    if (g_watch->display == nullptr) return g_watch;
    g_watch->registry = wl_display_get_registry(g_watch->display);
    if (g_watch->registry == nullptr) return g_watch;
    wl_registry_add_listener(g_watch->registry, &kRegistryListener, &g_watch->output);
    if (wl_display_roundtrip(g_watch->display) < 0 || g_watch->output.name == 0) return g_watch;
    // At most version 2, since the listener has null entries for the later events. A version 1
    // output sends no scale, which then stays 1.
    g_watch->bound = static_cast<wl_output*>(
        wl_registry_bind(g_watch->registry, g_watch->output.name, &wl_output_interface,
                         std::min(g_watch->output.version, 2u)));
    if (g_watch->bound != nullptr)
        wl_output_add_listener(g_watch->bound, &kOutputListener, &g_watch->output);
    return g_watch;
}

} // namespace

bool WaylandPrimaryOutputSize(int* width, int* height) {
    Watch* watch = Open();
    if (watch->bound == nullptr || wl_display_roundtrip(watch->display) < 0) return false;
    const Output& output = watch->output;
    // Without a current mode both are still 0, and the caller's values are left untouched. A mode
    // of 2560 x 1440 at scale 2 gives 1280 x 720.
    if (output.width <= 0 || output.height <= 0) return false;
    *width = output.width / output.scale;
    *height = output.height / output.scale;
    return true;
}

void CloseWaylandOutputConnection() {
    if (g_watch == nullptr) return;
    // The proxies go before the display they belong to.
    if (g_watch->bound != nullptr) wl_output_destroy(g_watch->bound);
    if (g_watch->registry != nullptr) wl_registry_destroy(g_watch->registry);
    if (g_watch->display != nullptr) wl_display_disconnect(g_watch->display);
    delete g_watch;
    g_watch = nullptr;
}

} // namespace os
