/*
 * Runs a GL-backed Direct3D 8 device on a private software-rendered X screen and reads back what
 * it shows. GlScreen goes from server to environment to optional weston to SDL to window, and
 * records a failure as text that DeviceTest::Start checks. Start then makes the Direct3D object,
 * device and buffer and waits for the window to fill the screen; after that Frame draws, presents
 * and captures. Much of the set-up travels through the process environment, which outlives each
 * screen, so variables must be in place before SDL or Mesa reads them.
 */
#include "tests/gl/gl_screen.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/runtime_options.h"
#include "platform/gl/gl_context_kind.h"
#include "platform/gl/gl_device.h"
#include "platform/gl/gl_runtime.h"
#include "scene/scene_state.h"

namespace gltest {

using namespace d3d8;

void UseSoftwareX11(const std::string& display) {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    unsetenv("WAYLAND_DISPLAY");
    // Overrides set for one ContextCase stay in the process after its screen is gone; without
    // this, a 2.1 limit from one test would decide the context of the next.
    unsetenv("MESA_GL_VERSION_OVERRIDE");
    unsetenv("MESA_GLSL_VERSION_OVERRIDE");
    unsetenv("MESA_GLES_VERSION_OVERRIDE");
    unsetenv("MESA_EXTENSION_OVERRIDE");
    unsetenv("ROSETTE_CONTEXT");
    // Frames as fast as they come; the cases about pacing ask for it.
    setenv("vblank_mode", "0", 1);
}

// A step that fails leaves its reason in error_ and mostly returns early, so callers must look at
// error() before using the window. The destructor copes with any of these partial states.
GlScreen::GlScreen(testsupport::XServerOptions options, const std::vector<std::string>& environment,
                   Host host)
    : options_(options), host_(host), server_(options) {
    if (!server_.ok()) {
        error_ = server_.error();
        return;
    }
    UseSoftwareX11(server_.display());
    if (host_ == Host::kWeston && !StartWeston()) return;
    for (const std::string& item : environment) {
        // Splits at the first '=', so a value may hold more of them, but each entry needs at least
        // one. "MESA_EXTENSION_OVERRIDE=-GL_ARB_clip_control" sets MESA_EXTENSION_OVERRIDE to
        // "-GL_ARB_clip_control".
        const size_t eq = item.find('=');
        setenv(item.substr(0, eq).c_str(), item.substr(eq + 1).c_str(), 1);
    }
    // As the program's entry point reads them and hands them down.
    const rosette::RuntimeOptions read =
        rosette::ReadRuntimeOptions([](const char* name) { return std::getenv(name); });
    // Read after the loop above, so entries in `environment` count towards the device options too.
    deviceOptions_ = read.device;
    // A complaint does not return: SDL and the window are still set up, but the non-empty error
    // makes DeviceTest::Start fail.
    if (!read.complaints.empty()) error_ = read.complaints.front();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error_ = std::string("SDL video: ") + SDL_GetError();
        return;
    }
    // From here the destructor owes SDL a matching quit.
    sdl_ = true;
    // Counted before the window exists and never taken back, since MesaEnvironmentFixed asks about
    // the whole process and not about live screens.
    ++made_;
    window_ = SDL_CreateWindow("rosette", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 300, 300,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) error_ = std::string("SDL window: ") + SDL_GetError();
}

