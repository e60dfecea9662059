#include "platform/gl/gl_presenter.h"

#include <dlfcn.h>

#include <algorithm>
#include <new>
#include <utility>

#include "platform/gl/flip_target.h"
#include "platform/gl/gl_vertex_buffer.h"
#include "platform/x11/glx_copy_target.h"

namespace d3d8gl {

using namespace d3d8;

GlPresenter::GlPresenter(GlContext& context, UINT width, UINT height, bool waitForRefresh,
                         bool plainSwap, SDL_Point drawn)
    : context_(context), width_(drawn.x), height_(drawn.y), pictureWidth_(static_cast<int>(width)),
      pictureHeight_(static_cast<int>(height)), owner_(SDL_ThreadID()), path_(SetUpPath(plainSwap)),
      clock_(context.Window(), waitForRefresh, path_ == Path::kSwap),
      window_(context.windowId(), &GlPresenter::OnExpose, this) {}

GlPresenter::~GlPresenter() {
    // The objects go with the context when it cannot be made current any more.
    if (vertexBuffer_ != 0 && context_.MakeCurrent()) {
        if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
        glDeleteBuffers(1, &vertexBuffer_);
    }
}

// What the recording path needs besides the probes: on X11 the copy target, and a buffer of its
// own to draw recorded frames from.
GlPresenter::Path GlPresenter::SetUpPath(bool plainSwap) {
    SDL_Window* window = context_.Window();
    const Path path = ChoosePresentPath(ProbePresentPath(window, plainSwap));
    if (path == Path::kSwap) return path;
    if (path == Path::kCopyChanges) {
        target_ = sdlx11::GlxCopyTarget::Create(window);
        if (target_ == nullptr) return Path::kSwap;
    }
    hook_ = reinterpret_cast<PresentHook>(dlsym(RTLD_DEFAULT, "d3d8gl_present_hook"));
    glGenBuffers(1, &vertexBuffer_);
    vertexArray_ = context_.ring().MakeVertexArray(vertexBuffer_);
    const ColorBits bits = context_.bits();
    clearByQuad_ = bits.red == 8 && bits.green == 8 && bits.blue == 8 && !context_.HasAlpha();
    return path;
}

// An expose with another behind it in Xlib's queue waits for the last of the run.
bool GlPresenter::OnExpose(void* self) {
    auto& presenter = *static_cast<GlPresenter*>(self);
    return presenter.ExposesQueued() || presenter.Repaint();
}

bool GlPresenter::ExposesQueued() const {
    return DrawsChangesOnly() && target_->ExposesQueued();
}

// Shows the last frame again over the whole window from the back buffer, which holds it (or,
// after a resize, from its record). Only on the thread that presents, between frames.
bool GlPresenter::Repaint() {
    if (!DrawsChangesOnly() || SDL_ThreadID() != owner_ || !shown_.SelfContained() ||
        !context_.MakeCurrent())
        return false;
    const bool takeSize = window_.TakeResized();
    const PixelRect all{0, 0, width_, height_};
    Show({&shown_, {&all, 1}, true, takeSize});
    return true;
}

// Without clip control the frame is drawn in the context's flip target; what is shown is
// copied to the back buffer first. Beyond the device's picture (a window larger than the
// device) the window gets the frame's last clear, as a clear of the whole buffer leaves it.
void GlPresenter::CopyFlipped(bool whole, std::span<const PixelRect> damage) {
    if (!context_.DrawsUpsideDown()) return;
    if (!whole) {
        CopyToWindow(context_, damage, std::nullopt);
        return;
    }
    int drawableWidth = width_, drawableHeight = height_;
    if (SDL_Window* window = context_.Window()) {
        SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    }
    const PixelRect all{0, 0, width_, height_};
    const bool beyond = drawableWidth > width_ || drawableHeight > height_;
    CopyToWindow(context_, {&all, 1}, beyond ? std::optional<D3DCOLOR>(lastClear_) : std::nullopt);
}

void GlPresenter::ClearTarget(D3DCOLOR color) {
    lastClear_ = color;
    context_.state().Clear(color);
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
        if (!context_.programs().Use(oneColor ? GlPrograms::Shading::kFlat
                                              : GlPrograms::Shading::kSmooth))
            return false;
        glDrawArrays(mode, static_cast<GLint>(base + first), static_cast<GLsizei>(vertices));
        return true;
    }
    // The replay cannot fail a draw any more: the program it needs must be there now.
    if (!oneColor && !context_.programs().Prepare(GlPrograms::Shading::kSmooth)) return false;
    const GlDrawState& state = context_.state();
    FrameRecord::Op op;
    op.mode = mode;
    op.blending = state.blending();
    op.srcFactor = state.srcFactor();
    op.destFactor = state.destFactor();
    op.flat = oneColor;
    op.vertices = vertices;
    try {
        frame_.Draw(op, reinterpret_cast<const std::byte*>(stream.bytes()) +
                            std::size_t{first} * FrameRecord::kStride);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void GlPresenter::Present() {
    ++counts_.presents;
    if (!Records()) {
        CopyFlipped(true, {});
        clock_.WaitForRefresh();
        SDL_GL_SwapWindow(context_.Window());
        return;
    }

    // An EGL window takes a new size at the next buffer by itself.
    const bool takeSize = window_.TakeResized() && path_ == Path::kCopyChanges;
    const bool comparable = shown_.SelfContained() && !takeSize && frame_.SelfContained();
    FrameChange change = FrameChange::kAnywhere;
    if (comparable) {
        change = CompareFrames(shown_, frame_, pictureWidth_, pictureHeight_, &damage_);
        if (pictureWidth_ != width_ || pictureHeight_ != height_)
            for (PixelRect& r : damage_)
                r = ScaleOut(r, pictureWidth_, pictureHeight_, width_, height_);
    }
    const bool changed = change != FrameChange::kNone;
    counts_.changed += changed;
    // The window's pixels are only known to be the shown frame's if nothing happened to it.
    if (window_.TakeChanged() || !comparable) change = FrameChange::kAnywhere;
    // Without the buffer's age nothing is known of what a swap leaves in the next one.
    if (change == FrameChange::kInside && path_ == Path::kSwapChanges)
        change = FrameChange::kAnywhere;
    const bool whole = change == FrameChange::kAnywhere;
    if (whole) {
        damage_.assign(1, PixelRect{0, 0, width_, height_});
        ++counts_.full;
    }
    ShowCall call{this, std::nullopt};
    if (change != FrameChange::kNone) {
        call.pending = PendingShow{&frame_, damage_, whole, takeSize};
        if (!takeSize) Replay(frame_, damage_);
    }
    clock_.WaitForRefresh();
    if (hook_ != nullptr)
        hook_(&GlPresenter::RunShow, &call, changed ? 1 : 0);
    else
        RunShow(&call);
    shown_.swap(frame_);
    frame_.Reset();
}

void GlPresenter::RunShow(void* call) {
    auto& c = *static_cast<ShowCall*>(call);
    if (const std::optional<PendingShow> show = std::exchange(c.pending, std::nullopt))
        c.presenter->Show(*show);
}

void GlPresenter::Show(const PendingShow& show) {
    SDL_Window* window = context_.Window();
    if (path_ == Path::kSwapChanges) {
        CopyFlipped(true, show.damage);
        SDL_GL_SwapWindow(window);
        counts_.pixels += static_cast<std::uint64_t>(width_) * height_;
        return;
    }
    // The driver reads the window's size again only after a swap. That swap shows the back
    // buffer at the old size; the frame is then drawn whole at the new one and copied.
    if (show.takeSize) {
        SDL_GL_SwapWindow(window);
        Replay(*show.frame, show.damage);
    }
    CopyFlipped(show.wholeWindow, show.damage);
    if (show.takeSize) target_->ReadBufferSize();
    // SDL's size of the window may differ from the driver's buffer for a while (a window
    // manager's resize); copying beyond the buffer is an X error.
    int drawableWidth = width_, drawableHeight = height_;
    if (window != nullptr) SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    target_->LimitToBuffer(&drawableWidth, &drawableHeight);
    const auto copy = [this](int left, int bottom, int width, int height) {
        target_->Copy(left, bottom, width, height);
        counts_.pixels += static_cast<std::uint64_t>(width) * height;
    };
    // A whole frame is drawn over the whole buffer (its clears are not scissored), which may
    // be larger than the device's picture: all of it goes, so that no part of the window is
    // left as it was.
    if (show.wholeWindow) {
        if (drawableWidth > 0 && drawableHeight > 0) copy(0, 0, drawableWidth, drawableHeight);
    } else {
        for (const PixelRect& r : show.damage) {
            // GLX counts rows from the bottom, where the device's picture starts.
            const int left = std::max(r.left, 0), right = std::min(r.right, drawableWidth);
            const int bottom = std::max(height_ - r.bottom, 0);
            const int top = std::min(height_ - r.top, drawableHeight);
            if (right > left && top > bottom) copy(left, bottom, right - left, top - bottom);
        }
    }
    target_->Flush();
}

// A clear under a scissor is a quad to llvmpipe, through a shader of its own that it compiles
// at the first one, and LLVM's code and data for it stay resident (docs/performance.md,
// Presenting: one frame per refresh, only what changed). A quad of the clear colour through the
// device's flat program, opaque, gives the same bytes where the channels have 8 bits and there
// is no alpha to set, and that program and state are compiled ahead already.
void GlPresenter::Replay(const FrameRecord& frame, std::span<const PixelRect> damage) {
    GlDrawState& state = context_.state();
    GlPrograms& programs = context_.programs();
    const bool blending = state.blending();
    const GLenum src = state.srcFactor(), dest = state.destFactor();
    const bool whole = damage.size() == 1 && damage.front() == PixelRect{0, 0, width_, height_};
    const bool clearQuads = !whole && clearByQuad_;
    const auto frameBytes = static_cast<GLsizeiptr>(frame.byteCount());
    std::size_t clears = 0;
    if (clearQuads)
        for (const FrameRecord::Op& op : frame.ops())
            clears += op.kind == FrameRecord::Op::Kind::kClear;
    context_.ring().BindVertices(vertexBuffer_, vertexArray_);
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
    for (const PixelRect& r : damage) {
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
                state.SetBlending(false);
                programs.Use(GlPrograms::Shading::kFlat);
                glDrawArrays(GL_TRIANGLES, quadVertex, 6);
                quadVertex += 6;
                continue;
            }
            state.SetBlending(op.blending);
            state.SetBlendFactors(op.srcFactor, op.destFactor);
            // Both programs are there: Draw made sure of it.
            programs.Use(op.flat ? GlPrograms::Shading::kFlat : GlPrograms::Shading::kSmooth);
            glDrawArrays(op.mode, static_cast<GLint>(op.offset / FrameRecord::kStride),
                         static_cast<GLsizei>(op.vertices));
        }
    }
    if (!whole) glDisable(GL_SCISSOR_TEST);
    context_.ring().Bind();
    // The device's state is what its calls set, not what the last draw of the frame had.
    state.SetBlending(blending);
    state.SetBlendFactors(src, dest);
    // The rasteriser starts while Present waits for the refresh.
    glFlush();
}

// Two triangles, clockwise on screen, beyond every edge: the scissor keeps what is drawn.
GlPresenter::ClearQuad GlPresenter::MakeClearQuad(D3DCOLOR color) const {
    const float l = -1, t = -1, r = static_cast<float>(pictureWidth_) + 1,
                b = static_cast<float>(pictureHeight_) + 1;
    const std::uint32_t c = 0xFF000000u | color;
    return {{{l, t, 0, 1, c},
             {r, t, 0, 1, c},
             {l, b, 0, 1, c},
             {r, t, 0, 1, c},
             {r, b, 0, 1, c},
             {l, b, 0, 1, c}}};
}

} // namespace d3d8gl
