/*
 * Collects textured screen-space quads on the CPU and draws them in the order they were added.
 * quad() and turned_quad() compute four corners and hand them to push(), which appends them to one
 * vertex array and extends the last run or opens a new one. draw() uploads the vertices, grows the
 * index buffer if it is too short and issues one indexed call per run. A frame goes begin(),
 * quads, draw(); only begin() empties the arrays, so a second draw() without it repeats the same
 * quads.
 */
#include "frontend/quad_batch.h"

#include <algorithm>
#include <cmath>

namespace bh::frontend {

namespace {
constexpr const char* kVertex = R"(
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  gl_Position = vec4(a_position / u_screen * 2.0 - 1.0, 0.0, 1.0);
}
)";
constexpr const char* kFragment = R"(
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
layout(location = 0) out vec4 o_color;
void main() { o_color = v_color * texture(u_texture, v_uv); }
)";

// Clamping first keeps the rounded value within a byte: 1.2 gives 255 and -0.1 gives 0.
uint8_t channel(float c) { return static_cast<uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255)); }
}  // namespace

QuadBatch::QuadBatch(const GlApi& gl, GlDialect dialect) : gl_(gl) {
  program_ = ShaderProgram::build(gl, dialect, "", kVertex, kFragment, error_);
  if (!program_) return;
  screen_ = program_.uniform("u_screen");
  sampler_ = program_.uniform("u_texture");
  gl_.glGenVertexArrays(1, &vao_);
  gl_.glBindVertexArray(vao_);
  gl_.glGenBuffers(1, &vertex_buffer_);
  gl_.glGenBuffers(1, &index_buffer_);
  gl_.glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer_);
  // The vertex array stores the element buffer binding, so it has to be bound by now, and draw()
  // gets the indices back with vao_. The GL_ARRAY_BUFFER binding is not stored there, so draw()
  // binds it again.
  gl_.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer_);
  constexpr GLsizei stride = sizeof(Vertex);
  gl_.glEnableVertexAttribArray(0);
  gl_.glEnableVertexAttribArray(1);
  gl_.glEnableVertexAttribArray(2);
  // The pointers refer to the buffer's name, so they stay valid when draw() gives that buffer a
  // larger store.
  gl_.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
  gl_.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(2 * sizeof(float)));
  gl_.glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(4 * sizeof(float)));
  gl_.glBindVertexArray(0);
}

QuadBatch::~QuadBatch() {
  if (vao_) gl_.glDeleteVertexArrays(1, &vao_);
  if (vertex_buffer_) gl_.glDeleteBuffers(1, &vertex_buffer_);
  if (index_buffer_) gl_.glDeleteBuffers(1, &index_buffer_);
}

void QuadBatch::begin() {
  vertices_.clear();
  runs_.clear();
  draw_calls_ = 0;
}

// Only the last run can grow: textures A, A, B, A make three runs, because moving the last quad
// into the first run would change what is painted over what.
void QuadBatch::push(const Vertex (&v)[4], GLuint texture) {
  // This has to come before the insert, while vertices_.size() / 4 is still the index of the quad
  // being added.
  if (runs_.empty() || runs_.back().texture != texture) runs_.push_back({texture, vertices_.size() / 4, 0});
  ++runs_.back().quads;
  vertices_.insert(vertices_.end(), v, v + 4);
}

void QuadBatch::quad(const Rect& r, GLuint texture, TexRegion uv, Color c) {
  if (c.a <= 0 || r.width <= 0 || r.height <= 0) return;
  const uint8_t k[4] = {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
  const float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
  // The corners go counter-clockwise from the bottom left. The bottom edge takes v1 and the top
  // edge v0.
  const Vertex v[4] = {{x0, y0, uv.u0, uv.v1, {k[0], k[1], k[2], k[3]}},
                       {x1, y0, uv.u1, uv.v1, {k[0], k[1], k[2], k[3]}},
                       {x1, y1, uv.u1, uv.v0, {k[0], k[1], k[2], k[3]}},
                       {x0, y1, uv.u0, uv.v0, {k[0], k[1], k[2], k[3]}}};
  push(v, texture);
}

void QuadBatch::turned_quad(Vec2 centre, Vec2 size, float angle, GLuint texture, TexRegion uv, Color c) {
  if (c.a <= 0) return;
  const uint8_t k[4] = {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
  const float cs = std::cos(angle), sn = std::sin(angle), hx = size.x / 2, hy = size.y / 2;
  auto at = [&](float x, float y, float u, float v) {
    // Rotates the offset from the centre, then moves it there. With centre (10, 10), size (4, 2)
    // and a quarter turn, the corner (-2, -1) becomes (1, -2) and lands on (11, 8).
    return Vertex{centre.x + x * cs - y * sn, centre.y + x * sn + y * cs, u, v, {k[0], k[1], k[2], k[3]}};
  };
  const Vertex v[4] = {at(-hx, -hy, uv.u0, uv.v1), at(hx, -hy, uv.u1, uv.v1), at(hx, hy, uv.u1, uv.v0),
                       at(-hx, hy, uv.u0, uv.v0)};
  push(v, texture);
}

void QuadBatch::draw(int width, int height) {
  if (vertices_.empty() || !program_) return;
  gl_.glUseProgram(program_.id());
  gl_.glUniform2f(screen_, static_cast<float>(width), static_cast<float>(height));
  gl_.glUniform1i(sampler_, 0);
  gl_.glActiveTexture(GL_TEXTURE0);
  gl_.glBindVertexArray(vao_);
  gl_.glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer_);
  const auto bytes = static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex));
  if (bytes > vertex_capacity_) {
    // At least doubling keeps reallocations rare when the number of quads creeps up from frame to
    // frame.
    vertex_capacity_ = std::max<GLsizeiptr>(bytes, 2 * vertex_capacity_);
    gl_.glBufferData(GL_ARRAY_BUFFER, vertex_capacity_, nullptr, GL_STREAM_DRAW);
  }
  gl_.glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, vertices_.data());
  const size_t quads = vertices_.size() / 4;
  // The indices depend on nothing but the quad's number, so they are rewritten only when more
  // quads arrive than the buffer covers. Quad 2 owns vertices 8 to 11 and gets 8, 9, 10, 8, 10,
  // 11.
  if (quads > index_quads_) {
    index_quads_ = std::max(quads, 2 * index_quads_);
    std::vector<uint32_t> indices;
    indices.reserve(index_quads_ * 6);
    for (uint32_t q = 0; q < index_quads_; ++q)
      for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(q * 4 + i);
    gl_.glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
  }
  for (const Run& r : runs_) {
    // The offset passed below is in bytes: a run whose first quad is 3 starts at index 18, byte
    // 72.
    gl_.glBindTexture(GL_TEXTURE_2D, r.texture);
    gl_.glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(r.quads * 6), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(r.first_quad * 6 * sizeof(uint32_t)));
    ++draw_calls_;
  }
  gl_.glBindVertexArray(0);
}

}  // namespace bh::frontend
