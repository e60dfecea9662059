/*
 * Builds a private display for one end-to-end test, runs the program under test in it, and looks
 * at the result from outside. The Session constructor starts an X server unless the session is
 * headless, then, for the Wayland hosts, a compositor inside it or on its own; a failure on the
 * way is left as text in error_. Two X connections are shared by the methods: dpy_ goes to the
 * outer server, where input is faked and the screen is read, and programDpy_ to the server that
 * holds the program's windows. They are the same connection on plain X11, and either may be null,
 * which the methods answer with an empty result. The program, its helper clients and the
 * compositor are child processes that the destructor stops, innermost first, before it closes the
 * connections and removes the temporary directories.
 */
#include "tests/e2e/session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
    // Xlib ignores this value. With the handler in place a failed request shows only in the zero
    // or null that the call itself returns, so callers have to test for that.
    return 0;
}

// Prefers the UTF-8 title and falls back to the older WM_NAME. The result is empty when the window
// has neither or has gone.
std::string WindowTitle(Display* dpy, Window window) {
    const Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    // The length counts 32-bit units, so 256 reads at most 1024 bytes of the title. A property of
    // another type comes back with a count of zero and leads to the fallback below.
    if (XGetWindowProperty(dpy, window, netName, 0, 256, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && count > 0)
        title.assign(reinterpret_cast<char*>(data), count);
    // Xlib can hand out a buffer even when it holds no items, so it is freed apart from the test
    // above.
    if (data != nullptr) XFree(data);
    if (!title.empty()) return title;
    char* name = nullptr;
    if (XFetchName(dpy, window, &name) != 0 && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

// Walks the tree depth first, because a window manager puts a program's window inside a frame of
// its own. A child is tested before its descendants, the parent passed in is not tested itself,
// and 0 means no match. Without anyState a window that is unmapped, or lies under an unmapped one,
// is passed over.
Window FindIn(Display* dpy, Window parent, const std::string& title, bool anyState) {
    Window root, up, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(dpy, parent, &root, &up, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attrs;
        // A window destroyed since XQueryTree listed it fails here and is skipped along with its
        // subtree.
        if (XGetWindowAttributes(dpy, children[i], &attrs) == 0) continue;
        if (WindowTitle(dpy, children[i]) == title && (anyState || attrs.map_state == IsViewable))
            found = children[i];
        else
            found = FindIn(dpy, children[i], title, anyState);
    }
    if (children != nullptr) XFree(children);
    return found;
}

// Turns 0xRRGGBB into the pixel value the default screen uses for it, so that it can be compared
// with what XGetPixel returns there.
unsigned long AllocPixel(Display* dpy, std::uint32_t rgb) {
    XColor colour{};
    // X colours have 16 bits a channel. A factor of 257 repeats the byte, so 0x80 becomes 0x8080
    // and 0xFF becomes 0xFFFF, the full range.
    colour.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 257);
    colour.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 257);
    colour.blue = static_cast<unsigned short>((rgb & 0xFF) * 257);
    XAllocColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), &colour);
    return colour.pixel;
}

testsupport::XServerOptions ServerOptions(const SessionOptions& options,
                                          const std::string& framebufferDir) {
    // options.width is the width of one output. With two nested outputs of 800 the server is 1600
    // wide, so they fit side by side; zero outputs count as one.
    testsupport::XServerOptions server{.width = options.width * std::max(options.nestedOutputs, 1),
                                       .height = options.height,
                                       .depth = options.depth,
                                       .windowManager = options.windowManager,
                                       .manager = options.manager,
                                       .arguments = {},
                                       .monitors = options.monitors};
    // Makes Xvfb keep its framebuffer in a file, which PointerDrawn reads. Without a directory the
    // server still starts, just without that file.
    if (!framebufferDir.empty()) server.arguments = {"-fbdir", framebufferDir};
    if (!options.secondScreen.empty())
        server.arguments.insert(server.arguments.end(), {"-screen", "1", options.secondScreen});
    return server;
}

// mkdtemp makes it with mode 0700, as libwayland wants of XDG_RUNTIME_DIR.
std::string MakeTemporaryDir(const char* prefix = "rosette-e2e-") {
    // mkdtemp replaces the six X characters in place, so it needs a string of our own to write to.
    // An empty result means failure.
    std::string path =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    return mkdtemp(path.data()) != nullptr ? path : std::string();
}

constexpr const char* kWaylandSocket = "rosette-e2e";
// Made by tools/deps.sh (rosette_ensure_test_user) when ./test runs as root.
constexpr const char* kTestUser = "rosette-test";

// A file that is missing or cannot be read gives an empty string, which lets callers poll for one
// that has not been written yet.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A binary PPM (P6, 8 bits a channel) as grim writes it; empty if it is not one.
testsupport::Image ReadPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    // Exactly one whitespace byte parts the header from the pixels. Skipping whitespace in general
    // would also eat leading pixel bytes that happen to have the value of a space or newline.
    in.get();
    testsupport::Image image;
    if (!in || magic != "P6" || maximum != 255 || width <= 0 || height <= 0) return image;
    // The width is widened first so that the product is not computed in int.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * height * 3);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return image;
    // The size is set only after all the pixel bytes were read, so a truncated file also gives the
    // empty image.
    image.width = width;
    image.height = height;
    image.pixels.resize(bytes.size() / 3);
    // Packs three bytes into 0x00RRGGBB: 0x12, 0x34, 0x56 become 0x123456.
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = (std::uint32_t{bytes[3 * i]} << 16) |
                          (std::uint32_t{bytes[3 * i + 1]} << 8) | bytes[3 * i + 2];
    return image;
}

