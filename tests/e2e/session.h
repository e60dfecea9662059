// The real program in a private X server, for end-to-end tests: starts Xvfb (and a window
// manager, openbox or icewm, or a Wayland compositor, when asked), paints the root a colour
// the program never draws so that uncovered screen shows, runs the rosette binary there,
// drives it with XTest and reads windows, focus and the pointer back through Xlib. A compositor
// may also run headless, without the X server: its screen is read with grim, keys come from
// wtype's virtual keyboard. The program is stopped by its pid, then other clients, then the
// compositor, then the test's connection closed, then the server stopped, on every path out of
// a test, each within a time limit.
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

// The program under test: the build's own, or ROSETTE_E2E_PROGRAM (another build's, say an ARM
// one), run by ROSETTE_E2E_EMULATOR when set (qemu-user, for a program of another architecture).
std::vector<std::string> ProgramCommand();

// A file's whole text (empty where it cannot be read), and a text's lines without their ends.
std::string ReadAll(const std::string& path);
std::vector<std::string> Lines(const std::string& text);

// The program draws black, greys, pure red and green blends; never magenta.
inline constexpr std::uint32_t kRootColour = 0xFF00FF;

// Where the program shows. X11: the private X server itself. Wayland and Xwayland: a
// compositor, started in that X server (its x11 backend draws the output into a window the size
// of the screen, and takes the server's input) or headless, with the program a Wayland client of
// it, or an X11 client of the compositor's Xwayland with WAYLAND_DISPLAY set as well, as on a
// Wayland desktop.
enum class Host { kX11, kWayland, kXwayland };

// Which compositor. sway and cage (wlroots, pixman renderer) refuse root or should not need it:
// when the tests run as root, they, the program and every other client of theirs run as the
// unprivileged account tools/deps.sh makes (rosette-test); otherwise as the user running the
// tests. cage shows one client at a time, full screen; the last one mapped.
enum class Compositor { kWeston, kSway, kCage };

// sway's background on its outputs: a colour no part of the picture has (the analysis's other),
// so an output the program leaves uncovered shows as such; a grey would pass for stars.
inline constexpr std::uint32_t kSwayBackground = 0x2050A0;

struct SessionOptions {
    int width = 1024;
    int height = 768;
    int depth = 24;
    bool windowManager = false;
    testsupport::WindowManager manager = testsupport::WindowManager::kOpenbox;
    // A second screen of the private X server ("WIDTHxHEIGHTxDEPTH", Xvfb's screen 1); none
    // when empty. The session's own connection and captures are of screen 0.
    std::string secondScreen = {};
    Host host = Host::kX11;
    Compositor compositor = Compositor::kWeston;
    // The compositor's headless backend: no private X server, and a seat without a keyboard
    // (until TapKey's virtual one) or a pointer. Headless cage's output is 1280 x 720.
    bool headless = false;
    // RandR 1.5 monitors of the private X server's screen (XServerOptions::monitors).
    std::vector<std::vector<std::string>> monitors = {};
    // A nested wlroots compositor's outputs (WLR_X11_OUTPUTS), each a window of the private X
    // server, side by side at width x height, the server as wide as all of them.
    int nestedOutputs = 1;
    // sway's output scale (`output * scale`): 2, or a fraction such as 1.5.
    double scale = 1;
    // The output grim reads (`-o`), in its real pixels; empty for the whole layout, which grim
    // draws at the highest whole scale.
    std::string captureOutput = {};
    // weston's shell module; empty for its desktop shell.
    std::string shell = {};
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
    // The private X server: the screen, and where input goes in; null when headless.
    Display* display() const { return dpy_; }
    // The X server the program is a client of: the private one, or Xwayland; null on Wayland.
    Display* programDisplay() const { return programDpy_; }
    const SessionOptions& options() const { return options_; }

