/*
 * Keeps one list of OpenGL functions and expands it into a table of function pointers. The list is
 * a macro taking another macro, so the member declarations here and the lookups in load() come
 * from the same entries and cannot drift apart. A table starts with null pointers; load() has to
 * run with a current context's lookup function and return an empty string before the calls are
 * used. Code that draws then calls through a GlApi object, as in gl.glClear(...), instead of
 * linking to OpenGL directly.
 */
#pragma once
// The OpenGL functions the frontend uses, loaded at run time through the window system (no loader
// library). Only calls common to OpenGL 3.3 core and OpenGL ES 3.0 are listed, so code written
// against this table runs on both.
#include <GL/glcorearb.h>

#include <string>

namespace bh::frontend {

// Each entry pairs a pointer type from glcorearb.h with the function's exact exported name. The
// name serves twice, as the member's identifier and, turned into a string, as the lookup key, so a
// misspelt one compiles but is reported as missing at run time. To add a function, add one entry
// here; every line but the last needs its trailing backslash, or the macro ends early. An entry
// that either OpenGL 3.3 core or OpenGL ES 3.0 lacks can make load() report failure there.
#define BH_GL_FUNCTIONS(X)                                          \
  X(PFNGLGETSTRINGPROC, glGetString)                                \
  X(PFNGLGETERRORPROC, glGetError)                                  \
  X(PFNGLGETINTEGERVPROC, glGetIntegerv)                            \
  X(PFNGLVIEWPORTPROC, glViewport)                                  \
  X(PFNGLSCISSORPROC, glScissor)                                    \
  X(PFNGLCLEARCOLORPROC, glClearColor)                              \
  X(PFNGLCLEARPROC, glClear)                                        \
  X(PFNGLENABLEPROC, glEnable)                                      \
  X(PFNGLDISABLEPROC, glDisable)                                    \
  X(PFNGLCULLFACEPROC, glCullFace)                                  \
  X(PFNGLFRONTFACEPROC, glFrontFace)                                \
  X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                \
  X(PFNGLDEPTHMASKPROC, glDepthMask)                                \
  X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                \
  X(PFNGLCREATESHADERPROC, glCreateShader)                          \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                          \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                        \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                            \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                  \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                          \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                        \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                          \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                            \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                          \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                        \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                              \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)              \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                                \
  X(PFNGLUNIFORM1FPROC, glUniform1f)                                \
  X(PFNGLUNIFORM2FPROC, glUniform2f)                                \
  X(PFNGLUNIFORM3FVPROC, glUniform3fv)                              \
  X(PFNGLUNIFORM4FVPROC, glUniform4fv)                              \
  X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                  \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                    \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)              \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                    \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                              \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                        \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                              \
  X(PFNGLBUFFERDATAPROC, glBufferData)                              \
  X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                        \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)    \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)            \
  X(PFNGLVERTEXATTRIBDIVISORPROC, glVertexAttribDivisor)            \
  X(PFNGLDRAWELEMENTSPROC, glDrawElements)                          \
  X(PFNGLDRAWELEMENTSINSTANCEDPROC, glDrawElementsInstanced)        \
  X(PFNGLDRAWARRAYSPROC, glDrawArrays)                              \
  X(PFNGLDRAWARRAYSINSTANCEDPROC, glDrawArraysInstanced)            \
  X(PFNGLGENTEXTURESPROC, glGenTextures)                            \
  X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                      \
  X(PFNGLBINDTEXTUREPROC, glBindTexture)                            \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                        \
  X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                              \
  X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                        \
  X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                        \
  X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                      \
  X(PFNGLPIXELSTOREIPROC, glPixelStorei)                            \
  X(PFNGLREADPIXELSPROC, glReadPixels)                              \
  X(PFNGLFLUSHPROC, glFlush)                                        \
  X(PFNGLFENCESYNCPROC, glFenceSync)                                \
  X(PFNGLCLIENTWAITSYNCPROC, glClientWaitSync)                      \
  X(PFNGLDELETESYNCPROC, glDeleteSync)                              \
  X(PFNGLFINISHPROC, glFinish)

// A plain table of pointers that owns no OpenGL objects and no context. When load() reports
// missing names, the other members are still filled in, but the missing ones stay null and calling
// them would crash.
struct GlApi {
// Turns an entry such as X(PFNGLCLEARPROC, glClear) into the member "PFNGLCLEARPROC glClear =
// nullptr;". It is undefined right after use, so the helper does not leak into files that include
// this header.
#define BH_GL_MEMBER(type, name) type name = nullptr;
  BH_GL_FUNCTIONS(BH_GL_MEMBER)
#undef BH_GL_MEMBER

  // Fills the table through `get_proc`; "" on success, else the names that could not be found.
  std::string load(void* (*get_proc)(const char* name));
};

}  // namespace bh::frontend