// Clients go before what they are connected to: the window and SDL's video first, then weston,
// then the directory with its socket and log. The X server goes last, as server_ is destroyed
// after this body has run.
GlScreen::~GlScreen() {
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (sdl_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (weston_ > 0) testsupport::StopProcess(weston_);
    if (!runtimeDir_.empty()) std::filesystem::remove_all(runtimeDir_);
}

// Weston is itself a client of the private X server, while SDL is to be a client of weston. The
// process environment is therefore switched to Wayland only once weston's socket exists, and
// before the constructor starts SDL.
bool GlScreen::StartWeston() {
    std::string dir = (std::filesystem::temp_directory_path() / "rosette-gl-XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, hence the writable data(). runtimeDir_
    // is set only on success, so the destructor removes nothing it did not make.
    if (mkdtemp(dir.data()) == nullptr) {
        error_ = "cannot make a runtime directory for weston";
        return false;
    }
    runtimeDir_ = dir;
    const std::string config = dir + "/weston.ini";
    // The temporary stream closes at the end of this statement, so the whole file is written
    // before weston starts and reads it.
    std::ofstream(config) << "[core]\nidle-time=0\n[shell]\nanimation=none\n"
                             "startup-animation=none\nfocus-animation=none\nclock-format=none\n";
    constexpr const char* kSocket = "rosette-gl";
    weston_ = testsupport::Spawn({"weston", "--backend=x11-backend.so", "--use-pixman",
                                  "--width=" + std::to_string(options_.width),
                                  "--height=" + std::to_string(options_.height),
                                  std::string("--socket=") + kSocket, "--config=" + config},
                                 {"DISPLAY=" + server_.display(), "XDG_RUNTIME_DIR=" + dir,
                                  "-WAYLAND_DISPLAY", "-WAYLAND_SOCKET"},
                                 dir + "/weston.log");
    const std::string socket = dir + "/" + kSocket;
    // The socket's appearance is the sign that weston is ready. Waits at most 200 x 25 ms = 5 s,
    // and not at all if the process did not start.
    for (int i = 0; i < 200 && weston_ > 0 && !std::filesystem::exists(socket); ++i)
        SDL_Delay(25);
    if (weston_ <= 0 || !std::filesystem::exists(socket)) {
        error_ = "weston did not come up (is the weston package installed?)";
        return false;
    }
    // Its pointer sprite stays in a corner, the same in every picture.
    if (Display* dpy = XOpenDisplay(server_.display().c_str())) {
        XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, options_.width - 1,
                     options_.height - 1);
        XSync(dpy, False);
        XCloseDisplay(dpy);
    }
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("WAYLAND_DISPLAY", kSocket, 1);
    setenv("SDL_VIDEODRIVER", "wayland", 1);
    // Captures keep working without DISPLAY, because they name the private server through
    // server_.display().
    unsetenv("DISPLAY");
    // As the program's set-up tells SDL: the window is borderless.
    setenv("SDL_VIDEO_WAYLAND_ALLOW_LIBDECOR", "0", 1);
    return true;
}

std::optional<testsupport::Image> GlScreen::CaptureSettled() const {
    if (host_ == Host::kX11) {
        SyncX();
        return testsupport::CaptureScreen(server_.display());
    }
    SDL_Delay(60);
    std::optional<testsupport::Image> last = testsupport::CaptureScreen(server_.display());
    // Two equal pictures in a row count as settled. A failed read ends the loop and gives an empty
    // result; a picture that keeps changing for all 30 rounds is returned as last read, with
    // nothing to tell it apart from a settled one.
    for (int i = 0; i < 30 && last; ++i) {
        SDL_Delay(30);
        SDL_PumpEvents();
        std::optional<testsupport::Image> next = testsupport::CaptureScreen(server_.display());
        if (next && next->pixels == last->pixels) return next;
        last = next;
    }
    return last;
}

D3DPRESENT_PARAMETERS GlScreen::FullScreenParams(D3DFORMAT format) const {
    // Fields not set below stay zero, so no automatic depth buffer is asked for; Frame accordingly
    // clears only the colour target.
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = static_cast<UINT>(options_.width);
    p.BackBufferHeight = static_cast<UINT>(options_.height);
    p.BackBufferFormat = format;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = FALSE;
    return p;
}

SDL_Rect GlScreen::XGeometry() const {
    SDL_SysWMinfo info;
    // SDL checks this version before it fills the struct, so it must be set before the call. A
    // window that is not on X11 gives an empty rectangle, which WaitForFullScreen relies on under
    // weston.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    Display* dpy = info.info.x11.display;
    XWindowAttributes attrs;
    if (XGetWindowAttributes(dpy, info.info.x11.window, &attrs) == 0) return {};
    int x = 0, y = 0;
    Window child;
    // The x and y in the attributes are relative to the parent, which may be a window manager's
    // frame. Translating the window's own (0, 0) to the root gives the place on the screen.
    XTranslateCoordinates(dpy, info.info.x11.window, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    return {x, y, attrs.width, attrs.height};
}

bool GlScreen::WaitForFullScreen(int timeoutMs) {
    const Uint32 start = SDL_GetTicks();
    for (;;) {
        SDL_PumpEvents();
        SDL_Rect g = XGeometry();
        // Under weston XGeometry is all zero, so the position passes by itself and only SDL's size
        // decides. On X11 a failed query leaves the size at 0 and the wait goes on.
        if (host_ == Host::kWeston) SDL_GetWindowSize(window_, &g.w, &g.h);
        if (g.x == 0 && g.y == 0 && g.w == options_.width && g.h == options_.height) return true;
        // Unsigned subtraction keeps the elapsed time right when the tick counter wraps. The check
        // comes after the test, so even a timeout of 0 looks once.
        if (SDL_GetTicks() - start > static_cast<Uint32>(timeoutMs)) return false;
        SDL_Delay(10);
    }
}

// Returns the state found and not whether the wait succeeded: for `marked` false, a result of
// false means the mark is gone and true means it was still there at the timeout. Without an X11
// window the answer is the same as for a timeout.
bool GlScreen::MarkedFullScreen(bool marked, int timeoutMs) const {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return !marked;
    Display* dpy = info.info.x11.display;
    const Atom state = XInternAtom(dpy, "_NET_WM_STATE", False);
    const Atom fullScreen = XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
    const auto read = [&] {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool found = false;
        if (XGetWindowProperty(dpy, info.info.x11.window, state, 0, 64, False, XA_ATOM, &type,
                               &format, &count, &after, &data) == Success &&
            data != nullptr && format == 32) {
            // Xlib hands over format 32 data as an array of longs, 8 bytes each on 64-bit systems,
            // so reading it as 32-bit integers would miss atoms. A window without the property
            // reports format 0 and counts as unmarked.
            const auto* atoms = reinterpret_cast<const unsigned long*>(data);
            found = std::find(atoms, atoms + count, fullScreen) != atoms + count;
        }
        if (data != nullptr) XFree(data);
        return found;
    };
    const Uint32 start = SDL_GetTicks();
    for (;;) {
        if (read() == marked) return marked;
        if (SDL_GetTicks() - start > static_cast<Uint32>(timeoutMs)) return !marked;
        SDL_Delay(10);
    }
}

// XSync waits for the server's answer, where a flush would only send the requests. False keeps
// queued events for SDL to read. Does nothing when the window is not on X11.
void GlScreen::SyncX() const {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11)
        XSync(info.info.x11.display, False);
}

testsupport::XServerOptions ScreenOptions(int width, int height, int depth, bool windowManager) {
    testsupport::XServerOptions options;
    options.width = width;
    options.height = height;
    options.depth = depth;
    options.windowManager = windowManager;
    return options;
}

TScreenVertex Vertex(float x, float y, D3DCOLOR color) {
    return {x, y, 0.0f, 1.0f, color};
}

D3DFORMAT ProbeFormat(IDirect3D8* d3d) {
    // The order of the candidates decides when several are accepted. Each is tried as display and
    // back buffer format alike, for full screen (the final FALSE).
    for (const D3DFORMAT f : rosette::FormatCandidates)
        if (SUCCEEDED(d3d->CheckDeviceType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, f, f, FALSE)))
            return f;
    return D3DFMT_UNKNOWN;
}

