// The entry point: the one place that sees both the OpenGL device and the SDL window system.
// Reads the command line before anything is shown, initialises the application, creates the
// main window, runs the loop, and ends; the window and its device objects go before SDL and GL
// are shut down.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <unistd.h>

#include "app/command_line.h"
#include "app/rasteriser_pool.h"
#include "app/unit1.h"
#include "platform/forms/forms.h"
#include "platform/forms/sdl_window_system.h"
#include "platform/gl/gl_context_kind.h"
#include "platform/gl/gl_driver.h"
#include "platform/gl/gl_presenter.h"
#include "platform/gl/gl_runtime.h"
#include "platform/os/quit_signals.h"
#include "platform/os/sdl_os_services.h"
#include "platform/wayland/wayland_output.h"
#include "platform/x11/foreign_window.h"

namespace {

// Where no display can be reached nobody could see an error box or press Escape.
void ReportNoDisplay(const std::string& reason) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool none = (x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0');
    if (none) {
        std::fprintf(stderr,
                     "rosette: no display to show on: DISPLAY and WAYLAND_DISPLAY are unset "
                     "(%s)\n",
                     reason.c_str());
    } else {
        std::fprintf(
            stderr, "rosette: cannot reach the display (DISPLAY=%s, WAYLAND_DISPLAY=%s): %s\n",
            x11 != nullptr ? x11 : "unset", wayland != nullptr ? wayland : "unset", reason.c_str());
    }
}

// Status 2 for a mistake on the command line, as GNU's tools do.
constexpr int kUsageError = 2;

} // namespace

int main(int argc, char** argv) {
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
    // As a screen saver the program draws into a window of another program, checked here
    // before anything is made; the layers below are handed it.
    std::uint32_t foreignWindow = 0;
    if (line.target != rosette::CommandLine::Target::kOwnWindow) {
        std::string error;
        switch (sdlx11::CheckForeignWindow(line.windowId, &foreignWindow, &error)) {
        case sdlx11::ForeignWindowCheck::kFound:
            break;
        case sdlx11::ForeignWindowCheck::kNoDisplay:
            std::fprintf(stderr, "rosette: %s\n", error.c_str());
            return EXIT_FAILURE;
        case sdlx11::ForeignWindowCheck::kNoWindow:
            std::fprintf(stderr, "rosette: %s\n", error.c_str());
            return kUsageError;
        }
        // xscreensaver stops its modules with SIGTERM: that is their usual end.
        os::EndNormallyOnQuitSignal();
    }
    // Which kind of GL context the device takes, for a driver that claims more than it does
    // and for tests; and whether it says which it took.
    std::string complaint;
    d3d8gl::SetContextChoice(d3d8gl::ParseContextChoice(std::getenv("D3D8GL_CONTEXT"), &complaint));
    if (!complaint.empty()) std::fprintf(stderr, "rosette: %s\n", complaint.c_str());
    // The plain swap of every whole frame, for a driver whose partial copies go wrong.
    const char* present = std::getenv("D3D8GL_PRESENT");
    d3d8gl::SetPlainSwapForced(present != nullptr && std::strcmp(present, "swap") == 0);
    const vcl::MainWindowKind mainWindow =
        foreignWindow != 0 ? vcl::MainWindowKind::kForeign : vcl::MainWindowKind::kOwn;
    // The compositor's output on a connection of the program's own, for the display's size on
    // Wayland (SDL keeps the size it read at start); it goes after everything that asks it.
    wayland::OutputWatch outputs;
    vcl::SdlWindowSystem windowSystem(foreignWindow, &outputs);
    std::string error;
    if (!windowSystem.Init(&error)) {
        ReportNoDisplay(error);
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
    os::SdlOsServices osServices(foreignWindow, &outputs);
    vcl::TApplication Application(windowSystem, mainWindow);
    osServices.SetModalHooks([&] { Application.BeginModal(); }, [&] { Application.EndModal(); });
    // Drawing for another program, a device failure is one line and the end, with status 1.
    bool failed = false;
    osServices.SetReportedHook([&] {
        failed = true;
        Application.Terminate();
    });

    Application.Initialize();
    Application.CreateForm(frmD3D, &d3d8gl::Direct3DCreate8, osServices);
    // The window system has said why there is no window.
    if (frmD3D->Handle() == 0) return EXIT_FAILURE;
    Application.Run();
    Application.DestroyForms();
    return failed ? EXIT_FAILURE : EXIT_SUCCESS;
}
