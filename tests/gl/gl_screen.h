// Test support for the GL runtime: a private Xvfb (optionally with openbox), SDL's video on it,
// a window made as the program's forms layer makes it (hidden, OpenGL, borderless, 300x300),
// and a device fixture that draws one frame at a time and reads it back from the X server.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/d3d8/com_ref.h"
#include "platform/d3d8/d3d8.h"
#include "platform/gl/device_options.h"
#include "platform/gl/gl_context_kind.h"
#include "scene/vertex.h"
#include "tests/support/screen_capture.h"
#include "tests/support/x_server.h"

namespace gltest {

using rosette::TScreenVertex;

// Mesa in software and SDL on X11 at `display`, whatever the surrounding environment says, and
// Present not waiting for the refresh (vblank_mode=0).
void UseSoftwareX11(const std::string& display);

// Where the window is: on the private X server, or a Wayland client of weston (its X11
// backend drawing with pixman into that server, whose screen is then weston's output).
enum class Host { kX11, kWeston };

class GlScreen {
  public:
    // `environment` ("NAME=value") is set after the defaults, before SDL or GL start.
    explicit GlScreen(testsupport::XServerOptions options = {},
                      const std::vector<std::string>& environment = {}, Host host = Host::kX11);
    ~GlScreen();
    GlScreen(const GlScreen&) = delete;
    GlScreen& operator=(const GlScreen&) = delete;

    // How many screens this process has made: Mesa's driver has been set up when not 0.
    static int made() { return made_; }

    // Empty when the server, SDL and the window are all there.
    const std::string& error() const { return error_; }
    SDL_Window* window() const { return window_; }
    void DestroyWindow() {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    d3d8::HWND WindowId() const { return SDL_GetWindowID(window_); }
    const std::string& display() const { return server_.display(); }
    // What the environment (the test's) asks of the runtime, as the program reads it.
    const d3d8gl::DeviceOptions& deviceOptions() const { return deviceOptions_; }

    // The parameters that the program's set-up fills for this screen and `format`.
    d3d8::D3DPRESENT_PARAMETERS FullScreenParams(d3d8::D3DFORMAT format) const;

    // The window as the X server has it: position on the root window and size.
    SDL_Rect XGeometry() const;
    // Pumps SDL's events until the X window covers the whole screen; false after `timeoutMs`.
    bool WaitForFullScreen(int timeoutMs = 5000);
    // Whether the X window is marked full screen (_NET_WM_STATE_FULLSCREEN), as window managers
    // see it; a window manager takes a mark away a little after it was asked to, so this waits
    // up to `timeoutMs` for the mark to be `marked`.
    bool MarkedFullScreen(bool marked, int timeoutMs = 2000) const;
    // Lets SDL's X connection hand everything to the server before another client reads.
    void SyncX() const;
    Host host() const { return host_; }
    // The screen once what was presented is on it: on X11 after a round trip; on weston once
    // two reads 30 ms apart agree, at least 60 ms after the call (weston repaints at its own
    // pace), at most a second.
    std::optional<testsupport::Image> CaptureSettled() const;

  private:
    bool StartWeston();

    testsupport::XServerOptions options_;
    Host host_;
    testsupport::XServer server_;
    std::string runtimeDir_; // weston's
    pid_t weston_ = -1;
    std::string error_;
    d3d8gl::DeviceOptions deviceOptions_;
    bool sdl_ = false;
    SDL_Window* window_ = nullptr;
    static inline int made_ = 0;
};

// Whether Mesa's driver stays loaded for the whole process (under AddressSanitizer, so that its
// memory can be accounted for; sanitizer_support.cpp). It then reads its environment once.
bool MesaDriverPinned();

// A test that sets Mesa's environment needs the driver loaded afresh: not so once a screen was
// made in a process that keeps the driver loaded. The reason, for GTEST_SKIP.
bool MesaEnvironmentFixed();
inline constexpr const char* kMesaEnvironmentFixed =
    "Mesa reads its environment once per driver load and the driver stays loaded here: this "
    "case needs a process of its own, as ctest runs it";

// Xvfb's screen: size, depth and whether openbox manages it.
testsupport::XServerOptions ScreenOptions(int width = 1024, int height = 768, int depth = 24,
                                          bool windowManager = false);

TScreenVertex Vertex(float x, float y, d3d8::D3DCOLOR color);

// A kind of context for the device to take by itself, and the Mesa overrides under which
// llvmpipe offers what the drivers of that kind offer (and no better kind).
struct ContextCase {
    const char* name;
    d3d8gl::ContextKind kind;
    std::vector<std::string> environment;
    bool clipControl;
};
const std::vector<ContextCase>& ContextCases();
void PrintTo(const ContextCase& c, std::ostream* out);

// StartOn, ending the test where it failed or skipped.
#define ASSERT_STARTED_ON(...)                                                                     \
    do {                                                                                           \
        ASSERT_NO_FATAL_FAILURE(StartOn(__VA_ARGS__));                                             \
        if (IsSkipped()) return;                                                                   \
    } while (false)

// A started device on a private screen: Direct3D object, the format the program's probe picks,
// a full-screen device, a 10020-byte vertex buffer on stream 0 and the 0x44 vertex shader.
class DeviceTest : public ::testing::Test {
  protected:
    // Use as ASSERT_NO_FATAL_FAILURE(Start(...)).
    void Start(testsupport::XServerOptions options = {},
               const std::vector<std::string>& environment = {}, Host host = Host::kX11);
    // Start under `context`'s overrides, and check the device took that kind of context (and
    // clip control where the case says). Skips where Mesa's environment cannot change here: use
    // as ASSERT_STARTED_ON(...), since a skip inside a helper does not end the test.
    void StartOn(const ContextCase& context, testsupport::XServerOptions options = {});
    void TearDown() override;
    // A new device in `format` on the screen's window, with a 10020-byte buffer on stream 0 and
    // no vertex shader yet. Use under ASSERT_NO_FATAL_FAILURE.
    void CreateDeviceAndBuffer();

