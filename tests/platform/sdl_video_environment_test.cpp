// What SDL and libdbus are told before the video starts, from the session's environment.
#include "platform/forms/sdl_video_environment.h"

#include "platform/sdl_video_driver.h"

#include <gtest/gtest.h>

namespace {

using vcl::PlanVideoSetup;
using vcl::SessionEnvironment;

// The order matters: where SDL would have chosen, the plan's "x11,KMSDRM" is this list in its own
// order, less Wayland and the two drivers that show nothing on a screen.
const std::vector<std::string> kSdlDrivers = {"x11", "wayland", "KMSDRM", "offscreen", "dummy"};

// SDL's names, exactly as SDL spells them: a driver taken for another would choose the
// other's paths.
TEST(SdlVideoDriver, NamesAreSdlsAndOnlyTheDisplayDriversShowOnScreen) {
    using platform::VideoDriver;
    // The match is exact: "X11" differs by case and "wayland,x11" is a list rather than a name, so
    // both are kOther. An empty name is kNone, kept apart from an unknown one.
    const struct {
        const char* name;
        VideoDriver driver;
        bool onScreen;
    } cases[] = {
        {"x11", VideoDriver::kX11, true},
        {"wayland", VideoDriver::kWayland, true},
        {"KMSDRM", VideoDriver::kKmsDrm, true},
        {"offscreen", VideoDriver::kOffscreen, false},
        {"dummy", VideoDriver::kDummy, false},
        {"X11", VideoDriver::kOther, false},
        {"wayland,x11", VideoDriver::kOther, false},
        {"evdev", VideoDriver::kOther, false},
        {"", VideoDriver::kNone, false},
    };
    for (const auto& c : cases) {
        const VideoDriver driver = platform::DriverNamed(c.name);
        EXPECT_EQ(driver, c.driver) << c.name;
        EXPECT_EQ(platform::ShowsOnScreen(driver), c.onScreen) << c.name;
        // kOther stands for many names and kNone for an empty one, so the way back from driver to
        // name is checked just for the five known drivers.
        if (driver != VideoDriver::kOther && driver != VideoDriver::kNone) {
            EXPECT_EQ(platform::DriverName(driver), c.name);
        }
    }
}

// By these rows a socket can be looked for when one is handed over, when WAYLAND_DISPLAY is an
// absolute path, or when the runtime directory is absolute, even with WAYLAND_DISPLAY unset; "run"
// is relative and does not count. Without any of these Wayland is cut from the user's own list
// too: "x11,wayland" becomes "x11".
TEST(SdlVideoEnvironment, WaylandIsLeftOutOnlyWhereLibwaylandCannotFindASocket) {
    const struct {
        const char* name;
        SessionEnvironment env;
        std::string drivers; // empty: SDL chooses
        bool skipped;
    } cases[] = {
        {"nothing set", {}, "x11,KMSDRM", true},
        {"X11 only, no runtime directory", {.display = ":0"}, "x11,KMSDRM", true},
        {"WAYLAND_DISPLAY without a runtime directory",
         {.waylandDisplay = "wayland-1"},
         "x11,KMSDRM",
         true},
        {"a Wayland desktop",
         {.waylandDisplay = "wayland-0", .runtimeDir = "/run/user/1000"},
         "",
         false},
        {"a runtime directory, no WAYLAND_DISPLAY: wayland-0 is tried",
         {.runtimeDir = "/run/user/1000"},
         "",
         false},
        {"a relative runtime directory is invalid", {.runtimeDir = "run"}, "x11,KMSDRM", true},
        {"an absolute socket path needs no runtime directory",
         {.waylandDisplay = "/tmp/wl/socket"},
         "",
         false},
        {"a socket handed over", {.waylandSocket = "5"}, "", false},
        {"the user's choice stays",
         {.runtimeDir = "/run/user/1000", .videoDriver = "wayland"},
         "",
         false},
        // libwayland would print its own two lines, and SDL a third.
        {"the user's choice of Wayland without a socket to look for is left out",
         {.display = ":0", .videoDriver = "x11,wayland"},
         "x11",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const vcl::VideoSetup setup = PlanVideoSetup(c.env, kSdlDrivers);
        EXPECT_EQ(setup.drivers, c.drivers);
        // waylandSkipped is the reason as text, empty when Wayland stays. Here just its presence
        // counts; the next test looks at the wording.
        EXPECT_EQ(!setup.waylandSkipped.empty(), c.skipped) << setup.waylandSkipped;
    }
}

// SDL's Wayland driver crashes without a seat: Wayland is left out of what the user or SDL
// would try, and with nothing left SDL is not started at all.
TEST(SdlVideoEnvironment, WaylandIsLeftOutWhereTheCompositorHasNoSeat) {
    // The runtime directory and WAYLAND_DISPLAY are enough to look for a socket, so the missing
    // seat is the sole ground here for leaving Wayland out.
    const SessionEnvironment desktop = {
        .waylandDisplay = "wayland-0", .runtimeDir = "/run/user/1000", .waylandSeatMissing = true};
    // Works on a copy, so desktop keeps no chosen driver for the first row and for seated further
    // down.
    const auto choosing = [&](const char* driver) {
        SessionEnvironment env = desktop;
        env.videoDriver = driver;
        return env;
    };
    // The last row must give "KMSDRM,x11", the user's order, although kSdlDrivers has x11 first.
    const struct {
        const char* name;
        SessionEnvironment env;
        std::string drivers;
        // An empty drivers string alone would read as SDL's choice; nothingToTry tells that apart
        // from a list left empty by taking Wayland out.
        bool nothingToTry;
    } cases[] = {
        {"SDL's choice: the other drivers that show something", desktop, "x11,KMSDRM", false},
        {"the user chose Wayland alone", choosing("wayland"), "", true},
        {"the user's other choices stay, in order", choosing("KMSDRM,wayland,x11"), "KMSDRM,x11",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const vcl::VideoSetup setup = PlanVideoSetup(c.env, kSdlDrivers);
        EXPECT_EQ(setup.drivers, c.drivers);
        EXPECT_EQ(setup.nothingToTry, c.nothingToTry);
        EXPECT_NE(setup.waylandSkipped.find("no seat"), std::string::npos) << setup.waylandSkipped;
    }
    // The same session with one flag changed, which shows that the missing seat alone caused the
    // skip above.
    SessionEnvironment seated = desktop;
    seated.waylandSeatMissing = false;
    const vcl::VideoSetup setup = PlanVideoSetup(seated, kSdlDrivers);
    EXPECT_EQ(setup.drivers, "") << "a compositor with a seat is left to SDL";
    EXPECT_FALSE(setup.nothingToTry);
}

// Why no display was reached, in one line that names what was tried and why it failed.
TEST(SdlVideoEnvironment, NoDisplayIsDescribedByWhatWasTried) {
    // The value of DISPLAY and whether it was set are separate fields, because empty and unset are
    // worded differently; rows here that give a value therefore set displaySet too. With a runtime
    // directory but no WAYLAND_DISPLAY the line names /run/user/1000/wayland-0.
    const struct {
        const char* name;
        SessionEnvironment env;
        // SDL's text reaches the expected line only in the KMSDRM row; for X11 and Wayland the
        // line says what failed in words of its own.
        std::string sdlError;
        // In the refusal row this text turns "no X server answers" into "refused the connection".
        // Its two trailing newlines must be gone, since the reason stands in the middle of one
        // line, before a semicolon.
        std::string libraryLines;
        std::string line;
    } cases[] = {
        {"nothing set",
         {},
         "x11,KMSDRM not available",
         "",
         "no display to show on: DISPLAY and WAYLAND_DISPLAY are unset (no Wayland socket: "
         "XDG_RUNTIME_DIR is not set)"},
        {"DISPLAY empty is not unset",
         {.displaySet = true},
         "x11,KMSDRM not available",
         "",
         "no display to show on: DISPLAY is empty and WAYLAND_DISPLAY is unset (no Wayland "
         "socket: XDG_RUNTIME_DIR is not set)"},
        {"no X server there",
         {.display = ":99", .displaySet = true},
         "x11,KMSDRM not available",
         "",
         "cannot reach the display: no X server answers at DISPLAY=:99; no Wayland socket: "
         "XDG_RUNTIME_DIR is not set"},
        // Xlib prints the server's reason, with a blank line after it.
        {"the X server refuses",
         {.display = ":5", .displaySet = true},
         "x11,KMSDRM not available",
         "Authorization required, but no authorization protocol specified\n\n",
         "cannot reach the display: the X server at DISPLAY=:5 refused the connection: "
         "Authorization required, but no authorization protocol specified; no Wayland socket: "
         "XDG_RUNTIME_DIR is not set"},
        {"no compositor at the socket",
         {.waylandDisplay = "wayland-7", .runtimeDir = "/run/user/1000", .waylandDisplaySet = true},
         "wayland not available",
         "",
         "cannot reach the display: no Wayland compositor answers at /run/user/1000/wayland-7"},
        {"both tried",
         {.display = ":3", .runtimeDir = "/run/user/1000", .displaySet = true},
         "x11,wayland,KMSDRM not available",
         "",
         "cannot reach the display: no X server answers at DISPLAY=:3; no Wayland compositor "
         "answers at /run/user/1000/wayland-0"},
        {"Wayland chosen without a runtime directory",
         {.videoDriver = "wayland"},
         "",
         "",
         "cannot reach the display with SDL_VIDEODRIVER=wayland: no Wayland socket: "
         "XDG_RUNTIME_DIR is not set"},
        {"X11 chosen: Wayland is not mentioned",
         {.display = ":4",
          .runtimeDir = "/run/user/1000",
          .videoDriver = "x11",
          .displaySet = true},
         "x11 not available",
         "",
         "cannot reach the display with SDL_VIDEODRIVER=x11: no X server answers at "
         "DISPLAY=:4"},
        {"another driver chosen: SDL's reason",
         {.videoDriver = "KMSDRM"},
         "KMSDRM not available",
         "",
         "cannot reach the display with SDL_VIDEODRIVER=KMSDRM: KMSDRM not available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const vcl::VideoSetup setup = PlanVideoSetup(c.env, kSdlDrivers);
        // With nothing to try SDL is not started, so there is no error of its own to hand over.
        EXPECT_EQ(vcl::DescribeNoDisplay(c.env, setup, setup.nothingToTry ? "" : c.sdlError,
                                         c.libraryLines),
                  c.line);
    }
}

// "disabled:" is expected where three things hold: an X display is set, no bus address is given
// and the user bus does not exist. The later rows each break one of them and expect an empty
// string.
TEST(SdlVideoEnvironment, NoSessionBusIsStartedOnX11) {
    const struct {
        const char* name;
        SessionEnvironment env;
        bool disabled;
    } cases[] = {
        {"bare X session: dbus-launch would start a daemon", {.display = ":0"}, true},
        {"a bus is set", {.display = ":0", .sessionBus = "unix:path=/run/user/1000/bus"}, false},
        {"the user bus is there", {.display = ":0", .userBusExists = true}, false},
        {"no X display: libdbus cannot autolaunch", {.waylandDisplay = "wayland-0"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const vcl::VideoSetup setup = PlanVideoSetup(c.env, kSdlDrivers);
        EXPECT_EQ(setup.sessionBus, c.disabled ? "disabled:" : "");
    }
}

} // namespace
