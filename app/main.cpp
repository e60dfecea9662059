// The entry point: the one place that sees both the OpenGL device and the SDL window system.
// Makes sure of the standard descriptors, reads the command line and the program's switches
// before anything is shown, catches the quit signals, initialises the application, creates the
// main window, runs the loop, and ends; the window and its device objects go before SDL and GL
// are shut down, and a quit signal that came ends the process last of all.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <unistd.h>

#include "app/command_line.h"
#include "app/rasteriser_pool.h"
#include "app/runtime_options.h"
#include "app/unit1.h"
#include "platform/forms/forms.h"
#include "platform/forms/sdl_window_system.h"
#include "platform/gl/gl_driver.h"
#include "platform/gl/gl_runtime.h"
#include "platform/os/quit_signals.h"
#include "platform/os/sdl_os_services.h"
#include "platform/os/standard_streams.h"
#include "platform/wayland/wayland_output.h"
#include "platform/x11/foreign_window.h"
#include "scene/animation.h"

namespace {

// Status 2 for a mistake on the command line, as GNU's tools do.
constexpr int kUsageError = 2;

// From the window system to the loop's end; the status to end with.
int Run(std::uint32_t foreignWindow, const rosette::RuntimeOptions& options) {
    const vcl::MainWindowKind mainWindow =
        foreignWindow != 0 ? vcl::MainWindowKind::kForeign : vcl::MainWindowKind::kOwn;
    // The compositor's output on a connection of the program's own, for the display's size on
    // Wayland (SDL keeps the size it read at start); it goes after everything that asks it.
    wayland::OutputWatch outputs;
    vcl::SdlWindowSystem windowSystem(foreignWindow, &outputs, options.windows);
    std::string error;
    // Where no display can be reached nobody could see an error box or press Escape.
    if (!windowSystem.Init(&error)) {
        std::fprintf(stderr, "rosette: %s\n", error.c_str());
        return EXIT_FAILURE;
    }
    // The GL driver loads here, before the first window, with the software rasteriser's pool
    // set for this process alone: the driver's screen, and with it the pool, is made now and
    // kept to the end, and the value is gone from the environment again before anything could
    // start a program (the Wayland boxes' helper).
    std::optional<d3d8gl::GlDriver> driver;
    {
        const rosette::ScopedEnvironmentValue pool(
            rosette::kRasteriserThreadsVariable,
            rosette::ChooseRasteriserThreads(
                {.userValue = std::getenv(rosette::kRasteriserThreadsVariable),
                 .processors = sysconf(_SC_NPROCESSORS_ONLN)}));
        driver.emplace();
    }
    // A screen saver's window too small for the picture (a settings dialog's preview) gets it
    // whole, scaled down.
    os::SdlOsServices osServices(foreignWindow, &outputs, rosette::kSmallestScreen);
    vcl::TApplication Application(windowSystem, mainWindow);
    osServices.SetModalHooks([&] { Application.BeginModal(); }, [&] { Application.EndModal(); });
    // Drawing for another program, a device failure is one line and the end, with status 1.
    bool failed = false;
    osServices.SetReportedHook([&] {
        failed = true;
        Application.Terminate();
    });

    Application.Initialize();
    const d3d8gl::DeviceOptions device = options.device;
    Application.CreateForm(
        frmD3D,
        [device](d3d8::UINT sdkVersion) { return d3d8gl::CreateDirect3D(sdkVersion, device); },
        osServices);
    // The window system has said why there is no window.
    if (frmD3D->Handle() == 0) return EXIT_FAILURE;
    Application.Run();
    Application.DestroyForms();
    return failed ? EXIT_FAILURE : EXIT_SUCCESS;
}

} // namespace

int main(int argc, char** argv) {
    // First of all: a closed one would be taken by the next descriptor opened.
    os::OpenClosedStandardStreams();
    const rosette::CommandLine line = rosette::ParseCommandLine(
        std::span<const char* const>(argv + 1, argc - 1), std::getenv("XSCREENSAVER_WINDOW"));
    switch (line.action) {
    case rosette::CommandLine::Action::kHelp:
        std::fputs(rosette::Usage().c_str(), stdout);
        return EXIT_SUCCESS;
    case rosette::CommandLine::Action::kVersion:
        std::printf("rosette %s\n", ROSETTE_VERSION);
        return EXIT_SUCCESS;
    case rosette::CommandLine::Action::kError:
        std::fprintf(stderr, "rosette: %s\n", line.error.c_str());
        if (line.showUsage) std::fputs(rosette::Usage().c_str(), stderr);
        return kUsageError;
    case rosette::CommandLine::Action::kRun:
        break;
    }
    const rosette::RuntimeOptions options =
        rosette::ReadRuntimeOptions([](const char* name) { return std::getenv(name); });
    for (const std::string& complaint : options.complaints)
        std::fprintf(stderr, "rosette: %s\n", complaint.c_str());
    // As a screen saver the program draws into a window of another program, checked here
    // before anything is made; the layers below are handed it.
    std::uint32_t foreignWindow = 0;
    if (line.target != rosette::CommandLine::Target::kOwnWindow) {
        std::string error;
        sdlx11::ForeignWindow found;
        switch (sdlx11::CheckForeignWindow(line.windowId, &found, &error)) {
        case sdlx11::ForeignWindowCheck::kFound:
            break;
        case sdlx11::ForeignWindowCheck::kNoDisplay:
            std::fprintf(stderr, "rosette: %s\n", error.c_str());
            return EXIT_FAILURE;
        case sdlx11::ForeignWindowCheck::kNoWindow:
        case sdlx11::ForeignWindowCheck::kUnusable:
            std::fprintf(stderr, "rosette: %s\n", error.c_str());
            return kUsageError;
        }
        foreignWindow = found.id;
        // xscreensaver runs a module on each screen, with $DISPLAY naming it; a window id alone
        // may name another.
        sdlx11::UseScreenOf(found);
    }
    // SIGTERM, SIGINT and SIGHUP are taken as closing the main window is, in every state and
    // every loop; the process then ends by that signal once everything is released, or, for a
    // screen saver, which xscreensaver stops with SIGTERM as a matter of course, with status 0.
    os::CatchQuitSignals();
    if (foreignWindow != 0) os::EndNormallyOnQuitSignal();
    const int status = Run(foreignWindow, options);
    os::EndByQuitSignal();
    return status;
}
