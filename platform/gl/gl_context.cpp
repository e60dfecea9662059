/*
 * Creates an OpenGL context for a window by trying the kinds of context in order, and keeps the
 * first that has the right version and exactly the wanted colour bits. The public Create loops
 * over the kinds, the second overload makes one context through SDL, and SetUp checks it and
 * chooses how Direct3D's top-down rows are reached. Each context holds a reference to SDL's video
 * subsystem and one to the GL library, which the destructor gives back. Afterwards MakeCurrent
 * comes before GL work, as it also takes the context back from the background warm-up.
 */
#include "platform/gl/gl_context.h"

#include <new>

namespace d3d8gl {

using namespace d3d8;

namespace {

// SDL keeps these attributes from one context to the next and reads them when a context is
// created. All of them are therefore set for each attempt, so that nothing of the previous kind
// remains.
void RequestContext(const ContextKindInfo& kind, ColorBits bits) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kind.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kind.minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, kind.es ? SDL_GL_CONTEXT_PROFILE_ES
                                                     : kind.core
                                                         ? SDL_GL_CONTEXT_PROFILE_CORE
                                                         : SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    // SDL treats these sizes as minimums: a request for 5/6/5 may be given 8/8/8. SetUp therefore
    // reads back the real sizes.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, bits.red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, bits.green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, bits.blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
}

// Whether the current context is the kind asked for: SDL may hand out a newer version of the
// same API, never an older one or another API.
bool IsKind(const ContextKindInfo& kind) {
    // Versions compare as major * 10 + minor: a request for 3.3 needs at least 33, so 4.6 (46)
    // passes and 3.2 (32) does not.
    const int version = gl::Version();
    if (gl::IsDesktop() == kind.es || version < kind.major * 10 + kind.minor) return false;
    // Only a core kind asks for the profile; the others are settled by API and version.
    if (!kind.core) return true;
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    return (profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
}

} // namespace

std::shared_ptr<GlContext> GlContext::Create(SDL_Window* window, ColorBits bits, int width,
                                             int height, const ContextChoice& choice, HRESULT* hr) {
    *hr = D3DERR_NOTAVAILABLE;
    const std::span<const ContextKind> all = ContextOrder();
    // A forced kind becomes a list of one that points into `choice`, which outlives the loop, so
    // both cases share the same code.
    const std::span<const ContextKind> kinds =
        choice.forced ? std::span<const ContextKind>(&*choice.forced, 1) : all;
    for (const ContextKind kind : kinds) {
        std::shared_ptr<GlContext> context =
            Create(window, bits, width, height, kind, choice.report, hr);
        // Running out of memory ends the search with null; after other failures the next kind is
        // tried.
        if (context != nullptr || *hr == E_OUTOFMEMORY) return context;
    }
    ReportContext(choice.report, "no context of any kind (%s)",
                  choice.forced ? "the one asked for" : "tried all");
    return nullptr;
}

std::shared_ptr<GlContext> GlContext::Create(SDL_Window* window, ColorBits bits, int width,
                                             int height, ContextKind kind, bool report,
                                             HRESULT* hr) {
    *hr = D3DERR_NOTAVAILABLE;
    // What is acquired below is released in reverse order on each failure: the video subsystem,
    // then the GL library, then the context.
    const ContextKindInfo& info = Info(kind);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    // SDL lets go of the GL library with the last GL window; the context outlives its window.
    if (SDL_GL_LoadLibrary(nullptr) != 0) {
        ContextProblem(report, "no GL library for %s: %s", info.description, SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // Has to come before SDL_GL_CreateContext, which also makes the new context current for SetUp.
    RequestContext(info, bits);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        ContextProblem(report, "no %s context: %s", info.description, SDL_GetError());
        SDL_GL_UnloadLibrary();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // From here the destructor gives back the context and both references.
    std::shared_ptr<GlContext> result(
        new (std::nothrow) GlContext(SDL_GetWindowID(window), context, kind, report));
    // No object exists whose destructor could clean up, so the context and both references are
    // given back by hand.
    if (result == nullptr) {
        SDL_GL_DeleteContext(context);
        SDL_GL_UnloadLibrary();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        *hr = E_OUTOFMEMORY;
        return nullptr;
    }
    // Returning here drops the only reference, and the destructor then releases everything; `hr`
    // holds what SetUp stored.
    if (!result->SetUp(bits, width, height, hr)) return nullptr;
    ReportContext(report, "%s context: %s, %s", info.description,
                  reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                  result->caps_.clipControl ? "clip control"
                  : result->flip_.Made()    ? "no clip control: drawn upside down and copied"
                                            : "no clip control: y flipped in the shader");
    *hr = D3D_OK;
    return result;
}

// Takes over the context and the two SDL references but does no GL work, which is left to SetUp
// because that can fail and say so.
GlContext::GlContext(std::uint32_t windowId, SDL_GLContext context, ContextKind kind, bool report)
    : windowId_(windowId), context_(context), kind_(kind), report_(report) {}

// Needs the new context current. A false return may leave some objects made, which the destructor
// deletes.
bool GlContext::SetUp(ColorBits bits, int width, int height, HRESULT* hr) {
    *hr = D3DERR_NOTAVAILABLE;
    if (!gl::Load()) return false;
    const ContextKindInfo& kind = Info(kind_);
    // What went wrong before the context was handed over is not the set-up's to report.
    gl::ClearErrors();
    if (!IsKind(kind)) {
        ContextProblem(report_, "asked for %s, given %s", kind.description,
                       reinterpret_cast<const char*>(glGetString(GL_VERSION)));
        return false;
    }
    // Asked while the window's own framebuffer is still bound; making the flip target further down
    // binds another one.
    const gl::FramebufferBits buffer =
        gl::ColorBitsOf(kind.core, GL_DRAW_FRAMEBUFFER, GL_BACK_LEFT);
    alphaBits_ = buffer.alpha;
    if (buffer.red != bits.red || buffer.green != bits.green || buffer.blue != bits.blue ||
        alphaBits_ < 0) {
        ContextProblem(report_, "%s: colour buffer is %d/%d/%d bits, the format needs %d/%d/%d",
                       kind.description, buffer.red, buffer.green, buffer.blue, bits.red,
                       bits.green, bits.blue);
        return false;
    }
    // Stored only once the colour buffer is known to have exactly these sizes.
    bits_ = bits;

    caps_ = ReadCaps(kind_);
    // Three ways to reach Direct3D's row order, best first: clip control, drawing into a texture
    // that is copied turned over, and flipping y in the vertex shader. Each is used only where
    // those before it cannot be.
    if (caps_.clipControl && kind.es) {
        glClipControlEXT(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    } else if (caps_.clipControl) {
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    } else if (flip_.Create(kind, caps_, bits, width, height, report_)) {
        // Draws now land in the texture, so its alpha bits count and not the window's: a 5/5/5
        // window may have none while its texture has one.
        alphaBits_ = flip_.alphaBits();
    } else {
        ContextProblem(report_, "no glClipControl and no texture to draw into; y is flipped in the "
                                "shader, so edges that fall on pixel centres may move by one row");
    }
    // True only in the third case; it selects the shader variant and the front-face order below.
    const bool flipY = !caps_.clipControl && !flip_.Made();
    if (!programs_.Create(kind_, caps_, flipY, report_)) return false;

    // Direct3D's default culling drops triangles that run counter-clockwise on screen; with
    // the upper-left origin GL sees those as clockwise, i.e. back faces, as it does in the flip
    // target's rows; y flipped in the shader turns them round.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(flipY ? GL_CW : GL_CCW);
    glDisable(GL_DITHER);
    glDisable(GL_DEPTH_TEST);
    // Comes after the choice above, since alphaBits_ may have been replaced by the flip target's.
    state_.SetUp(alphaBits_ > 0);
    ring_.Create(caps_);

    // One test for all GL calls since the errors were last cleared, so an error in any of these
    // steps rejects the context.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        ContextProblem(report_, "%s: GL error 0x%x while setting up", kind.description, error);
        return false;
    }
    *hr = D3D_OK;
    return true;
}

GlContext::~GlContext() {
    // The objects go with the context; delete them first only while it can be made current.
    if (MakeCurrent()) {
        if (flip_.Made()) flip_.Destroy();
        ring_.Destroy();
        programs_.Destroy();
    }
    // The context goes before the library it came from, and the library before the video
    // subsystem. This runs even when the context could not be made current.
    SDL_GL_DeleteContext(context_);
    SDL_GL_UnloadLibrary();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// False when the window is gone, or SDL refuses, and the context is not already current.
bool GlContext::MakeCurrent() {
    // First of all, because a GL context can be current on only one thread at a time.
    if (warmUp_.Lent()) warmUp_.TakeBack();
    // An already current context needs no window, so this succeeds even after the window is gone.
    if (SDL_GL_GetCurrentContext() == context_) return true;
    SDL_Window* window = Window();
    return window != nullptr && SDL_GL_MakeCurrent(window, context_) == 0;
}

// On false the draw state has not been touched.
bool GlContext::ResetForDevice() {
    if (!MakeCurrent()) return false;
    state_.Reset();
    return true;
}

// The warm-up gets pointers to this object's own members, so they have to stay alive until the
// context is taken back. The destructor ensures this by calling MakeCurrent before it destroys any
// of them.
void GlContext::WarmUpInBackground() {
    warmUp_.Start(Window(), context_, {&caps_, &programs_, &state_, &ring_});
}

} // namespace d3d8gl
