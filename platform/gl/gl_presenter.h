// How a device's frames reach the screen, one per display refresh. On the plain path each
// command goes to GL at once and Present swaps. On a software rasteriser on X11 that can copy
// part of its back buffer to the window (GLX_MESA_copy_sub_buffer), the frame is recorded from
// Clear to Present instead, compared with the frame on screen, and only the rectangles where
// the two can differ are drawn again (under a scissor: the back buffer keeps the rest) and
// copied; a frame like the one shown draws and copies nothing, and an expose is repainted from
// the back buffer when it comes, frame or no frame. Where the swap does not wait for the
// display, Present waits for the next refresh itself, unless vblank_mode=0 is set.
// Needs a context that is current whenever the device calls in; the device outlives it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/gl/frame_record.h"
#include "platform/gl/gl_context.h"
#include "platform/gl/present_pacer.h"

namespace d3d8gl {

class GlVertexBuffer;

// Read from the environment by the entry point: D3D8GL_PRESENT=swap keeps the plain swap of
// every whole frame also where a recording path could be taken. Every later presenter of the
// process follows it.
void SetPlainSwapForced(bool forced);
bool PlainSwapForced();

class GlPresenter {
  public:
    // What has been presented.
    struct Counts {
        std::uint64_t presents = 0;
        std::uint64_t changed = 0; // frames whose picture differs from the one shown
        std::uint64_t full = 0;    // frames drawn and shown whole
        std::uint64_t pixels = 0;  // pixels copied to the window (on the damage path)
    };

    // `context` is current. `waitForRefresh`: the presentation interval asks for one frame
    // per display refresh (not D3DPRESENT_INTERVAL_IMMEDIATE).
    GlPresenter(GlContext& context, d3d8::UINT width, d3d8::UINT height, bool waitForRefresh);
    ~GlPresenter();
    GlPresenter(const GlPresenter&) = delete;
    GlPresenter& operator=(const GlPresenter&) = delete;

    // The device's commands, already checked, with the context current.
    void Clear(d3d8::D3DCOLOR color);
    // `oneColor`: all `vertices` from `first` have one colour. False when the vertices cannot
    // be uploaded or recorded.
    bool Draw(GlVertexBuffer& stream, GLenum mode, d3d8::UINT first, d3d8::UINT vertices,
              bool oneColor);
    void Present();

    // How frames reach the window: swapped as drawn (the plain path); recorded, and only their
    // changes drawn and copied (X11); recorded, and swapped only when they change (Wayland).
    enum class Path { kSwap, kCopyChanges, kSwapChanges };
    Path path() const { return path_; }
    bool DrawsChangesOnly() const { return path_ == Path::kCopyChanges; }
    // Whether Present waits for the refresh itself.
    bool PacesItself() const { return pacing_; }
    const Counts& counts() const { return counts_; }

  private:
    struct X11Target;
    // A benchmark's preloaded library may define d3d8gl_present_hook, to see the presents that
    // do not swap: it is called with `show`, which copies the frame's changes to the window.
    using PresentHook = void (*)(void (*show)(void*), void* presenter, int changed);

    struct QuadVertex {
        float x, y, z, rhw;
        std::uint32_t color;
    };
    struct ClearQuad {
        QuadVertex v[6];
    };
    static_assert(sizeof(ClearQuad) == 6 * FrameRecord::kStride);

    static int SDLCALL WatchWindow(void* self, SDL_Event* event);
    static void Show(void* self);
    void ClearTarget(d3d8::D3DCOLOR color);
    void CopyFlipped(bool whole);
    Path ChoosePath();
    bool Records() const { return path_ != Path::kSwap; }
    bool ExposesQueued() const;
    bool Repaint();
    void ReadBufferSize();
    void Replay(const FrameRecord& frame);
    ClearQuad MakeClearQuad(d3d8::D3DCOLOR color) const;
    void WaitForRefresh();

    GlContext& context_;
    int width_;
    int height_;
    Path path_ = Path::kSwap;
    bool pacing_ = false;
    PresentPacer pacer_;
    Counts counts_;
    PresentHook hook_ = nullptr;
    SDL_threadID owner_; // the thread that presents

    // The damage path: where frames are copied to, the frame being recorded and the one on
    // screen, and the vertex array and buffer that a recorded frame is drawn from.
    std::unique_ptr<X11Target> target_;
    FrameRecord frame_;
    FrameRecord shown_;
    // Set from SDL's event watch when the window's pixels may be gone or moved.
    std::atomic<bool> windowChanged_{true};
    // The driver takes a new window size only from a swap, which the next frame makes first.
    // The first frame makes one too: the driver may have read the window's size before the
    // window manager gave it the screen's, and SDL told of that before the presenter was there
    // to see it (on cage's Xwayland under load, 1 start in 13: every copy of the frame reached
    // beyond the driver's buffer, an X error, and nothing was ever shown).
    std::atomic<bool> windowResized_{true};
    bool takeSize_ = false;
    int bufferWidth_ = -1, bufferHeight_ = -1; // the driver's buffer, read after that swap
    const FrameRecord* showing_ = &frame_; // what Show draws after that swap
    std::vector<PixelRect> damage_;
    bool wholeWindow_ = false; // the whole buffer drawn: the copy is the window's size
    bool damageDrawn_ = false; // and not copied yet
    GLuint vertexArray_ = 0;
    GLuint vertexBuffer_ = 0;
    bool clearByQuad_ = false;
    d3d8::D3DCOLOR lastClear_ = 0;
};

} // namespace d3d8gl
