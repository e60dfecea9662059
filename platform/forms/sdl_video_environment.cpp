/*
 * Decides from environment variables which SDL video drivers are tried, and words the report when
 * no display is reached. ReadSessionEnvironment takes a snapshot; PrepareSdlVideo plans from it,
 * may ask the compositor about its seat, plans again and applies the result, so both belong before
 * the start of SDL's video. The planning itself changes neither SDL nor the process environment.
 * DescribeNoDisplay later works from the same snapshot and plan.
 */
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
    return platform::DriverNamed(driver) == platform::VideoDriver::kWayland;
}

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Whether the comma-separated `list` names `driver`.
bool Names(const std::string& list, platform::VideoDriver driver) {
    // A missing comma gives npos, which min turns into the list's end. For "x11,wayland" the
    // pieces are 0 to 3 and 4 to 11; start then becomes 12, past the size of 11, and the loop
    // ends.
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        if (platform::DriverNamed(list.substr(start, end - start)) == driver) return true;
        start = end + 1;
    }
    return false;
}

// "DISPLAY is unset", "DISPLAY and WAYLAND_DISPLAY are empty", ...
std::string Absence(const SessionEnvironment& env) {
    const char* x11 = env.displaySet ? "empty" : "unset";
    const char* wayland = env.waylandDisplaySet ? "empty" : "unset";
    if (std::strcmp(x11, wayland) == 0)
        return std::string("DISPLAY and WAYLAND_DISPLAY are ") + x11;
    return std::string("DISPLAY is ") + x11 + " and WAYLAND_DISPLAY is " + wayland;
}

// Xlib's lines as one, without the blank ones and the line ends.
std::string OneLine(const std::string& text) {
    // Trailing spaces and carriage returns go, leading spaces stay: "a\r\n\nb \n" becomes "a b".
    std::string line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        while (!part.empty() && (part.back() == '\r' || part.back() == ' '))
            part.pop_back();
        if (!part.empty()) line += (line.empty() ? "" : " ") + part;
        start = end + 1;
    }
    return line;
}

