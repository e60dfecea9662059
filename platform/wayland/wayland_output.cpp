#include "platform/wayland/wayland_output.h"

#include "platform/wayland/wayland_registry.h"

#include <SDL.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace wayland {

namespace {

// SDL keeps it with the window.
constexpr const char* kWatchKey = "rosette.output-watch";

struct Output {
    std::uint32_t name = 0; // of the first wl_output global; 0 for none yet
    std::uint32_t version = 0;
    int width = 0, height = 0, scale = 1;
};

void IgnoreGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                    std::int32_t, const char*, const char*, std::int32_t) {}

void NoteMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
              std::int32_t) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    auto* output = static_cast<Output*>(data);
    output->width = width;
    output->height = height;
}

void IgnoreDone(void*, wl_output*) {}

void NoteScale(void* data, wl_output*, std::int32_t factor) {
    static_cast<Output*>(data)->scale = std::max(factor, 1);
}

// Up to version 2: the events past it (name, description) are not needed.
constexpr wl_output_listener kOutputListener = {IgnoreGeometry, NoteMode, IgnoreDone,
                                                NoteScale,      nullptr,  nullptr};

} // namespace

// Our connection, its registry and the first output, kept open: the compositor sends the
// output's new mode as it changes, and each look is one round trip.
struct OutputWatch::Watch {
    wl_display* display = nullptr;
    std::unique_ptr<PrivateRegistry> registry;
    wl_output* bound = nullptr;
    Output output;

    Watch() {
        display = wl_display_connect(nullptr);
        if (display == nullptr) return;
        registry = std::make_unique<PrivateRegistry>(
            display, [this](PrivateRegistry&, std::uint32_t name, const char* interface,
                            std::uint32_t version) {
                if (output.name == 0 && std::strcmp(interface, wl_output_interface.name) == 0) {
                    output.name = name;
                    output.version = version;
                }
            });
        if (!registry->Roundtrip() || output.name == 0) return;
        bound = static_cast<wl_output*>(
            registry->Bind(output.name, &wl_output_interface, std::min(output.version, 2u)));
        if (bound != nullptr) wl_output_add_listener(bound, &kOutputListener, &output);
    }

    ~Watch() {
        if (bound != nullptr) wl_output_destroy(bound);
        registry.reset();
        if (display != nullptr) wl_display_disconnect(display);
    }
};

OutputWatch::OutputWatch() = default;

OutputWatch::~OutputWatch() = default;

bool OutputWatch::PrimaryOutputSize(int* width, int* height) {
    if (watch_ == nullptr) watch_ = std::make_unique<Watch>();
    if (watch_->bound == nullptr || !watch_->registry->Roundtrip()) return false;
    const Output& output = watch_->output;
    if (output.width <= 0 || output.height <= 0) return false;
    *width = output.width / output.scale;
    *height = output.height / output.scale;
    return true;
}

void OutputWatch::LendTo(SDL_Window* window) {
    if (window != nullptr) SDL_SetWindowData(window, kWatchKey, this);
}

OutputWatch* OutputWatch::Of(SDL_Window* window) {
    return window != nullptr ? static_cast<OutputWatch*>(SDL_GetWindowData(window, kWatchKey))
                             : nullptr;
}

} // namespace wayland
