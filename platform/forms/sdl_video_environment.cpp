#include "platform/forms/sdl_video_environment.h"

#include "platform/sdl_video_driver.h"
#include "platform/wayland/wayland_compositor.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace vcl {

namespace {

bool ShowsOnScreen(const std::string& driver) {
    return platform::ShowsOnScreen(platform::DriverNamed(driver));
}

bool IsWayland(const std::string& driver) {
    return platform::DriverNamed(driver) == platform::VideoDriver::Wayland;
}

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool IsSocket(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// SDL's drivers in `list` (comma-separated) but Wayland.
std::string WithoutWayland(const std::string& list) {
    std::string kept;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        const std::string driver = list.substr(start, end - start);
        if (!driver.empty() && !IsWayland(driver)) {
            if (!kept.empty()) kept += ',';
            kept += driver;
        }
        start = end + 1;
    }
    return kept;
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
            if (IsWayland(driver) || !ShowsOnScreen(driver)) continue;
            if (!setup.drivers.empty()) setup.drivers += ',';
            setup.drivers += driver;
        }
    }
    if (env.waylandSeatMissing) {
        setup.waylandSkipped = "the Wayland compositor offers no seat (no keyboard, pointer or "
                               "touch), and SDL's Wayland driver cannot start without one";
        std::string onScreen;
        for (const std::string& driver : sdlDrivers) {
            if (!ShowsOnScreen(driver)) continue;
            if (!onScreen.empty()) onScreen += ',';
            onScreen += driver;
        }
        setup.drivers = WithoutWayland(env.videoDriver.empty() ? onScreen : env.videoDriver);
        setup.nothingToTry = setup.drivers.empty();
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

    // Only where SDL could go on to Wayland: a connection of our own costs a round trip.
    const bool waylandTried =
        env.videoDriver.empty() || WithoutWayland(env.videoDriver) != env.videoDriver;
    if (waylandTried && PlanVideoSetup(env, drivers).waylandSkipped.empty())
        env.waylandSeatMissing = wayland::SeatMissing();

    const VideoSetup setup = PlanVideoSetup(env, drivers);
    // Over SDL_VIDEODRIVER too, which would otherwise win over the hint.
    if (!setup.drivers.empty())
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, setup.drivers.c_str(), SDL_HINT_OVERRIDE);
    // libdbus reads it at its first connection, which SDL makes while it starts.
    if (!setup.sessionBus.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", setup.sessionBus.c_str(), 1);
    // The window is borderless: libdecor would only draw frames, and it complains when it
    // finds no plugin to draw them with.
    SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
    return setup;
}

} // namespace vcl