// The part of the screen around (x, y), as the server's pixel values.
std::vector<unsigned long> Region(Display* dpy, int x, int y, int half, int width, int height) {
    // The square is cut off at the screen's edges, since XGetImage fails for an area that reaches
    // outside the root. With x = 10 and half = 24 it starts at 0 and is 34 wide. The right and
    // bottom edges are exclusive, so half = 1 gives 2 x 2 pixels whose first lies at (x - 1, y -
    // 1).
    const int x0 = std::max(0, x - half), y0 = std::max(0, y - half);
    const int w = std::min(width, x + half) - x0, h = std::min(height, y + half) - y0;
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), x0, y0, w, h, AllPlanes, ZPixmap);
    // An empty vector tells the caller that the screen could not be read.
    if (image == nullptr) return pixels;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            pixels.push_back(XGetPixel(image, i, j));
    XDestroyImage(image);
    return pixels;
}

// Xvfb's framebuffer file is an XWD dump: a big-endian header, a colour table, the pixels.
struct FramebufferFile {
    std::vector<char> bytes;
    // Byte positions taken from the header: where the first row starts, the distance from one row
    // to the next with its padding, and the size of a pixel.
    std::size_t offset = 0, bytesPerLine = 0, bytesPerPixel = 0;

    // Takes a copy of the file as it is at this moment. Pixel may be called only after this
    // returned true.
    bool Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        // The fixed part of the header is 25 words of 4 bytes. The highest word read below is
        // number 19, which ends at byte 80.
        if (bytes.size() < 100) return false;
        // Reads the header word with this index, most significant byte first, whatever the byte
        // order of the machine.
        const auto field = [&](int index) {
            const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * index;
            return (std::size_t{b[0]} << 24) | (std::size_t{b[1]} << 16) |
                   (std::size_t{b[2]} << 8) | b[3];
        };
        // With a header of 160 bytes and 256 colours the pixels start at 160 + 256 * 12 = 3232.
        offset = field(0) + field(19) * 12; // header size, colours of 12 bytes each
        bytesPerPixel = field(11) / 8;
        bytesPerLine = field(12);
        // Word 5 is the height. The check makes sure that the last row ends within the file, since
        // Pixel does no range check of its own.
        return bytesPerPixel > 0 && offset + bytesPerLine * field(5) <= bytes.size();
    }

    // Puts the bytes together with the least significant first: 56 34 12 00 in the file reads as
    // 0x123456. The coordinates must lie within the picture.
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

// Asks at least once, even with a timeout of 0, and once more after the sleep that crosses the
// deadline. The call can therefore last longer than timeoutMs by one period and the time done()
// takes.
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

// Creates the directory on each call, so the path can be opened for writing at once.
std::string ArtifactPath(const std::string& fileName) {
    std::filesystem::create_directories(E2E_ARTIFACT_DIR);
    return std::string(E2E_ARTIFACT_DIR) + "/" + fileName;
}

