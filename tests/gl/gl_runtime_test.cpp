// The GL runtime's Direct3D object: when it can be had, which display formats it accepts,
// full-screen devices with and without a window manager, refused parameters, a context that
// cannot be had, and release in any order.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/gl/gl_runtime.h"
#include "tests/gl/gl_screen.h"
#include "tests/support/no_usable_gl.h"

namespace gltest {
namespace {

using namespace d3d8;

TEST(GlRuntime, NoDirect3DObjectForAnotherVersionOrWithoutADisplay) {
    for (const UINT version : {0u, 119u, 121u, 220u}) {
        EXPECT_EQ(d3d8gl::Direct3DCreate8(version), nullptr) << version;
    }
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(d3d8gl::Direct3DCreate8(D3D_SDK_VERSION), nullptr);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the video subsystem was left running";
}

TEST(GlRuntime, Direct3DObjectHoldsTheVideoSubsystemUntilReleased) {
    testsupport::XServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    UseSoftwareX11(server.display());
    IDirect3D8* d3d = d3d8gl::Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_EQ(d3d->AddRef(), 2u);
    EXPECT_EQ(d3d->Release(), 1u);
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

// X11 cannot change the desktop's depth: only the desktop's own format is a display format.
TEST(GlRuntime, CheckDeviceTypeAcceptsTheDesktopsFormatOnly) {
    struct Case {
        UINT adapter;
        D3DDEVTYPE type;
        D3DFORMAT display, back;
        BOOL windowed;
        HRESULT on24, on16;
    };
    const auto T = static_cast<D3DDEVTYPE>(7);
    const auto F20 = D3DFMT_R8G8B8, F21 = D3DFMT_A8R8G8B8, F22 = D3DFMT_X8R8G8B8;
    const auto F23 = D3DFMT_R5G6B5, F24 = D3DFMT_X1R5G5B5, F25 = D3DFMT_A1R5G5B5;
    constexpr HRESULT OK = D3D_OK, NA = D3DERR_NOTAVAILABLE, IC = D3DERR_INVALIDCALL;
    const Case cases[] = {
        {0, D3DDEVTYPE_HAL, F22, F22, FALSE, OK, NA},
        {0, D3DDEVTYPE_HAL, F23, F23, FALSE, NA, OK},
        {0, D3DDEVTYPE_HAL, F24, F24, FALSE, NA, NA},
        {0, D3DDEVTYPE_HAL, F25, F25, FALSE, NA, NA},
        {0, D3DDEVTYPE_HAL, F21, F21, FALSE, NA, NA},
        {0, D3DDEVTYPE_HAL, F20, F20, FALSE, NA, NA},
        {0, D3DDEVTYPE_HAL, D3DFMT_UNKNOWN, D3DFMT_UNKNOWN, FALSE, IC, IC},
        {0, D3DDEVTYPE_HAL, F22, F21, FALSE, NA, NA},
        {0, D3DDEVTYPE_HAL, F22, F22, TRUE, NA, NA},
        {0, D3DDEVTYPE_HAL, F23, F23, TRUE, NA, NA},
        {1, D3DDEVTYPE_HAL, F22, F22, FALSE, IC, IC},
        {0, D3DDEVTYPE_REF, F22, F22, FALSE, NA, NA},
        {0, T, F22, F22, FALSE, IC, IC},
    };
    // At 30 bits (10 a channel) X8R8G8B8 is shown through the 10-bit visual, as at 24.
    for (const int depth : {24, 16, 30}) {
        GlScreen screen(ScreenOptions(1024, 768, depth));
        ASSERT_EQ(screen.error(), "");
        ComRef<IDirect3D8> d3d;
        d3d.Attach(d3d8gl::Direct3DCreate8(D3D_SDK_VERSION));
        ASSERT_TRUE(d3d);
        for (const Case& c : cases) {
            EXPECT_EQ(d3d->CheckDeviceType(c.adapter, c.type, c.display, c.back, c.windowed),
                      depth == 16 ? c.on16 : c.on24)
                << "depth " << depth << ": adapter " << c.adapter << ", type " << c.type
                << ", formats " << c.display << "/" << c.back << ", windowed " << c.windowed;
        }
        EXPECT_EQ(ProbeFormat(d3d.Get()), depth == 16 ? F23 : F22);
    }
}

// The window as the program's forms layer leaves it before the device: not full screen,
// 300 x 300, and no context current.
void ExpectWindowUntouched(const GlScreen& screen) {
    int w = 0, h = 0;
    SDL_GetWindowSize(screen.window(), &w, &h);
    EXPECT_FALSE(screen.MarkedFullScreen(false));
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 300);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
}

TEST(GlRuntime, CreateDeviceRefusesParametersItCannotUse) {
    GlScreen screen;
    ASSERT_EQ(screen.error(), "");
    SDL_Window* plain = SDL_CreateWindow("plain", 0, 0, 300, 300, SDL_WINDOW_HIDDEN);
    ASSERT_NE(plain, nullptr);
    ComRef<IDirect3D8> d3d;
    d3d.Attach(d3d8gl::Direct3DCreate8(D3D_SDK_VERSION));
    ASSERT_TRUE(d3d);

    struct Case {
        const char* what;
        HRESULT expected;
        std::function<void(UINT& adapter, D3DDEVTYPE& type, HWND& window, D3DPRESENT_PARAMETERS& p)>
            change;
    };
    using P = D3DPRESENT_PARAMETERS;
    constexpr HRESULT IC = D3DERR_INVALIDCALL, NA = D3DERR_NOTAVAILABLE;
    const Case cases[] = {
        {"no focus window", IC, [](UINT&, D3DDEVTYPE&, HWND& w, P&) { w = 0; }},
        {"unknown window id", IC, [](UINT&, D3DDEVTYPE&, HWND& w, P&) { w += 100; }},
        {"window without OpenGL", IC,
         [&](UINT&, D3DDEVTYPE&, HWND& w, P&) { w = SDL_GetWindowID(plain); }},
        {"unknown device window", IC,
         [](UINT&, D3DDEVTYPE&, HWND& w, P& p) { p.hDeviceWindow = w + 100; }},
        {"zero width", IC, [](UINT&, D3DDEVTYPE&, HWND&, P& p) { p.BackBufferWidth = 0; }},
        {"zero height", IC, [](UINT&, D3DDEVTYPE&, HWND&, P& p) { p.BackBufferHeight = 0; }},
        {"unknown format", IC,
         [](UINT&, D3DDEVTYPE&, HWND&, P& p) { p.BackBufferFormat = D3DFMT_UNKNOWN; }},
        {"swap effect 0", IC,
         [](UINT&, D3DDEVTYPE&, HWND&, P& p) { p.SwapEffect = static_cast<D3DSWAPEFFECT>(0); }},
        {"adapter 1", IC, [](UINT& a, D3DDEVTYPE&, HWND&, P&) { a = 1; }},
        {"reference device", NA, [](UINT&, D3DDEVTYPE& t, HWND&, P&) { t = D3DDEVTYPE_REF; }},
        {"windowed", NA, [](UINT&, D3DDEVTYPE&, HWND&, P& p) { p.Windowed = TRUE; }},
        {"16-bit on a 24-bit desktop", NA,
         [](UINT&, D3DDEVTYPE&, HWND&, P& p) { p.BackBufferFormat = D3DFMT_R5G6B5; }},
        {"format with alpha", NA,
         [](UINT&, D3DDEVTYPE&, HWND&, P& p) { p.BackBufferFormat = D3DFMT_A8R8G8B8; }},
        {"no 800 x 600 mode", NA,
         [](UINT&, D3DDEVTYPE&, HWND&, P& p) {
             p.BackBufferWidth = 800;
             p.BackBufferHeight = 600;
         }},
        {"depth buffer", NA,
         [](UINT&, D3DDEVTYPE&, HWND&, P& p) { p.EnableAutoDepthStencil = TRUE; }},
        {"interval two", NA,
         [](UINT&, D3DDEVTYPE&, HWND&, P& p) { p.FullScreen_PresentationInterval = 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UINT adapter = D3DADAPTER_DEFAULT;
        D3DDEVTYPE type = D3DDEVTYPE_HAL;
        HWND window = screen.WindowId();
        D3DPRESENT_PARAMETERS params = screen.FullScreenParams(D3DFMT_X8R8G8B8);
        c.change(adapter, type, window, params);
        IDirect3DDevice8* device = reinterpret_cast<IDirect3DDevice8*>(&params); // not null
        EXPECT_EQ(d3d->CreateDevice(adapter, type, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                    &params, &device),
                  c.expected);
        EXPECT_EQ(device, nullptr);
        ExpectWindowUntouched(screen);
    }
    D3DPRESENT_PARAMETERS params = screen.FullScreenParams(D3DFMT_X8R8G8B8);
    IDirect3DDevice8* device = nullptr;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, screen.WindowId(), 0x20, nullptr, &device),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, screen.WindowId(), 0x20, &params, nullptr),
              D3DERR_INVALIDCALL);
    ExpectWindowUntouched(screen);
    SDL_DestroyWindow(plain);
}

// Mesa's overrides take away every kind of context the device may use (or the one kind that
// ROSETTE_CONTEXT forces): creation fails with a code and leaves the window as it was.
struct NoContextCase {
    const char* name;
    std::vector<std::string> environment;
};

void PrintTo(const NoContextCase& c, std::ostream* out) {
    *out << c.name;
}

class NoContextTest : public ::testing::TestWithParam<NoContextCase> {};

TEST_P(NoContextTest, CreateDeviceFailsCleanly) {
    if (MesaEnvironmentFixed()) GTEST_SKIP() << kMesaEnvironmentFixed;
    GlScreen screen({}, GetParam().environment);
    ASSERT_EQ(screen.error(), "");
    ComRef<IDirect3D8> d3d;
    d3d.Attach(d3d8gl::CreateDirect3D(D3D_SDK_VERSION, screen.deviceOptions()));
    ASSERT_TRUE(d3d);
    D3DPRESENT_PARAMETERS params = screen.FullScreenParams(ProbeFormat(d3d.Get()));
    ComRef<IDirect3DDevice8> device;
    EXPECT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, screen.WindowId(),
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, device.Out()),
              D3DERR_NOTAVAILABLE);
    EXPECT_FALSE(device);
    ExpectWindowUntouched(screen);
}