// The first screen in a process is still free to choose its environment, as made() is 0 then; only
// later ones find it fixed.
bool MesaEnvironmentFixed() {
    return MesaDriverPinned() && GlScreen::made() > 0;
}

// The ASSERT macros return from this helper only, so the caller needs ASSERT_NO_FATAL_FAILURE to
// stop as well. The window is created hidden and shown only once the device exists.
void DeviceTest::Start(testsupport::XServerOptions options,
                       const std::vector<std::string>& environment, Host host) {
    screen = std::make_unique<GlScreen>(options, environment, host);
    ASSERT_EQ(screen->error(), "");
    d3d.Attach(d3d8gl::CreateDirect3D(D3D_SDK_VERSION, screen->deviceOptions()));
    ASSERT_TRUE(d3d);
    format = ProbeFormat(d3d.Get());
    ASSERT_NO_FATAL_FAILURE(CreateDeviceAndBuffer());
    ASSERT_EQ(device->SetVertexShader(0x44), D3D_OK);
    SDL_ShowWindow(screen->window());
    ASSERT_TRUE(screen->WaitForFullScreen());
}

const std::vector<ContextCase>& ContextCases() {
    using d3d8gl::ContextKind;
    // Each override rules out the better kinds: desktop GL 2.1 excludes the core profile, ES 2.0
    // then excludes ES 3, and ES 1.1 excludes both, leaving GL 2.1. Clip control is an ARB
    // extension on desktop GL and an EXT one on ES, so the name to remove follows the kind. It is
    // core from GL 4.5 on, so the core case is also held at 3.3.
    static const std::vector<ContextCase> cases = {
        {"Gl33Core", ContextKind::kGl33Core, {}, true},
        // No core profile: the device goes on to OpenGL ES.
        {"Gles3", ContextKind::kGles3, {"MESA_GL_VERSION_OVERRIDE=2.1"}, true},
        {"Gles2",
         ContextKind::kGles2,
         {"MESA_GL_VERSION_OVERRIDE=2.1", "MESA_GLES_VERSION_OVERRIDE=2.0"},
         true},
        {"Gl21",
         ContextKind::kGl21,
         {"MESA_GL_VERSION_OVERRIDE=2.1", "MESA_GLES_VERSION_OVERRIDE=1.1"},
         true},
        // Drivers without clip control (Mesa lists it with every kind): the device draws into
        // a texture upside down and copies it over.
        {"Gl33CoreWithoutClipControl",
         ContextKind::kGl33Core,
         {"MESA_GL_VERSION_OVERRIDE=3.3", "MESA_EXTENSION_OVERRIDE=-GL_ARB_clip_control"},
         false},
        {"Gles3WithoutClipControl",
         ContextKind::kGles3,
         {"MESA_GL_VERSION_OVERRIDE=2.1", "MESA_EXTENSION_OVERRIDE=-GL_EXT_clip_control"},
         false},
        {"Gles2WithoutClipControl",
         ContextKind::kGles2,
         {"MESA_GL_VERSION_OVERRIDE=2.1", "MESA_GLES_VERSION_OVERRIDE=2.0",
          "MESA_EXTENSION_OVERRIDE=-GL_EXT_clip_control"},
         false},
        {"Gl21WithoutClipControl",
         ContextKind::kGl21,
         {"MESA_GL_VERSION_OVERRIDE=2.1", "MESA_GLES_VERSION_OVERRIDE=1.1",
          "MESA_EXTENSION_OVERRIDE=-GL_ARB_clip_control"},
         false},
    };
    return cases;
}

