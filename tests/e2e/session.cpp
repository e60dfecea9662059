#include "tests/e2e/session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>

#ifndef ROSETTE_BINARY
#error "ROSETTE_BINARY must name the program under test"
#endif
#ifndef E2E_ARTIFACT_DIR
#error "E2E_ARTIFACT_DIR must name a directory for screenshots and logs"
#endif

namespace e2e {

namespace {

// Windows come and go while the tests look at them; Xlib's default handler would end the test.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

std::string WindowTitle(Display* dpy, Window window) {
    const Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(dpy, window, netName, 0, 256, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && count > 0)
        title.assign(reinterpret_cast<char*>(data), count);
    if (data != nullptr) XFree(data);
    if (!title.empty()) return title;
    char* name = nullptr;
    if (XFetchName(dpy, window, &name) != 0 && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

Window FindIn(Display* dpy, Window parent, const std::string& title, bool anyState) {
    Window root, up, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(dpy, parent, &root, &up, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attrs;
        if (XGetWindowAttributes(dpy, children[i], &attrs) == 0) continue;
        if (WindowTitle(dpy, children[i]) == title && (anyState || attrs.map_state == IsViewable))
            found = children[i];
        else
            found = FindIn(dpy, children[i], title, anyState);
    }
    if (children != nullptr) XFree(children);
    return found;
}

unsigned long AllocPixel(Display* dpy, std::uint32_t rgb) {
    XColor colour{};
    colour.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 257);
    colour.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 257);
    colour.blue = static_cast<unsigned short>((rgb & 0xFF) * 257);
    XAllocColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), &colour);
    return colour.pixel;
}

testsupport::XServerOptions ServerOptions(const SessionOptions& options,
                                          const std::string& framebufferDir) {
    testsupport::XServerOptions server{.width = options.width,
                                       .height = options.height,
                                       .depth = options.depth,
                                       .windowManager = options.windowManager,
                                       .arguments = {}};
    if (!framebufferDir.empty()) server.arguments = {"-fbdir", framebufferDir};
    return server;
}

std::string MakeTemporaryDir() {
    std::string path = (std::filesystem::temp_directory_path() / "rosette-e2e-XXXXXX").string();
    return mkdtemp(path.data()) != nullptr ? path : std::string();
}

// Xvfb's framebuffer file is an XWD dump: a big-endian header, a colour table, the pixels.
struct FramebufferFile {
    std::vector<char> bytes;
    std::size_t offset = 0, bytesPerLine = 0, bytesPerPixel = 0;

    bool Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        if (bytes.size() < 100) return false;
        const auto field = [&](int index) {
            const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * index;
            return (std::size_t{b[0]} << 24) | (std::size_t{b[1]} << 16) |
                   (std::size_t{b[2]} << 8) | b[3];
        };
        offset = field(0) + field(19) * 12; // header size, colours of 12 bytes each
        bytesPerPixel = field(11) / 8;
        bytesPerLine = field(12);
        return bytesPerPixel > 0 && offset + bytesPerLine * field(5) <= bytes.size();
    }

    unsigned long Pixel(int x, int y) const {
        unsigned long value = 0;
        const std::size_t at = offset + y * bytesPerLine + x * bytesPerPixel;
        for (std::size_t i = 0; i < bytesPerPixel; ++i)
            value |= static_cast<unsigned long>(static_cast<unsigned char>(bytes[at + i]))
                     << (8 * i);
        return value;
    }
};

} // namespace

bool WaitUntil(const std::function<bool()>& done, int timeoutMs, int periodMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (done()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
    }
}

