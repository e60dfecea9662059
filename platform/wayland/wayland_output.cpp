#include "platform/wayland/wayland_output.h"

#include "platform/wayland/wayland_registry.h"

#include <SDL.h>
#include <wayland-client.h>
#include <xdg-output-client.h>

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
    std::uint32_t managerName = 0; // zxdg_output_manager_v1; 0 for none
    bool viewporter = false;
    int width = 0, height = 0, scale = 1;
    bool turned = false; // a quarter turn: the mode's width is the output's height
    int logicalWidth = 0, logicalHeight = 0;
};

void NoteGeometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                  std::int32_t, const char*, const char*, std::int32_t transform) {
    // 90 and 270, flipped or not.
    static_cast<Output*>(data)->turned = (transform & 1) != 0;
}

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
constexpr wl_output_listener kOutputListener = {NoteGeometry, NoteMode, IgnoreDone,
                                                NoteScale,    nullptr,  nullptr};

void IgnorePosition(void*, zxdg_output_v1*, std::int32_t, std::int32_t) {}

void NoteLogicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
    auto* output = static_cast<Output*>(data);
    output->logicalWidth = width;
    output->logicalHeight = height;
}

void IgnoreXdgDone(void*, zxdg_output_v1*) {}
void IgnoreText(void*, zxdg_output_v1*, const char*) {}

constexpr zxdg_output_v1_listener kXdgOutputListener = {IgnorePosition, NoteLogicalSize,
                                                        IgnoreXdgDone, IgnoreText, IgnoreText};

} // namespace

// Our connection, its registry and the first output, kept open: the compositor sends the
// output's new mode and scale as they change, and each look is one round trip.
struct OutputWatch::Watch {
    wl_display* display = nullptr;
    std::unique_ptr<PrivateRegistry> registry;
    wl_output* bound = nullptr;
    zxdg_output_manager_v1* manager = nullptr;
    zxdg_output_v1* logical = nullptr;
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
                } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
                    output.managerName = name;
                } else if (std::strcmp(interface, "wp_viewporter") == 0) {
                    output.viewporter = true;
                }
            });
        if (!registry->Roundtrip() || output.name == 0) return;
        bound = static_cast<wl_output*>(
            registry->Bind(output.name, &wl_output_interface, std::min(output.version, 2u)));
        if (bound == nullptr) return;
        wl_output_add_listener(bound, &kOutputListener, &output);
        if (output.managerName == 0) return;
        // Version 2 still sends its own done; version 3 leaves it to the wl_output's.
        manager = static_cast<zxdg_output_manager_v1*>(
            registry->Bind(output.managerName, &zxdg_output_manager_v1_interface, 2));
        if (manager != nullptr) logical = zxdg_output_manager_v1_get_xdg_output(manager, bound);
        if (logical != nullptr) zxdg_output_v1_add_listener(logical, &kXdgOutputListener, &output);
    }

    ~Watch() {
        if (logical != nullptr) zxdg_output_v1_destroy(logical);
        if (manager != nullptr) zxdg_output_manager_v1_destroy(manager);
        if (bound != nullptr) wl_output_destroy(bound);
        registry.reset();
        if (display != nullptr) wl_display_disconnect(display);
    }
};

OutputWatch::OutputWatch() = default;

OutputWatch::~OutputWatch() = default;

bool OutputWatch::PrimaryOutputGeometry(OutputGeometry* geometry) {
    if (watch_ == nullptr) watch_ = std::make_unique<Watch>();
    if (watch_->bound == nullptr || !watch_->registry->Roundtrip()) return false;
    const Output& output = watch_->output;
    if (output.width <= 0 || output.height <= 0) return false;
    geometry->modeWidth = output.turned ? output.height : output.width;
    geometry->modeHeight = output.turned ? output.width : output.height;
    geometry->scale = output.scale;
    geometry->logicalWidth = output.logicalWidth;
    geometry->logicalHeight = output.logicalHeight;
    geometry->viewporter = output.viewporter;
    return true;
}

bool OutputWatch::PrimaryOutputSize(int* width, int* height) {
    OutputGeometry geometry;
    if (!PrimaryOutputGeometry(&geometry)) return false;
    const SurfacePlan plan = PlanFullScreenSurface(geometry);
    if (plan.width <= 0 || plan.height <= 0) return false;
    *width = plan.width;
    *height = plan.height;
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