// The command to run, with the emulator in front if one is set. The program is the last element,
// which Launch relies on to replace it. A variable that is set but empty counts as unset.
std::vector<std::string> ProgramCommand() {
    const char* program = std::getenv("ROSETTE_E2E_PROGRAM");
    const char* emulator = std::getenv("ROSETTE_E2E_EMULATOR");
    std::vector<std::string> command;
    if (emulator != nullptr && *emulator != '\0') command.emplace_back(emulator);
    command.emplace_back(program != nullptr && *program != '\0' ? program : ROSETTE_BINARY);
    return command;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A final newline adds no empty line: "a\nb\n" gives two lines, while "a\n\nb" gives three.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Returns early at the first failure with error_ set. What was started by then stays in the
// members, and the destructor tests each one before it cleans up.
Session::Session(const SessionOptions& options) : options_(options) {
    XSetErrorHandler(IgnoreXError);
    // Only sway and cage are run under another account, and only when the tests run as root.
    // Elsewhere a uid_ of -1 stands for no change of user.
    if (options.host != Host::kX11 && options.compositor != Compositor::kWeston && geteuid() == 0) {
        const passwd* user = getpwnam(kTestUser);
        if (user == nullptr) {
            error_ = std::string("no account ") + kTestUser +
                     " to run the compositor as (./test "
                     "makes it, run as root)";
            return;
        }
        // getpwnam returns a record that later lookups may overwrite, and OpenXwayland makes one,
        // so the values are copied out now.
        uid_ = user->pw_uid;
        gid_ = user->pw_gid;
        home_ = user->pw_dir;
    }
    // This branch starts no X server and leaves dpy_ null, by which the input and pointer methods
    // recognise a headless session.
    if (options.headless) {
        if (options.host == Host::kX11 || options.compositor == Compositor::kWeston) {
            error_ = "only sway and cage run headless here";
            return;
        }
        StartWlroots();
        return;
    }
    // The directory has to exist before the server starts, because its path goes on the server's
    // command line.
    framebufferDir_ = MakeTemporaryDir();
    server_.emplace(ServerOptions(options, framebufferDir_));
    if (!server_->ok()) {
        error_ = server_->error();
        return;
    }
    dpy_ = XOpenDisplay(server_->display().c_str());
    if (dpy_ == nullptr) {
        error_ = "cannot open " + server_->display();
        return;
    }
    int event, error, major, minor;
    // Pointer motion and, with an X server, key presses are faked through this extension, so a
    // session without it is of no use.
    if (!XTestQueryExtension(dpy_, &event, &error, &major, &minor)) {
        error_ = "the X server has no XTest";
        return;
    }
    const Window root = DefaultRootWindow(dpy_);
    // StartWeston later takes a centre pixel of any other colour as the sign that weston's window
    // covers the root.
    XSetWindowBackground(dpy_, root, AllocPixel(dpy_, kRootColour));
    XClearWindow(dpy_, root);
    // Xvfb shows no pointer over a root without a cursor of its own; a desktop gives it one.
    XDefineCursor(dpy_, root, XCreateFontCursor(dpy_, XC_left_ptr));
    // The pointer rests in the middle of the screen, over the program's window once it is up.
    XTestFakeMotionEvent(dpy_, -1, options.width / 2, options.height / 2, CurrentTime);
    // Waits until the server has carried all this out, since a compositor started next is another
    // client and would not wait for requests still queued here.
    XSync(dpy_, False);
    // The program shares the outer server here, so both members hold one connection. The
    // destructor and KillCompositor compare them to avoid closing it too early or twice.
    if (options.host == Host::kX11)
        programDpy_ = dpy_;
    else if (options.compositor == Compositor::kWeston)
        StartWeston();
    else
        StartWlroots();
}

// Starts weston as a client of our X server and returns once it can be used: its socket exists,
// its window is shown, it follows the pointer and, for the Xwayland host, its X display accepts
// us. On failure error_ is set and false returned.
bool Session::StartWeston() {
    runtimeDir_ = MakeTemporaryDir("rosette-wl-");
    if (runtimeDir_.empty()) {
        error_ = "cannot make a runtime directory for weston";
        return false;
    }
    // Windows come and go at once: with its animations weston gives the focus back only once
    // a closed window has faded out. The panel's clock stays off: the minute it turns over
    // changes the screen, which a test that watches for a still one took for the program.
    const std::string config = runtimeDir_ + "/weston.ini";
    std::ofstream(config) << "[core]\nidle-time=0\n[shell]\nanimation=none\n"
                             "close-animation=none\nstartup-animation=none\nfocus-animation=none\n"
                             "clock-format=none\n";
    std::vector<std::string> argv = {"weston",
                                     "--backend=x11-backend.so",
                                     "--use-pixman",
                                     "--width=" + std::to_string(options_.width),
                                     "--height=" + std::to_string(options_.height),
                                     std::string("--socket=") + kWaylandSocket,
                                     "--config=" + config};
    // Only the Xwayland host asks for an X server inside weston. Its display number is read from
    // the log further down.
    if (options_.host == Host::kXwayland) argv.push_back("--xwayland");
    if (!options_.shell.empty()) argv.push_back("--shell=" + options_.shell);
    const std::string log = ArtifactPath(options_.name + "-weston.log");
    waylandSocket_ = kWaylandSocket;
    compositor_ =
        testsupport::Spawn(argv,
                           {"DISPLAY=" + server_->display(), "XDG_RUNTIME_DIR=" + runtimeDir_,
                            "-WAYLAND_DISPLAY", "-WAYLAND_SOCKET"},
                           log);
    if (compositor_ <= 0) {
        error_ = "cannot start weston (is the weston package installed?)";
        return false;
    }
    // Up once its socket is there and its output window shows the desktop over our root.
    const std::string socket = runtimeDir_ + "/" + kWaylandSocket;
    // The socket alone is not enough, as a test may read the screen at once. An area that cannot
    // be read counts as not up yet.
    const bool up = WaitUntil(
        [&] {
            if (!std::filesystem::exists(socket)) return false;
            const std::vector<unsigned long> centre = Region(
                dpy_, options_.width / 2, options_.height / 2, 1, options_.width, options_.height);
            return !centre.empty() && centre[0] != AllocPixel(dpy_, kRootColour);
        },
        10000, 50);
    if (!up) {
        error_ = "weston did not come up; its log is in " + log;
        return false;
    }
    // weston follows the pointer from where it entered its window, and may have missed that
    // when the window came up under it: a window of ours for the pointer to leave to.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // Override-redirect keeps a window manager from framing or moving it, and InputOnly means that
    // it draws nothing. It covers (0, 0) to (3, 3), so the move to (1, 1) lands on it and the move
    // back to the centre enters weston's window afresh.
    const Window perch = XCreateWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 4, 4, 0, CopyFromParent,
                                       InputOnly, CopyFromParent, CWOverrideRedirect, &attributes);
    XMapRaised(dpy_, perch);
    MovePointer(1, 1);
    // Gives weston time to take in that the pointer left before it comes back.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    MovePointer(options_.width / 2, options_.height / 2);
    XDestroyWindow(dpy_, perch);
    XSync(dpy_, False);
    // Its desktop is there once it draws the pointer over it (a kiosk has none to draw on).
    if (options_.shell.empty() && !WaitUntil([&] { return CompositorPointerDrawn(); }, 10000, 0)) {
        error_ = "weston draws no pointer; its log is in " + log;
        return false;
    }
    if (options_.host == Host::kWayland) return true;

    // weston picks the display number itself and tells it only in its log, so the log is polled
    // for this text.
    const std::string marker = "xserver listening on display ";
    WaitUntil([&] { return ReadFile(log).find(marker) != std::string::npos; }, 10000, 50);
    const std::string text = ReadFile(log);
    const std::size_t at = text.find(marker);
    if (at == std::string::npos) {
        error_ = "weston started no Xwayland; its log is in " + log;
        return false;
    }
    // Takes what stands between the marker and the end of its line, for example ":1".
    xwaylandDisplay_ = text.substr(at + marker.size(), text.find('\n', at) - at - marker.size());
    return OpenXwayland();
}

// Connects programDpy_ to the compositor's X server. xwaylandDisplay_ must be set by then: both
// xhost, through ClientEnvironment, and XOpenDisplay use it. xhost runs as the compositor's user,
// whom the server already admits, and is needed only when that user is not the tests' own.
bool Session::OpenXwayland() {
    // Xwayland lets in its own user only: the tests' user is let in too.
    if (uid_ != static_cast<uid_t>(-1) &&
        !RunTool({"xhost", "+SI:localuser:" + std::string(getpwuid(geteuid())->pw_name)},
                 ArtifactPath(options_.name + "-xhost.log"), 10000)) {
        error_ = "xhost could not let the tests into Xwayland's display " + xwaylandDisplay_;
        return false;
    }
    // The compositor starts Xwayland at the first connection, which this is.
    WaitUntil([&] { return (programDpy_ = XOpenDisplay(xwaylandDisplay_.c_str())) != nullptr; },
              10000, 100);
    // The wait above leaves the last attempt's result here, null if none succeeded.
    if (programDpy_ == nullptr) {
        error_ = "cannot open Xwayland's display " + xwaylandDisplay_;
        return false;
    }
    return true;
}

