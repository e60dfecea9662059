#include "platform/gl/gl_programs.h"

#include <malloc.h>

#include "platform/gl/gl_shader.h"
#include "platform/gl/gl_shader_sources.h"

namespace d3d8gl {

bool GlPrograms::Create(ContextKind kind, const ContextCaps& caps, bool flipY, bool report) {
    kind_ = kind;
    caps_ = caps;
    flipY_ = flipY;
    report_ = report;
    shading_ = Shading::kFlat;
    if (!Ensure(Shading::kFlat)) return false;
    glUseProgram(NameOf(shading_));
    return true;
}

void GlPrograms::Destroy() {
    for (Program& p : programs_) {
        if (p.name != 0) glDeleteProgram(p.name);
        p = Program{};
    }
}

bool GlPrograms::Ensure(Shading shading) {
    Program& p = programs_[static_cast<int>(shading)];
    if (p.name != 0) return true;
    static const char* const kAttributes[] = {"position", "color", nullptr};
    p.name = BuildProgram(Info(kind_), caps_, shading == Shading::kFlat ? "flat" : "smooth",
                          flipY_ ? "#define FLIP_Y 1\n" : "#define FLIP_Y 0\n", kScreenVertexShader,
                          kScreenFragmentShader, kAttributes, report_);
    if (p.name == 0) return false;
    p.viewport = glGetUniformLocation(p.name, "viewport");
    if (viewportWidth_ > 0) {
        glUseProgram(p.name);
        glUniform2f(p.viewport, viewportWidth_, viewportHeight_);
        glUseProgram(NameOf(shading_));
    }
    return true;
}

bool GlPrograms::Prepare(Shading shading) {
    return Ensure(shading);
}

bool GlPrograms::Use(Shading shading) {
    if (shading == shading_) return true;
    if (NameOf(shading) == 0) {
        if (!Ensure(shading)) return false;
        // Linked at a draw, after the warm-up let the compiler go.
        ReleaseShaderCompiler(caps_);
    }
    shading_ = shading;
    glUseProgram(NameOf(shading));
    return true;
}

void GlPrograms::Rebind() const {
    glUseProgram(NameOf(shading_));
}

void GlPrograms::SetViewport(float width, float height) {
    viewportWidth_ = width;
    viewportHeight_ = height;
    for (const Program& p : programs_) {
        if (p.name == 0) continue;
        glUseProgram(p.name);
        glUniform2f(p.viewport, width, height);
    }
    glUseProgram(NameOf(shading_));
}

void ReleaseShaderCompiler(const ContextCaps& caps) {
    // Mesa builds its GLSL built-in functions at a context's first compile and keeps them for
    // the next one, heap held for the life of the context (docs/performance.md, Memory), while
    // every program it needs is linked by now (a later one builds them again). The trim gives
    // back the whole free pages of every malloc arena, these among them.
    if (caps.releaseCompiler) glReleaseShaderCompiler();
    malloc_trim(0);
}

} // namespace d3d8gl
