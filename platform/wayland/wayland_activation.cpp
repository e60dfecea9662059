/*
 * Learns from the compositor's configures whether a window is activated, by standing in for SDL's
 * listener. Follow swaps the listener pointer at the start of the xdg_toplevel proxy for
 * kFollower, which hands events on to SDL and reports the activated state to Activated. That
 * records the state and pushes an SDL event only when it changed and no seat has a keyboard. The
 * seats come from a private registry, set up when the first toplevel is accepted. Forget or the
 * destructor undoes the swap, and has to run while the proxy still exists.
 */
#include "platform/wayland/wayland_activation.h"

#include "platform/sdl_native.h"
#include "platform/wayland/wayland_registry.h"

#include <SDL.h>

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace wayland {

namespace {

// xdg_toplevel's events in the protocol's order, as it defines them (version 5).
struct ToplevelListener {
    void (*configure)(void* data, void* toplevel, std::int32_t width, std::int32_t height,
                      wl_array* states);
    void (*close)(void* data, void* toplevel);
    void (*configureBounds)(void* data, void* toplevel, std::int32_t width, std::int32_t height);
    void (*wmCapabilities)(void* data, void* toplevel, wl_array* capabilities);
};
constexpr std::uint32_t kToplevelStateActivated = 4;
// libwayland calls the listener's entry by the event's number: a toplevel bound at a later
// version might get an event past the end of ToplevelListener, so such a one is not followed.
constexpr std::uint32_t kToplevelVersionKnown = 5;

// How every libwayland proxy starts: its object's interface, then its implementation (what
// wl_proxy_get_listener returns). libwayland lets a listener be set only once, and SDL has
// set it; the follower takes its place and hands every event on.
struct ProxyStart {
    const wl_interface* interface;
    const void* implementation;
};

} // namespace

// One followed window: `sdl` is the listener taken out of `proxy`, kept so that events can be
// handed on and the pointer put back. `activated` is the state from the last configure, false
// until one arrives.
struct WaylandActivation::Toplevel {
    WaylandActivation* owner;
    Uint32 windowId;
    wl_proxy* proxy;
    const ToplevelListener* sdl;
    bool activated;
};

struct WaylandActivation::Seat {
    wl_seat* seat;
    std::uint32_t name;
    bool keyboard;
};

namespace {

// The callbacks' `data` is SDL's own, so the proxy is the only key back to our record; hence one
// list for all instances.
std::vector<WaylandActivation::Toplevel*>& Followed() {
    static std::vector<WaylandActivation::Toplevel*> followed;
    return followed;
}

WaylandActivation::Toplevel* FollowedAs(void* proxy) {
    for (WaylandActivation::Toplevel* toplevel : Followed())
        if (toplevel->proxy == proxy) return toplevel;
    return nullptr;
}

const ToplevelListener kFollower = {
    [](void* data, void* proxy, std::int32_t width, std::int32_t height, wl_array* states) {
        WaylandActivation::Toplevel* toplevel = FollowedAs(proxy);
        if (toplevel == nullptr) return;
        // SDL handles the configure first, so its state is up to date before an event of ours is
        // pushed.
        if (toplevel->sdl->configure != nullptr)
            toplevel->sdl->configure(data, proxy, width, height, states);
        bool activated = false;
        // The array's size is in bytes: 8 bytes holding 1 and 4 are two states, and the 4 makes it
        // activated. An empty array means not activated.
        const auto* state = static_cast<const std::uint32_t*>(states->data);
        for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i)
            activated = activated || state[i] == kToplevelStateActivated;
        toplevel->owner->Activated(toplevel, activated);
    },
    [](void* data, void* proxy) {
        if (const WaylandActivation::Toplevel* toplevel = FollowedAs(proxy))
            if (toplevel->sdl->close != nullptr) toplevel->sdl->close(data, proxy);
    },
    [](void* data, void* proxy, std::int32_t width, std::int32_t height) {
        if (const WaylandActivation::Toplevel* toplevel = FollowedAs(proxy))
            if (toplevel->sdl->configureBounds != nullptr)
                toplevel->sdl->configureBounds(data, proxy, width, height);
    },
    [](void* data, void* proxy, wl_array* capabilities) {
        if (const WaylandActivation::Toplevel* toplevel = FollowedAs(proxy))
            if (toplevel->sdl->wmCapabilities != nullptr)
                toplevel->sdl->wmCapabilities(data, proxy, capabilities);
    },
};

void OnSeatCapabilities(void* data, wl_seat*, std::uint32_t capabilities) {
    static_cast<WaylandActivation::Seat*>(data)->keyboard =
        (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
}

// Seats are bound at version 1, which has no name event, so the second entry stays null.
constexpr wl_seat_listener kSeatListener = {OnSeatCapabilities, nullptr};

} // namespace

WaylandActivation::WaylandActivation(Uint32 activatedType, Uint32 deactivatedType)
    : activatedType_(activatedType), deactivatedType_(deactivatedType) {}

WaylandActivation::~WaylandActivation() {
    while (!toplevels_.empty()) {
        Toplevel* toplevel = toplevels_.back();
        toplevels_.pop_back();
        // Putting SDL's listener back writes into the proxy itself, so this comes before SDL
        // destroys it.
        reinterpret_cast<ProxyStart*>(toplevel->proxy)->implementation = toplevel->sdl;
        std::erase(Followed(), toplevel);
        delete toplevel;
    }
    for (Seat* seat : seats_) {
        wl_seat_destroy(seat->seat);
        delete seat;
    }
    registry_.reset();
}

void WaylandActivation::BindSeats() {
    registry_ = std::make_unique<PrivateRegistry>(
        display_,
        [this](PrivateRegistry& registry, std::uint32_t name, const char* interface,
               std::uint32_t) {
            if (std::strcmp(interface, wl_seat_interface.name) != 0) return;
            auto* seat = new Seat{static_cast<wl_seat*>(registry.Bind(name, &wl_seat_interface, 1)),
                                  name, false};
            wl_seat_add_listener(seat->seat, &kSeatListener, seat);
            seats_.push_back(seat);
        },
        [this](std::uint32_t name) {
            for (Seat* seat : seats_) {
                if (seat->name != name) continue;
                wl_seat_destroy(seat->seat);
                // Erasing invalidates the loop's iterators, so the loop must be left right after.
                std::erase(seats_, seat);
                delete seat;
                return;
            }
        });
    // The seats, then their first capabilities.
    registry_->Roundtrip();
    registry_->Roundtrip();
}

bool WaylandActivation::SeatHasKeyboard() {
    // Until Follow has accepted a toplevel there is no registry and no seat, and the answer is
    // false.
    if (registry_ != nullptr) registry_->DispatchPending();
    return std::any_of(seats_.begin(), seats_.end(),
                       [](const Seat* seat) { return seat->keyboard; });
}

bool WaylandActivation::Follow(SDL_Window* window) {
    platform::WaylandHandles wl;
    if (!platform::LookUpWayland(window, &wl) || wl.xdgToplevel == nullptr) return false;
    // If this same toplevel is already followed, its listener is kFollower; saving that as `sdl`
    // would make each event call itself without end. Forget puts SDL's listener back first.
    Forget(window);
    auto* proxy = static_cast<wl_proxy*>(wl.xdgToplevel);
    auto* start = reinterpret_cast<ProxyStart*>(proxy);
    const void* listener = wl_proxy_get_listener(proxy);
    // The listener libwayland returns must equal the one read through ProxyStart, and the
    // interface name must agree both ways; otherwise the proxy is not laid out as expected and
    // nothing is written to it.
    if (listener == nullptr || start->implementation != listener || start->interface == nullptr ||
        std::strcmp(wl_proxy_get_class(proxy), "xdg_toplevel") != 0 ||
        std::strcmp(start->interface->name, "xdg_toplevel") != 0 ||
        wl_proxy_get_version(proxy) > kToplevelVersionKnown)
        return false;
    if (display_ == nullptr) {
        display_ = wl.display;
        BindSeats();
    }
    auto* toplevel = new Toplevel{this, SDL_GetWindowID(window), proxy,
                                  static_cast<const ToplevelListener*>(listener), false};
    toplevels_.push_back(toplevel);
    Followed().push_back(toplevel);
    // Last, once FollowedAs can find the record: kFollower drops an event whose proxy is not
    // listed, and SDL would miss it.
    start->implementation = &kFollower;
    return true;
}

void WaylandActivation::Forget(SDL_Window* window) {
    const Uint32 id = SDL_GetWindowID(window);
    for (Toplevel* toplevel : toplevels_) {
        if (toplevel->windowId != id) continue;
        reinterpret_cast<ProxyStart*>(toplevel->proxy)->implementation = toplevel->sdl;
        std::erase(Followed(), toplevel);
        std::erase(toplevels_, toplevel);
        delete toplevel;
        return;
    }
}

bool WaylandActivation::Active(SDL_Window* window) const {
    const Uint32 id = SDL_GetWindowID(window);
    // A window that is not followed counts as inactive.
    return std::any_of(toplevels_.begin(), toplevels_.end(), [id](const Toplevel* toplevel) {
        return toplevel->windowId == id && toplevel->activated;
    });
}

void WaylandActivation::Activated(Toplevel* toplevel, bool activated) {
    // A configure also comes for a resize, with the state unchanged; only a change goes further.
    if (toplevel->activated == activated) return;
    toplevel->activated = activated;
    // The state is stored before this check, so Active follows the compositor with a keyboard
    // present too.
    if (SeatHasKeyboard()) return;
    SDL_Event event{};
    event.type = activated ? activatedType_ : deactivatedType_;
    event.user.windowID = toplevel->windowId;
    SDL_PushEvent(&event);
}

} // namespace wayland