// GoogleTest finds this by argument type and prints the case's name in place of its raw bytes.
void PrintTo(const ContextCase& c, std::ostream* out) {
    *out << c.name;
}

void DeviceTest::StartOn(const ContextCase& context, testsupport::XServerOptions options) {
    // A case without overrides runs even where the environment is fixed.
    if (!context.environment.empty() && MesaEnvironmentFixed())
        GTEST_SKIP() << kMesaEnvironmentFixed;
    ASSERT_NO_FATAL_FAILURE(Start(options, context.environment));
    const d3d8gl::GlContext& taken = dynamic_cast<d3d8gl::GlDevice&>(*device.Get()).context();
    // Compared by name, so that a failure shows both kinds in words.
    ASSERT_EQ(d3d8gl::Info(taken.kind()).name, std::string(d3d8gl::Info(context.kind).name))
        << "the device took another kind of context";
    // Checked for false as well: if an override had no effect, the case would pass without testing
    // the path that lacks clip control.
    ASSERT_EQ(taken.hasClipControl(), context.clipControl);
}

void DeviceTest::CreateDeviceAndBuffer() {
    // On a repeated call the old buffer belongs to the device about to be replaced, so it is let
    // go first.
    buffer.Reset();
    D3DPRESENT_PARAMETERS params = screen->FullScreenParams(format);
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, screen->WindowId(),
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, device.Out()),
              D3D_OK);
    ASSERT_EQ(
        device->CreateVertexBuffer(10020, D3DUSAGE_WRITEONLY, 0x44, D3DPOOL_DEFAULT, buffer.Out()),
        D3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, buffer.Get(), sizeof(TScreenVertex)), D3D_OK);
}

