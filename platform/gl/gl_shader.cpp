/*
 * Turns two dialect-neutral shader bodies into one linked GL program. Each stage gets its own
 * generated header, is compiled with its body, and the program is linked only if both stages
 * compiled. Zero means failure at each step, so a caller needs to test just the returned id, which
 * it then owns. The context described by `kind` must be current throughout.
 */
#include "platform/gl/gl_shader.h"

#include <string>

namespace d3d8gl {

namespace {

std::string Header(const ContextKindInfo& kind, const ContextCaps& caps, GLenum stage,
                   const char* shading, const char* defines) {
    // Without qualifiers the smooth one serves: a draw shaded flat has one colour.
    const std::string qualifier =
        kind.flatShading && *shading != '\0' ? std::string(shading) + " " : std::string();
    const bool vertex = stage == GL_VERTEX_SHADER;
    // GLSL wants #version ahead of everything but comments and blank space, so the kind's string
    // has to start the header.
    std::string h = kind.glslVersion;
    h += kind.inOut ? "#define ATTRIBUTE in\n" : "#define ATTRIBUTE attribute\n";
    h += "#define VARYING ";
    // With "flat" and a kind that has qualifiers, VARYING becomes "flat out" in the vertex stage
    // and "flat in" in the fragment stage.
    h += kind.inOut ? qualifier + (vertex ? "out" : "in") : std::string("varying");
    h += kind.inOut ? "\n#define TEXTURE2D texture\n" : "\n#define TEXTURE2D texture2D\n";
    h += caps.bgraAttribute ? "#define COLOR(c) c\n" : "#define COLOR(c) c.bgra\n";
    h += kind.writesPointSize ? "#define POINT_SIZE 1\n" : "#define POINT_SIZE 0\n";
    h += defines;
    if (vertex) return h;
    // Fragment shaders of OpenGL ES must state a precision; highp where it is there.
    if (kind.precision)
        h += "#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\n"
             "precision mediump float;\n#endif\n";
    // Has to follow the precision statement, since a float output in an ES fragment shader needs a
    // default precision.
    h += kind.inOut ? "out vec4 fragColor;\n#define FRAG_COLOR fragColor\n"
                    : "#define FRAG_COLOR gl_FragColor\n";
    return h;
}

GLuint Compile(GLenum type, const std::string& header, const char* body, bool report) {
    const GLuint shader = glCreateShader(type);
    const char* sources[] = {header.c_str(), body};
    glShaderSource(shader, 2, sources, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    char log[512] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    ContextProblem(report, "shader does not compile: %s", log);
    glDeleteShader(shader);
    return 0;
}

} // namespace

GLuint BuildProgram(const ContextKindInfo& kind, const ContextCaps& caps, const char* shading,
                    const char* defines, const char* vertexSource, const char* fragmentSource,
                    const char* const* attributes, bool report) {
    const GLuint vs =
        Compile(GL_VERTEX_SHADER, Header(kind, caps, GL_VERTEX_SHADER, shading, defines),
                vertexSource, report);
    // Compiled even when the vertex shader failed, so one run reports the errors of both.
    const GLuint fs =
        Compile(GL_FRAGMENT_SHADER, Header(kind, caps, GL_FRAGMENT_SHADER, shading, defines),
                fragmentSource, report);
    GLuint program = 0;
    if (vs != 0 && fs != 0) {
        program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        // Locations take effect at the next link, so they must be bound before it.
        for (GLuint i = 0; attributes[i] != nullptr; ++i)
            glBindAttribLocation(program, i, attributes[i]);
        glLinkProgram(program);
        GLint ok = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (ok != GL_TRUE) {
            ContextProblem(report, "shader program does not link");
            glDeleteProgram(program);
            program = 0;
        }
    }
    // Shaders attached to a live program are only marked for deletion and go with it.
    if (vs != 0) glDeleteShader(vs);
    if (fs != 0) glDeleteShader(fs);
    return program;
}

} // namespace d3d8gl
