#pragma once
// Screen-space quads in one vertex upload per frame, drawn as few calls as their textures allow:
// consecutive quads that share a texture are one draw. Positions are pixels, origin bottom-left.
#include <cstdint>
#include <vector>

#include "frontend/gl_api.h"
#include "frontend/shader.h"
#include "frontend/ui_atlas.h"
#include "platform/Math.h"
#include "platform/UI.h"

namespace bh::frontend {

class QuadBatch {
 public:
  QuadBatch(const GlApi& gl, GlDialect dialect);
  ~QuadBatch();
  QuadBatch(const QuadBatch&) = delete;
  QuadBatch& operator=(const QuadBatch&) = delete;
  // The shader's build error, or "".
  const std::string& error() const { return error_; }

  void begin();
  void quad(const Rect& r, GLuint texture, TexRegion uv, Color c);
  // A quad of `size` turned by `angle` radians (counter-clockwise) about its centre.
  void turned_quad(Vec2 centre, Vec2 size, float angle, GLuint texture, TexRegion uv, Color c);
  // Draws everything since begin() over a drawable of width x height pixels (blending as set).
  void draw(int width, int height);
  int draw_calls() const { return draw_calls_; }
  size_t quads() const { return vertices_.size() / 4; }

 private:
  struct Vertex {
    float x, y, u, v;
    uint8_t rgba[4];
  };
  struct Run {
    GLuint texture;
    size_t first_quad, quads;
  };
  void push(const Vertex (&v)[4], GLuint texture);

  const GlApi& gl_;
  ShaderProgram program_;
  std::string error_;
  GLint screen_ = -1, sampler_ = -1;
  GLuint vao_ = 0, vertex_buffer_ = 0, index_buffer_ = 0;
  GLsizeiptr vertex_capacity_ = 0;
  size_t index_quads_ = 0;
  std::vector<Vertex> vertices_;
  std::vector<Run> runs_;
  int draw_calls_ = 0;
};

}  // namespace bh::frontend
