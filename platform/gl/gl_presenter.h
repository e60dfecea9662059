// How a device's frames reach the screen, one per display refresh: the frame logic over the
// chosen path (present_path.h), its transport (on X11 sdlx11::GlxCopyTarget) and its clock
// (refresh_clock.h). On the plain path each command goes to GL at once and Present swaps. On a
// recording path the frame is recorded from Clear to Present instead and compared with the frame
// on screen; on X11 only the rectangles where the two can differ are drawn again (under a
// scissor: the back buffer keeps the rest) and copied, a frame like the one shown draws and
// copies nothing, and an expose is repainted from the back buffer when it comes, frame or no
// frame; on Wayland a changed frame is drawn whole and swapped, any other not at all.
// Needs a context that is current whenever the device calls in; the device outlives it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/gl/frame_record.h"
#include "platform/gl/gl_context.h"
#include "platform/gl/present_path.h"
#include "platform/gl/refresh_clock.h"
#include "platform/gl/screen_vertex.h"
#include "platform/gl/window_changes.h"

namespace sdlx11 {
class GlxCopyTarget;
}

namespace d3d8gl {

class GlVertexBuffer;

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
    // per display refresh (not D3DPRESENT_INTERVAL_IMMEDIATE). `plainSwap` keeps the plain path
    // also where a recording one could be taken (DeviceOptions::plainSwap). The device's picture
    // of width x height fills `drawn` pixels of the window, scaled down where that is smaller.
    GlPresenter(GlContext& context, d3d8::UINT width, d3d8::UINT height, bool waitForRefresh,
                bool plainSwap, SDL_Point drawn);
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

    using Path = PresentPath;
    Path path() const { return path_; }
    bool DrawsChangesOnly() const { return path_ == Path::kCopyChanges; }
    // Whether Present waits for the refresh itself.
    bool pacesItself() const { return clock_.pacesItself(); }
    const Counts& counts() const { return counts_; }

  private:
    // A benchmark's preloaded library may define d3d8gl_present_hook, to see the presents that
    // do not swap: it is called with `show`, which copies the frame's changes to the window
    // when called with `call`.
    using PresentHook = void (*)(void (*show)(void*), void* call, int changed);

    // What a Present or a repaint has drawn into the back buffer, for Show to put on the window.
    struct PendingShow {
        const FrameRecord* frame;          // drawn again after a swap that takes a new size
        std::span<const PixelRect> damage; // the rectangles drawn, the window's pixels
        bool wholeWindow;                  // the whole buffer drawn: the copy is the window's size
        bool takeSize;                     // a swap first, from which the driver takes the size
    };
    // The hook's `call`: a show runs once, however often the hook calls it.
    struct ShowCall {
        GlPresenter* presenter;
        std::optional<PendingShow> pending;
    };
    struct ClearQuad {
        ScreenVertex v[6];
    };

    static bool OnExpose(void* self);
    static void RunShow(void* call);
    void Show(const PendingShow& show);
    void ClearTarget(d3d8::D3DCOLOR color);
    void CopyFlipped(bool whole, std::span<const PixelRect> damage);
    Path SetUpPath(bool plainSwap);
    bool Records() const { return path_ != Path::kSwap; }
    bool ExposesQueued() const;
    bool Repaint();
    void Replay(const FrameRecord& frame, std::span<const PixelRect> damage);
    ClearQuad MakeClearQuad(d3d8::D3DCOLOR color) const;

    GlContext& context_;
    int width_; // the window's pixels drawn
    int height_;
    // The device's size, where the vertices lie.
    int pictureWidth_;
    int pictureHeight_;
    Counts counts_;
    PresentHook hook_ = nullptr;
    SDL_threadID owner_; // the thread that presents

    // The recording paths: where frames are copied to on X11, the frame being recorded and the
    // one on screen, and the vertex array and buffer that a recorded frame is drawn from.
    std::unique_ptr<sdlx11::GlxCopyTarget> target_;
    FrameRecord frame_;
    FrameRecord shown_;
    std::vector<PixelRect> damage_; // kept from frame to frame for its storage
    GLuint vertexArray_ = 0;
    GLuint vertexBuffer_ = 0;
    bool clearByQuad_ = false;
    d3d8::D3DCOLOR lastClear_ = 0;
    // Made after the members above, which SetUpPath sets.
    Path path_;
    RefreshClock clock_;
    // Last: its watch, which may repaint, starts once the rest is there and ends first.
    WindowChanges window_;
};

} // namespace d3d8gl