// Starts sway or cage, learns its sockets from a client it starts itself, and, unless headless,
// arranges its output windows in our X server. On failure error_ is set and false returned.
bool Session::StartWlroots() {
    const bool sway = options_.compositor == Compositor::kSway;
    const char* name = sway ? "sway" : "cage";
    runtimeDir_ = MakeTemporaryDir("rosette-wl-");
    // The directory is open to its owner alone, so it is handed over when the compositor runs
    // under another account; otherwise that account could create no socket in it.
    if (runtimeDir_.empty() ||
        (uid_ != static_cast<uid_t>(-1) && chown(runtimeDir_.c_str(), uid_, gid_) != 0)) {
        error_ = std::string("cannot make a runtime directory for ") + name;
        return false;
    }
    // Both start a client of their own once they are up, which leaves their environment
    // (the sockets) where the test reads it. cage's stays, holding cage open for the program.
    const std::string environment = runtimeDir_ + "/environment";
    // The file is written under another name and then renamed, so once the wait below sees it, it
    // is complete.
    const std::string record =
        "env > " + environment + ".new && mv " + environment + ".new " + environment;
    std::vector<std::string> argv;
    if (sway) {
        const std::string config = runtimeDir_ + "/sway.conf";
        // Room for the #, six hex digits and the terminating zero.
        char background[8];
        std::snprintf(background, sizeof background, "#%06X", kSwayBackground);
        std::ofstream(config) << "output * mode " << options_.width << "x" << options_.height
                              << " bg " << background << " solid_color scale " << options_.scale
                              << "\n"
                              << "xwayland enable\ndefault_border none\nfocus_follows_mouse no\n"
                              << "exec '" << record << "'\n";
        argv = {"sway", "-c", config};
    } else {
        // exec keeps the process id, so the id the shell writes is later that of sleep. It is
        // written before the environment is recorded, so it can be read as soon as that file
        // exists. cage ends with its client, hence the long sleep.
        argv = {"cage", "--", "sh", "-c",
                "echo $$ > " + runtimeDir_ + "/placeholder; " + record + "; exec sleep 100000"};
    }
    std::vector<std::string> env = UserEnvironment();
    // Rendering is done in software and a lack of input devices is accepted, so no graphics card
    // or seat is needed. The names with a minus are those of a surrounding desktop, which must not
    // reach the compositor.
    env.insert(env.end(), {options_.headless ? "WLR_BACKENDS=headless" : "WLR_BACKENDS=x11",
                           "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1",
                           "XDG_RUNTIME_DIR=" + runtimeDir_, "-WAYLAND_DISPLAY", "-WAYLAND_SOCKET",
                           "-SWAYSOCK", "-I3SOCK"});
    env.push_back(server_ ? "DISPLAY=" + server_->display() : "-DISPLAY");
    if (options_.nestedOutputs > 1)
        env.push_back("WLR_X11_OUTPUTS=" + std::to_string(options_.nestedOutputs));
    // wlroots only looks the atom up: made here, before it starts, so that a closed output's
    // window is seen as such.
    if (dpy_ != nullptr) XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
    const std::string log = ArtifactPath(options_.name + "-" + name + ".log");
    compositor_ = testsupport::Spawn(AsUser(argv), env, log);
    if (compositor_ <= 0) {
        error_ = std::string("cannot start ") + name + " (is the " + name + " package installed?)";
        return false;
    }
    // The file appears when the compositor has started its first client, which proves more than a
    // running process would.
    if (!WaitUntil([&] { return std::filesystem::exists(environment); }, 10000, 50)) {
        error_ = std::string(name) + " did not come up; its log is in " + log;
        return false;
    }
    std::istringstream lines(ReadFile(environment));
    // Splits each line at its first equals sign: WAYLAND_DISPLAY=wayland-1 gives wayland-1. A line
    // without one, such as the rest of a value with line breaks, becomes both key and value as a
    // whole.
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "WAYLAND_DISPLAY") waylandSocket_ = value;
        if (key == "DISPLAY") xwaylandDisplay_ = value;
        if (key == "SWAYSOCK") swaySocket_ = value;
    }
    // atoi gives 0 if the file cannot be read, which the destructor takes as no placeholder.
    if (!sway) placeholder_ = std::atoi(ReadFile(runtimeDir_ + "/placeholder").c_str());
    if (waylandSocket_.empty() || xwaylandDisplay_.empty()) {
        error_ = std::string(name) +
                 " gave its clients no WAYLAND_DISPLAY or no DISPLAY; its "
                 "log is in " +
                 log;
        return false;
    }
    if (dpy_ != nullptr) {
        // Its output is the one window in the X server; cage makes it 1024 x 768.
        WaitUntil(
            [&] {
                // Waits until there are at least as many top-level windows as outputs were asked
                // for. compositorWindow_ serves as the sign of success here and is set to the
                // first output after the sorting.
                Window root, up, *children = nullptr;
                unsigned count = 0;
                if (XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &up, &children, &count) &&
                    count >= static_cast<unsigned>(std::max(options_.nestedOutputs, 1))) {
                    compositorWindow_ = children[count - 1];
                    nestedOutputs_.assign(children, children + count);
                }
                if (children != nullptr) XFree(children);
                return compositorWindow_ != 0;
            },
            10000, 50);
        // wlroots names them "wlroots - X11-1" and so on.
        std::sort(nestedOutputs_.begin(), nestedOutputs_.end(),
                  [&](Window a, Window b) { return WindowTitle(dpy_, a) < WindowTitle(dpy_, b); });
        // Lines the further outputs up to the right: with a width of 800 the second starts at x =
        // 800 and the third at 1600. The first is placed by ResizeOutput below.
        for (int i = 1; i < static_cast<int>(nestedOutputs_.size()); ++i)
            PlaceNestedOutput(i, i * options_.width, 0, options_.width, options_.height);
        if (!nestedOutputs_.empty()) compositorWindow_ = nestedOutputs_.front();
        // Also catches the case where no window turned up, since ResizeOutput returns false while
        // compositorWindow_ is 0.
        if (!ResizeOutput(options_.width, options_.height)) {
            error_ = std::string(name) + " shows no output window; its log is in " + log;
            return false;
        }
    }
    // A Wayland host is ready here. For Xwayland the result is that of the connection.
    return options_.host == Host::kWayland || OpenXwayland();
}

