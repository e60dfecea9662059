// What SDL and libdbus are told before the video starts, from the session's environment.
#include "platform/forms/sdl_video_environment.h"

#include "platform/sdl_video_driver.h"

#include <gtest/gtest.h>

namespace {

using vcl::PlanVideoSetup;
using vcl::SessionEnvironment;

const std::vector<std::string> kSdlDrivers = {"x11", "wayland", "KMSDRM", "offscreen", "dummy"};

// SDL's names, exactly as SDL spells them: a driver taken for another would choose the
// other's paths.
TEST(SdlVideoDriver, NamesAreSdlsAndOnlyTheDisplayDriversShowOnScreen) {
    using platform::VideoDriver;
    const struct {
        const char* name;
        VideoDriver driver;
        bool onScreen;
    } cases[] = {
        {"x11", VideoDriver::X11, true},
        {"wayland", VideoDriver::Wayland, true},
        {"KMSDRM", VideoDriver::KmsDrm, true},
        {"offscreen", VideoDriver::Offscreen, false},
        {"dummy", VideoDriver::Dummy, false},
        {"X11", VideoDriver::Other, false},
        {"wayland,x11", VideoDriver::Other, false},
        {"evdev", VideoDriver::Other, false},
        {"", VideoDriver::None, false},
    };
    for (const auto& c : cases) {
        const VideoDriver driver = platform::DriverNamed(c.name);
        EXPECT_EQ(driver, c.driver) << c.name;
        EXPECT_EQ(platform::ShowsOnScreen(driver), c.onScreen) << c.name;
        if (driver != VideoDriver::Other && driver != VideoDriver::None) {
            EXPECT_EQ(platform::DriverName(driver), c.name);
        }
    }
}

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
        {"the user's choice stays", {.videoDriver = "wayland"}, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const vcl::VideoSetup setup = PlanVideoSetup(c.env, kSdlDrivers);
        EXPECT_EQ(setup.drivers, c.drivers);
        EXPECT_EQ(!setup.waylandSkipped.empty(), c.skipped) << setup.waylandSkipped;
    }
}

// SDL's Wayland driver crashes without a seat: Wayland is left out of what the user or SDL
// would try, and with nothing left SDL is not started at all.
TEST(SdlVideoEnvironment, WaylandIsLeftOutWhereTheCompositorHasNoSeat) {
    const SessionEnvironment desktop = {
        .waylandDisplay = "wayland-0", .runtimeDir = "/run/user/1000", .waylandSeatMissing = true};
    const auto choosing = [&](const char* driver) {
        SessionEnvironment env = desktop;
        env.videoDriver = driver;
        return env;
    };
    const struct {
        const char* name;
        SessionEnvironment env;
        std::string drivers;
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
    SessionEnvironment seated = desktop;
    seated.waylandSeatMissing = false;
    const vcl::VideoSetup setup = PlanVideoSetup(seated, kSdlDrivers);
    EXPECT_EQ(setup.drivers, "") << "a compositor with a seat is left to SDL";
    EXPECT_FALSE(setup.nothingToTry);
}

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
