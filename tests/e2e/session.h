// The real program in a private X server, for end-to-end tests: starts Xvfb (and openbox when
// asked), paints the root a colour the program never draws so that uncovered screen shows,
// runs the rosette binary there, drives it with XTest and reads windows, focus and the pointer
// back through Xlib. The program is stopped by its pid, then the test's connection closed,
// then the server stopped, on every path out of a test.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/screen_capture.h"
#include "tests/support/x_server.h"

namespace e2e {

using Clock = std::chrono::steady_clock;

// Polls `done` until it holds or `timeoutMs` have passed; true if it held.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs, int periodMs = 20);

// Milliseconds since `start`.
int ElapsedMs(Clock::time_point start);

// Where tests leave screenshots and program logs; made on first use.
std::string ArtifactPath(const std::string& fileName);

// The program draws black, greys, pure red and green blends; never magenta.
inline constexpr std::uint32_t kRootColour = 0xFF00FF;

struct SessionOptions {
    int width = 1024;
    int height = 768;
    int depth = 24;
    bool windowManager = false;
    // Prefix of the artifact files (screenshots, program log).
    std::string name = "session";
    // The binary to run; the build's own when empty.
    std::string program = {};
};

class Session {
  public:
    explicit Session(const SessionOptions& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    Display* display() const { return dpy_; }
    const SessionOptions& options() const { return options_; }

    // Starts the program with `environment` ("NAME=value") added; false if it could not.
    bool Launch(const std::vector<std::string>& environment = {});
    Clock::time_point launchedAt() const { return launchedAt_; }
    // True while the program has not exited.
    bool Running();
    // The exit status if the program ended normally within `timeoutMs`; nullopt otherwise
    // (also when a signal ended it).
    std::optional<int> WaitForExitCode(int timeoutMs);
    // The wait status (as waitpid gives it) once the program has ended, within `timeoutMs`.
    std::optional<int> WaitForEnd(int timeoutMs);
    // The program's process id while it runs; -1 otherwise.
    pid_t pid() const { return program_; }
    std::string ProgramLog() const;

    testsupport::Image Capture() const;
    // Saves `image` as <name>-<tag>.png among the artifacts; returns the path.
    std::string Save(const testsupport::Image& image, const std::string& tag) const;

    // Input through XTest, as a user at the keyboard and mouse would give it.
    void TapKey(unsigned long keysym);
    void MovePointer(int x, int y);

    // Windows by title (_NET_WM_NAME or WM_NAME), searched through the whole tree; viewable
    // ones only unless `anyState`. 0 when there is none.
    Window FindWindow(const std::string& title, bool anyState = false);
    Window WaitForWindow(const std::string& title, int timeoutMs);
    bool Viewable(Window window);
    // WM_STATE of a client window: 1 normal, 3 iconic, -1 none.
    long WmState(Window window);
    Window FocusedWindow();
    // Gives `window` the keyboard focus directly, as happens without a window manager.
    void SetFocus(Window window);
    // Asks the window manager to activate `window` (_NET_ACTIVE_WINDOW, as a pager would).
    void Activate(Window window);
    // The pointer's image as XFixes reports it: empty or wholly transparent counts as hidden.
    // It is the image of the window under the pointer, blind to XFixesHideCursor.
    bool PointerImageTransparent();
    // Whether the server draws a pointer on the screen: Xvfb paints its cursor into the
    // framebuffer file and takes it out for every GetImage, so pixels near the pointer where
    // the file differs from the screen read back are the cursor. Sees every way of hiding.
    bool PointerDrawn();

  private:
    SessionOptions options_;
    std::string error_;
    std::string framebufferDir_; // made before the server starts, removed after it
    testsupport::XServer server_;
    Display* dpy_ = nullptr;
    pid_t program_ = -1;
    std::optional<int> exitStatus_;
    Clock::time_point launchedAt_{};
};

// A small top-level window of the test's own, for taking the focus away from the program.
class OtherWindow {
  public:
    OtherWindow(Display* dpy, const std::string& title, int x, int y, int width, int height,
                std::uint32_t rgb = 0xFFFFFF);
    ~OtherWindow();
    OtherWindow(const OtherWindow&) = delete;
    OtherWindow& operator=(const OtherWindow&) = delete;
    Window id() const { return window_; }

  private:
    Display* dpy_;
    Window window_ = 0;
};

} // namespace e2e