INSTANTIATE_TEST_SUITE_P(
    Overrides, NoContextTest,
    ::testing::Values(
        NoContextCase{"NoKindAtAll", testsupport::NoUsableGl()},
        NoContextCase{"GL20AndGles11",
                      {"MESA_GL_VERSION_OVERRIDE=2.0", "MESA_GLES_VERSION_OVERRIDE=1.1"}},
        // Below 3.3 core, with that kind forced: OpenGL 3.0 and ES would serve otherwise.
        NoContextCase{"GL30WithCoreForced",
                      {"MESA_GL_VERSION_OVERRIDE=3.0", "ROSETTE_CONTEXT=gl33"}},
        NoContextCase{"GL32WithCoreForced",
                      {"MESA_GL_VERSION_OVERRIDE=3.2", "ROSETTE_CONTEXT=gl33"}},
        NoContextCase{"Gles20WithGles3Forced",
                      {"MESA_GLES_VERSION_OVERRIDE=2.0", "ROSETTE_CONTEXT=gles3"}}),
    [](const auto& p) { return std::string(p.param.name); });

// The device's context and window, with and without a window manager: a 3.3 core context
// with no depth buffer and no dithering, and the window covering the whole screen.
class FullScreenTest : public DeviceTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FullScreenTest, WindowCoversTheScreenWithACoreContext) {
    ASSERT_NO_FATAL_FAILURE(Start(ScreenOptions(1024, 768, 24, GetParam())));
    TakeContextBack();
    EXPECT_GE(epoxy_gl_version(), 33);
    GLint profile = 0, depthType = -1;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_NE(profile & GL_CONTEXT_CORE_PROFILE_BIT, 0);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &depthType);
    EXPECT_EQ(depthType, GL_NONE);
    EXPECT_FALSE(glIsEnabled(GL_DITHER));
    // The desktop's own mode: marked full screen over the desktop, no exclusive mode switch.
    EXPECT_TRUE(screen->MarkedFullScreen(true));
    SDL_DisplayMode current{}, desktop{};
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &current), 0);
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    EXPECT_TRUE(current.w == desktop.w && current.h == desktop.h &&
                current.format == desktop.format);

    const auto image = Frame(0x00336699, [] {});
    ASSERT_TRUE(image);
    EXPECT_EQ(std::count(image->pixels.begin(), image->pixels.end(), 0x336699u), 1024 * 768);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, FullScreenTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "Openbox" : "BareServer";
                         });

