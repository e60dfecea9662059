// llvmpipe compiles the code for a state at the first draw in it, which would hold up the first
// frame by tens of milliseconds. The warm-up draws, on a thread of its own, a triangle with no
// area in each state a first frame usually needs (one colour, opaque or alpha-blended), while
// the caller goes on with work that needs no GL, such as showing the window. The context is lent
// to that thread until TakeBack, which waits for it; every X call of the thread happens while
// the caller waits. Nothing is drawn, and the state is left as it was.
#pragma once

#include <SDL.h>

#include "platform/gl/gl_context_kind.h"
#include "platform/gl/gl_draw_state.h"
#include "platform/gl/gl_programs.h"
#include "platform/gl/gl_upload_ring.h"

namespace d3d8gl {

class GlWarmUp {
  public:
    // What the thread draws with: the context's own parts, which the caller leaves alone until
    // TakeBack.
    struct Parts {
        const ContextCaps* caps;
        GlPrograms* programs;
        GlDrawState* state;
        GlUploadRing* ring;
    };

    GlWarmUp() = default;
    GlWarmUp(const GlWarmUp&) = delete;
    GlWarmUp& operator=(const GlWarmUp&) = delete;
    ~GlWarmUp() { TakeBack(); }

    // Once per object: lends `context`, current on this thread, to the warm-up's thread, and
    // returns once that thread has it current (or could not make it so, when it is taken back
    // at once). Not while the process is ending: nothing will be drawn, and the release would
    // have to wait for the compiling.
    void Start(SDL_Window* window, SDL_GLContext context, const Parts& parts);
    // Whether the context is lent now.
    bool Lent() const { return thread_.thread != nullptr; }
    // Waits for the thread to give the context back; the caller makes it current again.
    void TakeBack();

  private:
    static int SDLCALL Run(void* self);
    void Draw();

    // The thread while it holds the context; `bound` is posted once it has made the context
    // current (`lent` tells whether it could), `back` tells it to give it up again.
    struct Thread {
        SDL_Window* window = nullptr;
        SDL_GLContext context = nullptr;
        SDL_Thread* thread = nullptr;
        SDL_sem* bound = nullptr;
        SDL_sem* back = nullptr;
        bool lent = false;
    };
    Thread thread_;
    Parts parts_{};
    bool started_ = false;
};

} // namespace d3d8gl
