/*
 * Starts child processes with a controlled environment and builds a private X display from them.
 * The XServer constructor spawns Xvfb, reads the display number from a pipe, sets up monitors and
 * then, if asked, starts a window manager and waits until it announces itself. A failing step
 * leaves its text in error_ and ends the setup, while the destructor stops whatever is still
 * running. Spawn, WaitForExit and StopProcess carry all the process handling.
 */
#include "tests/support/x_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Later items win: "DISPLAY=:5" first removes an inherited "DISPLAY=:0" and is then appended,
// while "-DISPLAY" only removes.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    for (const std::string& item : extra) {
        const bool unset = !item.empty() && item[0] == '-';
        const std::string name = unset ? item.substr(1) : item.substr(0, item.find('='));
        // The "=" is part of the comparison, so unsetting FOO leaves FOOBAR=1 alone.
        std::erase_if(env, [&](const std::string& s) {
            return s.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (!unset) env.push_back(item);
    }
    return env;
}

bool WindowManagerRunning(Display* dpy) {
    // True means only look the atom up: None says no client has ever named it on this server, so
    // no manager has announced itself.
    const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    const int rc = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW,
                                      &type, &format, &count, &after, &data);
    // The request can succeed on a missing property, so the count must also show that one window
    // id came back.
    const bool found = rc == Success && data != nullptr && count == 1;
    if (data != nullptr) XFree(data);
    return found;
}

} // namespace

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
            const std::string& outputFile) {
    std::vector<std::string> env = MergedEnvironment(extraEnv);
    // These arrays point into the strings of env and argCopy, which therefore must not grow or go
    // away until the spawn call returns. Both end with a null pointer, as exec requires.
    std::vector<char*> envp, args;
    for (std::string& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (std::string& s : argCopy)
        args.push_back(s.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!outputFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Stderr duplicates stdout instead of opening the file again, so both share one offset and
        // do not overwrite each other.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    // Every signal at its default action and none blocked, whatever this process inherited: a
    // test run as a background job of a script has SIGINT ignored, which a child would keep.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    // The two signal sets take effect only when their flags are set here.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // The result is an error number, not -1 with errno; argv needs at least the program name,
    // which is looked up in PATH.
    const int rc = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Polls every 5 ms and checks the child before the deadline, so a timeout of 0 still makes one
// check. Success reaps the child, so a later call for the same pid returns false.
bool WaitForExit(pid_t pid, int timeoutMs, int* status) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int st = 0;
        const pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid) {
            if (status != nullptr) *status = st;
            return true;
        }
        if (r < 0) return false; // not our child, or already reaped
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int StopProcess(pid_t pid, int graceMs) {
    // A pid of -1 means nothing is running; passed on to kill, it would signal every process this
    // user may signal.
    if (pid <= 0) return 0;
    int status = 0;
    // Collects a child that has already ended, so its own status is returned and no signal is
    // sent.
    if (WaitForExit(pid, 0, &status)) return status;
    kill(pid, SIGTERM);
    if (WaitForExit(pid, graceMs, &status)) return status;
    kill(pid, SIGKILL);
    WaitForExit(pid, 5000, &status);
    return status;
}

XServer::XServer(XServerOptions options) : options_(options) {
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = "pipe failed";
        return;
    }
    // The write end must survive exec in Xvfb; the read end must not.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // The defaults give "1024x768x24".
    const std::string screen = std::to_string(options.width) + "x" +
                               std::to_string(options.height) + "x" + std::to_string(options.depth);
    std::vector<std::string> argv = {
        "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
        "tcp",  "-noreset",   "+extension",           "GLX"};
    if (!options.accessControl) argv.push_back("-ac");
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
    xvfb_ = Spawn(argv, {}, "/dev/null");
    // With this copy closed, Xvfb holds the write end, so read reports end of file if it dies
    // before writing, instead of waiting out the deadline.
    close(fds[1]);
    if (xvfb_ < 0) {
        close(fds[0]);
        error_ = "cannot start Xvfb (is the xvfb package installed?)";
        return;
    }
    std::string number;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // The number may arrive in pieces, so reading goes on until the newline, end of file or 10 s;
    // each poll waits at most 100 ms so the deadline is rechecked.
    while (Clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buf[32];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, static_cast<size_t>(n));
            if (number.find('\n') != std::string::npos) break;
        }
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
        number.pop_back();
    if (number.empty()) {
        error_ = "Xvfb did not report a display number";
        StopProcess(xvfb_);
        xvfb_ = -1;
        return;
    }
    // Output of "7\n" has been trimmed to "7" and becomes ":7".
    display_ = ":" + number;
    for (const std::vector<std::string>& monitor : options.monitors) {
        std::vector<std::string> arguments = {"--setmonitor"};
        arguments.insert(arguments.end(), monitor.begin(), monitor.end());
        if (!Xrandr(arguments)) {
            error_ = "xrandr --setmonitor " + monitor.front() + " failed";
            return;
        }
    }
    if (options.windowManager) StartWindowManager();
}

