#pragma once
// Shader programs from one source for both GL dialects: the body is written against the common
// subset of GLSL 3.30 and GLSL ES 3.00, and only the version header differs. Passes added later
// (UI, particles) compile their shaders the same way.
#include <string>
#include <string_view>

#include "frontend/gl_api.h"

namespace bh::frontend {

enum class GlDialect { gl33, es30 };

// "#version 330 core" or "#version 300 es" with default precisions.
std::string shader_header(GlDialect dialect);

class ShaderProgram {
 public:
  ShaderProgram() = default;
  ShaderProgram(ShaderProgram&& o) noexcept : gl_(o.gl_), id_(o.id_) { o.id_ = 0; }
  ShaderProgram& operator=(ShaderProgram&& o) noexcept;
  ~ShaderProgram();

  // Compiles and links header + `defines` + body; on failure the program is empty and `error`
  // names the stage and the log. `defines` holds "#define NAME value" lines for variants.
  static ShaderProgram build(const GlApi& gl, GlDialect dialect, std::string_view defines,
                             std::string_view vertex_body, std::string_view fragment_body, std::string& error);
  GLuint id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  GLint uniform(const char* name) const { return gl_->glGetUniformLocation(id_, name); }

 private:
  const GlApi* gl_ = nullptr;
  GLuint id_ = 0;
};

}  // namespace bh::frontend
