/*
 * Runs a wl_registry on a queue created here and passes its events to two callbacks. The
 * constructor only sends the request; the callbacks run later, inside Roundtrip or
 * DispatchPending. If a step of the constructor fails, registry_ stays null, and Bind and
 * Roundtrip then report failure.
 */
#include "platform/wayland/wayland_registry.h"

#include <wayland-client.h>

#include <utility>

namespace wayland {

PrivateRegistry::PrivateRegistry(wl_display* display, Announced announced, Removed removed)
    : display_(display), announced_(std::move(announced)), removed_(std::move(removed)) {
    if (display_ == nullptr) return;
    queue_ = wl_display_create_queue(display_);
    if (queue_ == nullptr) return;
    // The registry is made on the queue through a wrapper of the display, so that no event of
    // it can reach the display's own queue in between.
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
    if (wrapped == nullptr) return;
    // A new proxy takes the queue of the proxy it is made from: the registry gets it from the
    // wrapper, and bound objects get it from the registry.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue_);
    registry_ = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    if (registry_ == nullptr) return;
    static constexpr wl_registry_listener kListener = {&PrivateRegistry::OnGlobal,
                                                       &PrivateRegistry::OnGlobalRemove};
    wl_registry_add_listener(registry_, &kListener, this);
}

PrivateRegistry::~PrivateRegistry() {
    // The registry is on the queue, so it has to go first.
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    if (queue_ != nullptr) wl_event_queue_destroy(queue_);
}

void* PrivateRegistry::Bind(std::uint32_t name, const wl_interface* interface,
                            std::uint32_t version) {
    return registry_ != nullptr ? wl_registry_bind(registry_, name, interface, version) : nullptr;
}

bool PrivateRegistry::Roundtrip() {
    // The call returns the number of events dispatched, so 0 is a success too; only -1 means an
    // error.
    return registry_ != nullptr && wl_display_roundtrip_queue(display_, queue_) >= 0;
}

void PrivateRegistry::DispatchPending() {
    if (queue_ != nullptr) wl_display_dispatch_queue_pending(display_, queue_);
}

void PrivateRegistry::OnGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface,
                               std::uint32_t version) {
    auto* self = static_cast<PrivateRegistry*>(data);
    if (self->announced_) self->announced_(*self, name, interface, version);
}

void PrivateRegistry::OnGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto* self = static_cast<PrivateRegistry*>(data);
    // Calling an empty std::function would throw, and Removed is empty by default.
    if (self->removed_) self->removed_(name);
}

} // namespace wayland