bool XServer::Xrandr(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"xrandr"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const pid_t tool = Spawn(argv, {"DISPLAY=" + display_}, "/dev/null");
    int status = 0;
    if (tool < 0) return false;
    if (!WaitForExit(tool, 10000, &status)) {
        StopProcess(tool, 500);
        return false;
    }
    // A tool killed by a signal has no exit code, so it counts as failed too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void XServer::StartWindowManager() {
    const bool icewm = options_.manager == WindowManager::kIcewm;
    const std::string name = icewm ? "icewm" : "openbox";
    std::vector<std::string> argv = {"openbox", "--sm-disable"};
    std::vector<std::string> env = {"DISPLAY=" + display_};
    if (icewm) {
        // mkdtemp rewrites the six X characters in place, so dir holds the real name afterwards.
        std::string dir =
            (std::filesystem::temp_directory_path() / "rosette-icewm-XXXXXX").string();
        if (mkdtemp(dir.data()) == nullptr) {
            error_ = "cannot make a directory for icewm's preferences";
            return;
        }
        // Set only once the directory exists, since the destructor removes whatever this names.
        wmConfig_ = dir;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // icewm starts.
        std::ofstream(dir + "/preferences") << "ShowTaskBar=0\n";
        argv = {"icewm"};
        env.push_back("ICEWM_PRIVCFG=" + dir);
    }
    wm_ = Spawn(argv, env, "/dev/null");
    if (wm_ < 0) {
        error_ = "cannot start " + name + " (is the " + name + " package installed?)";
        return;
    }
    Display* dpy = XOpenDisplay(display_.c_str());
    if (dpy == nullptr) {
        error_ = "cannot open " + display_;
        return;
    }
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // A successful spawn only means the process exists; tests need it managing windows, so this
    // asks every 20 ms for up to 10 s. On a timeout wm_ stays set and the destructor still stops
    // the process.
    while (!WindowManagerRunning(dpy)) {
        if (Clock::now() >= deadline) {
            error_ = name + " did not start";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(dpy);
}

void XServer::KillServer() {
    if (xvfb_ > 0) {
        kill(xvfb_, SIGKILL);
        WaitForExit(xvfb_, 5000, nullptr);
        // Already reaped, so the pid may be reused; -1 keeps the destructor from signalling it.
        xvfb_ = -1;
    }
}

void XServer::StopWindowManager() {
    StopProcess(wm_);
    wm_ = -1;
}

// The window manager goes first, while its display still exists, and its preferences are removed
// only after it has been stopped.
XServer::~XServer() {
    StopProcess(wm_);
    StopProcess(xvfb_);
    if (!wmConfig_.empty()) {
        std::error_code ignored;
        // The error_code overload reports failure without throwing, which would terminate the
        // program from a destructor.
        std::filesystem::remove_all(wmConfig_, ignored);
    }
}

} // namespace testsupport
