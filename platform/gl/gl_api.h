// The OpenGL entry points the device calls, looked up through SDL once per context. The program
// needs about forty functions; a general loader costs more memory than they do (its name tables
// are paged in by every lookup). Include this in place of any other GL header: the types and
// constants come from the Khronos core header, the calls go through the table under their GL
// names.
#pragma once

#include <GL/glcorearb.h>

namespace d3d8gl::gl {

#define D3D8GL_FUNCTIONS(X)                                                                        \
    X(PFNGLATTACHSHADERPROC, AttachShader)                                                         \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                                                             \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                   \
    X(PFNGLBLENDFUNCPROC, BlendFunc)                                                               \
    X(PFNGLBUFFERDATAPROC, BufferData)                                                             \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                                       \
    X(PFNGLCLEARPROC, Clear)                                                                       \
    X(PFNGLCLEARCOLORPROC, ClearColor)                                                             \
    X(PFNGLCLIPCONTROLPROC, ClipControl)                                                           \
    X(PFNGLCOLORMASKPROC, ColorMask)                                                               \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                                                       \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                       \
    X(PFNGLCREATESHADERPROC, CreateShader)                                                         \
    X(PFNGLCULLFACEPROC, CullFace)                                                                 \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                                       \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                       \
    X(PFNGLDELETESHADERPROC, DeleteShader)                                                         \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                             \
    X(PFNGLDISABLEPROC, Disable)                                                                   \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                             \
    X(PFNGLENABLEPROC, Enable)                                                                     \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                   \
    X(PFNGLFLUSHPROC, Flush)                                                                       \
    X(PFNGLFRONTFACEPROC, FrontFace)                                                               \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                                                             \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                                   \
    X(PFNGLGETERRORPROC, GetError)                                                                 \
    X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, GetFramebufferAttachmentParameteriv)           \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                                                           \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                         \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                                 \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                           \
    X(PFNGLGETSTRINGPROC, GetString)                                                               \
    X(PFNGLGETSTRINGIPROC, GetStringi)                                                             \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                             \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                           \
    X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange)                                                     \
    X(PFNGLSCISSORPROC, Scissor)                                                                   \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                         \
    X(PFNGLUNIFORM2FPROC, Uniform2f)                                                               \
    X(PFNGLUNMAPBUFFERPROC, UnmapBuffer)                                                           \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                                                             \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                           \
    X(PFNGLVIEWPORTPROC, Viewport)

// From 4.1 (or GL_ARB_ES2_compatibility) only: looked up, but called only where the context has it.
#define D3D8GL_OPTIONAL_FUNCTIONS(X) X(PFNGLRELEASESHADERCOMPILERPROC, ReleaseShaderCompiler)

struct Functions {
#define D3D8GL_MEMBER(type, name) type name = nullptr;
    D3D8GL_FUNCTIONS(D3D8GL_MEMBER)
    D3D8GL_OPTIONAL_FUNCTIONS(D3D8GL_MEMBER)
#undef D3D8GL_MEMBER
};

// Shared by every context: on GLX the entry points do not depend on the context.
extern Functions functions;

// Looks every function up for the current context; false (and the table untouched) when one is
// missing. Again after each new context: SDL may have unloaded and reloaded the library.
bool Load();

// What the current context is: a desktop (not ES) version as major * 10 + minor, and whether it
// names an extension.
bool IsDesktop();
int Version();
bool HasExtension(const char* name);

} // namespace d3d8gl::gl

#define glAttachShader ::d3d8gl::gl::functions.AttachShader
#define glBindBuffer ::d3d8gl::gl::functions.BindBuffer
#define glBindVertexArray ::d3d8gl::gl::functions.BindVertexArray
#define glBlendFunc ::d3d8gl::gl::functions.BlendFunc
#define glBufferData ::d3d8gl::gl::functions.BufferData
#define glBufferSubData ::d3d8gl::gl::functions.BufferSubData
#define glClear ::d3d8gl::gl::functions.Clear
#define glClearColor ::d3d8gl::gl::functions.ClearColor
#define glClipControl ::d3d8gl::gl::functions.ClipControl
#define glColorMask ::d3d8gl::gl::functions.ColorMask
#define glCompileShader ::d3d8gl::gl::functions.CompileShader
#define glCreateProgram ::d3d8gl::gl::functions.CreateProgram
#define glCreateShader ::d3d8gl::gl::functions.CreateShader
#define glCullFace ::d3d8gl::gl::functions.CullFace
#define glDeleteBuffers ::d3d8gl::gl::functions.DeleteBuffers
#define glDeleteProgram ::d3d8gl::gl::functions.DeleteProgram
#define glDeleteShader ::d3d8gl::gl::functions.DeleteShader
#define glDeleteVertexArrays ::d3d8gl::gl::functions.DeleteVertexArrays
#define glDisable ::d3d8gl::gl::functions.Disable
#define glDrawArrays ::d3d8gl::gl::functions.DrawArrays
#define glEnable ::d3d8gl::gl::functions.Enable
#define glEnableVertexAttribArray ::d3d8gl::gl::functions.EnableVertexAttribArray
#define glFlush ::d3d8gl::gl::functions.Flush
#define glFrontFace ::d3d8gl::gl::functions.FrontFace
#define glGenBuffers ::d3d8gl::gl::functions.GenBuffers
#define glGenVertexArrays ::d3d8gl::gl::functions.GenVertexArrays
#define glGetError ::d3d8gl::gl::functions.GetError
#define glGetFramebufferAttachmentParameteriv                                                      \
    ::d3d8gl::gl::functions.GetFramebufferAttachmentParameteriv
#define glGetIntegerv ::d3d8gl::gl::functions.GetIntegerv
#define glGetProgramiv ::d3d8gl::gl::functions.GetProgramiv
#define glGetShaderInfoLog ::d3d8gl::gl::functions.GetShaderInfoLog
#define glGetShaderiv ::d3d8gl::gl::functions.GetShaderiv
#define glGetString ::d3d8gl::gl::functions.GetString
#define glGetStringi ::d3d8gl::gl::functions.GetStringi
#define glGetUniformLocation ::d3d8gl::gl::functions.GetUniformLocation
#define glLinkProgram ::d3d8gl::gl::functions.LinkProgram
#define glMapBufferRange ::d3d8gl::gl::functions.MapBufferRange
#define glReleaseShaderCompiler ::d3d8gl::gl::functions.ReleaseShaderCompiler
#define glScissor ::d3d8gl::gl::functions.Scissor
#define glShaderSource ::d3d8gl::gl::functions.ShaderSource
#define glUniform2f ::d3d8gl::gl::functions.Uniform2f
#define glUnmapBuffer ::d3d8gl::gl::functions.UnmapBuffer
#define glUseProgram ::d3d8gl::gl::functions.UseProgram
#define glVertexAttribPointer ::d3d8gl::gl::functions.VertexAttribPointer
#define glViewport ::d3d8gl::gl::functions.Viewport
