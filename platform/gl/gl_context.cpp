#include "platform/gl/gl_context.h"

#include "platform/gl/gl_shader.h"
#include "platform/os/quit_signals.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <string>

namespace d3d8gl {

using namespace d3d8;

namespace {

// Each buffer gets at least this many full uploads per pass through the ring: for the program's
// three uploads a frame (a whole 10020-byte buffer each), two frames and a third (69 KiB). Kept
// small: each start-over allocates fresh storage, which llvmpipe fills with zeros, while the old
// one lives on until its draws are done. The zeros per upload are the same for any size, but a
// larger ring keeps more storage alive (16 uploads cost 0.45 MiB more at the peak).
constexpr std::uint32_t kUploadsPerRing = 7;
constexpr std::uint32_t kMinRingBytes = 16u << 10;

// Direct3D's screen space: pixel centres at integer coordinates, y down. With the clip origin
// at the upper left, x_clip = (2x + 1) / W - 1 and y_clip = (2y + 1) / H - 1 put a vertex at
// (x, y) on the centre of pixel (x, y), and edges through pixel centres follow Direct3D's
// top-left rule. Without it, y is flipped here instead (FLIP_Y), which moves such edges by
// one row. There is no depth buffer: z only decides near and far clipping, which
// pre-transformed vertices do not get, so every vertex is put at z = 0 (inside for any w the
// side planes keep). The colour's bytes are B, G, R, A in memory: read as BGRA where the
// context can, swizzled here where it cannot. One source serves every dialect; the header
// defines what differs.
constexpr const char* kVertexShader = R"(
ATTRIBUTE vec4 position; // x, y, z, rhw
ATTRIBUTE vec4 color;
uniform vec2 viewport;
VARYING vec4 vertexColor;
void main() {
    vec2 ndc = (2.0 * position.xy + 1.0) / viewport - 1.0;
#if FLIP_Y
    ndc.y = -ndc.y;
#endif
    float w = 1.0 / position.w;
    gl_Position = vec4(ndc * w, 0.0, w);
    vertexColor = COLOR(color);
#if POINT_SIZE
    gl_PointSize = 1.0;
#endif
}
)";

// The clamp changes no colour (bytes read as 0..1). It keeps llvmpipe from building a scanline
// version of every shader variant besides the block one: that takes a third of the compiling
// before the first frame and makes no frame faster here.
constexpr const char* kFragmentShader = R"(
VARYING vec4 vertexColor;
void main() { FRAG_COLOR = clamp(vertexColor, 0.0, 1.0); }
)";

GLuint Link(const ContextKindInfo& kind, const ContextCaps& caps, GlContext::Shading shading,
            bool flipY) {
    static const char* const kAttributes[] = {"position", "color", nullptr};
    return BuildProgram(kind, caps, shading == GlContext::Shading::kFlat ? "flat" : "smooth",
                        flipY ? "#define FLIP_Y 1\n" : "#define FLIP_Y 0\n", kVertexShader,
                        kFragmentShader, kAttributes);
}

void RequestContext(const ContextKindInfo& kind, ColorBits bits) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kind.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kind.minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, kind.es ? SDL_GL_CONTEXT_PROFILE_ES
                                                     : kind.core
                                                         ? SDL_GL_CONTEXT_PROFILE_CORE
                                                         : SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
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
    const int version = gl::Version();
    if (gl::IsDesktop() == kind.es || version < kind.major * 10 + kind.minor) return false;
    if (!kind.core) return true;
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    return (profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
}

} // namespace

void GlContext::SetVertexLayout() const {
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, UploadRing::kAlignment, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, caps_.bgraAttribute ? GL_BGRA : 4, GL_UNSIGNED_BYTE, GL_TRUE,
                          UploadRing::kAlignment, reinterpret_cast<const void*>(16));
}

GLuint GlContext::MakeVertexArray(GLuint buffer) const {
    if (!caps_.vertexArrays) return 0;
    GLuint array = 0;
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    SetVertexLayout();
    BindRing();
    return array;
}

void GlContext::BindVertices(GLuint buffer, GLuint vertexArray) const {
    if (caps_.vertexArrays) glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    if (!caps_.vertexArrays) SetVertexLayout();
}

void GlContext::BindRing() const {
    BindVertices(ringBuffer_, vertexArray_);
}