    // Starts the program with `environment` ("NAME=value") added and `arguments` after its
    // name; false if it could not.
    bool Launch(const std::vector<std::string>& environment = {},
                const std::vector<std::string>& arguments = {});
    // The environment every client of the host gets (DISPLAY, WAYLAND_DISPLAY, XDG_RUNTIME_DIR).
    std::vector<std::string> ClientEnvironment() const;
    // Starts another client of the host (one of weston's demo clients, say); it is stopped by
    // its pid with the session, or earlier by StopClient. -1 if it could not be started.
    pid_t StartClient(const std::vector<std::string>& argv);
    void StopClient(pid_t client);
    // Kills the compositor at once, and with it Xwayland (after closing the test's own
    // connection).
    void KillCompositor();
    // Runs xrandr on the private X server (XServer::Xrandr); false without one.
    bool Xrandr(const std::vector<std::string>& arguments) {
        return server_ && server_->Xrandr(arguments);
    }
    // Ends the X server's window manager (a session started with one).
    void StopWindowManager() {
        if (server_) server_->StopWindowManager();
    }
    pid_t compositorPid() const { return compositor_; }
    // A nested wlroots compositor's output follows the size of its window in the X server:
    // the window is resized, as a user resizes it. False where there is none.
    bool ResizeOutput(int width, int height);
    // The window of nested output `index` (from 0: X11-1, X11-2, ...) put at (x, y) and given
    // that size, which the output takes; false where there is none.
    bool PlaceNestedOutput(int index, int x, int y, int width, int height);
    // Closes that window as a user closes it (WM_DELETE_WINDOW): wlroots takes that for the
    // output unplugged.
    bool CloseNestedOutput(int index);
    // A new output of nested sway (`swaymsg create_output`, a new window of the private X
    // server), put at (0, 0) at the session's size, as a monitor plugged in: its index, or -1
    // where none came within 5 s.
    int AddNestedOutput();
    // Runs `swaymsg` with `arguments` on the session's sway and returns what it printed
    // (JSON); empty if it failed or took over 5 s.
    std::string SwayMessage(const std::vector<std::string>& arguments) const;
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
    // The processor time the program has used so far, all its threads, user and system; zero
    // once it has gone.
    std::chrono::milliseconds ProgramCpuTime() const;

    testsupport::Image Capture() const;
    // Headless: the compositor's output `name` (grim -o), in its real pixels.
    testsupport::Image CaptureOutput(const std::string& name) const;
    // Saves `image` as <name>-<tag>.png among the artifacts; returns the path.
    std::string Save(const testsupport::Image& image, const std::string& tag) const;

    // Input through XTest, as a user at the keyboard and mouse would give it: `keysym` tapped
    // `times` times while the keys `held` are down (Super held over two Tabs, say). Headless, a
    // key is typed by wtype, whose virtual keyboard the seat has only while it runs.
    void TapKey(unsigned long keysym, const std::vector<unsigned long>& held = {}, int times = 1);
    void MovePointer(int x, int y);

    // Windows by title (_NET_WM_NAME or WM_NAME), searched through the whole tree; viewable
    // ones only unless `anyState`. 0 when there is none.
    Window FindWindow(const std::string& title, bool anyState = false);
    Window WaitForWindow(const std::string& title, int timeoutMs);
    bool Viewable(Window window);
    // WM_STATE of a client window: 1 normal, 3 iconic, -1 none.
    long WmState(Window window);
    Window FocusedWindow();
    // Waits up to `timeoutMs` until `window` has the keyboard focus: a key typed into the server
    // before then goes elsewhere, and a user types once the box in front of them has it.
    bool WaitForFocus(Window window, int timeoutMs);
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

    // Whether the screen shows `window` of the program's X server as that server has it drawn:
    // on Xwayland, weston has put it on the screen (and given it the focus, as it does then).
    // For 24-bit screens.
    bool OnScreen(Window window);
    // Whether weston draws its pointer into the output where the pointer is: the screen there
    // changes when the pointer moves far off. Needs a still picture around the pointer.
    bool CompositorPointerDrawn();

  private:
    bool StartWeston();
    bool StartWlroots();
    bool OpenXwayland();
    // The environment and command line that run `argv` as the compositor's user.
    std::vector<std::string> AsUser(std::vector<std::string> argv) const;
    std::vector<std::string> UserEnvironment() const;
    // Runs a tool of the compositor's user to its end, within `timeoutMs`; its output (stdout
    // and stderr) goes to `outputFile`. True if it ended with status 0.
    bool RunTool(const std::vector<std::string>& argv, const std::string& outputFile,
                 int timeoutMs) const;

    SessionOptions options_;
    std::string error_;
    std::string framebufferDir_;                 // made before the server starts, removed after it
    std::optional<testsupport::XServer> server_; // none when the compositor is headless
    Display* dpy_ = nullptr;
    Display* programDpy_ = nullptr;
    std::string runtimeDir_; // the compositor's XDG_RUNTIME_DIR, mode 0700, removed after it
    std::string waylandSocket_;
    std::string xwaylandDisplay_;
    std::string swaySocket_;
    pid_t compositor_ = -1;
    pid_t placeholder_ = -1;      // cage's own client, which holds it open for ours
    Window compositorWindow_ = 0; // a nested wlroots compositor's window in the X server
    // All of them, X11-1 first.
    std::vector<Window> nestedOutputs_;
    // Who runs the compositor and its clients: -1 for the tests' own user.
    uid_t uid_ = static_cast<uid_t>(-1);
    gid_t gid_ = static_cast<gid_t>(-1);
    std::string home_;
    std::vector<pid_t> clients_;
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
