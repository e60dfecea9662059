#include "platform/forms/sdl_video_environment.h"

#include <SDL.h>

#include <cstdlib>
#include <sys/stat.h>

namespace vcl {

namespace {

// SDL's drivers that show something to a user; the others draw where nobody sees it.
bool ShowsOnScreen(const std::string& driver) {
    return driver == "x11" || driver == "wayland" || driver == "KMSDRM";
}

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool IsSocket(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

} // namespace

VideoSetup PlanVideoSetup(const SessionEnvironment& env,
                          const std::vector<std::string>& sdlDrivers) {
    VideoSetup setup;
    // libwayland finds its socket by WAYLAND_DISPLAY (wayland-0 if unset) under XDG_RUNTIME_DIR,
    // unless the name is an absolute path or a descriptor is handed over.
    const bool waylandReachable = !env.waylandSocket.empty() ||
                                  (!env.waylandDisplay.empty() && env.waylandDisplay[0] == '/') ||
                                  (!env.runtimeDir.empty() && env.runtimeDir[0] == '/');
    if (env.videoDriver.empty() && !waylandReachable) {
        setup.waylandSkipped = env.waylandDisplay.empty()
                                   ? "no Wayland socket: XDG_RUNTIME_DIR is not set"
                                   : "XDG_RUNTIME_DIR is not set, so WAYLAND_DISPLAY names no "
                                     "socket";
        for (const std::string& driver : sdlDrivers) {
            if (driver == "wayland" || !ShowsOnScreen(driver)) continue;
            if (!setup.drivers.empty()) setup.drivers += ',';
            setup.drivers += driver;
        }
    }
    if (!env.display.empty() && env.sessionBus.empty() && !env.userBusExists)
        setup.sessionBus = "disabled:";
    return setup;
}

VideoSetup PrepareSdlVideo() {
    SessionEnvironment env;
    env.display = Variable("DISPLAY");
    env.waylandDisplay = Variable("WAYLAND_DISPLAY");
    env.waylandSocket = Variable("WAYLAND_SOCKET");
    env.runtimeDir = Variable("XDG_RUNTIME_DIR");
    env.videoDriver = Variable("SDL_VIDEODRIVER");
    env.sessionBus = Variable("DBUS_SESSION_BUS_ADDRESS");
    env.userBusExists = !env.runtimeDir.empty() && IsSocket(env.runtimeDir + "/bus");
    std::vector<std::string> drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
        if (const char* name = SDL_GetVideoDriver(i)) drivers.emplace_back(name);

    const VideoSetup setup = PlanVideoSetup(env, drivers);
    if (!setup.drivers.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, setup.drivers.c_str());
    // libdbus reads it at its first connection, which SDL makes while it starts.
    if (!setup.sessionBus.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", setup.sessionBus.c_str(), 1);
    // The window is borderless: libdecor would only draw frames, and it complains when it
    // finds no plugin to draw them with.
    SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
    return setup;
}

} // namespace vcl