std::shared_ptr<GlContext> GlContext::Create(SDL_Window* window, ColorBits bits, int width,
                                             int height, HRESULT* hr) {
    *hr = D3DERR_NOTAVAILABLE;
    const ContextChoice& choice = CurrentContextChoice();
    const std::span<const ContextKind> all = ContextOrder();
    const std::span<const ContextKind> kinds =
        choice.forced ? std::span<const ContextKind>(&*choice.forced, 1) : all;
    for (const ContextKind kind : kinds) {
        std::shared_ptr<GlContext> context = Create(window, bits, width, height, kind, hr);
        if (context != nullptr || *hr == E_OUTOFMEMORY) return context;
    }
    ReportContext("no context of any kind (%s)", choice.forced ? "the one asked for" : "tried all");
    return nullptr;
}

std::shared_ptr<GlContext> GlContext::Create(SDL_Window* window, ColorBits bits, int width,
                                             int height, ContextKind kind, HRESULT* hr) {
    *hr = D3DERR_NOTAVAILABLE;
    const ContextKindInfo& info = Info(kind);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    // SDL lets go of the GL library with the last GL window; the context outlives its window.
    if (SDL_GL_LoadLibrary(nullptr) != 0) {
        ContextProblem("no GL library for %s: %s", info.description, SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    RequestContext(info, bits);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        ContextProblem("no %s context: %s", info.description, SDL_GetError());
        SDL_GL_UnloadLibrary();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // From here the destructor gives back the context and both references.
    std::shared_ptr<GlContext> result(new (std::nothrow)
                                          GlContext(SDL_GetWindowID(window), context, kind));
    if (result == nullptr) {
        SDL_GL_DeleteContext(context);
        SDL_GL_UnloadLibrary();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        *hr = E_OUTOFMEMORY;
        return nullptr;
    }
    if (!result->SetUp(bits, width, height, hr)) return nullptr;
    ReportContext("%s context: %s, %s", info.description,
                  reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                  result->clipControl_   ? "clip control"
                  : result->flip_.Made() ? "no clip control: drawn upside down and copied"
                                         : "no clip control: y flipped in the shader");
    *hr = D3D_OK;
    return result;
}

GlContext::GlContext(std::uint32_t windowId, SDL_GLContext context, ContextKind kind)
    : windowId_(windowId), context_(context), kind_(kind), ring_(kMinRingBytes) {}

bool GlContext::SetUp(ColorBits bits, int width, int height, HRESULT* hr) {
    *hr = D3DERR_NOTAVAILABLE;
    if (!gl::Load()) return false;
    const ContextKindInfo& kind = Info(kind_);
    // What went wrong before the context was handed over is not the set-up's to report.
    gl::ClearErrors();
    if (!IsKind(kind)) {
        ContextProblem("asked for %s, given %s", kind.description,
                       reinterpret_cast<const char*>(glGetString(GL_VERSION)));
        return false;
    }
    const gl::FramebufferBits buffer =
        gl::ColorBitsOf(kind.core, GL_DRAW_FRAMEBUFFER, GL_BACK_LEFT);
    alphaBits_ = buffer.alpha;
    if (buffer.red != bits.red || buffer.green != bits.green || buffer.blue != bits.blue ||
        alphaBits_ < 0) {
        ContextProblem("%s: colour buffer is %d/%d/%d bits, the format needs %d/%d/%d",
                       kind.description, buffer.red, buffer.green, buffer.blue, bits.red,
                       bits.green, bits.blue);
        return false;
    }
    bits_ = bits;

    caps_ = ReadCaps(kind_);
    clipControl_ = caps_.clipControl;
    if (clipControl_ && kind.es) {
        glClipControlEXT(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    } else if (clipControl_) {
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    } else if (flip_.Create(kind, caps_, bits, width, height)) {
        alphaBits_ = flip_.AlphaBits();
    } else {
        ContextProblem("no glClipControl and no texture to draw into; y is flipped in the "
                       "shader, so edges that fall on pixel centres may move by one row");
    }
    flipY_ = !clipControl_ && !flip_.Made();
    // Every draw of the program is one colour; the smooth program is linked at the first draw
    // that needs it (each program costs the driver memory, and its first draw a compile).
    shading_ = Shading::kFlat;
    if (!EnsureProgram(Shading::kFlat)) return false;
    glUseProgram(programs_[static_cast<int>(shading_)].name);

    // Direct3D's default culling drops triangles that run counter-clockwise on screen; with
    // the upper-left origin GL sees those as clockwise, i.e. back faces, as it does in the flip
    // target's rows; y flipped in the shader turns them round.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(flipY_ ? GL_CW : GL_CCW);
    glDisable(GL_DITHER);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    // Direct3D's X formats read back an alpha of one; keep any alpha bits the buffer has at one.
    if (alphaBits_ > 0) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);

    glGenBuffers(1, &ringBuffer_);
    vertexArray_ = MakeVertexArray(ringBuffer_);
    BindRing();
    glBufferData(GL_ARRAY_BUFFER, ring_.capacity(), nullptr, GL_STREAM_DRAW);

    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        ContextProblem("%s: GL error 0x%x while setting up", kind.description, error);
        return false;
    }
    *hr = D3D_OK;
    return true;
}

GlContext::~GlContext() {
    // The objects go with the context; delete them first only while it can be made current.
    if (MakeCurrent()) {
        if (flip_.Made()) flip_.Destroy();
        glDeleteBuffers(1, &ringBuffer_);
        if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
        for (const Program& p : programs_)
            if (p.name != 0) glDeleteProgram(p.name);
    }
    SDL_GL_DeleteContext(context_);
    SDL_GL_UnloadLibrary();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool GlContext::MakeCurrent() {
    if (warmUp_.thread != nullptr) TakeBackFromWarmUp();
    if (SDL_GL_GetCurrentContext() == context_) return true;
    SDL_Window* window = Window();
    return window != nullptr && SDL_GL_MakeCurrent(window, context_) == 0;
}

bool GlContext::ResetForDevice() {
    if (!MakeCurrent()) return false;
    SetBlending(false);
    SetBlendFactors(GL_ONE, GL_ZERO);
    return true;
}

void GlContext::WarmUpInBackground() {
    // Ending: nothing will be drawn, and the release would have to wait for the compiling.
    if (warmedUp_ || warmUp_.thread != nullptr || os::QuitSignal() != 0) return;
    warmedUp_ = true;
    warmUp_.window = Window();
    if (warmUp_.window == nullptr) return;
    warmUp_.bound = SDL_CreateSemaphore(0);
    warmUp_.back = SDL_CreateSemaphore(0);
    // A context is current on one thread at a time: this one lets go of it first.
    if (warmUp_.bound != nullptr && warmUp_.back != nullptr &&
        SDL_GL_MakeCurrent(warmUp_.window, nullptr) == 0) {
        warmUp_.thread = SDL_CreateThread(&GlContext::WarmUp, "d3d8gl warm-up", this);
        // Until the thread has the context current, the window must not go away.
        if (warmUp_.thread != nullptr) SDL_SemWait(warmUp_.bound);
    }
    if (warmUp_.thread == nullptr || !warmUp_.lent) TakeBackFromWarmUp();
}

int SDLCALL GlContext::WarmUp(void* self) {
    GlContext& context = *static_cast<GlContext*>(self);
    WarmUpThread& w = context.warmUp_;
    w.lent = SDL_GL_MakeCurrent(w.window, context.context_) == 0;
    SDL_SemPost(w.bound);
    if (!w.lent) return 0;
    // Off the caller's thread, while the window is still being shown. The compiler goes before
    // the draws, whose code generation would otherwise add to it at the peak; the trim after
    // them gives back the code generator's free memory.
    context.ReleaseCompiler();
    context.DrawWarmUp();
    malloc_trim(0);
    SDL_SemWait(w.back);
    // Not through the window, which may be gone by now.
    SDL_GL_MakeCurrent(nullptr, nullptr);
    return 0;
}

void GlContext::DrawWarmUp() {
    struct Vertex {
        float x, y, z, rhw;
        std::uint32_t color;
    };
    static_assert(sizeof(Vertex) == UploadRing::kAlignment);
    // All three corners on one spot: the triangle has no pixels.
    const Vertex corners[3] = {{0, 0, 0, 1, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 1, 0}};
    const UploadRing::Slot slot = Reserve(sizeof corners);
    if (!Write(slot.offset, corners, sizeof corners)) return;
    const Shading shading = shading_;
    const bool blending = blending_;
    const GLenum src = srcFactor_, dest = destFactor_;
    UseShading(Shading::kFlat);
    const auto first = static_cast<GLint>(slot.offset / UploadRing::kAlignment);
    SetBlending(false);
    glDrawArrays(GL_TRIANGLES, first, 3);
    SetBlending(true);
    SetBlendFactors(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLES, first, 3);
    SetBlendFactors(src, dest);
    SetBlending(blending);
    UseShading(shading);
    glFlush();
}

void GlContext::TakeBackFromWarmUp() {
    if (warmUp_.thread != nullptr) {
        if (warmUp_.lent) SDL_SemPost(warmUp_.back);
        SDL_WaitThread(warmUp_.thread, nullptr);
    }
    if (warmUp_.bound != nullptr) SDL_DestroySemaphore(warmUp_.bound);
    if (warmUp_.back != nullptr) SDL_DestroySemaphore(warmUp_.back);
    warmUp_ = WarmUpThread{};
}

bool GlContext::EnsureProgram(Shading shading) {
    Program& p = programs_[static_cast<int>(shading)];
    if (p.name != 0) return true;
    p.name = Link(Info(kind_), caps_, shading, flipY_);
    if (p.name == 0) return false;
    p.viewport = glGetUniformLocation(p.name, "viewport");
    if (viewportWidth_ > 0) {
        glUseProgram(p.name);
        glUniform2f(p.viewport, viewportWidth_, viewportHeight_);
        glUseProgram(programs_[static_cast<int>(shading_)].name);
    }
    return true;
}

void GlContext::ReleaseCompiler() {
    // Mesa builds its GLSL built-in functions at a context's first compile and keeps them for
    // the next one: 6.6 MiB of heap, held for the life of the context, while every program it
    // needs is linked by now (a later one builds them again). The trim gives back the whole
    // free pages of every malloc arena, these among them.
    if (caps_.releaseCompiler) glReleaseShaderCompiler();
    malloc_trim(0);
}

void GlContext::CopyToWindow(std::span<const PixelRect> rects, std::optional<D3DCOLOR> clearFirst) {
    const bool blending = blending_;
    SetBlending(false);
    glDisable(GL_CULL_FACE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (clearFirst) {
        const D3DCOLOR c = *clearFirst;
        glClearColor(static_cast<float>((c >> 16) & 0xFF) / 255.0f,
                     static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                     static_cast<float>(c & 0xFF) / 255.0f, 1.0f);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT);
        if (alphaBits_ > 0) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    }
    flip_.CopyTo(rects);
    glBindFramebuffer(GL_FRAMEBUFFER, flip_.Framebuffer());
    glEnable(GL_CULL_FACE);
    SetBlending(blending);
    glUseProgram(programs_[static_cast<int>(shading_)].name);
    BindRing();
}

void GlContext::SetViewport(float width, float height) {
    viewportWidth_ = width;
    viewportHeight_ = height;
    for (const Program& p : programs_) {
        if (p.name == 0) continue;
        glUseProgram(p.name);
        glUniform2f(p.viewport, width, height);
    }
    glUseProgram(programs_[static_cast<int>(shading_)].name);
}

bool GlContext::PrepareShading(Shading shading) {
    return EnsureProgram(shading);
}

bool GlContext::UseShading(Shading shading) {
    if (shading == shading_) return true;
    if (programs_[static_cast<int>(shading)].name == 0) {
        if (!EnsureProgram(shading)) return false;
        // Linked at a draw, after the warm-up let the compiler go.
        ReleaseCompiler();
    }
    shading_ = shading;
    glUseProgram(programs_[static_cast<int>(shading)].name);
    return true;
}

void GlContext::SetBlending(bool enabled) {
    if (enabled == blending_) return;
    blending_ = enabled;
    if (enabled)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
}

void GlContext::SetBlendFactors(GLenum src, GLenum dest) {
    if (src == srcFactor_ && dest == destFactor_) return;
    srcFactor_ = src;
    destFactor_ = dest;
    glBlendFunc(src, dest);
}

UploadRing::Slot GlContext::Reserve(std::uint32_t bytes) {
    const UploadRing::Slot slot = ring_.Reserve(bytes);
    // Orphaning: draws already issued keep the old storage; later ones see the new.
    if (slot.orphan) glBufferData(GL_ARRAY_BUFFER, ring_.capacity(), nullptr, GL_STREAM_DRAW);
    return slot;
}

bool GlContext::Write(std::uint32_t offset, const void* data, std::uint32_t bytes) {
    if (bytes == 0) return true;
    if (!caps_.mapBufferRange) {
        glBufferSubData(GL_ARRAY_BUFFER, offset, bytes, data);
        return true;
    }
    void* target = glMapBufferRange(GL_ARRAY_BUFFER, offset, bytes,
                                    GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT |
                                        GL_MAP_UNSYNCHRONIZED_BIT);
    if (target == nullptr) return false;
    std::memcpy(target, data, bytes);
    return glUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
}

bool GlContext::EnsureCapacity(std::uint32_t bufferBytes) {
    const std::uint64_t wanted =
        static_cast<std::uint64_t>(UploadRing::RoundUp(bufferBytes)) * kUploadsPerRing;
    if (wanted <= ring_.capacity()) return true;
    if (wanted > 0x7FFFFFFFu || !MakeCurrent()) return false;
    gl::ClearErrors();
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(wanted), nullptr, GL_STREAM_DRAW);
    if (glGetError() != GL_NO_ERROR) {
        glBufferData(GL_ARRAY_BUFFER, ring_.capacity(), nullptr, GL_STREAM_DRAW);
        ring_.Resize(ring_.capacity());
        return false;
    }
    ring_.Resize(static_cast<std::uint32_t>(wanted));
    return true;
}

} // namespace d3d8gl