// The program releases buffer, device, Direct3D object; any other order is as safe. Once all
// three are gone nothing of the runtime is left: no context, the display given back, and no
// reference on SDL's video subsystem. The window stays marked full screen after its device only
// while the Direct3D object lives, which a restore makes the next device with.
class ReleaseOrderTest : public DeviceTest,
                         public ::testing::WithParamInterface<std::array<int, 3>> {};

TEST_P(ReleaseOrderTest, LeavesNothingAlive) {
    ASSERT_NO_FATAL_FAILURE(Start());
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    for (const int step : GetParam()) {
        if (step == 0) {
            buffer.Reset();
        } else if (step == 1) {
            device.Reset();
            if (!d3d) {
                EXPECT_FALSE(screen->MarkedFullScreen(false))
                    << "full screen kept after the device";
            }
        } else {
            d3d.Reset();
        }
        if (buffer) { // a buffer outliving its device still takes data
            BYTE* data = nullptr;
            ASSERT_EQ(buffer->Lock(0, 20, &data, 0), D3D_OK);
            data[0] = 1;
            ASSERT_EQ(buffer->Unlock(), D3D_OK);
        }
    }
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
    EXPECT_FALSE(screen->MarkedFullScreen(false)) << "full screen kept after everything went";
    SDL_DisplayMode current{};
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &current), 0);
    EXPECT_EQ(current.w, desktop.w);
    EXPECT_EQ(current.h, desktop.h);
    EXPECT_EQ(current.format, desktop.format);
    screen.reset();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "a reference on SDL's video is still held";
}

// A window destroyed under its device: the device reports itself lost, and still goes away
// cleanly with everything else.
using LifetimeTest = DeviceTest;

TEST_F(LifetimeTest, DeviceWhoseWindowIsGoneIsLost) {
    ASSERT_NO_FATAL_FAILURE(Start());
    screen->DestroyWindow();
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 0.0f, 0), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, 0, nullptr), D3DERR_DEVICELOST);
    BYTE* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    buffer.Reset();
    device.Reset();
    d3d.Reset();
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
    screen.reset();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

// 0: buffer, 1: device, 2: Direct3D object.
constexpr std::array<std::array<int, 3>, 6> kReleaseOrders = {
    {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};

std::string OrderName(const ::testing::TestParamInfo<std::array<int, 3>>& info) {
    const char* names[] = {"Buffer", "Device", "D3D"};
    std::string name;
    for (const int i : info.param)
        name += names[i];
    return name;
}

INSTANTIATE_TEST_SUITE_P(Orders, ReleaseOrderTest, ::testing::ValuesIn(kReleaseOrders), OrderName);

} // namespace
} // namespace gltest
