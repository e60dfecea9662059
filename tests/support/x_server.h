// A private X server for tests: Xvfb on a free display number (chosen by Xvfb itself through
// -displayfd), optionally with a window manager (openbox, or icewm). Stopped by process id on
// destruction.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// openbox, or icewm, which takes _NET_WM_FULLSCREEN_MONITORS; icewm runs without its task bar,
// on preferences of its own, so that a monitor shows nothing but the root where no window is.
enum class WindowManager { kOpenbox, kIcewm };

struct XServerOptions {
    int width = 1024;
    int height = 768;
    int depth = 24;
    bool windowManager = false;
    WindowManager manager = WindowManager::kOpenbox;
    // The server's access control (-auth FILE among the arguments); off, every client is let in.
    bool accessControl = false;
    // More Xvfb arguments (for instance -fbdir, to read the framebuffer with the pointer in it).
    std::vector<std::string> arguments = {};
    // RandR 1.5 monitors of the one screen, each the arguments of `xrandr --setmonitor` (a name,
    // "*" first for the primary, a geometry, "none"), set before the window manager starts.
    std::vector<std::vector<std::string>> monitors = {};
};

class XServer {
  public:
    explicit XServer(XServerOptions options = {});
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // ":N", ready for DISPLAY.
    const std::string& display() const { return display_; }
    pid_t serverPid() const { return xvfb_; }

    // Kills the X server at once (for tests of a dying server).
    void KillServer();
    // Runs `xrandr` with `arguments` on the server (--setmonitor, --delmonitor); true if it
    // ended with status 0 within 10 s.
    bool Xrandr(const std::vector<std::string>& arguments);
    // Ends the window manager, as one that quits or crashes does; its windows stay.
    void StopWindowManager();

  private:
    void StartWindowManager();
    XServerOptions options_;
    std::string display_;
    std::string error_;
    pid_t xvfb_ = -1;
    pid_t wm_ = -1;
    // icewm's preferences, removed with the server.
    std::string wmConfig_;
};

// Starts `argv` with `extraEnv` ("NAME=value", or "-NAME" to unset) added to this process's
// environment, stdout/stderr to the given file (or inherited when empty), every signal at its
// default action and unblocked. Returns the pid or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
            const std::string& outputFile = {});

// Sends SIGTERM, waits up to `graceMs`, then SIGKILL; reaps the child. Returns its wait status.
int StopProcess(pid_t pid, int graceMs = 2000);

// Waits up to `timeoutMs` for a child to exit; true with its wait status if it did.
bool WaitForExit(pid_t pid, int timeoutMs, int* status);

} // namespace testsupport
