#include "platform/gl/gl_presenter.h"

// Ahead of Xlib, whose None macro would replace its enumerator.
#include "platform/sdl_native.h"
#include "platform/sdl_video_driver.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <span>

#include "platform/gl/gl_vertex_buffer.h"

namespace d3d8gl {

using namespace d3d8;

namespace {

constexpr int kDefaultRefreshHz = 60;

std::int64_t MonotonicNow() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void SleepUntil(std::int64_t when) {
    const timespec t{static_cast<time_t>(when / 1'000'000'000),
                     static_cast<long>(when % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

// Mesa's own switch for its drivers' waiting, honoured the same way.
bool WaitingSwitchedOff() {
    const char* mode = std::getenv("vblank_mode");
    return mode != nullptr && std::strcmp(mode, "0") == 0;
}

// The display mode's refresh rate; 0 where it reports none.
int RefreshRate(SDL_Window* window) {
    SDL_DisplayMode mode{};
    const int display = window != nullptr ? SDL_GetWindowDisplayIndex(window) : 0;
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    return 0;
}

std::int64_t RefreshPeriod(SDL_Window* window) {
    const int hz = RefreshRate(window);
    return 1'000'000'000 / (hz > 0 ? hz : kDefaultRefreshHz);
}

// SDL's swap on Wayland waits for the compositor's frame event up to ten refreshes, or a whole
// second where the output reports no rate (wlroots' nested outputs); on a connection that broke
// it spins all that time before the event loop can see the loss. There the frames are paced
// here, and the swap does not wait.
bool SwapMayWait(SDL_Window* window) {
    return !platform::OnWayland() || RefreshRate(window) > 0;
}

bool SoftwareRasteriser() {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (renderer == nullptr) return false;
    for (const char* name : {"llvmpipe", "softpipe", "swrast"})
        if (std::strstr(renderer, name) != nullptr) return true;
    return false;
}

// The GLX functions of the damage path, looked up through SDL like the GL ones.
struct Glx {
    using QueryExtension = int (*)(Display*, int*, int*);
    using QueryExtensionsString = const char* (*)(Display*, int);
    using GetCurrentContext = void* (*)();
    using CopySubBuffer = void (*)(Display*, ::Window, int, int, int, int);
    QueryExtension queryExtension = nullptr;
    QueryExtensionsString queryExtensionsString = nullptr;
    GetCurrentContext getCurrentContext = nullptr;
    CopySubBuffer copySubBuffer = nullptr;
};

template <typename T> bool LookUp(const char* name, T* function) {
    *function = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    return *function != nullptr;
}

bool LoadGlx(Glx* glx) {
    return LookUp("glXQueryExtension", &glx->queryExtension) &&
           LookUp("glXQueryExtensionsString", &glx->queryExtensionsString) &&
           LookUp("glXGetCurrentContext", &glx->getCurrentContext) &&
           LookUp("glXCopySubBufferMESA", &glx->copySubBuffer);
}

// The list is names separated by spaces; a name must match one of them whole.
bool HasGlxExtension(const Glx& glx, Display* display, const char* name) {
    const char* list = glx.queryExtensionsString(display, DefaultScreen(display));
    const std::size_t length = std::strlen(name);
    for (const char* at = list; at != nullptr && (at = std::strstr(at, name)) != nullptr;
         at += length) {
        const bool starts = at == list || at[-1] == ' ';
        if (starts && (at[length] == ' ' || at[length] == '\0')) return true;
    }
    return false;
}

// Whether SDL's context is current on an EGL surface (SDL's Wayland contexts are EGL's).
bool CurrentEglSurface() {
    using GetCurrentDisplay = void* (*)();
    using GetCurrentSurface = void* (*)(std::int32_t readDraw);
    constexpr std::int32_t kEglDraw = 0x3059;
    GetCurrentDisplay getDisplay = nullptr;
    GetCurrentSurface getSurface = nullptr;
    return LookUp("eglGetCurrentDisplay", &getDisplay) &&
           LookUp("eglGetCurrentSurface", &getSurface) && getDisplay() != nullptr &&
           getSurface(kEglDraw) != nullptr;
}

bool plainSwapForced = false;

} // namespace

struct GlPresenter::X11Target {
    Display* display;
    ::Window window;
    Glx::CopySubBuffer copySubBuffer;
};

void SetPlainSwapForced(bool forced) {
    plainSwapForced = forced;
}

bool PlainSwapForced() {
    return plainSwapForced;
}

GlPresenter::GlPresenter(GlContext& context, UINT width, UINT height, bool waitForRefresh)
    : context_(context), width_(static_cast<int>(width)), height_(static_cast<int>(height)),
      pacer_(RefreshPeriod(context.Window())), owner_(SDL_ThreadID()) {
    path_ = ChoosePath();
    // Only the plain path swaps every frame, so only there can the swap do the waiting: the
    // others present some frames without one.
    const int interval =
        waitForRefresh && path_ == Path::kSwap && SwapMayWait(context.Window()) ? 1 : 0;
    const bool swapWaits = SDL_GL_SetSwapInterval(interval) == 0 && interval == 1;
    pacing_ = waitForRefresh && !swapWaits && !WaitingSwitchedOff();
    SDL_AddEventWatch(&GlPresenter::WatchWindow, this);
}

GlPresenter::~GlPresenter() {
    SDL_DelEventWatch(&GlPresenter::WatchWindow, this);
    // The objects go with the context when it cannot be made current any more.
    if (vertexBuffer_ != 0 && context_.MakeCurrent()) {
        if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
        glDeleteBuffers(1, &vertexBuffer_);
    }
}

// A recording path is chosen only where everything it relies on is known to be there: a
// software rasteriser (drawing a frame is what costs), and on X11 GLX with
// GLX_MESA_copy_sub_buffer, on Wayland an EGL context. On hardware drivers and anywhere else the
// plain swap stays, as it does with D3D8GL_PRESENT=swap.
GlPresenter::Path GlPresenter::ChoosePath() {
    if (PlainSwapForced()) return Path::kSwap;
    SDL_Window* window = context_.Window();
    platform::X11Handles x11;
    platform::WaylandHandles wayland;
    const bool onX11 = platform::LookUpX11(window, &x11);
    if ((!onX11 && !platform::LookUpWayland(window, &wayland)) || !SoftwareRasteriser())
        return Path::kSwap;
    Path path = Path::kSwap;
    if (onX11) {
        Display* display = x11.display;
        Glx glx;
        int errorBase = 0, eventBase = 0;
        if (display == nullptr || !LoadGlx(&glx) ||
            !glx.queryExtension(display, &errorBase, &eventBase) ||
            glx.getCurrentContext() != SDL_GL_GetCurrentContext() ||
            !HasGlxExtension(glx, display, "GLX_MESA_copy_sub_buffer"))
            return Path::kSwap;
        target_.reset(new (std::nothrow) X11Target{display, x11.window, glx.copySubBuffer});
        if (target_ == nullptr) return Path::kSwap;
        path = Path::kCopyChanges;
    } else {
        // The compositor keeps showing the last buffer it was given, so a frame like it needs
        // no swap at all.
        if (!CurrentEglSurface()) return Path::kSwap;
        path = Path::kSwapChanges;
    }
    hook_ = reinterpret_cast<PresentHook>(dlsym(RTLD_DEFAULT, "d3d8gl_present_hook"));
    glGenBuffers(1, &vertexBuffer_);
    vertexArray_ = context_.MakeVertexArray(vertexBuffer_);
    const ColorBits bits = context_.Bits();
    clearByQuad_ = bits.red == 8 && bits.green == 8 && bits.blue == 8 && !context_.HasAlpha();
    return path;
}

int SDLCALL GlPresenter::WatchWindow(void* self, SDL_Event* event) {
    auto& presenter = *static_cast<GlPresenter*>(self);
    if (event->type != SDL_WINDOWEVENT || event->window.windowID != presenter.context_.WindowId())
        return 0;
    switch (event->window.event) {
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        presenter.windowResized_ = true;
        presenter.windowChanged_ = true;
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        // No frame need follow (the program stops drawing when it loses the focus, and an
        // expose often comes with that): the window is repainted now, once for a run of them.
        if (!presenter.ExposesQueued() && !presenter.Repaint()) presenter.windowChanged_ = true;
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        presenter.windowChanged_ = true;
        break;
    default:
        break;
    }
    return 0;
}

// Looks through Xlib's queue without taking anything from it.
bool GlPresenter::ExposesQueued() const {
    if (!DrawsChangesOnly()) return false;
    struct Search {
        ::Window window;
        bool found;
    } search{target_->window, false};
    XEvent event;
    XCheckIfEvent(
        target_->display, &event,
        [](Display*, XEvent* e, XPointer arg) -> Bool {
            auto* s = reinterpret_cast<Search*>(arg);
            s->found = s->found || (e->type == Expose && e->xexpose.window == s->window);
            return False;
        },
        reinterpret_cast<XPointer>(&search));
    return search.found;
}

// Shows the last frame again over the whole window from the back buffer, which holds it (or,
// after a resize, from its record). Only on the thread that presents, between frames.
bool GlPresenter::Repaint() {
    if (!DrawsChangesOnly() || SDL_ThreadID() != owner_ || !shown_.SelfContained() ||
        !context_.MakeCurrent())
        return false;
    takeSize_ = windowResized_.exchange(false);
    damage_.assign(1, PixelRect{0, 0, width_, height_});
    showing_ = &shown_;
    wholeWindow_ = true;
    damageDrawn_ = true;
    Show(this);
    return true;
}

// Without clip control the frame is drawn in the context's flip target; what is shown is
// copied to the back buffer first. Beyond the device's picture (a window larger than the
// device) the window gets the frame's last clear, as a clear of the whole buffer leaves it.
void GlPresenter::CopyFlipped(bool whole) {
    if (!context_.DrawsUpsideDown()) return;
    if (!whole) {
        context_.CopyToWindow(damage_, std::nullopt);
        return;
    }
    int drawableWidth = width_, drawableHeight = height_;
    if (SDL_Window* window = context_.Window()) {
        SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    }
    const PixelRect all{0, 0, width_, height_};
    const bool beyond = drawableWidth > width_ || drawableHeight > height_;
    context_.CopyToWindow({&all, 1}, beyond ? std::optional<D3DCOLOR>(lastClear_) : std::nullopt);
}

void GlPresenter::ClearTarget(D3DCOLOR color) {
    lastClear_ = color;
    glClearColor(static_cast<float>((color >> 16) & 0xFF) / 255.0f,
                 static_cast<float>((color >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(color & 0xFF) / 255.0f, 1.0f);
    if (context_.HasAlpha()) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    } else {
        glClear(GL_COLOR_BUFFER_BIT);
    }
}

void GlPresenter::Clear(D3DCOLOR color) {
    if (!Records()) {
        ClearTarget(color);
        return;
    }
    // A clear covers whatever the frame drew before it: the recording starts here.
    frame_.Reset();
    try {
        frame_.Clear(color & 0xFFFFFF);
    } catch (const std::bad_alloc&) {
        frame_.Reset();
    }
}

bool GlPresenter::Draw(GlVertexBuffer& stream, GLenum mode, UINT first, UINT vertices,
                       bool oneColor) {
    if (!Records()) {
        std::uint32_t base = 0;
        if (!stream.PrepareDraw((first + vertices) * FrameRecord::kStride, &base)) return false;
        if (!context_.UseShading(oneColor ? GlContext::Shading::kFlat
                                          : GlContext::Shading::kSmooth))
            return false;
        glDrawArrays(mode, static_cast<GLint>(base + first), static_cast<GLsizei>(vertices));
        return true;
    }
    // The replay cannot fail a draw any more: the program it needs must be there now.
    if (!oneColor && !context_.PrepareShading(GlContext::Shading::kSmooth)) return false;
    FrameRecord::Op op;
    op.mode = mode;
    op.blending = context_.Blending();
    op.srcFactor = context_.SrcFactor();
    op.destFactor = context_.DestFactor();
    op.flat = oneColor;
    op.vertices = vertices;
    try {
        frame_.Draw(op, reinterpret_cast<const std::byte*>(stream.Bytes()) +
                            std::size_t{first} * FrameRecord::kStride);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void GlPresenter::Present() {
    ++counts_.presents;
    if (!Records()) {
        CopyFlipped(true);
        if (pacing_) WaitForRefresh();
        SDL_GL_SwapWindow(context_.Window());
        return;
    }

    // An EGL window takes a new size at the next buffer by itself.
    takeSize_ = windowResized_.exchange(false) && path_ == Path::kCopyChanges;
    const bool comparable = shown_.SelfContained() && !takeSize_ && frame_.SelfContained();
    FrameChange change = FrameChange::kAnywhere;
    if (comparable) change = CompareFrames(shown_, frame_, width_, height_, &damage_);
    const bool changed = change != FrameChange::kNone;
    counts_.changed += changed;
    // The window's pixels are only known to be the shown frame's if nothing happened to it.
    if (windowChanged_.exchange(false) || !comparable) change = FrameChange::kAnywhere;
    // Without the buffer's age nothing is known of what a swap leaves in the next one.
    if (change == FrameChange::kInside && path_ == Path::kSwapChanges)
        change = FrameChange::kAnywhere;
    wholeWindow_ = change == FrameChange::kAnywhere;
    if (wholeWindow_) {
        damage_.assign(1, PixelRect{0, 0, width_, height_});
        ++counts_.full;
    }
    damageDrawn_ = change != FrameChange::kNone;
    showing_ = &frame_;
    if (damageDrawn_ && !takeSize_) Replay(frame_);
    if (pacing_) WaitForRefresh();
    if (hook_ != nullptr)
        hook_(&GlPresenter::Show, this, changed ? 1 : 0);
    else
        Show(this);
    shown_.swap(frame_);
    frame_.Reset();
}

void GlPresenter::Show(void* self) {
    GlPresenter& p = *static_cast<GlPresenter*>(self);
    if (!p.damageDrawn_) return;
    p.damageDrawn_ = false;
    SDL_Window* window = p.context_.Window();
    if (p.path_ == Path::kSwapChanges) {
        p.CopyFlipped(true);
        SDL_GL_SwapWindow(window);
        p.counts_.pixels += static_cast<std::uint64_t>(p.width_) * p.height_;
        return;
    }
    // The driver reads the window's size again only after a swap. That swap shows the back
    // buffer at the old size; the frame is then drawn whole at the new one and copied.
    const bool tookSize = p.takeSize_;
    if (p.takeSize_) {
        p.takeSize_ = false;
        SDL_GL_SwapWindow(window);
        p.Replay(*p.showing_);
    }
    p.CopyFlipped(p.wholeWindow_);
    if (tookSize) p.ReadBufferSize();
    // SDL's size of the window may differ from the driver's buffer for a while (a window
    // manager's resize); copying beyond the buffer is an X error.
    int drawableWidth = p.width_, drawableHeight = p.height_;
    if (window != nullptr) SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    if (p.bufferWidth_ >= 0) {
        drawableWidth = std::min(drawableWidth, p.bufferWidth_);
        drawableHeight = std::min(drawableHeight, p.bufferHeight_);
    }
    const auto copy = [&p](int left, int bottom, int width, int height) {
        p.target_->copySubBuffer(p.target_->display, p.target_->window, left, bottom, width,
                                 height);
        p.counts_.pixels += static_cast<std::uint64_t>(width) * height;
    };
    // A whole frame is drawn over the whole buffer (its clears are not scissored), which may
    // be larger than the device's picture: all of it goes, so that no part of the window is
    // left as it was.
    if (p.wholeWindow_) {
        if (drawableWidth > 0 && drawableHeight > 0) copy(0, 0, drawableWidth, drawableHeight);
    } else {
        for (const PixelRect& r : p.damage_) {
            // GLX counts rows from the bottom, where the device's picture starts.
            const int left = std::max(r.left, 0), right = std::min(r.right, drawableWidth);
            const int bottom = std::max(p.height_ - r.bottom, 0);
            const int top = std::min(p.height_ - r.top, drawableHeight);
            if (right > left && top > bottom) copy(left, bottom, right - left, top - bottom);
        }
    }
    XFlush(p.target_->display);
}

// The driver read the window's size from the server at the frame's first draw after the swap;
// SDL hears of a size later, when its events are pumped, so under a quick succession of resizes
// it may still tell of one larger than the buffer. What the server says right after that draw
// is the buffer's size, but for a resize in the moment between the two, which brings another
// swap.
void GlPresenter::ReadBufferSize() {
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (XGetGeometry(target_->display, target_->window, &root, &x, &y, &width, &height, &border,
                     &depth) != 0) {
        bufferWidth_ = static_cast<int>(width);
        bufferHeight_ = static_cast<int>(height);
    }
}

// A clear under a scissor is a quad to llvmpipe, through a shader of its own that it compiles
// at the first one (1.5 to 2 MiB more memory for LLVM's code and data). A quad of the clear
// colour through the device's flat program, opaque, gives the same bytes where the channels have
// 8 bits and there is no alpha to set, and that program and state are compiled ahead already.
void GlPresenter::Replay(const FrameRecord& frame) {
    const bool blending = context_.Blending();
    const GLenum src = context_.SrcFactor(), dest = context_.DestFactor();
    const bool whole = damage_.size() == 1 && damage_.front() == PixelRect{0, 0, width_, height_};
    const bool clearQuads = !whole && clearByQuad_;
    const auto frameBytes = static_cast<GLsizeiptr>(frame.byteCount());
    std::size_t clears = 0;
    if (clearQuads)
        for (const FrameRecord::Op& op : frame.ops())
            clears += op.kind == FrameRecord::Op::Kind::kClear;
    context_.BindVertices(vertexBuffer_, vertexArray_);
    glBufferData(GL_ARRAY_BUFFER, frameBytes + static_cast<GLsizeiptr>(clears * sizeof(ClearQuad)),
                 nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, frameBytes, frame.bytes());
    if (clearQuads) {
        GLintptr at = frameBytes;
        for (const FrameRecord::Op& op : frame.ops()) {
            if (op.kind != FrameRecord::Op::Kind::kClear) continue;
            const ClearQuad quad = MakeClearQuad(op.color);
            glBufferSubData(GL_ARRAY_BUFFER, at, sizeof quad, &quad);
            at += sizeof quad;
        }
    }
    if (!whole) glEnable(GL_SCISSOR_TEST);
    for (const PixelRect& r : damage_) {
        // The flip target holds the rows from the top, the window's buffer from the bottom.
        if (!whole)
            glScissor(r.left, context_.DrawsUpsideDown() ? r.top : height_ - r.bottom,
                      r.right - r.left, r.bottom - r.top);
        auto quadVertex = static_cast<GLint>(frameBytes / FrameRecord::kStride);
        for (const FrameRecord::Op& op : frame.ops()) {
            if (op.kind == FrameRecord::Op::Kind::kClear && !clearQuads) {
                ClearTarget(op.color);
                continue;
            }
            if (op.kind == FrameRecord::Op::Kind::kClear) {
                context_.SetBlending(false);
                context_.UseShading(GlContext::Shading::kFlat);
                glDrawArrays(GL_TRIANGLES, quadVertex, 6);
                quadVertex += 6;
                continue;
            }
            context_.SetBlending(op.blending);
            context_.SetBlendFactors(op.srcFactor, op.destFactor);
            // Both programs are there: Draw made sure of it.
            context_.UseShading(op.flat ? GlContext::Shading::kFlat : GlContext::Shading::kSmooth);
            glDrawArrays(op.mode, static_cast<GLint>(op.offset / FrameRecord::kStride),
                         static_cast<GLsizei>(op.vertices));
        }
    }
    if (!whole) glDisable(GL_SCISSOR_TEST);
    context_.BindRing();
    // The device's state is what its calls set, not what the last draw of the frame had.
    context_.SetBlending(blending);
    context_.SetBlendFactors(src, dest);
    // The rasteriser starts while Present waits for the refresh.
    glFlush();
}

// Two triangles, clockwise on screen, beyond every edge: the scissor keeps what is drawn.
GlPresenter::ClearQuad GlPresenter::MakeClearQuad(D3DCOLOR color) const {
    const float l = -1, t = -1, r = static_cast<float>(width_) + 1,
                b = static_cast<float>(height_) + 1;
    const std::uint32_t c = 0xFF000000u | color;
    return {{{l, t, 0, 1, c},
             {r, t, 0, 1, c},
             {l, b, 0, 1, c},
             {r, t, 0, 1, c},
             {r, b, 0, 1, c},
             {l, b, 0, 1, c}}};
}

void GlPresenter::WaitForRefresh() {
    const std::int64_t now = MonotonicNow();
    const std::int64_t wake = pacer_.Wake(now);
    if (wake > now) SleepUntil(wake);
}

} // namespace d3d8gl
