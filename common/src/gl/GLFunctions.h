/*
 * Declares the GL entry table through a single X-macro list, KV_GL_FUNCTIONS. Each row gives an
 * entry's return type, its name without the "gl" prefix, its pointer type, its parameter list and
 * its argument list. The list is expanded several times: here into the GLFunctions members, and in
 * GLFunctions.cpp into the fallback functions, reset, load and isLoaded, so one new row adds an
 * entry to all of them. load looks each entry up as "gl" plus the row's name and casts the address
 * to the row's pointer type, so both must match the real GL function. The fallbacks pass the
 * argument list on, so it must name the row's parameters.
 */
#pragma once
// The table of GL entry points. Every GL call of the engine goes through the
// one process-wide table `gl` (gl.Enable(GL_DEPTH_TEST), ...). The host fills
// it right after making its GL context current, from that context's loader
// (eglGetProcAddress for the headless context, the window library's loader
// for a window); tests fill it with a recording fake instead.
#include "gl/GLDefs.h"

// X(return type, entry name without "gl", pointer type, parameters, arguments)
#define KV_GL_FUNCTIONS(X)                                                                                             \
    /* queries */                                                                                                      \
    X(const GLubyte*, GetString, PFNGLGETSTRINGPROC, (GLenum name), (name))                                            \
    X(const GLubyte*, GetStringi, PFNGLGETSTRINGIPROC, (GLenum name, GLuint index), (name, index))                     \
    X(void, GetIntegerv, PFNGLGETINTEGERVPROC, (GLenum pname, GLint * data), (pname, data))                            \
    X(void, GetFloatv, PFNGLGETFLOATVPROC, (GLenum pname, GLfloat * data), (pname, data))                              \
    X(void, GetBooleanv, PFNGLGETBOOLEANVPROC, (GLenum pname, GLboolean * data), (pname, data))                        \
    X(GLenum, GetError, PFNGLGETERRORPROC, (), ())                                                                     \
    X(GLboolean, IsEnabled, PFNGLISENABLEDPROC, (GLenum cap), (cap))                                                   \
    X(void, Finish, PFNGLFINISHPROC, (), ())                                                                           \
    X(void, Flush, PFNGLFLUSHPROC, (), ())                                                                             \
    /* fixed-function state */                                                                                         \
    X(void, Enable, PFNGLENABLEPROC, (GLenum cap), (cap))                                                              \
    X(void, Disable, PFNGLDISABLEPROC, (GLenum cap), (cap))                                                            \
    X(void, FrontFace, PFNGLFRONTFACEPROC, (GLenum mode), (mode))                                                      \
    X(void, CullFace, PFNGLCULLFACEPROC, (GLenum mode), (mode))                                                        \
    X(void, DepthMask, PFNGLDEPTHMASKPROC, (GLboolean flag), (flag))                                                   \
    X(void, DepthFunc, PFNGLDEPTHFUNCPROC, (GLenum func), (func))                                                      \
    X(void, LineWidth, PFNGLLINEWIDTHPROC, (GLfloat width), (width))                                                   \
    X(void, PolygonOffset, PFNGLPOLYGONOFFSETPROC, (GLfloat factor, GLfloat units), (factor, units))                   \
    X(void, BlendFunc, PFNGLBLENDFUNCPROC, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor))                       \
    X(void, BlendEquation, PFNGLBLENDEQUATIONPROC, (GLenum mode), (mode))                                              \
    X(void, BlendColor, PFNGLBLENDCOLORPROC, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))               \
    X(void, ColorMask, PFNGLCOLORMASKPROC, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))         \
    X(void, StencilFunc, PFNGLSTENCILFUNCPROC, (GLenum func, GLint ref, GLuint mask), (func, ref, mask))               \
    X(void, StencilOp, PFNGLSTENCILOPPROC, (GLenum fail, GLenum zfail, GLenum zpass), (fail, zfail, zpass))            \
    X(void, StencilMask, PFNGLSTENCILMASKPROC, (GLuint mask), (mask))                                                  \
    X(void, Viewport, PFNGLVIEWPORTPROC, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                       \
    X(void, Scissor, PFNGLSCISSORPROC, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                         \
    X(void, ClearColor, PFNGLCLEARCOLORPROC, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))               \
    X(void, ClearDepth, PFNGLCLEARDEPTHPROC, (GLdouble depth), (depth))                                                \
    X(void, ClearStencil, PFNGLCLEARSTENCILPROC, (GLint s), (s))                                                       \
    X(void, Clear, PFNGLCLEARPROC, (GLbitfield mask), (mask))                                                          \
    X(void, PixelStorei, PFNGLPIXELSTOREIPROC, (GLenum pname, GLint param), (pname, param))                            \
    X(void, ReadPixels, PFNGLREADPIXELSPROC,                                                                           \
      (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels),                              \
      (x, y, w, h, format, type, pixels))                                                                              \
    /* buffers */                                                                                                      \
    X(void, GenBuffers, PFNGLGENBUFFERSPROC, (GLsizei n, GLuint * buffers), (n, buffers))                              \
    X(void, DeleteBuffers, PFNGLDELETEBUFFERSPROC, (GLsizei n, const GLuint* buffers), (n, buffers))                   \
    X(void, BindBuffer, PFNGLBINDBUFFERPROC, (GLenum target, GLuint buffer), (target, buffer))                         \
    X(GLboolean, IsBuffer, PFNGLISBUFFERPROC, (GLuint buffer), (buffer))                                               \
    X(void, BufferData, PFNGLBUFFERDATAPROC, (GLenum target, GLsizeiptr size, const void* data, GLenum usage),         \
      (target, size, data, usage))                                                                                     \
    X(void, BufferSubData, PFNGLBUFFERSUBDATAPROC,                                                                     \
      (GLenum target, GLintptr offset, GLsizeiptr size, const void* data), (target, offset, size, data))               \
    X(void, GetBufferSubData, PFNGLGETBUFFERSUBDATAPROC,                                                               \
      (GLenum target, GLintptr offset, GLsizeiptr size, void* data), (target, offset, size, data))                     \
    X(void, GetBufferParameteriv, PFNGLGETBUFFERPARAMETERIVPROC, (GLenum target, GLenum pname, GLint * params),        \
      (target, pname, params))                                                                                         \
    /* vertex arrays and attributes */                                                                                 \
    X(void, GenVertexArrays, PFNGLGENVERTEXARRAYSPROC, (GLsizei n, GLuint * arrays), (n, arrays))                      \
    X(void, DeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC, (GLsizei n, const GLuint* arrays), (n, arrays))           \
    X(void, BindVertexArray, PFNGLBINDVERTEXARRAYPROC, (GLuint array), (array))                                        \
    X(GLboolean, IsVertexArray, PFNGLISVERTEXARRAYPROC, (GLuint array), (array))                                       \
    X(void, GenVertexArraysAPPLE, PFNGLGENVERTEXARRAYSAPPLEPROC, (GLsizei n, GLuint * arrays), (n, arrays))            \
    X(void, DeleteVertexArraysAPPLE, PFNGLDELETEVERTEXARRAYSAPPLEPROC, (GLsizei n, const GLuint* arrays), (n, arrays)) \
    X(void, BindVertexArrayAPPLE, PFNGLBINDVERTEXARRAYAPPLEPROC, (GLuint array), (array))                              \
    X(void, EnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC, (GLuint index), (index))                        \
    X(void, DisableVertexAttribArray, PFNGLDISABLEVERTEXATTRIBARRAYPROC, (GLuint index), (index))                      \
    X(void, VertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC,                                                         \
      (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer),              \
      (index, size, type, normalized, stride, pointer))                                                                \
    X(void, VertexAttribDivisor, PFNGLVERTEXATTRIBDIVISORPROC, (GLuint index, GLuint divisor), (index, divisor))       \
    X(void, GetVertexAttribiv, PFNGLGETVERTEXATTRIBIVPROC, (GLuint index, GLenum pname, GLint * params),               \
      (index, pname, params))                                                                                          \
    /* drawing */                                                                                                      \
    X(void, DrawArrays, PFNGLDRAWARRAYSPROC, (GLenum mode, GLint first, GLsizei count), (mode, first, count))          \
    X(void, DrawElements, PFNGLDRAWELEMENTSPROC, (GLenum mode, GLsizei count, GLenum type, const void* indices),       \
      (mode, count, type, indices))                                                                                    \
    X(void, DrawArraysInstanced, PFNGLDRAWARRAYSINSTANCEDPROC,                                                         \
      (GLenum mode, GLint first, GLsizei count, GLsizei instances), (mode, first, count, instances))                   \
    X(void, DrawElementsInstanced, PFNGLDRAWELEMENTSINSTANCEDPROC,                                                     \
      (GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei instances),                               \
      (mode, count, type, indices, instances))                                                                         \
    X(void, PatchParameteri, PFNGLPATCHPARAMETERIPROC, (GLenum pname, GLint value), (pname, value))                    \
    /* textures */                                                                                                     \
    X(void, ActiveTexture, PFNGLACTIVETEXTUREPROC, (GLenum texture), (texture))                                        \
    X(void, BindTexture, PFNGLBINDTEXTUREPROC, (GLenum target, GLuint texture), (target, texture))                     \
    X(void, GenTextures, PFNGLGENTEXTURESPROC, (GLsizei n, GLuint * textures), (n, textures))                          \
    X(void, DeleteTextures, PFNGLDELETETEXTURESPROC, (GLsizei n, const GLuint* textures), (n, textures))               \
    X(GLboolean, IsTexture, PFNGLISTEXTUREPROC, (GLuint texture), (texture))                                           \
    X(void, TexParameteri, PFNGLTEXPARAMETERIPROC, (GLenum target, GLenum pname, GLint param), (target, pname, param)) \
    X(void, TexParameterf, PFNGLTEXPARAMETERFPROC, (GLenum target, GLenum pname, GLfloat param),                       \
      (target, pname, param))                                                                                          \
    X(void, GetTexParameteriv, PFNGLGETTEXPARAMETERIVPROC, (GLenum target, GLenum pname, GLint * params),              \
      (target, pname, params))                                                                                         \
    X(void, TexImage2D, PFNGLTEXIMAGE2DPROC,                                                                           \
      (GLenum target, GLint level, GLint internalformat, GLsizei w, GLsizei h, GLint border, GLenum format,            \
       GLenum type, const void* pixels),                                                                               \
      (target, level, internalformat, w, h, border, format, type, pixels))                                             \
    X(void, TexSubImage2D, PFNGLTEXSUBIMAGE2DPROC,                                                                     \
      (GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,                 \
       const void* pixels),                                                                                            \
      (target, level, x, y, w, h, format, type, pixels))                                                               \
    X(void, TexImage3D, PFNGLTEXIMAGE3DPROC,                                                                           \
      (GLenum target, GLint level, GLint internalformat, GLsizei w, GLsizei h, GLsizei d, GLint border, GLenum format, \
       GLenum type, const void* pixels),                                                                               \
      (target, level, internalformat, w, h, d, border, format, type, pixels))                                          \
    X(void, CompressedTexImage2D, PFNGLCOMPRESSEDTEXIMAGE2DPROC,                                                       \
      (GLenum target, GLint level, GLenum internalformat, GLsizei w, GLsizei h, GLint border, GLsizei size,            \
       const void* data),                                                                                              \
      (target, level, internalformat, w, h, border, size, data))                                                       \
    X(void, GenerateMipmap, PFNGLGENERATEMIPMAPPROC, (GLenum target), (target))                                        \
    X(void, GetTexImage, PFNGLGETTEXIMAGEPROC, (GLenum target, GLint level, GLenum format, GLenum type, void* pixels), \
      (target, level, format, type, pixels))                                                                           \
    /* shaders and programs */                                                                                         \
    X(GLuint, CreateShader, PFNGLCREATESHADERPROC, (GLenum type), (type))                                              \
    X(void, ShaderSource, PFNGLSHADERSOURCEPROC,                                                                       \
      (GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths),                              \
      (shader, count, strings, lengths))                                                                               \
    X(void, CompileShader, PFNGLCOMPILESHADERPROC, (GLuint shader), (shader))                                          \
    X(void, GetShaderiv, PFNGLGETSHADERIVPROC, (GLuint shader, GLenum pname, GLint * params), (shader, pname, params)) \
    X(void, GetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC,                                                               \
      (GLuint shader, GLsizei bufSize, GLsizei * length, GLchar * infoLog), (shader, bufSize, length, infoLog))        \
    X(void, DeleteShader, PFNGLDELETESHADERPROC, (GLuint shader), (shader))                                            \
    X(void, AttachShader, PFNGLATTACHSHADERPROC, (GLuint program, GLuint shader), (program, shader))                   \
    X(void, DetachShader, PFNGLDETACHSHADERPROC, (GLuint program, GLuint shader), (program, shader))                   \
    X(GLuint, CreateProgram, PFNGLCREATEPROGRAMPROC, (), ())                                                           \
    X(void, LinkProgram, PFNGLLINKPROGRAMPROC, (GLuint program), (program))                                            \
    X(void, GetProgramiv, PFNGLGETPROGRAMIVPROC, (GLuint program, GLenum pname, GLint * params),                       \
      (program, pname, params))                                                                                        \
    X(void, GetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC,                                                             \
      (GLuint program, GLsizei bufSize, GLsizei * length, GLchar * infoLog), (program, bufSize, length, infoLog))      \
    X(void, DeleteProgram, PFNGLDELETEPROGRAMPROC, (GLuint program), (program))                                        \
    X(void, UseProgram, PFNGLUSEPROGRAMPROC, (GLuint program), (program))                                              \
    X(void, BindAttribLocation, PFNGLBINDATTRIBLOCATIONPROC, (GLuint program, GLuint index, const GLchar* name),       \
      (program, index, name))                                                                                          \
    X(void, BindFragDataLocation, PFNGLBINDFRAGDATALOCATIONPROC, (GLuint program, GLuint color, const GLchar* name),   \
      (program, color, name))                                                                                          \
    X(GLint, GetAttribLocation, PFNGLGETATTRIBLOCATIONPROC, (GLuint program, const GLchar* name), (program, name))     \
    X(GLint, GetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC, (GLuint program, const GLchar* name), (program, name))   \
    X(void, GetActiveAttrib, PFNGLGETACTIVEATTRIBPROC,                                                                 \
      (GLuint program, GLuint index, GLsizei bufSize, GLsizei * length, GLint * size, GLenum * type, GLchar * name),   \
      (program, index, bufSize, length, size, type, name))                                                             \
    X(void, GetActiveUniform, PFNGLGETACTIVEUNIFORMPROC,                                                               \
      (GLuint program, GLuint index, GLsizei bufSize, GLsizei * length, GLint * size, GLenum * type, GLchar * name),   \
      (program, index, bufSize, length, size, type, name))                                                             \
    X(void, Uniform1i, PFNGLUNIFORM1IPROC, (GLint location, GLint v0), (location, v0))                                 \
    X(void, Uniform1f, PFNGLUNIFORM1FPROC, (GLint location, GLfloat v0), (location, v0))                               \
    X(void, Uniform2f, PFNGLUNIFORM2FPROC, (GLint location, GLfloat v0, GLfloat v1), (location, v0, v1))               \
    X(void, Uniform3f, PFNGLUNIFORM3FPROC, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2),                       \
      (location, v0, v1, v2))                                                                                          \
    X(void, Uniform4f, PFNGLUNIFORM4FPROC, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3),           \
      (location, v0, v1, v2, v3))                                                                                      \
    X(void, Uniform1iv, PFNGLUNIFORM1IVPROC, (GLint location, GLsizei count, const GLint* value),                      \
      (location, count, value))                                                                                        \
    X(void, Uniform1fv, PFNGLUNIFORM1FVPROC, (GLint location, GLsizei count, const GLfloat* value),                    \
      (location, count, value))                                                                                        \
    X(void, Uniform2fv, PFNGLUNIFORM2FVPROC, (GLint location, GLsizei count, const GLfloat* value),                    \
      (location, count, value))                                                                                        \
    X(void, Uniform3fv, PFNGLUNIFORM3FVPROC, (GLint location, GLsizei count, const GLfloat* value),                    \
      (location, count, value))                                                                                        \
    X(void, Uniform4fv, PFNGLUNIFORM4FVPROC, (GLint location, GLsizei count, const GLfloat* value),                    \
      (location, count, value))                                                                                        \
    X(void, UniformMatrix2fv, PFNGLUNIFORMMATRIX2FVPROC,                                                               \
      (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value), (location, count, transpose, value)) \
    X(void, UniformMatrix3fv, PFNGLUNIFORMMATRIX3FVPROC,                                                               \
      (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value), (location, count, transpose, value)) \
    X(void, UniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC,                                                               \
      (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value), (location, count, transpose, value)) \
    /* framebuffers */                                                                                                 \
    X(void, GenFramebuffers, PFNGLGENFRAMEBUFFERSPROC, (GLsizei n, GLuint * framebuffers), (n, framebuffers))          \
    X(void, DeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC, (GLsizei n, const GLuint* framebuffers),                  \
      (n, framebuffers))                                                                                               \
    X(void, BindFramebuffer, PFNGLBINDFRAMEBUFFERPROC, (GLenum target, GLuint framebuffer), (target, framebuffer))     \
    X(GLenum, CheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC, (GLenum target), (target))                      \
    X(void, FramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC,                                                       \
      (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),                               \
      (target, attachment, textarget, texture, level))                                                                 \
    X(void, FramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC,                                                 \
      (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer),                              \
      (target, attachment, renderbuffertarget, renderbuffer))                                                          \
    X(void, GenRenderbuffers, PFNGLGENRENDERBUFFERSPROC, (GLsizei n, GLuint * renderbuffers), (n, renderbuffers))      \
    X(void, DeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC, (GLsizei n, const GLuint* renderbuffers),               \
      (n, renderbuffers))                                                                                              \
    X(void, BindRenderbuffer, PFNGLBINDRENDERBUFFERPROC, (GLenum target, GLuint renderbuffer), (target, renderbuffer)) \
    X(void, RenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC,                                                         \
      (GLenum target, GLenum internalformat, GLsizei w, GLsizei h), (target, internalformat, w, h))                    \
    X(void, DrawBuffers, PFNGLDRAWBUFFERSPROC, (GLsizei n, const GLenum* bufs), (n, bufs))