    // Lock(0, size of `vertices`), copy, Unlock, DrawPrimitive from `startVertex`; the first
    // failing code.
    d3d8::HRESULT Draw(d3d8::D3DPRIMITIVETYPE type, const std::vector<TScreenVertex>& vertices,
                       d3d8::UINT primitiveCount, d3d8::UINT startVertex = 0);
    // Clear to `background`, BeginScene, `draw`, EndScene, Present; then the screen as X has it.
    std::optional<testsupport::Image> Frame(d3d8::D3DCOLOR background,
                                            const std::function<void()>& draw);

    // Once it has a vertex shader the device lends its context to a thread that compiles ahead;
    // a test's own GL calls need it current here again, as any device call that uses GL makes it.
    void TakeContextBack();

    // The back buffer's pixel (x, y), counted from the top as Direct3D does, as 0xRRGGBB.
    std::uint32_t BackBufferPixel(int x, int y) const;

    std::unique_ptr<GlScreen> screen;
    d3d8::D3DFORMAT format = d3d8::D3DFMT_UNKNOWN;
    d3d8::ComRef<d3d8::IDirect3D8> d3d;
    d3d8::ComRef<d3d8::IDirect3DDevice8> device;
    d3d8::ComRef<d3d8::IDirect3DVertexBuffer8> buffer;
};

// The first of the program's five candidate formats that `d3d` accepts; UNKNOWN if none.
d3d8::D3DFORMAT ProbeFormat(d3d8::IDirect3D8* d3d);

// Colours equal within `tolerance` per channel, with a readable failure.
::testing::AssertionResult NearColor(std::uint32_t expected, std::uint32_t actual,
                                     int tolerance = 1);

} // namespace gltest