bool IsSocket(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// SDL's drivers in `list` (comma-separated) but Wayland.
std::string WithoutWayland(const std::string& list) {
    // Empty entries are dropped along with Wayland, so "wayland,,x11" gives "x11". A list of
    // Wayland alone gives the empty string, which PlanVideoSetup reads as nothing left to try.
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

// The cases run in order, and a later one overwrites the drivers of an earlier one. If Wayland is
// not ruled out, drivers stays empty and SDL_VIDEODRIVER or SDL's own order decides.
VideoSetup PlanVideoSetup(const SessionEnvironment& env,
                          const std::vector<std::string>& sdlDrivers) {
    VideoSetup setup;
    // libwayland finds its socket by WAYLAND_DISPLAY (wayland-0 if unset) under XDG_RUNTIME_DIR,
    // unless the name is an absolute path or a descriptor is handed over.
    const bool waylandReachable = !env.waylandSocket.empty() ||
                                  (!env.waylandDisplay.empty() && env.waylandDisplay[0] == '/') ||
                                  (!env.runtimeDir.empty() && env.runtimeDir[0] == '/');
    // Used only when Wayland is unreachable, so a WAYLAND_DISPLAY that is set here is a relative
    // name, which needs the runtime directory.
    const char* noSocket = env.waylandDisplay.empty()
                               ? "no Wayland socket: XDG_RUNTIME_DIR is not set"
                               : "XDG_RUNTIME_DIR is not set, so WAYLAND_DISPLAY names no socket";
    if (env.videoDriver.empty() && !waylandReachable) {
        setup.waylandSkipped = noSocket;
        for (const std::string& driver : sdlDrivers) {
            // Naming the drivers also keeps out those that show nothing: x11, wayland and dummy
            // leave "x11".
            if (IsWayland(driver) || !ShowsOnScreen(driver)) continue;
            if (!setup.drivers.empty()) setup.drivers += ',';
            setup.drivers += driver;
        }
    }
    // libwayland would say so itself, twice, for SDL's two looks.
    if (Names(env.videoDriver, platform::VideoDriver::kWayland) && !waylandReachable) {
        setup.waylandSkipped = noSocket;
        // "wayland,x11" leaves "x11", while "wayland" alone leaves nothing and sets nothingToTry.
        setup.drivers = WithoutWayland(env.videoDriver);
        setup.nothingToTry = setup.drivers.empty();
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
        // The user's list loses just Wayland and is not filtered for drivers that show on a
        // screen, as SDL's own list is: "wayland,dummy" leaves "dummy".
        setup.drivers = WithoutWayland(env.videoDriver.empty() ? onScreen : env.videoDriver);
        setup.nothingToTry = setup.drivers.empty();
    }
    if (!env.display.empty() && env.sessionBus.empty() && !env.userBusExists)
        setup.sessionBus = "disabled:";
    return setup;
}

// Collects the reasons, X before Wayland, and joins them with "; " behind a headline that depends
// on whether the environment named a display or driver at all.
std::string DescribeNoDisplay(const SessionEnvironment& env, const VideoSetup& setup,
                              const std::string& sdlError, const std::string& libraryLines) {
    using platform::VideoDriver;
    // SDL tries these in turn: the plan's, else the user's, else its own order (x11 first).
    const std::string& tried = !setup.drivers.empty() ? setup.drivers : env.videoDriver;
    // Where SDL was not started it contacted no X server or compositor, so neither may be reported
    // as silent; the skip reason still is.
    const bool sdlStarted = !setup.nothingToTry;
    std::vector<std::string> parts;
    if (sdlStarted && !env.display.empty() && (tried.empty() || Names(tried, VideoDriver::kX11))) {
        const std::string refusal = OneLine(libraryLines);
        // SDL's "not available" text says nothing about the X server, so it gives way to a plainer
        // line. Xlib's own refusal, when there is one, goes before either.
        const bool unavailable =
            sdlError.empty() || sdlError.find("not available") != std::string::npos;
        if (!refusal.empty())
            parts.push_back("the X server at DISPLAY=" + env.display +
                            " refused the connection: " + refusal);
        else if (unavailable)
            parts.push_back("no X server answers at DISPLAY=" + env.display);
        else
            parts.push_back("the X server at DISPLAY=" + env.display + ": " + sdlError);
    }
    if (!setup.waylandSkipped.empty()) {
        parts.push_back(setup.waylandSkipped);
    } else if (sdlStarted && (tried.empty() || Names(tried, VideoDriver::kWayland))) {
        std::string where;
        // Same precedence as libwayland: a descriptor handed over, then an absolute path, then a
        // name under the runtime directory. With "/run/user/1000" and no WAYLAND_DISPLAY this
        // gives " at /run/user/1000/wayland-0".
        if (!env.waylandSocket.empty())
            where = " on the descriptor WAYLAND_SOCKET=" + env.waylandSocket;
        else if (!env.waylandDisplay.empty() && env.waylandDisplay[0] == '/')
            where = " at " + env.waylandDisplay;
        else
            where = " at " + env.runtimeDir + "/" +
                    (env.waylandDisplay.empty() ? "wayland-0" : env.waylandDisplay);
        parts.push_back("no Wayland compositor answers" + where);
    }
    if (parts.empty() && !sdlError.empty()) parts.push_back(sdlError);
    std::string reasons;
    for (const std::string& part : parts)
        reasons += (reasons.empty() ? "" : "; ") + part;
    // With nothing set at all the result is "no display to show on: DISPLAY and WAYLAND_DISPLAY
    // are unset (no Wayland socket: XDG_RUNTIME_DIR is not set)".
    if (env.display.empty() && env.waylandDisplay.empty() && env.waylandSocket.empty() &&
        env.videoDriver.empty())
        return "no display to show on: " + Absence(env) +
               (reasons.empty() ? "" : " (" + reasons + ")");
    std::string line = "cannot reach the display";
    if (!env.videoDriver.empty()) line += " with SDL_VIDEODRIVER=" + env.videoDriver;
    return line + (reasons.empty() ? "" : ": " + reasons);
}

std::string DescribeDriverShowingNothing(const std::string& driver) {
    return "SDL's \"" + driver +
           "\" video driver (SDL_VIDEODRIVER) shows nothing on any screen, where nobody could "
           "see the program or end it";
}

SessionEnvironment ReadSessionEnvironment() {
    SessionEnvironment env;
    env.display = Variable("DISPLAY");
    // Variable gives an empty string for both unset and empty, so the difference that Absence
    // reports is recorded separately.
    env.displaySet = std::getenv("DISPLAY") != nullptr;
    env.waylandDisplay = Variable("WAYLAND_DISPLAY");
    env.waylandDisplaySet = std::getenv("WAYLAND_DISPLAY") != nullptr;
    env.waylandSocket = Variable("WAYLAND_SOCKET");
    env.runtimeDir = Variable("XDG_RUNTIME_DIR");
    env.videoDriver = Variable("SDL_VIDEODRIVER");
    env.sessionBus = Variable("DBUS_SESSION_BUS_ADDRESS");
    // The check for an empty directory keeps an unset XDG_RUNTIME_DIR from turning into a look at
    // "/bus".
    env.userBusExists = !env.runtimeDir.empty() && IsSocket(env.runtimeDir + "/bus");
    return env;
}

VideoSetup PrepareSdlVideo(SessionEnvironment& env) {
    std::vector<std::string> drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
        if (const char* name = SDL_GetVideoDriver(i)) drivers.emplace_back(name);

    // Only where SDL could go on to Wayland: a connection of our own costs a round trip.
    const bool waylandTried =
        env.videoDriver.empty() || WithoutWayland(env.videoDriver) != env.videoDriver;
    // This first plan shows whether Wayland is ruled out already; then there is no compositor
    // worth asking. The answer is stored in the caller's environment, where the plan below picks
    // it up.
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
