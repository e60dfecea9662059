/*
 * Holds a table of what the kinds of GL context offer, and reads from it to choose a kind and to
 * describe the context obtained. A setting string is parsed into a choice by matching names in the
 * table, while the order to try kinds in is a list of its own. Once a context is current, ReadCaps
 * merges its kind's row with what the running driver reports. The two message functions at the end
 * share one formatter and differ in whether SDL's log gets the line too.
 */
#include "platform/gl/gl_context_kind.h"

#include <SDL.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "platform/gl/gl_api.h"

namespace d3d8gl {

namespace {

// Rows are found by their kind field, not by position, so they can be reordered freely except for
// the first, which Info falls back on. A feature that is false with a null extension stays off,
// whatever the driver offers, unless ReadCaps adds a version test for it.
constexpr ContextKindInfo kKinds[] = {
    {.kind = ContextKind::kGl33Core,
     .name = "gl33",
     .description = "OpenGL 3.3 core",
     .major = 3,
     .minor = 3,
     .es = false,
     .core = true,
     .glslVersion = "#version 330 core\n",
     .vertexArrays = true,
     .mapBufferRange = true,
     .bgraAttribute = true,
     .framebuffers = true,
     .releaseCompiler = false,
     .flatShading = true,
     .inOut = true,
     .writesPointSize = false,
     .precision = false,
     .clipControlExtension = "GL_ARB_clip_control",
     .mapBufferRangeExtension = nullptr,
     .bgraExtension = nullptr,
     .framebuffersExtension = nullptr,
     .releaseCompilerExtension = "GL_ARB_ES2_compatibility"},
    {.kind = ContextKind::kGles3,
     .name = "gles3",
     .description = "OpenGL ES 3.0",
     .major = 3,
     .minor = 0,
     .es = true,
     .core = false,
     .glslVersion = "#version 300 es\n",
     .vertexArrays = true,
     .mapBufferRange = true,
     .bgraAttribute = false,
     .framebuffers = true,
     .releaseCompiler = true,
     .flatShading = true,
     .inOut = true,
     .writesPointSize = true,
     .precision = true,
     .clipControlExtension = "GL_EXT_clip_control",
     .mapBufferRangeExtension = nullptr,
     .bgraExtension = nullptr,
     .framebuffersExtension = nullptr,
     .releaseCompilerExtension = nullptr},
    // Vertex array objects and mapped ranges come to OpenGL ES 2.0 only as extensions with
    // entry points of their own; it does without them.
    {.kind = ContextKind::kGles2,
     .name = "gles2",
     .description = "OpenGL ES 2.0",
     .major = 2,
     .minor = 0,
     .es = true,
     .core = false,
     .glslVersion = "#version 100\n",
     .vertexArrays = false,
     .mapBufferRange = false,
     .bgraAttribute = false,
     .framebuffers = true,
     .releaseCompiler = true,
     .flatShading = false,
     .inOut = false,
     .writesPointSize = true,
     .precision = true,
     .clipControlExtension = "GL_EXT_clip_control",
     .mapBufferRangeExtension = nullptr,
     .bgraExtension = nullptr,
     .framebuffersExtension = nullptr,
     .releaseCompilerExtension = nullptr},
    // Vertex arrays stay off here too: the compatibility profile's default one serves.
    {.kind = ContextKind::kGl21,
     .name = "gl21",
     .description = "OpenGL 2.1",
     .major = 2,
     .minor = 1,
     .es = false,
     .core = false,
     .glslVersion = "#version 120\n",
     .vertexArrays = false,
     .mapBufferRange = false,
     .bgraAttribute = false,
     .framebuffers = false,
     .releaseCompiler = false,
     .flatShading = false,
     .inOut = false,
     .writesPointSize = false,
     .precision = false,
     .clipControlExtension = "GL_ARB_clip_control",
     .mapBufferRangeExtension = "GL_ARB_map_buffer_range",
     .bgraExtension = "GL_ARB_vertex_array_bgra",
     .framebuffersExtension = "GL_ARB_framebuffer_object",
     .releaseCompilerExtension = "GL_ARB_ES2_compatibility"},
};

constexpr ContextKind kOrder[] = {ContextKind::kGl33Core, ContextKind::kGles3, ContextKind::kGles2,
                                  ContextKind::kGl21};

// A feature already given by version never queries the driver, and a null extension name counts as
// not offered.
bool Has(bool byVersion, const char* extension) {
    return byVersion || (extension != nullptr && gl::HasExtension(extension));
}

// The arguments can be walked only once, so the text is formatted into a buffer that both outputs
// then share. A message longer than 511 characters is cut short, not overrun.
void Line(bool problem, bool report, const char* format, std::va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    if (problem) SDL_LogError(SDL_LOG_CATEGORY_VIDEO, "d3d8gl: %s", text);
    if (report) std::fprintf(stderr, "rosette: %s\n", text);
}

} // namespace

std::span<const ContextKind> ContextOrder() {
    return kOrder;
}

// Returns a reference into the static table, valid for the whole run. A kind without a row gets
// the first one, so callers need no null check.
const ContextKindInfo& Info(ContextKind kind) {
    for (const ContextKindInfo& info : kKinds)
        if (info.kind == kind) return info;
    return kKinds[0];
}

// The context must already be current, since the version and extension queries ask the driver. On
// gl21, for instance, framebuffers is false by version and becomes true only where
// GL_ARB_framebuffer_object is reported.
ContextCaps ReadCaps(ContextKind kind) {
    const ContextKindInfo& k = Info(kind);
    ContextCaps caps;
    // Desktop OpenGL 4.5 has it without naming the extension.
    caps.clipControl = Has(!k.es && gl::IsDesktop() && gl::Version() >= 45, k.clipControlExtension);
    caps.vertexArrays = k.vertexArrays;
    caps.mapBufferRange = Has(k.mapBufferRange, k.mapBufferRangeExtension);
    caps.bgraAttribute = Has(k.bgraAttribute, k.bgraExtension);
    caps.framebuffers = Has(k.framebuffers, k.framebuffersExtension);
    // A driver may hand back a later version than the one asked for, and desktop OpenGL 4.1
    // includes the call, hence the test on the actual version.
    caps.releaseCompiler =
        Has(k.releaseCompiler || (!k.es && gl::Version() >= 41), k.releaseCompilerExtension);
    return caps;
}

std::optional<ContextKind> ParseContextKind(std::string_view name) {
    for (const ContextKindInfo& info : kKinds)
        if (name == info.name) return info.kind;
    return std::nullopt;
}

// Words may come in either order. For "gles2,report" the first comma is at 5, giving "gles2" and
// start 6; the next search finds none, so the word runs to the end at 12, and start 13 ends the
// loop.
std::optional<ContextChoice> ParseContextChoice(std::string_view all) {
    ContextChoice choice;
    if (all.empty()) return choice;
    // Running while start equals the size makes a trailing comma yield one more, empty word, so
    // "gl33," is rejected, not read as "gl33".
    for (std::size_t start = 0; start <= all.size();) {
        const std::size_t comma = std::min(all.find(',', start), all.size());
        const std::string_view word = all.substr(start, comma - start);
        start = comma + 1;
        if (word == "report") {
            // A second kind fails the test on choice.forced and falls through to the rejection
            // below, while a repeated "report" is harmless.
            choice.report = true;
        } else if (const std::optional<ContextKind> kind = ParseContextKind(word);
                   kind && !choice.forced) {
            choice.forced = kind;
        } else {
            return std::nullopt;
        }
    }
    return choice;
}

void ReportContext(bool report, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    Line(false, report, format, args);
    va_end(args);
}

void ContextProblem(bool report, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    Line(true, report, format, args);
    va_end(args);
}

} // namespace d3d8gl
