#pragma once
// Particles as camera-facing quads in the world stage: depth-tested against the meshes, not
// writing depth, alpha-blended, each a soft round spot of the particle's size that fades out over
// its life. One instanced draw per system; systems go farthest first, their particles unsorted
// (they share one colour, so their order within a system hardly shows). The quads are no larger
// than the particles and the spot's corners are discarded, to keep a software rasteriser's
// overdraw down.
#include <string>
#include <vector>

#include "frontend/renderer.h"

namespace bh::frontend {

class ParticlePass final : public RenderPass {
 public:
  ParticlePass(World& world, const GlApi& gl, GlDialect dialect);
  ~ParticlePass() override;
  ParticlePass(const ParticlePass&) = delete;
  ParticlePass& operator=(const ParticlePass&) = delete;
  // The shader's build error, or "".
  const std::string& error() const { return error_; }

  void draw(const FrameView& frame) override;
  int draw_calls() const { return draw_calls_; }
  int particles_drawn() const { return drawn_; }

 private:
  struct Instance {
    float x, y, z, size;
    uint8_t rgba[4];
  };
  World& world_;
  const GlApi& gl_;
  ShaderProgram program_;
  std::string error_;
  GLint view_projection_ = -1, right_ = -1, up_ = -1;
  GLuint vao_ = 0, corners_ = 0, instances_ = 0;
  GLsizeiptr capacity_ = 0;
  std::vector<Instance> data_;
  struct Run {
    size_t first, count;
    float distance;
  };
  std::vector<Run> runs_;
  int draw_calls_ = 0, drawn_ = 0;
};

}  // namespace bh::frontend
