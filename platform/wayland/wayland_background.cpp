/*
 * Gives a window a flat colour by attaching a shared-memory buffer to SDL's own surface. Paint
 * binds wl_shm through a PrivateRegistry that lives only for the call, makes the buffer from a
 * filled memfd, and moves it to the display's default queue before the private one goes. The
 * compositor may read a buffer until it sends release, so each is listed in held_ until the
 * release listener or the destructor frees it.
 */
#include "platform/wayland/wayland_background.h"

#include "platform/sdl_native.h"
#include "platform/wayland/wayland_registry.h"

#include <SDL.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace wayland {

// Serves as the release listener's user data: the callback captures nothing, so it reaches held_
// through owner.
struct WaylandBackgrounds::Buffer {
    WaylandBackgrounds* owner;
    wl_buffer* buffer;
};

namespace {

// Pixels of one colour in fresh shared memory; -1 if there is none.
int FilledMemory(int width, int height, std::uint32_t rgb) {
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
    const int fd = memfd_create("rosette-background", MFD_CLOEXEC);
    if (fd < 0) return -1;
    void* pixels = MAP_FAILED;
    // A new memfd is empty, and writing to mapped pages past its end raises SIGBUS, so it gets its
    // length first.
    if (ftruncate(fd, static_cast<off_t>(bytes)) == 0)
        pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return -1;
    }
    // XRGB8888 ignores the top byte, which is cleared here: 0xFF102030 is stored as 0x00102030.
    std::fill_n(static_cast<std::uint32_t*>(pixels), bytes / 4, rgb & 0xFFFFFFu);
    munmap(pixels, bytes);
    return fd;
}

bool Fail(const char* why) {
    SDL_SetError("%s", why);
    return false;
}

} // namespace

WaylandBackgrounds::~WaylandBackgrounds() {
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
    // The upper limit keeps width * height * 4 within an int below: 16384 * 16384 * 4 is
    // 1073741824, under 2147483647.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return Fail("the window has no size");

    // The compositor's wl_shm, bound on a queue of our own so that SDL's events stay where they
    // are.
    wl_shm* shm = nullptr;
    PrivateRegistry registry(display, [&shm](PrivateRegistry& self, std::uint32_t name,
                                             const char* interface, std::uint32_t) {
        if (shm == nullptr && std::strcmp(interface, wl_shm_interface.name) == 0)
            shm = static_cast<wl_shm*>(self.Bind(name, &wl_shm_interface, 1));
    });
    if (registry.queue() == nullptr) return Fail("no Wayland event queue");
    // A round trip can fail after wl_shm was bound; clearing shm sends the rest down the path
    // without a buffer.
    if (!registry.Roundtrip() && shm != nullptr) {
        wl_shm_destroy(shm);
        shm = nullptr;
    }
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
    // Has to go before the registry, whose destructor destroys the queue this object is on.
    if (shm != nullptr) wl_shm_destroy(shm);
    if (buffer == nullptr) return Fail("no shared-memory buffer for the window");
    // Its release comes while SDL reads the display's events, on SDL's own queue.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(buffer), nullptr);

    auto* held = new Buffer{this, buffer};
    // Static because libwayland keeps the pointer to the listener, not a copy of it.
    static constexpr wl_buffer_listener kRelease = {[](void* data, wl_buffer*) {
        auto* released = static_cast<Buffer*>(data);
        std::erase(released->owner->held_, released);
        wl_buffer_destroy(released->buffer);
        delete released;
    }};
    wl_buffer_add_listener(buffer, &kRelease, held);
    held_.push_back(held);

    // Attach and damage only set pending state, which the commit applies at once. The flush sends
    // the requests without waiting for an answer.
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, width, height);
    wl_surface_commit(surface);
    wl_display_flush(display);
    return true;
}

} // namespace wayland
