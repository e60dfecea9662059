/*
 * Works beside SDL on its Wayland connection: it paints a first background, watches toplevels for
 * activation and ends the process when the connection is lost. Globals are bound on separate event
 * queues, so the round trips here do not dispatch SDL's events. WaylandActivation puts kFollower
 * in the place of SDL's toplevel listener, passes events on and reports activation changes as SDL
 * events. WaylandBackgrounds keeps a record of a buffer until the compositor releases it. Both
 * hold proxies on SDL's display and must be gone before it closes.
 */
#include "platform/forms/sdl_wayland_window.h"

#include "platform/sdl_native.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace vcl {

struct WaylandBackgrounds::Buffer {
    WaylandBackgrounds* owner;
    wl_buffer* buffer;
};

namespace {

void BindShm(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
             std::uint32_t) {
    // `data` points at the caller's wl_shm pointer. The null check keeps the first global, as a
    // second bind would overwrite and leak its proxy.
    if (std::strcmp(interface, wl_shm_interface.name) == 0 &&
        *static_cast<wl_shm**>(data) == nullptr)
        *static_cast<wl_shm**>(data) =
            static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}

// libwayland aborts on an event whose listener entry is null, so removals need a function even
// though nothing is done.
void IgnoreRemoval(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener kRegistryListener = {BindShm, IgnoreRemoval};

// The compositor's wl_shm, bound on a queue of our own so that SDL's events stay where they are.
wl_shm* BindShmGlobal(wl_display* display, wl_event_queue* queue) {
    // The registry inherits its queue from the wrapper at creation. Moving it afterwards would
    // leave a gap in which its events could land on the default queue.
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    if (wrapped == nullptr) return nullptr;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
    wl_registry* registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    if (registry == nullptr) return nullptr;
    wl_shm* shm = nullptr;
    wl_registry_add_listener(registry, &kRegistryListener, &shm);
    // The globals are announced before the round trip ends, so BindShm has run by now, and `shm`
    // is still null if there was none. `&shm` points into this frame, hence the registry is
    // destroyed before returning.
    if (wl_display_roundtrip_queue(display, queue) < 0 && shm != nullptr) {
        wl_shm_destroy(shm);
        shm = nullptr;
    }
    wl_registry_destroy(registry);
    return shm;
}

// Pixels of one colour in fresh shared memory; -1 if there is none.
int FilledMemory(int width, int height, std::uint32_t rgb) {
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
    const int fd = memfd_create("rosette-background", MFD_CLOEXEC);
    if (fd < 0) return -1;
    void* pixels = MAP_FAILED;
    // A new memfd has size zero, and writing to mapped pages past its end would raise SIGBUS.
    if (ftruncate(fd, static_cast<off_t>(bytes)) == 0)
        pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return -1;
    }
    // One 32-bit word per pixel; the mask clears the byte that XRGB8888 ignores, so 0xFF336699 is
    // stored as 0x00336699.
    std::fill_n(static_cast<std::uint32_t*>(pixels), bytes / 4, rgb & 0xFFFFFFu);
    munmap(pixels, bytes);
    return fd;
}

bool Fail(const char* why) {
    SDL_SetError("%s", why);
    return false;
}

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

// The proxy's user data stays SDL's, so kFollower gets no pointer of ours and looks its record up
// here by proxy. The list is shared by the WaylandActivation objects of the process.
std::vector<WaylandActivation::Toplevel*>& Followed() {
    static std::vector<WaylandActivation::Toplevel*> followed;
    return followed;
}

WaylandActivation::Toplevel* FollowedAs(void* proxy) {
    for (WaylandActivation::Toplevel* toplevel : Followed())
        if (toplevel->proxy == proxy) return toplevel;
    return nullptr;
}

// SDL's handler runs first with its own `data`, so SDL has taken in the configure before Activated
// may push an event. Null entries in SDL's listener are skipped, and a proxy without a record is
// ignored.
const ToplevelListener kFollower = {
    [](void* data, void* proxy, std::int32_t width, std::int32_t height, wl_array* states) {
        WaylandActivation::Toplevel* toplevel = FollowedAs(proxy);
        if (toplevel == nullptr) return;
        if (toplevel->sdl->configure != nullptr)
            toplevel->sdl->configure(data, proxy, width, height, states);
        bool activated = false;
        const auto* state = static_cast<const std::uint32_t*>(states->data);
        // The array's size is in bytes: 8 bytes hold two states, and one equal to 4 means
        // activated.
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

// The name event came with version 2 of wl_seat; seats are bound at version 1 below, so its entry
// can stay null.
constexpr wl_seat_listener kSeatListener = {OnSeatCapabilities, nullptr};

} // namespace

WaylandActivation::WaylandActivation(Uint32 activatedType, Uint32 deactivatedType)
    : activatedType_(activatedType), deactivatedType_(deactivatedType) {}

WaylandActivation::~WaylandActivation() {
    while (!toplevels_.empty()) {
        Toplevel* toplevel = toplevels_.back();
        toplevels_.pop_back();
        // SDL's listener goes back before the record is freed; otherwise the next event would
        // reach kFollower, find no record and be lost to SDL.
        reinterpret_cast<ProxyStart*>(toplevel->proxy)->implementation = toplevel->sdl;
        std::erase(Followed(), toplevel);
        delete toplevel;
    }
    for (Seat* seat : seats_) {
        wl_seat_destroy(seat->seat);
        delete seat;
    }
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    // The seats and the registry live on this queue, so it goes last.
    if (queue_ != nullptr) wl_event_queue_destroy(queue_);
}

// On an early return seats_ stays empty and SeatHasKeyboard answers false. There is no second
// attempt, as Follow sets display_ first and calls this only while it was null.
void WaylandActivation::BindSeats() {
    queue_ = wl_display_create_queue(display_);
    if (queue_ == nullptr) return;
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
    if (wrapped == nullptr) return;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue_);
    registry_ = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    if (registry_ == nullptr) return;
    static constexpr wl_registry_listener kListener = {
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
           std::uint32_t) {
            if (std::strcmp(interface, wl_seat_interface.name) != 0) return;
            auto* seat = new Seat{
                static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1)),
                name, false};
            wl_seat_add_listener(seat->seat, &kSeatListener, seat);
            static_cast<WaylandActivation*>(data)->seats_.push_back(seat);
        },
        [](void* data, wl_registry*, std::uint32_t name) {
            auto& seats = static_cast<WaylandActivation*>(data)->seats_;
            for (Seat* seat : seats) {
                if (seat->name != name) continue;
                wl_seat_destroy(seat->seat);
                std::erase(seats, seat);
                delete seat;
                return;
            }
        },
    };
    wl_registry_add_listener(registry_, &kListener, this);
    // The seats, then their first capabilities.
    wl_display_roundtrip_queue(display_, queue_);
    wl_display_roundtrip_queue(display_, queue_);
}

