/*
 * Checks the compositor at two moments: SeatMissing lists the globals over a short connection of
 * its own, and EndIfCompositorLost looks for an error on SDL's connection. They share no state.
 */
#include "platform/wayland/wayland_compositor.h"

#include "platform/sdl_native.h"
#include "platform/wayland/wayland_registry.h"

#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace wayland {

bool SeatMissing() {
    const char* socket = std::getenv("WAYLAND_SOCKET");
    if (socket != nullptr && *socket != '\0') return false;
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) return false;
    bool seat = false;
    bool answered = false;
    {
        // The inner scope destroys the registry and its queue before the display is disconnected.
        PrivateRegistry registry(display, [&seat](PrivateRegistry&, std::uint32_t,
                                                  const char* interface, std::uint32_t) {
            if (std::strcmp(interface, wl_seat_interface.name) == 0) seat = true;
        });
        answered = registry.Roundtrip();
    }
    wl_display_disconnect(display);
    // A list cut short by a failed round trip proves nothing about the seat, so it counts as not
    // missing.
    return answered && !seat;
}

void EndIfCompositorLost(SDL_Window* window) {
    platform::WaylandHandles wl;
    if (!platform::LookUpWayland(window, &wl) || wl_display_get_error(wl.display) == 0) return;
    const char* name = std::getenv("WAYLAND_DISPLAY");
    std::fprintf(stderr, "rosette: lost the connection to the Wayland compositor %s\n",
                 name != nullptr ? name : "wayland-0");
    _exit(EXIT_FAILURE);
}

} // namespace wayland