// Releases in reverse order of creation: the device needs the window and X server that `screen`
// owns, so `screen` goes last. Runs after a failed Start too, when some of these were never
// filled.
void DeviceTest::TearDown() {
    buffer.Reset();
    device.Reset();
    d3d.Reset();
    screen.reset();
}

// Each call overwrites the buffer from its beginning, so `vertices` must fit in its 10020 bytes
// and `startVertex` counts within `vertices`. With six vertices, a triangle list, startVertex 3
// and one primitive, vertices 3 to 5 are drawn.
HRESULT DeviceTest::Draw(D3DPRIMITIVETYPE type, const std::vector<TScreenVertex>& vertices,
                         UINT primitiveCount, UINT startVertex) {
    const auto bytes = static_cast<UINT>(vertices.size() * sizeof(TScreenVertex));
    BYTE* data = nullptr;
    HRESULT hr = buffer->Lock(0, bytes, &data, 0);
    if (FAILED(hr)) return hr;
    std::memcpy(data, vertices.data(), bytes);
    hr = buffer->Unlock();
    if (FAILED(hr)) return hr;
    return device->DrawPrimitive(type, startVertex, primitiveCount);
}

// EXPECT is used because ASSERT cannot return from a function with a result; a failed call is
// reported and the frame goes on. `draw` returns nothing, so the callback must check its own
// results.
std::optional<testsupport::Image> DeviceTest::Frame(D3DCOLOR background,
                                                    const std::function<void()>& draw) {
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 0.0f, 0), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    draw();
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, 0, nullptr), D3D_OK);
    return screen->CaptureSettled();
}

void DeviceTest::TakeContextBack() {
    // Leaves alpha blending off, so a test that needs it must turn it on again afterwards.
    EXPECT_EQ(device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE), D3D_OK);
}

std::uint32_t DeviceTest::BackBufferPixel(int x, int y) const {
    GLint viewport[4] = {};
    // The viewport's height stands in for the back buffer's, so it must cover the whole buffer. GL
    // counts rows from the bottom: at height 768, y = 0 reads row 767. The context must be current
    // on this thread, with the default framebuffer bound for reading.
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLubyte rgba[4] = {};
    glReadBuffer(GL_BACK);
    glReadPixels(x, viewport[3] - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // Alpha is dropped: bytes 255, 128, 0 become 0xFF8000.
    return (std::uint32_t{rgba[0]} << 16) | (std::uint32_t{rgba[1]} << 8) | rgba[2];
}

::testing::AssertionResult NearColor(std::uint32_t expected, std::uint32_t actual, int tolerance) {
    using testsupport::Blue, testsupport::Green, testsupport::Red;
    // Each channel has to pass by itself: with tolerance 1, 808080 matches 818181 but not 808082.
    if (std::abs(Red(expected) - Red(actual)) <= tolerance &&
        std::abs(Green(expected) - Green(actual)) <= tolerance &&
        std::abs(Blue(expected) - Blue(actual)) <= tolerance)
        return ::testing::AssertionSuccess();
    char text[64];
    // The masks keep a colour with an alpha byte to six digits in the message.
    std::snprintf(text, sizeof text, "expected %06X, got %06X", expected & 0xFFFFFF,
                  actual & 0xFFFFFF);
    return ::testing::AssertionFailure() << text;
}

} // namespace gltest
