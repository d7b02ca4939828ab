/*
 * Turns the particles of the active systems into camera-facing quads, one instanced draw per
 * system. The constructor builds the shader and a vertex array around a fixed strip of four
 * corners. draw() gathers the particles into one CPU array, notes each system's range as a run,
 * sorts the runs by distance, uploads the array once and points the instance attributes at one run
 * after another. It sets no blend or depth state itself, so the caller has to set that first, and
 * after a failed shader build it returns without drawing.
 */
#include "frontend/particle_pass.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/type_ptr.hpp>

#include "engine/fx/particle_service.h"

namespace bh::frontend {

namespace {
constexpr const char* kVertex = R"(
layout(location = 0) in vec2 a_corner;       // -0.5 .. 0.5
layout(location = 1) in vec4 a_centre_size;  // world position, size in metres
layout(location = 2) in vec4 a_color;
uniform mat4 u_view_projection;
uniform vec3 u_right;
uniform vec3 u_up;
out vec2 v_corner;
out vec4 v_color;
void main() {
  v_corner = a_corner * 2.0;
  v_color = a_color;
  vec3 world = a_centre_size.xyz + (u_right * a_corner.x + u_up * a_corner.y) * a_centre_size.w;
  gl_Position = u_view_projection * vec4(world, 1.0);
}
)";
constexpr const char* kFragment = R"(
in vec2 v_corner;
in vec4 v_color;
layout(location = 0) out vec4 o_color;
void main() {
  // No discard: outside the disc the alpha is 0 and blending leaves the pixel be, and without a
  // discard the rasteriser can test depth first and skip particles behind walls.
  float fade = max(1.0 - dot(v_corner, v_corner), 0.0);
  o_color = vec4(v_color.rgb, v_color.a * fade);
}
)";

uint8_t channel(float c) { return static_cast<uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255)); }
}  // namespace

ParticlePass::ParticlePass(World& world, const GlApi& gl, GlDialect dialect) : world_(world), gl_(gl) {
  program_ = ShaderProgram::build(gl, dialect, "", kVertex, kFragment, error_);
  // On failure the three GL names stay 0, which is what the destructor tests before deleting.
  if (!program_) return;
  view_projection_ = program_.uniform("u_view_projection");
  right_ = program_.uniform("u_right");
  up_ = program_.uniform("u_up");
  gl_.glGenVertexArrays(1, &vao_);
  gl_.glBindVertexArray(vao_);
  const float corners[] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};  // a strip
  gl_.glGenBuffers(1, &corners_);
  gl_.glBindBuffer(GL_ARRAY_BUFFER, corners_);
  gl_.glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  gl_.glEnableVertexAttribArray(0);
  gl_.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
  gl_.glGenBuffers(1, &instances_);
  gl_.glEnableVertexAttribArray(1);
  gl_.glEnableVertexAttribArray(2);
  // A divisor of 1 advances these attributes once per quad instead of once per corner. Their
  // pointers are left to draw(), since each run starts at its own offset.
  gl_.glVertexAttribDivisor(1, 1);
  gl_.glVertexAttribDivisor(2, 1);
  gl_.glBindVertexArray(0);
}

ParticlePass::~ParticlePass() {
  if (vao_) gl_.glDeleteVertexArrays(1, &vao_);
  if (corners_) gl_.glDeleteBuffers(1, &corners_);
  if (instances_) gl_.glDeleteBuffers(1, &instances_);
}

void ParticlePass::draw(const FrameView& frame) {
  // Reset ahead of the early returns, so a frame without particles reports zero and not the counts
  // of the frame before.
  draw_calls_ = drawn_ = 0;
  const auto* service = world_.find_service<engine::ParticleService>();
  if (!service || !program_) return;
  data_.clear();
  runs_.clear();
  const Vec3 eye = frame.camera_position;
  for (const ParticleSystem* s : service->systems()) {
    // Skipping empty systems also keeps particle_count() from being a zero divisor below.
    if (s->particle_count() == 0 || !s->is_active_and_enabled()) continue;
    const Color c = s->start_color;
    const size_t first = data_.size();
    Vec3 sum{};
    for (const Particle& p : s->particles()) {
      // The share of life left scales the alpha: age 1 of lifetime 4 gives 0.75. A lifetime of
      // zero or less keeps full alpha and avoids the division.
      const float life = p.lifetime > 0 ? std::clamp(1 - p.age / p.lifetime, 0.0f, 1.0f) : 1.0f;
      data_.push_back({p.position.x, p.position.y, p.position.z, p.size,
                       {channel(c.r), channel(c.g), channel(c.b), channel(c.a * life)}});
      sum = sum + p.position;
    }
    // The mean position stands for the whole system when the runs are sorted.
    const Vec3 centre = sum * (1.0f / static_cast<float>(s->particle_count()));
    runs_.push_back({first, data_.size() - first, (centre - eye).length()});
  }
  if (runs_.empty()) return;
  // Blending needs whatever lies behind to be drawn already. A run carries its own range, so
  // sorting the runs leaves data_ as it is.
  std::sort(runs_.begin(), runs_.end(), [](const Run& a, const Run& b) { return a.distance > b.distance; });

  gl_.glUseProgram(program_.id());
  gl_.glUniformMatrix4fv(view_projection_, 1, GL_FALSE, glm::value_ptr(frame.view_projection));
  // The camera's right and up in world space: the first two rows of the view's rotation.
  const glm::vec3 right(frame.view[0][0], frame.view[1][0], frame.view[2][0]);
  const glm::vec3 up(frame.view[0][1], frame.view[1][1], frame.view[2][1]);
  gl_.glUniform3fv(right_, 1, glm::value_ptr(right));
  gl_.glUniform3fv(up_, 1, glm::value_ptr(up));
  gl_.glBindVertexArray(vao_);
  gl_.glBindBuffer(GL_ARRAY_BUFFER, instances_);
  const auto bytes = static_cast<GLsizeiptr>(data_.size() * sizeof(Instance));
  // A fresh store every frame (orphaning): writing into the one the last frame still draws from
  // would make the driver wait for that frame to finish.
  if (bytes > capacity_) capacity_ = std::max<GLsizeiptr>(bytes, 2 * capacity_);
  gl_.glBufferData(GL_ARRAY_BUFFER, capacity_, nullptr, GL_STREAM_DRAW);
  gl_.glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, data_.data());
  constexpr GLsizei stride = sizeof(Instance);
  for (const Run& r : runs_) {
    // A run is selected by moving the attribute pointers. With an Instance of 20 bytes, a run that
    // starts at particle 10 reads positions from byte 200 and colours from byte 216.
    const auto offset = static_cast<GLintptr>(r.first * sizeof(Instance));
    gl_.glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset));
    gl_.glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offset + 4 * sizeof(float)));
    gl_.glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(r.count));
    ++draw_calls_;
    drawn_ += static_cast<int>(r.count);
  }
  gl_.glBindVertexArray(0);
}

}  // namespace bh::frontend