// Moves and resizes an output's window and waits until the X server reports the new size. The
// position is not checked, and the compositor may still have to draw at that size. An unknown
// index, or a headless session, gives false.
bool Session::PlaceNestedOutput(int index, int x, int y, int width, int height) {
    if (dpy_ == nullptr || index < 0 || index >= static_cast<int>(nestedOutputs_.size()))
        return false;
    const Window window = nestedOutputs_[static_cast<std::size_t>(index)];
    XMoveResizeWindow(dpy_, window, x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    XSync(dpy_, False);
    return WaitUntil(
        [&] {
            XWindowAttributes attributes;
            return XGetWindowAttributes(dpy_, window, &attributes) != 0 &&
                   attributes.width == width && attributes.height == height;
        },
        5000, 20);
}

// Asks for the window to be closed in the way a window manager does. True means that the request
// was sent, not that the output is gone. The entry stays in nestedOutputs_, so the indices of the
// others do not shift.
bool Session::CloseNestedOutput(int index) {
    if (dpy_ == nullptr || index < 0 || index >= static_cast<int>(nestedOutputs_.size()))
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = nestedOutputs_[static_cast<std::size_t>(index)];
    event.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window, which is the
    // compositor.
    XSendEvent(dpy_, event.xclient.window, False, NoEventMask, &event);
    XSync(dpy_, False);
    return true;
}

// Has sway create another output and recognises its window as the top-level one not yet in
// nestedOutputs_. Returns its index, or -1 on failure; cage ends up there too, as it has no sway
// socket. The new window is put at (0, 0), over whatever is there, until it is moved.
int Session::AddNestedOutput() {
    if (dpy_ == nullptr || SwayMessage({"create_output"}).empty()) return -1;
    Window added = 0;
    WaitUntil(
        [&] {
            Window root, up, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &up, &children, &count))
                for (unsigned i = 0; i < count && added == 0; ++i)
                    if (std::find(nestedOutputs_.begin(), nestedOutputs_.end(), children[i]) ==
                        nestedOutputs_.end())
                        added = children[i];
            if (children != nullptr) XFree(children);
            return added != 0;
        },
        5000, 20);
    if (added == 0) return -1;
    nestedOutputs_.push_back(added);
    const int index = static_cast<int>(nestedOutputs_.size()) - 1;
    return PlaceNestedOutput(index, 0, 0, options_.width, options_.height) ? index : -1;
}

