#include "platform/forms/sdl_wayland_window.h"

#include <SDL_syswm.h>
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
    if (std::strcmp(interface, wl_shm_interface.name) == 0 &&
        *static_cast<wl_shm**>(data) == nullptr)
        *static_cast<wl_shm**>(data) =
            static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}

void IgnoreRemoval(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener kRegistryListener = {BindShm, IgnoreRemoval};

// The compositor's wl_shm, bound on a queue of our own so that SDL's events stay where they are.
wl_shm* BindShmGlobal(wl_display* display, wl_event_queue* queue) {
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    if (wrapped == nullptr) return nullptr;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
    wl_registry* registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    if (registry == nullptr) return nullptr;
    wl_shm* shm = nullptr;
    wl_registry_add_listener(registry, &kRegistryListener, &shm);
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
    if (ftruncate(fd, static_cast<off_t>(bytes)) == 0)
        pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return -1;
    }
    std::fill_n(static_cast<std::uint32_t*>(pixels), bytes / 4, rgb & 0xFFFFFFu);
    munmap(pixels, bytes);
    return fd;
}

bool Fail(const char* why) {
    SDL_SetError("%s", why);
    return false;
}

} // namespace

void EndIfCompositorLost(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_WAYLAND || wl_display_get_error(info.info.wl.display) == 0)
        return;
    const char* name = std::getenv("WAYLAND_DISPLAY");
    std::fprintf(stderr, "rosette: lost the connection to the Wayland compositor %s\n",
                 name != nullptr ? name : "wayland-0");
    _exit(EXIT_FAILURE);
}

WaylandBackgrounds::~WaylandBackgrounds() {
    for (Buffer* held : held_) {
        wl_buffer_destroy(held->buffer);
        delete held;
    }
}

bool WaylandBackgrounds::Paint(SDL_Window* window, std::uint32_t rgb) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND)
        return Fail("not a Wayland window");
    wl_display* display = info.info.wl.display;
    wl_surface* surface = info.info.wl.surface;
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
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
    wl_event_queue_destroy(queue);

    auto* held = new Buffer{this, buffer};
    static constexpr wl_buffer_listener kRelease = {[](void* data, wl_buffer*) {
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
    wl_display_flush(display);
    return true;
}

} // namespace vcl
