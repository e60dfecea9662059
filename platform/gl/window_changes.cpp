/*
 * Keeps two sticky flags about one window, set from SDL's event watch and cleared when the
 * presenter takes them. Events of other windows are passed over.
 */
#include "platform/gl/window_changes.h"

namespace d3d8gl {

WindowChanges::WindowChanges(std::uint32_t windowId, ExposeHandler expose, void* owner)
    : windowId_(windowId), expose_(expose), owner_(owner) {
    SDL_AddEventWatch(&WindowChanges::Watch, this);
}

WindowChanges::~WindowChanges() {
    // SDL finds the watch by function and pointer together, so both must match the constructor's.
    SDL_DelEventWatch(&WindowChanges::Watch, this);
}

int SDLCALL WindowChanges::Watch(void* self, SDL_Event* event) {
    auto& changes = *static_cast<WindowChanges*>(self);
    if (event->type != SDL_WINDOWEVENT || event->window.windowID != changes.windowId_) return 0;
    switch (event->window.event) {
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // Set before changed_, so a thread that takes changed_ first finds the new size too.
        changes.resized_ = true;
        changes.changed_ = true;
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        if (!changes.expose_(changes.owner_)) changes.changed_ = true;
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        changes.changed_ = true;
        break;
    default:
        break;
    }
    // SDL ignores a watch's result; the event stays queued either way.
    return 0;
}

} // namespace d3d8gl