int ElapsedMs(Clock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

std::string ArtifactPath(const std::string& fileName) {
    std::filesystem::create_directories(E2E_ARTIFACT_DIR);
    return std::string(E2E_ARTIFACT_DIR) + "/" + fileName;
}

Session::Session(const SessionOptions& options)
    : options_(options), framebufferDir_(MakeTemporaryDir()),
      server_(ServerOptions(options, framebufferDir_)) {
    if (!server_.ok()) {
        error_ = server_.error();
        return;
    }
    XSetErrorHandler(IgnoreXError);
    dpy_ = XOpenDisplay(server_.display().c_str());
    if (dpy_ == nullptr) {
        error_ = "cannot open " + server_.display();
        return;
    }
    int event, error, major, minor;
    if (!XTestQueryExtension(dpy_, &event, &error, &major, &minor)) {
        error_ = "the X server has no XTest";
        return;
    }
    const Window root = DefaultRootWindow(dpy_);
    XSetWindowBackground(dpy_, root, AllocPixel(dpy_, kRootColour));
    XClearWindow(dpy_, root);
    // Xvfb shows no pointer over a root without a cursor of its own; a desktop gives it one.
    XDefineCursor(dpy_, root, XCreateFontCursor(dpy_, XC_left_ptr));
    // The pointer rests in the middle of the screen, over the program's window once it is up.
    XTestFakeMotionEvent(dpy_, -1, options.width / 2, options.height / 2, CurrentTime);
    XSync(dpy_, False);
}

Session::~Session() {
    if (program_ > 0) testsupport::StopProcess(program_, 2000);
    if (dpy_ != nullptr) XCloseDisplay(dpy_);
    // Xvfb keeps its mapping of the file until server_ goes last, stopping openbox and Xvfb.
    if (!framebufferDir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(framebufferDir_, ignored);
    }
}

bool Session::Launch(const std::vector<std::string>& environment) {
    std::vector<std::string> env = environment;
    // Our server and nothing else, whatever desktop the tests run from.
    env.push_back("DISPLAY=" + server_.display());
    env.push_back("-WAYLAND_DISPLAY");
    env.push_back("SDL_VIDEODRIVER=x11");
    launchedAt_ = Clock::now();
    const std::string program = options_.program.empty() ? ROSETTE_BINARY : options_.program;
    program_ = testsupport::Spawn({program}, env, ArtifactPath(options_.name + ".log"));
    return program_ > 0;
}

bool Session::Running() {
    if (program_ <= 0) return false;
    int status = 0;
    if (testsupport::WaitForExit(program_, 0, &status)) {
        program_ = -1;
        exitStatus_ = status;
        return false;
    }
    return true;
}

std::optional<int> Session::WaitForEnd(int timeoutMs) {
    if (program_ > 0) {
        int status = 0;
        if (testsupport::WaitForExit(program_, timeoutMs, &status)) {
            program_ = -1;
            exitStatus_ = status;
        }
    }
    return exitStatus_;
}

std::optional<int> Session::WaitForExitCode(int timeoutMs) {
    const std::optional<int> status = WaitForEnd(timeoutMs);
    if (!status || !WIFEXITED(*status)) return std::nullopt;
    return WEXITSTATUS(*status);
}

std::string Session::ProgramLog() const {
    std::ifstream in(ArtifactPath(options_.name + ".log"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

testsupport::Image Session::Capture() const {
    if (!server_.ok()) return {};
    return testsupport::CaptureScreen(server_.display()).value_or(testsupport::Image{});
}

std::string Session::Save(const testsupport::Image& image, const std::string& tag) const {
    const std::string path = ArtifactPath(options_.name + "-" + tag + ".png");
    testsupport::SavePng(image, path);
    return path;
}

void Session::TapKey(unsigned long keysym) {
    const KeyCode code = XKeysymToKeycode(dpy_, keysym);
    XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
    XSync(dpy_, False);
}

void Session::MovePointer(int x, int y) {
    XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime);
    XSync(dpy_, False);
}

Window Session::FindWindow(const std::string& title, bool anyState) {
    return FindIn(dpy_, DefaultRootWindow(dpy_), title, anyState);
}

Window Session::WaitForWindow(const std::string& title, int timeoutMs) {
    Window found = 0;
    WaitUntil([&] { return (found = FindWindow(title)) != 0; }, timeoutMs, 50);
    return found;
}

bool Session::Viewable(Window window) {
    XWindowAttributes attrs;
    return XGetWindowAttributes(dpy_, window, &attrs) != 0 && attrs.map_state == IsViewable;
}

long Session::WmState(Window window) {
    const Atom wmState = XInternAtom(dpy_, "WM_STATE", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    long state = -1;
    if (XGetWindowProperty(dpy_, window, wmState, 0, 2, False, wmState, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && count >= 1 && format == 32)
        state = reinterpret_cast<long*>(data)[0];
    if (data != nullptr) XFree(data);
    return state;
}

Window Session::FocusedWindow() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &focus, &revert);
    return focus;
}

void Session::SetFocus(Window window) {
    XSetInputFocus(dpy_, window, RevertToPointerRoot, CurrentTime);
    XSync(dpy_, False);
}

void Session::Activate(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // from a pager: the user asked for it
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy_, DefaultRootWindow(dpy_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(dpy_, False);
}

bool Session::PointerImageTransparent() {
    XFixesCursorImage* image = XFixesGetCursorImage(dpy_);
    if (image == nullptr) return true;
    bool transparent = true;
    for (int i = 0; i < image->width * image->height && transparent; ++i)
        transparent = ((image->pixels[i] >> 24) & 0xFF) == 0;
    XFree(image);
    return transparent;
}

bool Session::PointerDrawn() {
    const Window root = DefaultRootWindow(dpy_);
    const unsigned long mask = options_.depth >= 32 ? ~0ul : (1ul << options_.depth) - 1;
    // The cursor goes for each GetImage and comes back when the server is idle again; a few
    // tries make sure one of them finds it back in place.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Window r, c;
        int px, py, wx, wy;
        unsigned buttons;
        XQueryPointer(dpy_, root, &r, &c, &px, &py, &wx, &wy, &buttons);
        const int x0 = std::max(0, px - 32), y0 = std::max(0, py - 32);
        const int w = std::min(options_.width, px + 32) - x0;
        const int h = std::min(options_.height, py + 32) - y0;
        XImage* before = XGetImage(dpy_, root, x0, y0, w, h, AllPlanes, ZPixmap);
        FramebufferFile file;
        const bool read = file.Read(framebufferDir_ + "/Xvfb_screen0");
        XImage* after = XGetImage(dpy_, root, x0, y0, w, h, AllPlanes, ZPixmap);
        bool drawn = false;
        for (int y = 0; read && before && after && y < h && !drawn; ++y) {
            for (int x = 0; x < w && !drawn; ++x) {
                const unsigned long screen = XGetPixel(before, x, y) & mask;
                drawn = screen == (XGetPixel(after, x, y) & mask) &&
                        screen != (file.Pixel(x0 + x, y0 + y) & mask);
            }
        }
        if (before != nullptr) XDestroyImage(before);
        if (after != nullptr) XDestroyImage(after);
        if (drawn) return true;
    }
    return false;
}

OtherWindow::OtherWindow(Display* dpy, const std::string& title, int x, int y, int width,
                         int height, std::uint32_t rgb)
    : dpy_(dpy) {
    const unsigned long pixel = AllocPixel(dpy, rgb);
    window_ =
        XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), x, y, width, height, 0, pixel, pixel);
    XStoreName(dpy, window_, title.c_str());
    XMapRaised(dpy, window_);
    XSync(dpy, False);
}

OtherWindow::~OtherWindow() {
    XDestroyWindow(dpy_, window_);
    XSync(dpy_, False);
}

} // namespace e2e
