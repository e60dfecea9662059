// A wl_registry on an event queue of its own: how the program binds the compositor's globals,
// on SDL's connection or on one of its own. On SDL's connection the registry's events, and
// those of every object bound through it, stay off SDL's queue, which only SDL reads: SDL would
// take them for its own or drop them. Round trips and dispatches here read this queue alone.
#pragma once

#include <cstdint>
#include <functional>

struct wl_display;
struct wl_event_queue;
struct wl_interface;
struct wl_registry;

namespace wayland {

class PrivateRegistry {
  public:
    // A global the compositor offers: all it has at the first round trip, later ones as they
    // come. The callback may Bind it.
    using Announced = std::function<void(PrivateRegistry& registry, std::uint32_t name,
                                         const char* interface, std::uint32_t version)>;
    // A global that went (a seat unplugged); may be empty.
    using Removed = std::function<void(std::uint32_t name)>;

    PrivateRegistry(wl_display* display, Announced announced, Removed removed = {});
    // The objects bound through it go first: they are on its queue.
    ~PrivateRegistry();
    PrivateRegistry(const PrivateRegistry&) = delete;
    PrivateRegistry& operator=(const PrivateRegistry&) = delete;

    // False when no queue or registry could be had; then nothing is announced.
    bool ok() const { return registry_ != nullptr; }

    // The global `name` as an object of `interface` at `version`, on this queue; null if not.
    void* Bind(std::uint32_t name, const wl_interface* interface, std::uint32_t version);

    // Waits until the compositor has answered everything sent so far, dispatching this queue's
    // events meanwhile. False when the connection broke (or there is no registry).
    bool Roundtrip();

    // Dispatches what has been read for this queue already, without waiting or reading.
    void DispatchPending();

    wl_display* display() const { return display_; }
    wl_event_queue* queue() const { return queue_; }

  private:
    static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name,
                         const char* interface, std::uint32_t version);
    static void OnGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);

    wl_display* display_;
    Announced announced_;
    Removed removed_;
    wl_event_queue* queue_ = nullptr;
    wl_registry* registry_ = nullptr;
};

} // namespace wayland
