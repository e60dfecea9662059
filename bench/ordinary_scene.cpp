// The scene drawn the ordinary way, straight over OpenGL 3.3 core without the device: one
// vertex buffer, and glBufferSubData at offset 0 before each of the three draws. It is a
// reference for process_bench (--program build/bench/ordinary_scene): what the frame costs
// without the device's upload ring. With ROSETTE_UPLOAD=orphan, each frame starts fresh storage
// and the three uploads go to their own offsets. The window and full-screen set-up are the
// device's: hidden and borderless, then placed over the display, full screen, shown and given
// the focus (desktop full screen, as the device does in the desktop's own mode). The geometry and
// the star field are the scene's own.
#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/stand_in_window.h"
#include "platform/os/sdl_os_services.h"
#include "scene/animation.h"
#include "scene/init_point.h"
#include "scene/scene_state.h"

namespace {

using namespace rosette;

constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec4 position;
layout(location = 1) in vec4 color;
uniform vec2 viewport;
out vec4 vertexColor;
void main() {
    vec2 ndc = (2.0 * position.xy + 1.0) / viewport - 1.0;
    gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);
    vertexColor = color;
}
)";

constexpr const char* kFragmentShader = R"(#version 330 core
in vec4 vertexColor;
out vec4 fragColor;
void main() { fragColor = vertexColor; }
)";

GLuint Compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok == GL_TRUE ? shader : 0;
}

bool SetUpGl() {
    const GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (vs == 0 || fs == 0) return false;
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) return false;
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "viewport"), static_cast<float>(ScreenWidth),
                static_cast<float>(ScreenHeight));

    GLuint vertexArray = 0, buffer = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, kVertexBufferBytes, nullptr, GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, kVertexStride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, kVertexStride,
                          reinterpret_cast<const void*>(16));
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0, 0, 0, 1);
    return glGetError() == GL_NO_ERROR;
}

// One frame in the system's order; `orphan` gives each upload its own range of fresh storage.
void DrawFrame(bool orphan) {
    GLintptr next = 0;
    const auto upload = [&](const void* data, GLsizeiptr bytes) {
        const GLintptr offset = orphan ? next : 0;
        glBufferSubData(GL_ARRAY_BUFFER, offset, bytes, data);
        next += kVertexBufferBytes;
        return static_cast<GLint>(offset / kVertexStride);
    };
    glClear(GL_COLOR_BUFFER_BIT);
    if (orphan) glBufferData(GL_ARRAY_BUFFER, 3 * kVertexBufferBytes, nullptr, GL_STREAM_DRAW);
    glDrawArrays(GL_POINTS, upload(StarVertices.data(), sizeof StarVertices), kStarCount);
    SquareGeometry(static_cast<float>(CenterX), static_cast<float>(CenterY));
    glDrawArrays(GL_TRIANGLE_STRIP, upload(SquareVertices.data(), sizeof SquareVertices), 4);
    glEnable(GL_BLEND);
    RosetteGeometry();
    glDrawArrays(GL_TRIANGLES, upload(RosetteVertices.data(), sizeof RosetteVertices),
                 kRosetteVertexCount);
    glDisable(GL_BLEND);
}

int Run(SDL_Window* window) {
    SDL_DisplayMode mode{};
    SDL_Rect bounds{};
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || SDL_GetDisplayBounds(0, &bounds) != 0)
        return EXIT_FAILURE;
    ScreenWidth = mode.w;
    ScreenHeight = mode.h;
    CenterX = ScreenWidth / 2;
    CenterY = ScreenHeight / 2;
    d3d8::ComRef<d3d8::IDirect3DVertexBuffer8> noBuffer;
    InitPoint(nullptr, noBuffer); // fills the arrays; there is no device to make a buffer on

    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, mode.w, mode.h);
    SDL_SetWindowDisplayMode(window, &mode);
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr || !SetUpGl()) {
        std::fprintf(stderr, "ordinary_scene: no usable OpenGL 3.3 core context: %s\n",
                     SDL_GetError());
        return EXIT_FAILURE;
    }
    bench::ShowStandInWindow(window);

    const char* upload = std::getenv("ROSETTE_UPLOAD");
    const bool orphan = upload != nullptr && std::strcmp(upload, "orphan") == 0;
    Uint32 lastStep = SDL_GetTicks();
    while (!bench::DrainEvents()) {
        DrawFrame(orphan);
        SDL_GL_SwapWindow(window);
        if (SDL_GetTicks() - lastStep > 30) {
            AdvanceAnimation();
            lastStep = SDL_GetTicks();
        }
    }
    SDL_GL_DeleteContext(context);
    return EXIT_SUCCESS;
}

} // namespace

int main() {
    SDL_Window* window = bench::OpenStandInWindow("ordinary_scene");
    int status = EXIT_FAILURE;
    if (window != nullptr) {
        os::SdlOsServices os;
        os.ShowCursor(false);
        status = Run(window);
        SDL_DestroyWindow(window);
    }
    SDL_Quit();
    return status;
}