bool WaylandActivation::SeatHasKeyboard() {
    // Dispatches what is already queued and neither reads the socket nor blocks, so a keyboard
    // plugged in counts once SDL has read the event.
    if (queue_ != nullptr) wl_display_dispatch_queue_pending(display_, queue_);
    return std::any_of(seats_.begin(), seats_.end(),
                       [](const Seat* seat) { return seat->keyboard; });
}

bool WaylandActivation::Follow(SDL_Window* window) {
    platform::WaylandHandles wl;
    if (!platform::LookUpWayland(window, &wl) || wl.xdgToplevel == nullptr) return false;
    // Has to come before the listener is read. If this toplevel is already followed, `listener`
    // would otherwise be kFollower itself, and its calls through `sdl` would recurse without end.
    Forget(window);
    auto* proxy = static_cast<wl_proxy*>(wl.xdgToplevel);
    auto* start = reinterpret_cast<ProxyStart*>(proxy);
    const void* listener = wl_proxy_get_listener(proxy);
    // The field read through ProxyStart must equal what libwayland's getter returns, and both
    // routes must name xdg_toplevel. A mismatch means the layout is not as assumed, and the proxy
    // is left as it is.
    if (listener == nullptr || start->implementation != listener || start->interface == nullptr ||
        std::strcmp(wl_proxy_get_class(proxy), "xdg_toplevel") != 0 ||
        std::strcmp(start->interface->name, "xdg_toplevel") != 0 ||
        wl_proxy_get_version(proxy) > kToplevelVersionKnown)
        return false;
    if (display_ == nullptr) {
        display_ = wl.display;
        BindSeats();
    }
    // Starts as not activated, so a first configure that carries the state counts as a change.
    auto* toplevel = new Toplevel{this, SDL_GetWindowID(window), proxy,
                                  static_cast<const ToplevelListener*>(listener), false};
    toplevels_.push_back(toplevel);
    Followed().push_back(toplevel);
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

void WaylandActivation::Activated(Toplevel* toplevel, bool activated) {
    if (toplevel->activated == activated) return;
    // Recorded even when a keyboard suppresses the event, so that after its removal the next
    // change is judged against the present state.
    toplevel->activated = activated;
    if (SeatHasKeyboard()) return;
    SDL_Event event{};
    event.type = activated ? activatedType_ : deactivatedType_;
    event.user.windowID = toplevel->windowId;
    SDL_PushEvent(&event);
}

void EndIfCompositorLost(SDL_Window* window) {
    platform::WaylandHandles wl;
    if (!platform::LookUpWayland(window, &wl) || wl_display_get_error(wl.display) == 0) return;
    const char* name = std::getenv("WAYLAND_DISPLAY");
    std::fprintf(stderr, "rosette: lost the connection to the Wayland compositor %s\n",
                 name != nullptr ? name : "wayland-0");
    _exit(EXIT_FAILURE);
}

WaylandBackgrounds::~WaylandBackgrounds() {
    // Destroying the proxy also ends its listener, so a late release cannot reach the deleted
    // record.
    for (Buffer* held : held_) {
        wl_buffer_destroy(held->buffer);
        delete held;
    }
}

bool WaylandBackgrounds::Paint(SDL_Window* window, std::uint32_t rgb) {
    platform::WaylandHandles wl;
    if (!platform::LookUpWayland(window, &wl)) return Fail("not a Wayland window");
    wl_display* display = wl.display;
    wl_surface* surface = wl.surface;
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    // At the limit, 16384 * 16384 * 4 is 1073741824, which still fits the int that
    // wl_shm_create_pool takes.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return Fail("the window has no size");

    wl_event_queue* queue = wl_display_create_queue(display);
    if (queue == nullptr) return Fail("no Wayland event queue");
    wl_shm* shm = BindShmGlobal(display, queue);
    const int fd = shm != nullptr ? FilledMemory(width, height, rgb) : -1;
    wl_buffer* buffer = nullptr;
    if (fd >= 0) {
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd, width * height * 4);
        buffer =
            wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
        // The buffer keeps the memory; neither the pool nor our descriptor is needed now.
        wl_shm_pool_destroy(pool);
        close(fd);
    }
    if (shm != nullptr) wl_shm_destroy(shm);
    if (buffer == nullptr) {
        wl_event_queue_destroy(queue);
        return Fail("no shared-memory buffer for the window");
    }
    // Its release comes while SDL reads the display's events, on SDL's own queue.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(buffer), nullptr);
    // No proxy is left on the queue by now: registry, shm and pool are destroyed and the buffer
    // has moved to the default queue. Destroying it earlier would leave them attached to a freed
    // queue.
    wl_event_queue_destroy(queue);

    auto* held = new Buffer{this, buffer};
    static constexpr wl_buffer_listener kRelease = {[](void* data, wl_buffer*) {
        // The compositor is done with the pixels. The record leaves held_ here, so the destructor
        // does not destroy the buffer a second time.
        auto* released = static_cast<Buffer*>(data);
        std::erase(released->owner->held_, released);
        wl_buffer_destroy(released->buffer);
        delete released;
    }};
    wl_buffer_add_listener(buffer, &kRelease, held);
    held_.push_back(held);

    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, width, height);
    wl_surface_commit(surface);
    // Without the flush the requests could sit in the client's buffer until something else sends
    // them.
    wl_display_flush(display);
    return true;
}

} // namespace vcl