// Gives the first output a new size, always with its corner at (0, 0), and waits up to 5 seconds
// for the X server to report it.
bool Session::ResizeOutput(int width, int height) {
    if (dpy_ == nullptr || compositorWindow_ == 0) return false;
    XMoveResizeWindow(dpy_, compositorWindow_, 0, 0, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    XSync(dpy_, False);
    return WaitUntil(
        [&] {
            XWindowAttributes attributes;
            return XGetWindowAttributes(dpy_, compositorWindow_, &attributes) != 0 &&
                   attributes.width == width && attributes.height == height;
        },
        5000, 20);
}

// The variables that go with the change of account. The list is empty without one, so callers can
// append it in either case.
std::vector<std::string> Session::UserEnvironment() const {
    if (uid_ == static_cast<uid_t>(-1)) return {};
    // The tests' shader cache is not the account's to write: it keeps one in its own home.
    return {"HOME=" + home_, "XDG_CACHE_HOME=" + home_ + "/.cache",
            std::string("USER=") + kTestUser, std::string("LOGNAME=") + kTestUser};
}

// Wraps a command for a sway or cage session. setpriv replaces itself with the command, so the
// process id from Spawn is that of the command itself; signals, /proc and the lock file test in
// the destructor depend on that.
std::vector<std::string> Session::AsUser(std::vector<std::string> argv) const {
    if (options_.host == Host::kX11 || options_.compositor == Compositor::kWeston) return argv;
    // Killed with the test as well, should it end without stopping them (a crash): sway and
    // cage are nobody's children then, and hold X display numbers, of which wlroots tries 33.
    std::vector<std::string> prefixed = {"setpriv", "--pdeathsig", "SIGKILL"};
    if (uid_ != static_cast<uid_t>(-1))
        prefixed.insert(prefixed.end(), {"--reuid=" + std::to_string(uid_),
                                         "--regid=" + std::to_string(gid_), "--init-groups"});
    // Ends setpriv's own options, so that those of the command, such as sway's -c, are not taken
    // for them.
    prefixed.push_back("--");
    prefixed.insert(prefixed.end(), argv.begin(), argv.end());
    return prefixed;
}

// Runs a short-lived helper to its end as a client of the session. True means that it exited with
// status 0 in time; its output is left in outputFile.
bool Session::RunTool(const std::vector<std::string>& argv, const std::string& outputFile,
                      int timeoutMs) const {
    std::vector<std::string> env = ClientEnvironment();
    const std::vector<std::string> user = UserEnvironment();
    env.insert(env.end(), user.begin(), user.end());
    const pid_t tool = testsupport::Spawn(AsUser(argv), env, outputFile);
    if (tool <= 0) return false;
    int status = 0;
    // A helper that overruns its time is stopped, so it cannot go on acting on the display during
    // the rest of the test.
    if (!testsupport::WaitForExit(tool, timeoutMs, &status)) {
        testsupport::StopProcess(tool, 500);
        return false;
    }
    // A helper ended by a signal has no exit status and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Returns swaymsg's reply, or an empty string if the session has no sway socket or the command
// failed. The reply goes through one file per session name.
std::string Session::SwayMessage(const std::vector<std::string>& arguments) const {
    if (swaySocket_.empty()) return {};
    std::vector<std::string> argv = {"swaymsg", "-s", swaySocket_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const std::string output = ArtifactPath(options_.name + "-swaymsg.json");
    return RunTool(argv, output, 5000) ? ReadFile(output) : std::string();
}

Session::~Session() {
    // The program and the clients go first, while their display still exists.
    if (program_ > 0) testsupport::StopProcess(program_, 2000);
    for (pid_t client : clients_)
        testsupport::StopProcess(client, 2000);
    // Xwayland goes with the compositor, and Xlib ends the process when a connection breaks.
    if (programDpy_ != nullptr && programDpy_ != dpy_) XCloseDisplay(programDpy_);
    if (compositor_ > 0) {
        testsupport::StopProcess(compositor_, 5000);
        // cage's own client outlives it; it was started by the session's cage, under its pid.
        if (placeholder_ > 0) kill(placeholder_, SIGKILL);
        // The compositor holds Xwayland's display with a lock file and socket of its own,
        // which stay when it was killed.
        const std::string number = xwaylandDisplay_.empty() ? "" : xwaylandDisplay_.substr(1);
        const std::string lock = "/tmp/.X" + number + "-lock";
        // The lock file holds its owner's process id as text. Comparing it with compositor_ leaves
        // the display alone if its number belongs to another server by now.
        if (!number.empty() && std::atoi(ReadFile(lock).c_str()) == compositor_) {
            std::error_code ignored;
            std::filesystem::remove("/tmp/.X11-unix/X" + number, ignored);
            std::filesystem::remove(lock, ignored);
        }
    }
    // Comes after the compositor has stopped, since its sockets and configuration lie in there.
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!runtimeDir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(runtimeDir_, ignored);
    }
    // Has to happen while the server still runs, and server_ is a member, destroyed only after
    // this body.
    if (dpy_ != nullptr) XCloseDisplay(dpy_);
    // Xvfb keeps its mapping of the file until server_ goes last, stopping openbox and Xvfb.
    if (!framebufferDir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(framebufferDir_, ignored);
    }
}

// The display variables for anything started in the session; a leading minus marks a name to leave
// out. The sockets must be known by now, as OpenXwayland already runs xhost with this.
std::vector<std::string> Session::ClientEnvironment() const {
    // Our servers and nothing else, whatever desktop the tests run from.
    switch (options_.host) {
    case Host::kX11:
        return {"DISPLAY=" + server_->display(), "-WAYLAND_DISPLAY", "-WAYLAND_SOCKET"};
    case Host::kWayland:
        return {"-DISPLAY", "WAYLAND_DISPLAY=" + waylandSocket_, "-WAYLAND_SOCKET",
                "XDG_RUNTIME_DIR=" + runtimeDir_};
    // Both displays are offered, so a program that supports both makes its own choice.
    case Host::kXwayland:
        return {"DISPLAY=" + xwaylandDisplay_, "WAYLAND_DISPLAY=" + waylandSocket_,
                "-WAYLAND_SOCKET", "XDG_RUNTIME_DIR=" + runtimeDir_};
    }
    return {};
}

// Starts the program and returns without waiting for its window; true means only that the process
// was started. The test's own environment entries come last, after those of the session and the
// account.
bool Session::Launch(const std::vector<std::string>& environment,
                     const std::vector<std::string>& arguments) {
    std::vector<std::string> env = ClientEnvironment();
    // On X11 SDL is told; on the Wayland hosts it chooses as it would on a desktop.
    env.push_back(options_.host == Host::kX11 ? "SDL_VIDEODRIVER=x11" : "-SDL_VIDEODRIVER");
    const std::vector<std::string> user = UserEnvironment();
    env.insert(env.end(), user.begin(), user.end());
    env.insert(env.end(), environment.begin(), environment.end());
    // Taken before the process is created, so times measured from here include its whole start.
    launchedAt_ = Clock::now();
    std::vector<std::string> argv = ProgramCommand();
    // Replaces only the last element, so an emulator in front of it is kept.
    if (!options_.program.empty()) argv.back() = options_.program;
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    program_ = testsupport::Spawn(AsUser(argv), env, ArtifactPath(options_.name + ".log"));
    return program_ > 0;
}

// Starts a helper that the destructor will stop. Its log is named after the file name alone:
// /usr/bin/xterm in a session named focus writes focus-xterm.log, which a second xterm would
// share.
pid_t Session::StartClient(const std::vector<std::string>& argv) {
    if (argv.empty()) return -1;
    const std::string name = std::filesystem::path(argv[0]).filename().string();
    std::vector<std::string> env = ClientEnvironment();
    const std::vector<std::string> user = UserEnvironment();
    env.insert(env.end(), user.begin(), user.end());
    const pid_t pid =
        testsupport::Spawn(AsUser(argv), env, ArtifactPath(options_.name + "-" + name + ".log"));
    if (pid > 0) clients_.push_back(pid);
    return pid;
}

// Acts only on a process that StartClient recorded, so a second call does nothing. Dropping it
// from the list also keeps the destructor from signalling a process id that may have been reused.
void Session::StopClient(pid_t client) {
    if (std::erase(clients_, client) > 0) testsupport::StopProcess(client, 2000);
}

// Simulates a crash of the compositor. The connection to its X server is closed first, because
// Xlib would end the test when it broke. compositor_ stays set, so the destructor still does its
// cleaning up.
void Session::KillCompositor() {
    if (programDpy_ != nullptr && programDpy_ != dpy_) XCloseDisplay(programDpy_);
    programDpy_ = nullptr;
    if (compositor_ > 0) kill(compositor_, SIGKILL);
}

// A timeout of 0 makes this a mere check. An ended process can be waited for only once, so its
// status is kept for WaitForEnd and the id is dropped.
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

// Returns the raw wait status, also when Running was the one to notice the end. It is empty while
// the program still runs or if it was not started.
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

// Empty as well when a signal ended the program, so a crash is not mistaken for an exit code.
std::optional<int> Session::WaitForExitCode(int timeoutMs) {
    const std::optional<int> status = WaitForEnd(timeoutMs);
    if (!status || !WIFEXITED(*status)) return std::nullopt;
    return WEXITSTATUS(*status);
}

std::string Session::ProgramLog() const {
    return ReadFile(ArtifactPath(options_.name + ".log"));
}

// User and system time together, or zero if the program is not running. The search is for the last
// closing bracket because the command name may itself contain brackets and spaces.
std::chrono::milliseconds Session::ProgramCpuTime() const {
    if (program_ <= 0) return {};
    const std::string stat = ReadFile("/proc/" + std::to_string(program_) + "/stat");
    // pid (comm) state ppid ...: utime and stime are the 12th and 13th fields after comm.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    long long ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i)
        if (i >= 12) ticks += std::atoll(field.c_str());
    // At 100 ticks a second, 25 ticks make 250 ms, so finer differences do not show.
    return std::chrono::milliseconds(ticks * 1000 / sysconf(_SC_CLK_TCK));
}

// With an X server this is its whole screen, with all nested outputs on it. A headless session has
// to ask the compositor. The image is empty on failure.
testsupport::Image Session::Capture() const {
    if (server_) {
        if (!server_->ok()) return {};
        return testsupport::CaptureScreen(server_->display()).value_or(testsupport::Image{});
    }
    return CaptureOutput(options_.captureOutput);
}

testsupport::Image Session::CaptureOutput(const std::string& name) const {
    // The compositor's output as it last drew it (wlr-screencopy).
    const std::string shot = runtimeDir_ + "/screen.ppm";
    // Without this an earlier picture would be left to be read in place of a new one.
    std::filesystem::remove(shot);
    std::vector<std::string> grim = {"grim", "-t", "ppm"};
    // Without a name grim takes in all the outputs together.
    if (!name.empty()) grim.insert(grim.end(), {"-o", name});
    grim.push_back(shot);
    if (runtimeDir_.empty() || !RunTool(grim, ArtifactPath(options_.name + "-grim.log"), 5000))
        return {};
    return ReadPpm(shot);
}

std::string Session::Save(const testsupport::Image& image, const std::string& tag) const {
    const std::string path = ArtifactPath(options_.name + "-" + tag + ".png");
    testsupport::SavePng(image, path);
    return path;
}

// Presses the held keys, taps keysym the given number of times and lets go again. A headless
// session has no XTest, so wtype does the same there through the compositor.
void Session::TapKey(unsigned long keysym, const std::vector<unsigned long>& held, int times) {
    if (dpy_ == nullptr) {
        // The virtual keyboard comes, the key goes to the surface the seat focuses, and the
        // keyboard goes with wtype. Xwayland takes a moment to take in a new keyboard's keymap.
        std::vector<std::string> argv = {"wtype", "-s", "300"};
        // For wtype, -P presses a key, -k taps it and -p releases it. A keysym without a name is
        // left out.
        for (const unsigned long down : held)
            if (const char* name = XKeysymToString(down)) argv.insert(argv.end(), {"-P", name});
        for (int i = 0; i < times; ++i)
            if (const char* name = XKeysymToString(keysym)) argv.insert(argv.end(), {"-k", name});
        for (const unsigned long down : held)
            if (const char* name = XKeysymToString(down)) argv.insert(argv.end(), {"-p", name});
        argv.insert(argv.end(), {"-s", "300"});
        RunTool(argv, ArtifactPath(options_.name + "-wtype.log"), 5000);
        return;
    }
    // XTest takes key codes, and "a" and "A" share one, so a capital needs Shift among the held
    // keys.
    for (const unsigned long down : held)
        XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, down), True, CurrentTime);
    const KeyCode code = XKeysymToKeycode(dpy_, keysym);
    for (int i = 0; i < times; ++i) {
        XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
    }
    // Released in the reverse order, as a hand would do it, so the first modifier pressed is the
    // last to go.
    for (auto down = held.rbegin(); down != held.rend(); ++down)
        XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, *down), False, CurrentTime);
    // The server has dealt with the keys after this; the program may still have to read its
    // events.
    XSync(dpy_, False);
}

