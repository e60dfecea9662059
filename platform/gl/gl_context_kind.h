// The kinds of GL context the device can draw on, the order it tries them in, and what each
// offers: the version and profile to ask SDL for, the shading language dialect, and the
// features that the kind has by its version or only through an extension. It knows nothing of
// windows or of the device; gl_context.cpp creates the kind it is handed and asks here what
// that kind can do.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace d3d8gl {

enum class ContextKind { kGl33Core, kGles3, kGles2, kGl21 };

// Best first: OpenGL 3.3 core, then OpenGL ES 3.0 (ARM boards, newer Raspberry Pis), OpenGL ES
// 2.0 (the oldest Raspberry Pis and many phones' GPUs), and last OpenGL 2.1 (old Intel GPUs,
// old virtual GPUs), whose compatibility profile promises least about what a driver does.
std::span<const ContextKind> ContextOrder();

struct ContextKindInfo {
    ContextKind kind;
    const char* name;        // as the program's switch spells it
    const char* description; // for the log
    int major, minor;        // the version asked for, and the least that is accepted
    bool es;
    bool core;               // the desktop core profile
    const char* glslVersion; // the #version line of every shader
    // By version (an extension may add it where false):
    bool vertexArrays;    // vertex array objects
    bool mapBufferRange;  // glMapBufferRange (else glBufferSubData)
    bool bgraAttribute;   // GL_BGRA as an attribute's size (else the shader swizzles)
    bool framebuffers;    // framebuffer objects with a texture to draw into
    bool releaseCompiler; // glReleaseShaderCompiler
    // By dialect:
    bool flatShading;     // the `flat` qualifier
    bool inOut;           // `in` / `out` rather than `attribute` / `varying` / gl_FragColor
    bool writesPointSize; // a point's size is the shader's gl_PointSize (else glPointSize's 1)
    bool precision;       // the fragment shader must state a float precision
    // The extensions (same entry points) that give the feature where the version does not;
    // null where none is used.
    const char* clipControlExtension;
    const char* mapBufferRangeExtension;
    const char* bgraExtension;
    const char* framebuffersExtension;
    const char* releaseCompilerExtension;
};

const ContextKindInfo& Info(ContextKind kind);

// What the current context of `kind` can do: its kind's features, and those its extensions add.
struct ContextCaps {
    bool clipControl = false;
    bool vertexArrays = false;
    bool mapBufferRange = false;
    bool bgraAttribute = false;
    bool framebuffers = false;
    bool releaseCompiler = false;
};
ContextCaps ReadCaps(ContextKind kind);

// The kind named `name` (gl33, gles3, gles2, gl21); none for anything else.
std::optional<ContextKind> ParseContextKind(std::string_view name);

// What the device tries, in order: `forced` alone, or every kind.
struct ContextChoice {
    std::optional<ContextKind> forced;
    // A line on stderr naming the kind taken (and each kind that could not be had).
    bool report = false;
};

// The switch's value: "<kind>" forces a kind, "report" (or "<kind>,report") names the one
// taken; empty is the default, every kind tried silently. None for anything else.
std::optional<ContextChoice> ParseContextChoice(std::string_view value);

// A line about the context being set up, on stderr (prefixed "rosette: ") where `report` (the
// choice asks for the report). A problem goes into SDL's log (video, error) as well.
void ReportContext(bool report, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ContextProblem(bool report, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace d3d8gl
