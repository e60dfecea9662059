#include "platform/gl/gl_warm_up.h"

#include <malloc.h>

#include "platform/gl/screen_vertex.h"
#include "platform/os/quit_signals.h"

namespace d3d8gl {

void GlWarmUp::Start(SDL_Window* window, SDL_GLContext context, const Parts& parts) {
    if (started_ || Lent() || os::QuitSignal() != 0) return;
    started_ = true;
    if (window == nullptr) return;
    parts_ = parts;
    thread_.window = window;
    thread_.context = context;
    thread_.bound = SDL_CreateSemaphore(0);
    thread_.back = SDL_CreateSemaphore(0);
    // A context is current on one thread at a time: this one lets go of it first.
    if (thread_.bound != nullptr && thread_.back != nullptr &&
        SDL_GL_MakeCurrent(window, nullptr) == 0) {
        thread_.thread = SDL_CreateThread(&GlWarmUp::Run, "d3d8gl warm-up", this);
        // Until the thread has the context current, the window must not go away.
        if (thread_.thread != nullptr) SDL_SemWait(thread_.bound);
    }
    if (thread_.thread == nullptr || !thread_.lent) TakeBack();
}

int SDLCALL GlWarmUp::Run(void* self) {
    GlWarmUp& warmUp = *static_cast<GlWarmUp*>(self);
    Thread& t = warmUp.thread_;
    t.lent = SDL_GL_MakeCurrent(t.window, t.context) == 0;
    SDL_SemPost(t.bound);
    if (!t.lent) return 0;
    // Off the caller's thread, while the window is still being shown. The compiler goes before
    // the draws, whose code generation would otherwise add to it at the peak; the trim after
    // them gives back the code generator's free memory.
    ReleaseShaderCompiler(*warmUp.parts_.caps);
    warmUp.Draw();
    malloc_trim(0);
    SDL_SemWait(t.back);
    // Not through the window, which may be gone by now.
    SDL_GL_MakeCurrent(nullptr, nullptr);
    return 0;
}

void GlWarmUp::Draw() {
    GlPrograms& programs = *parts_.programs;
    GlDrawState& state = *parts_.state;
    GlUploadRing& ring = *parts_.ring;
    // All three corners on one spot: the triangle has no pixels.
    const ScreenVertex corners[3] = {{0, 0, 0, 1, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 1, 0}};
    const UploadRing::Slot slot = ring.Reserve(sizeof corners);
    if (!ring.Write(slot.offset, corners, sizeof corners)) return;
    const GlPrograms::Shading shading = programs.bound();
    const bool blending = state.blending();
    const GLenum src = state.srcFactor(), dest = state.destFactor();
    programs.Use(GlPrograms::Shading::kFlat);
    const auto first = static_cast<GLint>(slot.offset / kScreenVertexStride);
    state.SetBlending(false);
    glDrawArrays(GL_TRIANGLES, first, 3);
    state.SetBlending(true);
    state.SetBlendFactors(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLES, first, 3);
    state.SetBlendFactors(src, dest);
    state.SetBlending(blending);
    programs.Use(shading);
    glFlush();
}

void GlWarmUp::TakeBack() {
    if (thread_.thread != nullptr) {
        if (thread_.lent) SDL_SemPost(thread_.back);
        SDL_WaitThread(thread_.thread, nullptr);
    }
    if (thread_.bound != nullptr) SDL_DestroySemaphore(thread_.bound);
    if (thread_.back != nullptr) SDL_DestroySemaphore(thread_.back);
    thread_ = Thread{};
}

} // namespace d3d8gl