// Takes coordinates of the outer X screen, of which -1 means the current one. Nothing happens in a
// headless session.
void Session::MovePointer(int x, int y) {
    if (dpy_ == nullptr) return;
    XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime);
    XSync(dpy_, False);
}

// Searches the server the program's X windows are in. On the Wayland host there is none and the
// result is 0.
Window Session::FindWindow(const std::string& title, bool anyState) {
    if (programDpy_ == nullptr) return 0;
    return FindIn(programDpy_, DefaultRootWindow(programDpy_), title, anyState);
}

Window Session::WaitForWindow(const std::string& title, int timeoutMs) {
    Window found = 0;
    WaitUntil([&] { return (found = FindWindow(title)) != 0; }, timeoutMs, 50);
    return found;
}

// Viewable means that the window and all its ancestors are mapped, so it is false when only the
// frame is unmapped. It says nothing about other windows covering it.
bool Session::Viewable(Window window) {
    XWindowAttributes attrs;
    return programDpy_ != nullptr && XGetWindowAttributes(programDpy_, window, &attrs) != 0 &&
           attrs.map_state == IsViewable;
}

// Reads the state the window manager keeps on the window: 0 is withdrawn, 1 normal and 3 iconic.
// -1 means that there is no such property or no X display.
long Session::WmState(Window window) {
    if (programDpy_ == nullptr) return -1;
    const Atom wmState = XInternAtom(programDpy_, "WM_STATE", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    long state = -1;
    // Xlib returns items of format 32 as an array of long, even where long has 64 bits, which is
    // why the data is read as long below.
    if (XGetWindowProperty(programDpy_, window, wmState, 0, 2, False, wmState, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && count >= 1 && format == 32)
        state = reinterpret_cast<long*>(data)[0];
    if (data != nullptr) XFree(data);
    return state;
}

// Besides a window this can be 0 for no focus or no X display, or 1, the PointerRoot value, for
// focus that follows the pointer.
Window Session::FocusedWindow() {
    Window focus = 0;
    int revert = 0;
    if (programDpy_ != nullptr) XGetInputFocus(programDpy_, &focus, &revert);
    return focus;
}

bool Session::WaitForFocus(Window window, int timeoutMs) {
    return WaitUntil([&] { return FocusedWindow() == window; }, timeoutMs, 20);
}

// Sets the focus directly, without asking the window manager. The server refuses a window that is
// not viewable, and that error is swallowed by the handler.
void Session::SetFocus(Window window) {
    if (dpy_ == nullptr) return;
    XSetInputFocus(dpy_, window, RevertToPointerRoot, CurrentTime);
    XSync(dpy_, False);
}

// Asks the window manager to bring the window forward, unlike SetFocus. Whether and when it does
// so is up to the manager.
void Session::Activate(Window window) {
    if (dpy_ == nullptr) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // from a pager: the user asked for it
    event.xclient.data.l[1] = CurrentTime;
    // The request goes to the root with these two masks because that is where a window manager
    // listens for it.
    XSendEvent(dpy_, DefaultRootWindow(dpy_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(dpy_, False);
}

// Looks at the current cursor's image, not at the screen. True means that each pixel has an alpha
// of 0, or that there is no cursor to be had.
bool Session::PointerImageTransparent() {
    if (dpy_ == nullptr) return true; // headless: no pointer
    XFixesCursorImage* image = XFixesGetCursorImage(dpy_);
    if (image == nullptr) return true;
    bool transparent = true;
    // Each pixel is ARGB in an unsigned long with the alpha in bits 24 to 31. The loop ends at the
    // first that is not fully transparent.
    for (int i = 0; i < image->width * image->height && transparent; ++i)
        transparent = ((image->pixels[i] >> 24) & 0xFF) == 0;
    XFree(image);
    return transparent;
}

// Finds out whether the server has really painted the pointer. XGetImage returns the screen
// without it, while the framebuffer file has it, so a pixel that differs between the two belongs
// to the pointer.
bool Session::PointerDrawn() {
    if (dpy_ == nullptr) return false; // headless: no pointer
    const Window root = DefaultRootWindow(dpy_);
    // Leaves only the bits that carry colour, 0xFFFFFF at depth 24, because padding may differ
    // between the sources. A shift by the full width of the type would be undefined, hence the
    // separate case.
    const unsigned long mask = options_.depth >= 32 ? ~0ul : (1ul << options_.depth) - 1;
    // The cursor goes for each GetImage and comes back when the server is idle again; a few
    // tries make sure one of them finds it back in place.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Window r, c;
        int px, py, wx, wy;
        unsigned buttons;
        XQueryPointer(dpy_, root, &r, &c, &px, &py, &wx, &wy, &buttons);
        // The area reaches 32 pixels each way from the pointer's position and is cut off at the
        // screen's edges, as XGetImage requires.
        const int x0 = std::max(0, px - 32), y0 = std::max(0, py - 32);
        const int w = std::min(options_.width, px + 32) - x0;
        const int h = std::min(options_.height, py + 32) - y0;
        XImage* before = XGetImage(dpy_, root, x0, y0, w, h, AllPlanes, ZPixmap);
        FramebufferFile file;
        const bool read = file.Read(framebufferDir_ + "/Xvfb_screen0");
        // The screen is read on both sides of the file. A pixel the program repainted in between
        // differs in the two and is not counted as the pointer.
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

// Compares what the window holds with what the outer screen shows in its place. With Xwayland
// these are two servers, so a match means that the compositor has brought the content to the
// screen. The same coordinates serve for both.
bool Session::OnScreen(Window window) {
    if (programDpy_ == nullptr) return false;
    XWindowAttributes attrs;
    if (XGetWindowAttributes(programDpy_, window, &attrs) == 0 || attrs.map_state != IsViewable)
        return false;
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(programDpy_, window, DefaultRootWindow(programDpy_), 0, 0, &x, &y,
                          &child);
    // A window that sticks out cannot be shown whole, and XGetImage would fail for the part
    // outside.
    if (x < 0 || y < 0 || x + attrs.width > options_.width || y + attrs.height > options_.height)
        return false;
    XImage* drawn =
        XGetImage(programDpy_, window, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
    XImage* shown = XGetImage(dpy_, DefaultRootWindow(dpy_), x, y, attrs.width, attrs.height,
                              AllPlanes, ZPixmap);
    bool same = drawn != nullptr && shown != nullptr;
    // Only the 24 colour bits count, as the top byte may be alpha in one image and padding in the
    // other. The loops stop at the first difference.
    for (int j = 0; same && j < attrs.height; ++j)
        for (int i = 0; same && i < attrs.width; ++i)
            same = (XGetPixel(drawn, i, j) & 0xFFFFFF) == (XGetPixel(shown, i, j) & 0xFFFFFF);
    if (drawn != nullptr) XDestroyImage(drawn);
    if (shown != nullptr) XDestroyImage(shown);
    return same;
}

// Reads the surroundings of the pointer's place once with it moved elsewhere and once with it
// back, and reports whether they differ. Anything else that changes within 24 pixels counts too,
// so the screen has to be still. It takes at least 300 ms, which is why StartWeston polls it
// without a pause.
bool Session::CompositorPointerDrawn() {
    if (dpy_ == nullptr) return false; // headless: no pointer
    constexpr int kHalf = 24;
    Window r, c;
    int x, y, wx, wy;
    unsigned buttons;
    XQueryPointer(dpy_, DefaultRootWindow(dpy_), &r, &c, &x, &y, &wx, &wy, &buttons);
    // weston draws a moved pointer with its next frame, which comes within a refresh or two;
    // it learns where the pointer is only from motion, so it moves there last.
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
    // The mirror point lies inside the output for any start inside it: on 800 x 600, (100, 50)
    // goes to (699, 549). From the centre, (400, 300), it is (399, 299), a shift of a single
    // pixel.
    MovePointer(options_.width - 1 - x, options_.height - 1 - y);
    settle();
    const std::vector<unsigned long> without =
        Region(dpy_, x, y, kHalf, options_.width, options_.height);
    MovePointer(x, y);
    settle();
    return without != Region(dpy_, x, y, kHalf, options_.width, options_.height);
}

// Puts up a plain window of one colour for the program to share the screen with. The colour is its
// background, so the server paints it and no events need handling. On return the request to map it
// has been processed, though a window manager may still have to show it.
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

// The connection is borrowed, so it must still be open here: the window has to go before the
// Session whose connection it uses.
OtherWindow::~OtherWindow() {
    XDestroyWindow(dpy_, window_);
    XSync(dpy_, False);
}

} // namespace e2e
