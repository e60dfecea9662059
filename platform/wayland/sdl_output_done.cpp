#include "platform/wayland/sdl_output_done.h"

#include <SDL.h>
#include <wayland-client.h>

#include <cstring>

namespace wayland {

void CompleteSdlOutputChanges() {
    SDL_version linked{};
    SDL_GetVersion(&linked);
    // The one version whose counting and whose keeping of the wl_output this relies on.
    if (linked.major != 2 || linked.minor != 26) return;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_DisplayMode mode{};
        // SDL keeps a display's wl_output with its desktop mode.
        if (SDL_GetDesktopDisplayMode(i, &mode) != 0 || mode.driverdata == nullptr) continue;
        auto* proxy = static_cast<wl_proxy*>(mode.driverdata);
        if (std::strcmp(wl_proxy_get_class(proxy), wl_output_interface.name) != 0) continue;
        const auto* listener = static_cast<const wl_output_listener*>(wl_proxy_get_listener(proxy));
        if (listener == nullptr || listener->done == nullptr) continue;
        listener->done(wl_proxy_get_user_data(proxy), reinterpret_cast<wl_output*>(proxy));
    }
}

} // namespace wayland
