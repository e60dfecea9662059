/*
 * Reports the size and scale of one output over a Wayland connection separate from SDL's. The
 * Watch, made at the first look or follow, binds outputs through a PrivateRegistry, and the
 * listeners write each event into the Output given as their data. Those events are dispatched only
 * during round trips, so PrimaryOutputGeometry makes one before it lets Current choose an output.
 * PrimaryOutputSize turns the figures into a size with PlanFullScreenSurface, unless
 * NoteFullScreenDrawable recorded a drawable for the same geometry.
 */
#include "platform/wayland/wayland_output.h"

#include "platform/wayland/wayland_registry.h"

#include <SDL.h>
#include <wayland-client.h>
#include <xdg-output-client.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace wayland {

namespace {

// SDL keeps it with the window.
constexpr const char* kWatchKey = "rosette.output-watch";

// The listeners hold this object's address, so it lives behind a unique_ptr: growth of the outputs
// vector must not move it.
struct Output {
    std::uint32_t name = 0; // the wl_output global's
    wl_output* bound = nullptr;
    zxdg_output_v1* logical = nullptr;
    // A width of 0 means that no current mode has arrived yet; PrimaryOutputGeometry tests for it.
    int width = 0, height = 0, scale = 1;
    bool turned = false; // a quarter turn: the mode's width is the output's height
    int logicalX = 0, logicalY = 0, logicalWidth = 0, logicalHeight = 0;

    ~Output() {
        if (logical != nullptr) zxdg_output_v1_destroy(logical);
        if (bound != nullptr) wl_output_destroy(bound);
    }
};

// Quarter turns have odd transform numbers: 3 (270 degrees) sets turned, 2 (180 degrees) does not.
void NoteGeometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                  std::int32_t, const char*, const char*, std::int32_t transform) {
    // 90 and 270, flipped or not.
    static_cast<Output*>(data)->turned = (transform & 1) != 0;
}

void NoteMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
              std::int32_t) {
    // A compositor may also list modes that are not in use; taking those would overwrite the real
    // size.
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    auto* output = static_cast<Output*>(data);
    output->width = width;
    output->height = height;
}

// Needed though empty: libwayland aborts when an event arrives for a null listener entry. The
// figures are read only after a round trip, so nothing has to wait for done.
void IgnoreDone(void*, wl_output*) {}

void NoteScale(void* data, wl_output*, std::int32_t factor) {
    static_cast<Output*>(data)->scale = std::max(factor, 1);
}

// Up to version 2: the events past it (name, description) are not needed.
constexpr wl_output_listener kOutputListener = {NoteGeometry, NoteMode, IgnoreDone,
                                                NoteScale,    nullptr,  nullptr};

void NotePosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
    auto* output = static_cast<Output*>(data);
    output->logicalX = x;
    output->logicalY = y;
}

void NoteLogicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
    auto* output = static_cast<Output*>(data);
    output->logicalWidth = width;
    output->logicalHeight = height;
}

void IgnoreXdgDone(void*, zxdg_output_v1*) {}
void IgnoreText(void*, zxdg_output_v1*, const char*) {}

constexpr zxdg_output_v1_listener kXdgOutputListener = {NotePosition, NoteLogicalSize,
                                                        IgnoreXdgDone, IgnoreText, IgnoreText};

} // namespace

// Our connection, its registry and every output, kept open: the compositor sends the outputs'
// new modes and scales as they change, and those that come and go; each look is one round trip.
struct OutputWatch::Watch {
    wl_display* display = nullptr;
    std::unique_ptr<PrivateRegistry> registry;
    zxdg_output_manager_v1* manager = nullptr;
    bool viewporter = false;
    std::vector<std::unique_ptr<Output>> outputs; // as announced
    // A flag of its own, since every point, (0, 0) included, can be a real position to follow.
    bool following = false;
    int followX = 0, followY = 0;
    // NoteFullScreenDrawable's, and the output as it was then.
    std::optional<OutputGeometry> drawnOn;
    int drawnWidth = 0, drawnHeight = 0;

    // If the connection fails, registry stays null. The Watch is kept all the same, so later looks
    // return false without trying to connect again.
    Watch() {
        display = wl_display_connect(nullptr);
        if (display == nullptr) return;
        registry = std::make_unique<PrivateRegistry>(
            display,
            [this](PrivateRegistry& r, std::uint32_t name, const char* interface,
                   std::uint32_t version) {
                if (std::strcmp(interface, wl_output_interface.name) == 0) {
                    auto output = std::make_unique<Output>();
                    output->name = name;
                    // Never asks for more than is offered: version 4 is bound as 2, version 1 as
                    // 1. Scale events start with version 2; without them scale stays 1.
                    output->bound = static_cast<wl_output*>(
                        r.Bind(name, &wl_output_interface, std::min(version, 2u)));
                    if (output->bound == nullptr) return;
                    wl_output_add_listener(output->bound, &kOutputListener, output.get());
                    outputs.push_back(std::move(output));
                    AskLogical(*outputs.back());
                } else if (manager == nullptr &&
                           std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
                    // Version 2 still sends its own done; version 3 leaves it to wl_output's.
                    manager = static_cast<zxdg_output_manager_v1*>(
                        r.Bind(name, &zxdg_output_manager_v1_interface, 2));
                    // The globals may come in either order, so outputs announced before the
                    // manager get their logical size asked for here, later ones as they are added.
                    for (const auto& output : outputs)
                        AskLogical(*output);
                } else if (std::strcmp(interface, "wp_viewporter") == 0) {
                    viewporter = true;
                }
            },
            [this](std::uint32_t name) {
                // Erasing the Output also destroys its proxies, so no listener is left with a
                // dangling pointer.
                std::erase_if(outputs, [&](const auto& output) { return output->name == name; });
            });
        registry->Roundtrip();
    }

