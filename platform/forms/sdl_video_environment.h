// What SDL and the libraries under it are told before SDL's video starts, decided from the
// environment the program was started in:
// - libwayland prints a line of its own when it has no socket to try (no WAYLAND_DISPLAY and
//   no XDG_RUNTIME_DIR, as in a bare session or a service): then SDL does not try Wayland.
// - libdbus starts a session bus daemon through dbus-launch when no bus is set (DISPLAY set, no
//   DBUS_SESSION_BUS_ADDRESS, no user bus), and that daemon stays after the program ends:
//   then the session bus is set to an address that fails at once, so nothing is started.
// - SDL 2.26's Wayland driver crashes in SDL_Init on a compositor that offers no seat at all (no
//   keyboard, pointer or touch, as weston's headless backend): there Wayland is not tried, and
//   where nothing else is left the program says so instead of starting SDL.
// The decision is a plain function of the environment, so that it can be tested as a table.
#pragma once

#include <string>
#include <vector>

namespace vcl {

struct SessionEnvironment {
    std::string display = {};        // DISPLAY (empty: unset or empty, told by displaySet)
    std::string waylandDisplay = {}; // WAYLAND_DISPLAY
    std::string waylandSocket = {};  // WAYLAND_SOCKET: a connected descriptor, no path needed
    std::string runtimeDir = {};     // XDG_RUNTIME_DIR
    std::string videoDriver = {};    // SDL_VIDEODRIVER: the user's choice, left alone
    std::string sessionBus = {};     // DBUS_SESSION_BUS_ADDRESS
    bool userBusExists = false; // $XDG_RUNTIME_DIR/bus, which libdbus uses when no address is set
    bool waylandSeatMissing = false; // the compositor answered, and listed no wl_seat
    bool displaySet = false;         // DISPLAY is in the environment, be it empty
    bool waylandDisplaySet = false;  // WAYLAND_DISPLAY is
};

struct VideoSetup {
    // SDL's drivers to try, in order, comma-separated; empty leaves the choice to SDL.
    std::string drivers;
    // Why Wayland is not tried, for the report when no display is reached; empty if it is.
    std::string waylandSkipped;
    // No driver is left to try (the user chose only Wayland, and it cannot start or has no
    // socket to look for): SDL is not started, and waylandSkipped says why.
    bool nothingToTry = false;
    // DBUS_SESSION_BUS_ADDRESS to set; empty leaves it alone.
    std::string sessionBus = {};
};

// `sdlDrivers` are SDL's video drivers in its own order of preference.
VideoSetup PlanVideoSetup(const SessionEnvironment& environment,
                          const std::vector<std::string>& sdlDrivers);

// Why no display was reached, in one line without the program's name: what was tried and why
// each failed. `sdlError` is SDL's reason (empty where SDL was not started), `libraryLines` what
// the libraries under it wrote meanwhile: the X server's refusal of the connection, which Xlib
// prints.
std::string DescribeNoDisplay(const SessionEnvironment& environment, const VideoSetup& setup,
                              const std::string& sdlError, const std::string& libraryLines);

// The line for a driver that shows nothing (SDL_VIDEODRIVER=dummy or offscreen).
std::string DescribeDriverShowingNothing(const std::string& driver);

// The session as the environment has it now, WaylandSeatMissing left false.
SessionEnvironment ReadSessionEnvironment();

// Plans from `environment`, asking the compositor about its seat where Wayland is to be tried,
// applies the plan (SDL hints, DBUS_SESSION_BUS_ADDRESS) and returns it.
VideoSetup PrepareSdlVideo(SessionEnvironment& environment);

} // namespace vcl
