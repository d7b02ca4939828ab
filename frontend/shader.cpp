/*
 * Builds a linked GL program from a vertex and a fragment body. Each stage's source is the dialect
 * header, the defines and the body joined together; both are compiled, then linked, and the shader
 * objects are released on success and failure alike. A failed step leaves the program's id at 0
 * and the driver's log in the error string.
 */
#include "frontend/shader.h"

#include <utility>

namespace bh::frontend {

std::string shader_header(GlDialect dialect) {
  if (dialect == GlDialect::gl33) return "#version 330 core\n";
  // highp in fragments: world-space lighting needs it; every GLES 3.0 device supports it.
  return "#version 300 es\nprecision highp float;\nprecision highp int;\n";
}

// Deletes the program held so far through its own GlApi before taking over the other's, and zeroes
// the other's id so that only one of the two deletes it.
ShaderProgram& ShaderProgram::operator=(ShaderProgram&& o) noexcept {
  if (this != &o) {
    if (id_) gl_->glDeleteProgram(id_);
    gl_ = o.gl_;
    id_ = std::exchange(o.id_, 0);
  }
  return *this;
}

ShaderProgram::~ShaderProgram() {
  if (id_) gl_->glDeleteProgram(id_);
}

namespace {
GLuint compile(const GlApi& gl, GLenum stage, const std::string& source, std::string& error) {
  GLuint s = gl.glCreateShader(stage);
  const char* text = source.c_str();
  gl.glShaderSource(s, 1, &text, nullptr);
  gl.glCompileShader(s);
  GLint ok = 0;
  gl.glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    gl.glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error = std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
    gl.glDeleteShader(s);
    return 0;
  }
  return s;
}
}  // namespace

ShaderProgram ShaderProgram::build(const GlApi& gl, GlDialect dialect, std::string_view defines,
                                   std::string_view vertex_body, std::string_view fragment_body, std::string& error) {
  ShaderProgram p;
  p.gl_ = &gl;
  // GLSL wants #version ahead of any other code, so the header comes before the defines.
  const std::string header = shader_header(dialect) + std::string(defines);
  GLuint vs = compile(gl, GL_VERTEX_SHADER, header + std::string(vertex_body), error);
  if (!vs) return p;
  GLuint fs = compile(gl, GL_FRAGMENT_SHADER, header + std::string(fragment_body), error);
  if (!fs) {
    gl.glDeleteShader(vs);
    return p;
  }
  GLuint id = gl.glCreateProgram();
  gl.glAttachShader(id, vs);
  gl.glAttachShader(id, fs);
  gl.glLinkProgram(id);
  // An attached shader is only marked for deletion here; GL frees it once the program is deleted.
  gl.glDeleteShader(vs);
  gl.glDeleteShader(fs);
  GLint ok = 0;
  gl.glGetProgramiv(id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    gl.glGetProgramInfoLog(id, sizeof log, nullptr, log);
    error = std::string("link: ") + log;
    gl.glDeleteProgram(id);
    return p;
  }
  p.id_ = id;
  return p;
}

}  // namespace bh::frontend