    void AskLogical(Output& output) {
        if (manager == nullptr || output.logical != nullptr) return;
        output.logical = zxdg_output_manager_v1_get_xdg_output(manager, output.bound);
        if (output.logical != nullptr)
            zxdg_output_v1_add_listener(output.logical, &kXdgOutputListener, &output);
    }

    // The output followed (the one whose logical area holds the point), else the first.
    const Output* Current() const {
        // The right and bottom edges are exclusive: with outputs 1920 wide at x 0 and x 1920, the
        // point x = 1920 falls on the second only. An output without a logical size never matches.
        for (const auto& output : outputs)
            if (following && output->logicalWidth > 0 && followX >= output->logicalX &&
                followY >= output->logicalY && followX < output->logicalX + output->logicalWidth &&
                followY < output->logicalY + output->logicalHeight)
                return output.get();
        return outputs.empty() ? nullptr : outputs.front().get();
    }

    // The outputs and the manager are on the registry's queue, so they go first, then the registry
    // with the queue, and the connection last.
    ~Watch() {
        outputs.clear();
        if (manager != nullptr) zxdg_output_manager_v1_destroy(manager);
        registry.reset();
        if (display != nullptr) wl_display_disconnect(display);
    }
};

OutputWatch::OutputWatch() = default;

// Defaulted here and not in the header because unique_ptr needs the complete Watch to delete it.
OutputWatch::~OutputWatch() = default;

bool OutputWatch::PrimaryOutputGeometry(OutputGeometry* geometry) {
    if (watch_ == nullptr) watch_ = std::make_unique<Watch>();
    if (watch_->registry == nullptr || !watch_->registry->Roundtrip()) return false;
    // An output announced by that round trip was bound in it; its mode comes with the next.
    if (std::any_of(watch_->outputs.begin(), watch_->outputs.end(),
                    [](const auto& output) { return output->width == 0; }) &&
        !watch_->registry->Roundtrip())
        return false;
    // Chosen after the round trips, since those can remove outputs and would leave an earlier
    // pointer dangling.
    const Output* current = watch_->Current();
    if (current == nullptr) return false;
    const Output& output = *current;
    if (output.width <= 0 || output.height <= 0) return false;
    // A 1920 x 1080 mode on a turned output is reported as 1080 x 1920. The logical size is copied
    // as it is, because xdg_output already counts the turn.
    geometry->modeWidth = output.turned ? output.height : output.width;
    geometry->modeHeight = output.turned ? output.width : output.height;
    geometry->scale = output.scale;
    geometry->logicalWidth = output.logicalWidth;
    geometry->logicalHeight = output.logicalHeight;
    geometry->viewporter = watch_->viewporter;
    return true;
}

bool OutputWatch::PrimaryOutputSize(int* width, int* height, OutputGeometry* figures) {
    OutputGeometry geometry;
    if (!PrimaryOutputGeometry(&geometry)) return false;
    // Filled before the plan is made, so the caller has the figures even if no size comes of them.
    if (figures != nullptr) *figures = geometry;
    // An empty drawnOn equals no geometry, so without a note the plan below decides.
    if (watch_->drawnOn == geometry) {
        *width = watch_->drawnWidth;
        *height = watch_->drawnHeight;
        return true;
    }
    const SurfacePlan plan = PlanFullScreenSurface(geometry);
    if (plan.width <= 0 || plan.height <= 0) return false;
    *width = plan.width;
    *height = plan.height;
    return true;
}

void OutputWatch::NoteFullScreenDrawable(int width, int height) {
    OutputGeometry geometry;
    // On failure an earlier note stays as it was; on success this call has also made sure that
    // watch_ exists.
    if (width <= 0 || height <= 0 || !PrimaryOutputGeometry(&geometry)) return;
    watch_->drawnOn = geometry;
    watch_->drawnWidth = width;
    watch_->drawnHeight = height;
}

// Only stores the point; Current matches it against the outputs at the next look.
void OutputWatch::FollowOutputAt(int x, int y) {
    if (watch_ == nullptr) watch_ = std::make_unique<Watch>();
    watch_->following = true;
    watch_->followX = x;
    watch_->followY = y;
}

void OutputWatch::LendTo(SDL_Window* window) {
    // SDL stores the bare pointer and takes no ownership.
    if (window != nullptr) SDL_SetWindowData(window, kWatchKey, this);
}

OutputWatch* OutputWatch::Of(SDL_Window* window) {
    return window != nullptr ? static_cast<OutputWatch*>(SDL_GetWindowData(window, kWatchKey))
                             : nullptr;
}

} // namespace wayland
