// The Direct3D object of the GL runtime: display formats from SDL's display modes and the
// desktop's current size, and full-screen devices on SDL windows made with SDL_WINDOW_OPENGL.
#include "platform/gl/gl_runtime.h"

#include <SDL.h>

#include <algorithm>
#include <memory>
#include <new>
#include <type_traits>

#include "platform/gl/full_screen.h"
#include "platform/gl/gl_context.h"
#include "platform/gl/gl_context_kind.h"
#include "platform/gl/gl_device.h"
#include "platform/gl/ref_counted.h"
#include "platform/sdl_video_driver.h"
#include "platform/wayland/wayland_output.h"
#include "platform/x11/foreign_window.h"
#include "platform/x11/sdl_x11_window.h"
#include "platform/x11/x11_screen.h"

namespace d3d8gl {

using namespace d3d8;

namespace {

constexpr UINT kPresentIntervalOne = 0x1;
constexpr UINT kPresentIntervalImmediate = 0x80000000u;

struct DisplayFormat {
    D3DFORMAT format;
    Uint32 pixelFormat;
    ColorBits bits;
};

// The formats a display can be driven in, by the pixel format of the display's mode. Those
// with alpha (A1R5G5B5, A8R8G8B8) are not display formats. A 30-bit screen (10 bits a channel)
// shows X8R8G8B8 through its 10-bit visual: every 8-bit value has a 10-bit one that reads back
// as the same byte, so the picture stays the same.
constexpr DisplayFormat kDisplayFormats[] = {
    {D3DFMT_R5G6B5, SDL_PIXELFORMAT_RGB565, {5, 6, 5}},
    {D3DFMT_X1R5G5B5, SDL_PIXELFORMAT_RGB555, {5, 5, 5}},
    {D3DFMT_X8R8G8B8, SDL_PIXELFORMAT_RGB888, {8, 8, 8}},
    {D3DFMT_X8R8G8B8, SDL_PIXELFORMAT_ARGB2101010, {10, 10, 10}},
};

bool IsDisplayFormat(D3DFORMAT format) {
    for (const DisplayFormat& f : kDisplayFormats)
        if (f.format == format) return true;
    return false;
}

// How a mode of pixel format `pixelFormat` shows `format`; null when it cannot.
const DisplayFormat* DisplayFormatOf(D3DFORMAT format, Uint32 pixelFormat) {
    for (const DisplayFormat& f : kDisplayFormats)
        if (f.format == format && f.pixelFormat == pixelFormat) return &f;
    return nullptr;
}

HRESULT CheckAdapter(UINT adapter, D3DDEVTYPE type) {
    if (adapter != D3DADAPTER_DEFAULT || type < D3DDEVTYPE_HAL || type > D3DDEVTYPE_SW)
        return D3DERR_INVALIDCALL;
    return type == D3DDEVTYPE_HAL ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// SDL falls back to drivers without a screen when no display can be reached.
bool ReachesDisplay() {
    const platform::VideoDriver driver = platform::CurrentVideoDriver();
    if (driver == platform::VideoDriver::kNone || driver == platform::VideoDriver::kOffscreen ||
        driver == platform::VideoDriver::kDummy)
        return false;
    SDL_DisplayMode desktop;
    return SDL_GetNumVideoDisplays() > 0 && SDL_GetDesktopDisplayMode(0, &desktop) == 0 &&
           desktop.w > 0 && desktop.h > 0;
}

// A fractional scale without viewporter is drawn at the next whole one, which the compositor
// shrinks: said once, with the report of the choices made (ROSETTE_CONTEXT=report).
void ReportApproximateScale(SDL_Window* window, bool report) {
    static bool said = false;
    wayland::OutputWatch* outputs = wayland::OutputWatch::Of(window);
    wayland::OutputGeometry geometry;
    if (said || !report || !platform::OnWayland() || outputs == nullptr ||
        !outputs->PrimaryOutputGeometry(&geometry))
        return;
    const wayland::SurfacePlan plan = wayland::PlanFullScreenSurface(geometry);
    if (!plan.approximate) return;
    said = true;
    ReportContext(true,
                  "the compositor has no viewporter: its output's scale of %.2f is drawn at "
                  "buffer scale %d (%d x %d) and shrunk by the compositor, not 1:1",
                  static_cast<double>(geometry.modeWidth) / plan.logicalWidth, plan.bufferScale,
                  plan.width, plan.height);
}

// The primary display's own mode as it is now: SDL reads the desktop's once, at start, so its
// size is asked of the X server (on the window's connection) or the Wayland compositor again
// (through the output watch the window system lent the window).
bool CurrentDesktopMode(SDL_Window* window, SDL_DisplayMode* desktop) {
    if (SDL_GetDesktopDisplayMode(0, desktop) != 0) return false;
    int width = 0, height = 0;
    wayland::OutputWatch* outputs = wayland::OutputWatch::Of(window);
    if (sdlx11::PrimaryScreenSize(window, &width, &height) ||
        (platform::OnWayland() && outputs != nullptr &&
         outputs->PrimaryOutputSize(&width, &height))) {
        desktop->w = width;
        desktop->h = height;
    }
    return true;
}

// The window's pixels that a device of width x height draws: its own size, but inside another
// program's window smaller than that (a screen saver's preview, told of a larger screen) the
// window's, which the picture is scaled down into.
SDL_Point DrawnSize(SDL_Window* window, UINT width, UINT height) {
    SDL_Point drawn{static_cast<int>(width), static_cast<int>(height)};
    int windowWidth = 0, windowHeight = 0;
    if (sdlx11::InForeignWindow(window) &&
        sdlx11::ForeignWindowSize(window, &windowWidth, &windowHeight)) {
        drawn.x = std::min(drawn.x, windowWidth);
        drawn.y = std::min(drawn.y, windowHeight);
    }
    return drawn;
}

// Whether `mode` has that size (any when width is 0) and refresh rate (any when 0).
bool Fits(const SDL_DisplayMode& mode, UINT width, UINT height, UINT refresh) {
    return (width == 0 ||
            (static_cast<UINT>(mode.w) == width && static_cast<UINT>(mode.h) == height)) &&
           (refresh == 0 || static_cast<UINT>(mode.refresh_rate) == refresh);
}

class GlDirect3D final : public RefCounted<IDirect3D8> {
  public:
    explicit GlDirect3D(const DeviceOptions& options) : options_(options) { HoldFullScreenMarks(); }

    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE checkType, D3DFORMAT displayFormat,
                            D3DFORMAT backBufferFormat, BOOL windowed) override {
        const HRESULT hr = CheckAdapter(adapter, checkType);
        if (FAILED(hr)) return hr;
        if (displayFormat == D3DFMT_UNKNOWN) return D3DERR_INVALIDCALL;
        SDL_DisplayMode mode;
        if (windowed != FALSE || backBufferFormat != displayFormat ||
            FindMode(displayFormat, 0, 0, 0, &mode) == nullptr)
            return D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD,
                         D3DPRESENT_PARAMETERS* presentationParameters,
                         IDirect3DDevice8** returnedDeviceInterface) override {
        if (returnedDeviceInterface == nullptr || presentationParameters == nullptr)
            return D3DERR_INVALIDCALL;
        *returnedDeviceInterface = nullptr;
        const HRESULT hr = CheckAdapter(adapter, deviceType);
        if (FAILED(hr)) return hr;

        const D3DPRESENT_PARAMETERS& p = *presentationParameters;
        const HWND windowId = p.hDeviceWindow != 0 ? p.hDeviceWindow : focusWindow;
        SDL_Window* window =
            focusWindow != 0 && windowId != 0 ? SDL_GetWindowFromID(windowId) : nullptr;
        // A window the display could give no OpenGL (an 8-bit X screen): no kind can be tried.
        if (window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0)
            ReportContext(options_.context.report,
                          "no context of any kind (the window has no OpenGL)");
        if (window == nullptr || (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0 ||
            p.BackBufferWidth == 0 || p.BackBufferHeight == 0 ||
            p.BackBufferFormat == D3DFMT_UNKNOWN || p.SwapEffect < D3DSWAPEFFECT_DISCARD ||
            p.SwapEffect > D3DSWAPEFFECT_COPY_VSYNC)
            return D3DERR_INVALIDCALL;

        const UINT interval = p.FullScreen_PresentationInterval;
        if (p.Windowed != FALSE || p.MultiSampleType != D3DMULTISAMPLE_NONE ||
            p.EnableAutoDepthStencil != FALSE ||
            (interval != D3DPRESENT_INTERVAL_DEFAULT && interval != kPresentIntervalOne &&
             interval != kPresentIntervalImmediate) ||
            !IsDisplayFormat(p.BackBufferFormat))
            return D3DERR_NOTAVAILABLE;
        // The desktop's size is a mode even when SDL's list of modes, made at start, lacks it;
        // in it no mode switch is due.
        // A window of another program (a screen saver's) is the device's whole screen at any
        // size: the size asked for is the one the window had, and a change since comes after
        // as a resize.
        SDL_DisplayMode mode;
        const DisplayFormat* format = nullptr;
        bool desktop = CurrentDesktopMode(window, &mode);
        ReportApproximateScale(window, options_.context.report);
        if (desktop && sdlx11::InForeignWindow(window)) {
            mode.w = static_cast<int>(p.BackBufferWidth);
            mode.h = static_cast<int>(p.BackBufferHeight);
        }
        desktop = desktop &&
                  Fits(mode, p.BackBufferWidth, p.BackBufferHeight, p.FullScreen_RefreshRateInHz) &&
                  (format = DisplayFormatOf(p.BackBufferFormat, PixelFormat(mode))) != nullptr;
        if (!desktop)
            format = FindMode(p.BackBufferFormat, p.BackBufferWidth, p.BackBufferHeight,
                              p.FullScreen_RefreshRateInHz, &mode);
        if (format == nullptr) return D3DERR_NOTAVAILABLE;

        // The window has its full-screen size before the context first looks at it.
        FullScreenUse use;
        if (!EnterFullScreen(window, mode, desktop, &use)) return D3DERR_NOTAVAILABLE;
        const SDL_Point drawn = DrawnSize(window, p.BackBufferWidth, p.BackBufferHeight);
        HRESULT created = D3DERR_NOTAVAILABLE;
        std::shared_ptr<GlContext> context =
            TakeSpare(window, format->bits, p.BackBufferWidth, p.BackBufferHeight, drawn);
        if (context == nullptr)
            context = GlContext::Create(window, format->bits, drawn.x, drawn.y, options_.context,
                                        &created);
        GlDevice* device = context == nullptr
                               ? nullptr
                               : new (std::nothrow)
                                     GlDevice(context, p.BackBufferWidth, p.BackBufferHeight,
                                              interval != kPresentIntervalImmediate,
                                              options_.plainSwap, use, drawn);
        if (device == nullptr) {
            LeaveFullScreen(use, FullScreenExit::kWindowed);
            return context == nullptr ? created : E_OUTOFMEMORY;
        }
        spare_ = context;
        spareDrawn_ = drawn;
        *returnedDeviceInterface = device;
        return D3D_OK;
    }

  private:
    // Gives back the reference on the video subsystem that Direct3DCreate8 took.
    ~GlDirect3D() override {
        spare_.reset();
        DropFullScreenMarks();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // A mode's pixel format. SDL leaves those of a 30-bit X screen unnamed; that one is asked
    // of the server once.
    Uint32 PixelFormat(const SDL_DisplayMode& mode) {
        if (mode.format != SDL_PIXELFORMAT_UNKNOWN) return mode.format;
        if (!unnamedAsked_) {
            unnamedFormat_ = platform::OnX11() && x11::ScreenChannelBits() == 10
                                 ? SDL_PIXELFORMAT_ARGB2101010
                                 : SDL_PIXELFORMAT_UNKNOWN;
            unnamedAsked_ = true;
        }
        return unnamedFormat_;
    }

    // A full-screen mode of the primary display that shows `format`, of that size and refresh
    // rate (0: any); how it shows it, or null.
    const DisplayFormat* FindMode(D3DFORMAT format, UINT width, UINT height, UINT refresh,
                                  SDL_DisplayMode* found) {
        const int count = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < count; ++i) {
            SDL_DisplayMode mode;
            if (SDL_GetDisplayMode(0, i, &mode) != 0 || !Fits(mode, width, height, refresh))
                continue;
            if (const DisplayFormat* shown = DisplayFormatOf(format, PixelFormat(mode))) {
                *found = mode;
                return shown;
            }
        }
        return nullptr;
    }

    const DeviceOptions options_;
    bool unnamedAsked_ = false;
    Uint32 unnamedFormat_ = SDL_PIXELFORMAT_UNKNOWN;

    // The context of the last device, once nothing else holds it, for the next device on the
    // same window, format and size: a restore then neither makes a context nor has llvmpipe compile
    // the frame's code again, which the first frame would wait for (docs/performance.md, Focus
    // changes).
    std::shared_ptr<GlContext> TakeSpare(SDL_Window* window, ColorBits bits, UINT width,
                                         UINT height, SDL_Point drawn) {
        if (spare_ == nullptr || spare_.use_count() != 1 || drawn.x != spareDrawn_.x ||
            drawn.y != spareDrawn_.y || spare_->windowId() != SDL_GetWindowID(window) ||
            !spare_->Has(bits) ||
            !spare_->programs().ViewportIs(static_cast<float>(width), static_cast<float>(height)) ||
            !spare_->ResetForDevice())
            return nullptr;
        return spare_;
    }

    std::shared_ptr<GlContext> spare_;
    SDL_Point spareDrawn_{};
};

} // namespace

IDirect3D8* CreateDirect3D(UINT sdkVersion, const DeviceOptions& options) {
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    IDirect3D8* d3d = ReachesDisplay() ? new (std::nothrow) GlDirect3D(options) : nullptr;
    if (d3d == nullptr) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return d3d;
}

IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
    return CreateDirect3D(sdkVersion, {});
}

static_assert(std::is_same_v<decltype(&Direct3DCreate8), PFN_Direct3DCreate8>);

} // namespace d3d8gl