// Answers the address of a GL entry point by its name ("glEnable"), or null.
typedef void* (*GLProcLoader)(const char* name);

// Holds one function pointer per row, named as in the row, so calls read gl.Enable(...). The
// constructor runs reset, so an unloaded table calls fallbacks rather than null pointers.
// GLCapabilities refers to members by pointer-to-member, so its vertex-array calls reach whatever
// the table holds at the time of the call.
struct GLFunctions {
// Each row becomes a member of the row's pointer type, declared in list order.
#define KV_GL_MEMBER(R, name, type, params, args) type name;
    KV_GL_FUNCTIONS(KV_GL_MEMBER)
#undef KV_GL_MEMBER

    GLFunctions();

    // Fills every entry from the loader. An entry the loader does not know
    // points to a stand-in that logs once and does nothing, so a call the
    // context cannot answer is named in the log instead of crashing. False
    // (with one log line) when the loader cannot even answer glGetString.
    bool load(GLProcLoader loader);

    // Puts every entry back to its stand-in (no GL loaded).
    void reset();

    // Whether the named entry ("glBindVertexArrayAPPLE") holds a real
    // function rather than the stand-in.
    bool isLoaded(const char* name) const;
};

// The one table defined in GLFunctions.cpp. Calls made before load reach the fallbacks, which only
// log and return zero.
extern GLFunctions gl;
