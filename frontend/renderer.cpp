/*
 * Draws a world each frame as instanced batches of meshes, building GPU meshes, textures and
 * shader variants on first use and caching them. draw() culls against the view volume, groups what
 * is left by mesh and material, sorts it by distance and uploads the instance matrices together.
 * It then picks the lights, draws opaque batches front to back and blended meshes back to front,
 * and runs the registered passes. The counter frame_ ties the caches to the frame: it marks the
 * textures in use and the programs that already hold the current uniforms. Renderers come from
 * create(), which makes the buffer and white texture that draw() relies on.
 */
#include "frontend/renderer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/core/log.h"
#include "engine/render/mesh_library.h"
#include "engine/render/render_scene.h"
#include "engine/view/view_service.h"
#include "frontend/mesh_shader.h"

namespace bh::frontend {

// Both limits size the same light arrays, so a change to just one of them stops the build here.
static_assert(kMaxShaderLights == engine::RenderScene::kMaxLights);

namespace {

constexpr int kFloatsPerVertex = 8;     // position, normal, uv
constexpr int kFloatsPerInstance = 25;  // model matrix, normal matrix
constexpr GLsizei kInstanceStride = kFloatsPerInstance * sizeof(float);

struct Instance {
  float model[16];
  float normal[9];
};
// Instances are copied to and from plain float arrays, 25 floats at a time, so the struct must
// have no padding: 100 bytes.
static_assert(sizeof(Instance) == kInstanceStride);

// Gamma 2, as in the shader.
float to_linear(float c) {
  // Without the clamp a negative channel would come out positive: -0.5 would square to 0.25, the
  // same as 0.5.
  c = std::clamp(c, 0.0f, 1.0f);
  return c * c;
}
glm::vec3 linear_rgb(Color c) { return {to_linear(c.r), to_linear(c.g), to_linear(c.b)}; }

// glm's constructor takes w first.
glm::mat3 rotation_matrix(Quat q) { return glm::mat3_cast(glm::quat(q.w, q.x, q.y, q.z)); }

// The model matrix T * R * S of a transform and the matrix for its normals, R * S^-1.
Instance instance_of(const Transform& t) {
  const glm::mat3 r = rotation_matrix(t.rotation());
  const Vec3 s = t.lossy_scale();
  const Vec3 p = t.position();
  Instance out;
  const float scale[3] = {s.x, s.y, s.z};
  for (int c = 0; c < 3; ++c) {
    // A stretched axis shrinks its normals, which keeps them perpendicular to the surface: a scale
    // of 2 puts 2 into the model matrix and 0.5 into the normal matrix. An axis flattened to 0
    // gets 0 instead of a division by zero.
    const float inv = scale[c] != 0 ? 1 / scale[c] : 0;
    for (int row = 0; row < 3; ++row) {
      // Both matrices are stored column by column, and column c is the rotated axis c, so one
      // scale factor covers the whole column.
      out.model[c * 4 + row] = r[c][row] * scale[c];
      out.normal[c * 3 + row] = r[c][row] * inv;
    }
    out.model[c * 4 + 3] = 0;
  }
  out.model[12] = p.x;
  out.model[13] = p.y;
  out.model[14] = p.z;
  out.model[15] = 1;
  return out;
}

// The six planes of the view volume (a x + b y + c z + d >= 0 inside), from the clip matrix.
struct Frustum {
  glm::vec4 planes[6];
  // A point is inside when its clip coordinates x, y and z lie between -w and w. Each of those
  // inequalities, written as "something >= 0", is the last row plus or minus another row. glm
  // indexes columns first, so a row is gathered across the columns.
  explicit Frustum(const glm::mat4& m) {
    const glm::vec4 row0{m[0][0], m[1][0], m[2][0], m[3][0]};
    const glm::vec4 row1{m[0][1], m[1][1], m[2][1], m[3][1]};
    const glm::vec4 row2{m[0][2], m[1][2], m[2][2], m[3][2]};
    const glm::vec4 row3{m[0][3], m[1][3], m[2][3], m[3][3]};
    planes[0] = row3 + row0;
    planes[1] = row3 - row0;
    planes[2] = row3 + row1;
    planes[3] = row3 - row1;
    planes[4] = row3 + row2;
    planes[5] = row3 - row2;
    // With unit normals, the plane equation gives a distance in world units that can be compared
    // with a radius.
    for (auto& p : planes) p /= glm::length(glm::vec3(p));
  }
  // The test errs towards drawing: a sphere near a corner of the volume can be wholly outside and
  // still pass, since no single plane rejects it. With radius 2, a centre 1.5 behind a plane is
  // kept and one 2.5 behind is rejected.
  bool sphere_outside(glm::vec3 c, float r) const {
    for (const auto& p : planes)
      if (glm::dot(glm::vec3(p), c) + p.w < -r) return true;
    return false;
  }
};

}  // namespace

// Batches stay in batches_ from frame to frame, found again through batch_index_; what each frame
// renews is the list of instances and the nearest distance.
struct Renderer::Batch {
  BatchKey key;
  const GpuMesh* mesh = nullptr;
  std::vector<Instance> instances;  // nearest first
  float nearest = 0;                // distance of the closest instance, for front-to-back order
};

// The arrays are filled from the front, and only the first `directional` or `point` entries mean
// anything. Together the two counts stay within kMaxShaderLights.
struct Renderer::FrameLights {
  int directional = 0, point = 0;
  glm::vec3 sun_direction[kMaxShaderLights], sun_color[kMaxShaderLights];
  glm::vec4 lamp_position[kMaxShaderLights];
  glm::vec3 lamp_color[kMaxShaderLights];
};

// Mixes the bits of the colour's four floats with the other fields. The texture name is shifted by
// two so that the two flags get the lowest bits to themselves.
size_t Renderer::BatchKeyHash::operator()(const BatchKey& k) const {
  uint32_t bits[4];
  std::memcpy(bits, &k.color, sizeof bits);
  size_t h = k.mesh * 0x9E3779B97F4A7C15ull ^ (static_cast<size_t>(k.texture) << 2) ^ k.unlit ^ (k.mirrored << 1);
  for (uint32_t b : bits) h = (h ^ b) * 0x100000001B3ull;
  return h;
}

// ---------------------------------------------------------------- camera

CameraView camera_view(const World& world) {
  // Without a view service or a main camera the defaults of CameraView are returned, so a frame
  // can be drawn all the same.
  CameraView view;
  const auto* cameras = world.find_service<engine::ViewService>();
  if (const Camera* c = cameras ? cameras->main_camera() : nullptr) {
    view.position = c->position();
    view.rotation = c->rotation();
    view.fov_degrees = c->field_of_view;
    view.near_clip = c->near_clip;
    view.far_clip = c->far_clip;
  }
  return view;
}

// ---------------------------------------------------------------- setup

Renderer::Renderer(const GlApi& gl, GlDialect dialect, RendererConfig config)
    : gl_(gl), dialect_(dialect), config_(config) {}

std::unique_ptr<Renderer> Renderer::create(const GlApi& gl, GlDialect dialect, RendererConfig config,
                                           std::string& error) {
  std::unique_ptr<Renderer> r(new Renderer(gl, dialect, config));
  // The fullest variant goes through every part of the shader: a driver that refuses it is
  // reported here, not in the middle of a frame.
  if (!r->program(true, true, 1, 1, &error)) return nullptr;
  gl.glGenBuffers(1, &r->instance_buffer_);
  // One white texel is bound when a material names no picture or its picture could not be read.
  // draw() also compares against this texture to choose the shader variant without a picture.
  const uint8_t white[4] = {255, 255, 255, 255};
  gl.glGenTextures(1, &r->white_texture_);
  gl.glBindTexture(GL_TEXTURE_2D, r->white_texture_);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // glGetError also reports an error left over from earlier calls. Returning null destroys r, and
  // its destructor releases what was created so far.
  if (GLenum e = gl.glGetError(); e != GL_NO_ERROR) {
    error = "GL error " + std::to_string(e) + " while setting up the renderer";
    return nullptr;
  }
  return r;
}

// Chooses the point lights that matter at the eye's position, strongest first, and replaces
// whatever out held.
void pick_frame_lamps(const std::vector<Light*>& lights, Vec3 eye, std::vector<FrameLamp>& out) {
  out.clear();
  for (const Light* l : lights) {
    if (l->type == LightType::directional || !l->is_active_and_enabled()) continue;
    const Vec3 p = l->game_object().transform().position();
    // The floor keeps the divisions by range finite for a lamp with no range.
    const float range = std::max(l->range, 1e-3f);
    const float distance = Vec3::distance(p, eye);
    // Drops lamps more than kStoreyHeight above or below the eye, and those whose range does not
    // reach it.
    if (std::fabs(p.y - eye.y) > kStoreyHeight || distance >= range) continue;
    const float intensity = std::max(l->intensity, 0.0f);
    // Fades a lamp in as the eye enters its range, so that it does not pop when the test above
    // starts to let it through. If kLampFade were 0.25, a lamp of range 8 at distance 7 would get
    // (8 - 7) / 2 = 0.5.
    const float reach = std::clamp((range - distance) / (kLampFade * range), 0.0f, 1.0f);
    const float x2 = distance * distance / (range * range);
    const glm::vec3 c = linear_rgb(l->color) * (intensity * reach);
    // The score falls smoothly to 0 at the edge of the range: at half the range x2 is 0.25 and the
    // intensity counts for 0.75 * 0.75 = 0.5625 of itself.
    out.push_back({p, 1 / (range * range), {c.x, c.y, c.z}, intensity * (1 - x2) * (1 - x2)});
  }
  // A stable sort keeps equal lamps in the scene's order, so the cut below does not swap them from
  // one frame to the next while that order holds.
  std::stable_sort(out.begin(), out.end(), [](const FrameLamp& a, const FrameLamp& b) { return a.score > b.score; });
  if (out.size() > static_cast<size_t>(kFrameLamps)) out.resize(kFrameLamps);
}

Renderer::MeshProgram* Renderer::program(bool lit, bool picture, int directional, int point, std::string* error) {
  // Unlit variants ignore lights, so zeroing the counts lets them share one program per picture
  // flag.
  if (!lit) directional = point = 0;
  // Packs the choice into one number: lit in bit 0, picture in bit 1, directional lights from bit
  // 2 and point lights from bit 6. Lit with a picture, one directional and two point lights gives
  // 1 + 2 + 4 + 128 = 135. The directional count must stay below 16 or it would run into the point
  // lights.
  const uint32_t key = (lit ? 1u : 0u) | (picture ? 2u : 0u) | static_cast<uint32_t>(directional) << 2 |
                       static_cast<uint32_t>(point) << 6;
  auto [it, inserted] = programs_.try_emplace(key);
  // For a variant that failed earlier this returns null and leaves error untouched.
  if (!inserted) return it->second.get();
  const std::string defines = "#define LIT " + std::to_string(lit ? 1 : 0) + "\n#define PICTURE " +
                              std::to_string(picture ? 1 : 0) + "\n#define DIRECTIONAL_LIGHTS " +
                              std::to_string(directional) + "\n#define POINT_LIGHTS " + std::to_string(point) + "\n";
  std::string why;
  ShaderProgram built = ShaderProgram::build(gl_, dialect_, defines, kMeshVertexShader, kMeshFragmentShader, why);
  if (!built) {
    why = "mesh shader (" + std::to_string(directional) + " directional, " + std::to_string(point) + " point lights" +
          (picture ? ", picture" : "") + (lit ? "" : ", unlit") + "): " + why;
    if (error) *error = why;
    engine::write_log(engine::LogLevel::error, why);
    return nullptr;  // stays null in the map: the failure is logged once
  }
  auto p = std::make_unique<MeshProgram>();
  p->program = std::move(built);
  const ShaderProgram& sp = p->program;
  p->view_projection = sp.uniform("u_view_projection");
  p->color = sp.uniform("u_color");
  p->picture = sp.uniform("u_picture");
  p->ambient = sp.uniform("u_ambient");
  p->sun_direction = sp.uniform("u_sun_direction");
  p->sun_color = sp.uniform("u_sun_color");
  p->lamp_position = sp.uniform("u_lamp_position");
  p->lamp_color = sp.uniform("u_lamp_color");
  it->second = std::move(p);
  return it->second.get();
}

// The GL context must still be current here, as for any GL call.
Renderer::~Renderer() {
  for (auto& [id, m] : meshes_) {
    gl_.glDeleteVertexArrays(1, &m.vao);
    gl_.glDeleteBuffers(1, &m.vertices);
    gl_.glDeleteBuffers(1, &m.indices);
  }
  for (auto& [path, t] : textures_)
    if (t.id) gl_.glDeleteTextures(1, &t.id);
  gl_.glDeleteTextures(1, &white_texture_);
  gl_.glDeleteBuffers(1, &instance_buffer_);
}

void Renderer::set_viewport(int width, int height) {
  // A height of 0 would otherwise be a zero divisor in the aspect ratio.
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
}

// The renderer keeps the bare pointer and does not own the pass, so the pass has to be removed
// before it is destroyed. Passes of one stage run in the order they were added.
void Renderer::add_pass(RenderStage stage, RenderPass* pass) { passes_.emplace_back(stage, pass); }

// Removes the pass from every stage it was added to. It must not be called from within a pass's
// draw(), because the frame is then iterating over passes_.
void Renderer::remove_pass(RenderPass* pass) {
  std::erase_if(passes_, [&](auto& p) { return p.second == pass; });
}

const Renderer::GpuMesh* Renderer::gpu_mesh(Mesh mesh) {
  // The cache goes by id alone, so later changes to the mesh data under the same id do not reach
  // the GPU.
  if (auto it = meshes_.find(mesh.id); it != meshes_.end()) return &it->second;
  const engine::MeshData* data = engine::MeshLibrary::instance().find(mesh);
  // The null result is not cached: an unknown or empty mesh is looked up again at the next
  // request.
  if (!data || data->indices.empty()) return nullptr;

  std::vector<float> interleaved;
  interleaved.reserve(data->vertex_count() * kFloatsPerVertex);
  for (size_t i = 0; i < data->vertex_count(); ++i) {
    // Normals and texture coordinates are read at the position's index, so all three arrays need
    // vertex_count() entries.
    Vec3 p = data->positions[i], n = data->normals[i];
    Vec2 uv = data->uvs[i];
    interleaved.insert(interleaved.end(), {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y});
  }
  GpuMesh m;
  m.index_count = static_cast<GLsizei>(data->indices.size());
  // The bounding sphere encloses the bounding box: a box of 2 x 2 x 1 has a diagonal of 3 and so a
  // radius of 1.5.
  m.centre = (data->bounds_min + data->bounds_max) * 0.5f;
  m.radius = data->bounds_size().length() * 0.5f;
  gl_.glGenVertexArrays(1, &m.vao);
  gl_.glBindVertexArray(m.vao);
  gl_.glGenBuffers(1, &m.vertices);
  gl_.glBindBuffer(GL_ARRAY_BUFFER, m.vertices);
  gl_.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved.size() * sizeof(float)), interleaved.data(),
                   GL_STATIC_DRAW);
  const GLsizei stride = kFloatsPerVertex * sizeof(float);
  for (GLuint a = 0; a < 3; ++a) gl_.glEnableVertexAttribArray(a);
  gl_.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  gl_.glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
  gl_.glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
  // Locations 3 to 6 take the columns of the model matrix and 7 to 9 those of the normal matrix,
  // advancing once per instance. draw_batch() sets their pointers, which differ from batch to
  // batch.
  for (GLuint a = 3; a < 10; ++a) {
    gl_.glEnableVertexAttribArray(a);
    gl_.glVertexAttribDivisor(a, 1);
  }
  gl_.glGenBuffers(1, &m.indices);
  // Bound while the vertex array is, which records it: draw_batch() never binds the index buffer
  // itself.
  gl_.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.indices);
  gl_.glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data->indices.size() * sizeof(uint32_t)),
                   data->indices.data(), GL_STATIC_DRAW);
  gl_.glBindVertexArray(0);
  return &meshes_.emplace(mesh.id, m).first->second;
}

GLuint Renderer::texture(std::string_view picture) {
  if (picture.empty()) return white_texture_;
  // The entry exists before the file is read, so a failed read leaves an id of 0 behind and later
  // requests get the white texture without touching the file.
  auto [it, inserted] = textures_.try_emplace(std::string(picture));
  // Every request counts as use in this frame, which is what drop_unused_textures() goes by.
  it->second.drawn = frame_;
  if (!inserted) return it->second.id ? it->second.id : white_texture_;
  const auto file = engine::content_path(picture);
  std::string error;
  auto image = read_image(file, error);
  if (!image) {
    engine::write_log(engine::LogLevel::error, "picture " + file.string() + ": " + error);
    return white_texture_;
  }
  // GL's rows run bottom-up: texture coordinate v = 0 is the picture's bottom edge.
  const size_t row = static_cast<size_t>(image->width) * 4;
  std::vector<uint8_t> flipped(image->rgba.size());
  for (int y = 0; y < image->height; ++y)
    std::memcpy(&flipped[static_cast<size_t>(y) * row], &image->rgba[static_cast<size_t>(image->height - 1 - y) * row], row);
  GLuint t = 0;
  gl_.glGenTextures(1, &t);
  gl_.glBindTexture(GL_TEXTURE_2D, t);
  // Rows of four-byte pixels are multiples of 4, so this alignment means no padding; it is set
  // here in case other code has changed it.
  gl_.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl_.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image->width, image->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   flipped.data());
  // The minifying filter below reads the smaller levels, so they have to be generated once the
  // full picture is uploaded.
  gl_.glGenerateMipmap(GL_TEXTURE_2D);
  gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  it->second.id = t;
  return t;
}

// Deletes the textures not requested since the last draw() began, as frame_ moves on only there,
// and returns how many went.
int Renderer::drop_unused_textures(World& world) {
  // The meshes of the scene shown keep theirs, seen this frame or not.
  if (const auto* scene = world.find_service<engine::RenderScene>())
    for (MeshRenderer* r : scene->renderers())
      if (auto it = textures_.find(r->material.picture); it != textures_.end()) it->second.drawn = frame_;
  int dropped = 0;
  for (auto it = textures_.begin(); it != textures_.end();) {
    // Pictures that could not be read stay known as such: they are not read (and logged) again.
    if (it->second.drawn == frame_ || !it->second.id) {
      ++it;
      continue;
    }
    gl_.glDeleteTextures(1, &it->second.id);
    // erase() returns the next entry, so this branch must not advance the iterator itself.
    it = textures_.erase(it);
    ++dropped;
  }
  return dropped;
}

// ---------------------------------------------------------------- frame

void Renderer::run(FramePhase, double) {
  if (World* w = World::current()) draw(*w);
}

void Renderer::draw(World& world) {
  // Moving the counter on makes the marks of the previous frame stale, both on textures and on
  // programs.
  ++frame_;
  stats_ = {};
  const auto& scene = world.service<engine::RenderScene>();
  const CameraView camera = camera_view(world);
  const float aspect = static_cast<float>(width_) / static_cast<float>(height_);
  // Left-handed, with depth from -1 to 1; the near plane in Frustum relies on that depth range.
  const glm::mat4 projection =
      glm::perspectiveLH_NO(glm::radians(camera.fov_degrees), aspect, camera.near_clip, camera.far_clip);
  glm::mat4 camera_pose(rotation_matrix(camera.rotation));
  camera_pose[3] = glm::vec4(camera.position.x, camera.position.y, camera.position.z, 1);
  // The pose places the camera in the world, so its inverse takes world positions into the
  // camera's space.
  const glm::mat4 view = glm::inverse(camera_pose);
  const glm::mat4 view_projection = projection * view;
  const Frustum frustum(view_projection);
  const glm::vec3 eye(camera.position.x, camera.position.y, camera.position.z);

  // The visible meshes, each with its batch of one mesh and material.
  visible_.clear();
  instance_scratch_.clear();
  // How many pixels one metre covers at a distance of 1 m: a height of 1080 and a field of view of
  // 90 degrees give 1080 / (2 * 1) = 540.
  const float pixels_per_unit_at_1m = static_cast<float>(height_) / (2 * std::tan(glm::radians(camera.fov_degrees) / 2));
  auto& library = engine::MeshLibrary::instance();
  for (MeshRenderer* r : scene.renderers()) {
    const GpuMesh* mesh = gpu_mesh(r->mesh);
    if (!mesh) continue;
    const Transform& t = r->game_object().transform();
    const Instance inst = instance_of(t);
    const glm::mat4 model = glm::make_mat4(inst.model);
    // The mesh's centre need not be its origin, so it goes through the whole model matrix.
    const glm::vec3 centre = glm::vec3(model * glm::vec4(mesh->centre.x, mesh->centre.y, mesh->centre.z, 1));
    const Vec3 s = t.lossy_scale();
    // The largest scale keeps the sphere around an unevenly scaled mesh; the absolute value is for
    // mirrored ones.
    const float radius = mesh->radius * std::max({std::abs(s.x), std::abs(s.y), std::abs(s.z)});
    if (frustum.sphere_outside(centre, radius)) {
      ++stats_.culled;
      continue;
    }
    const float distance = glm::length(centre - eye);
    Mesh drawn = r->mesh;
    // Compares the radius in pixels with the limit, multiplied out to avoid a division. A radius
    // of 0.5 at 27 m with 540 pixels per metre is 10 pixels, so a limit of 12 would pick the
    // coarse mesh.
    if (radius * pixels_per_unit_at_1m < config_.coarse_below_pixels * std::max(distance, camera.near_clip)) {
      drawn = library.coarse(r->mesh);
      if (drawn != r->mesh) mesh = gpu_mesh(drawn);
    }
    const Material& mat = r->material;
    // An odd number of negative scales turns the triangles' winding round, and winding is set per
    // draw, so mirrored instances need a batch of their own.
    const bool mirrored = s.x * s.y * s.z < 0;
    BatchKey key{drawn.id, texture(mat.picture), mat.color, mat.unlit, mirrored};
    // Batches are referred to by index because push_back may move them.
    auto [it, inserted] = batch_index_.try_emplace(key, batches_.size());
    if (inserted) batches_.push_back(Batch{key, mesh, {}, 0});
    // Ordered by the far side of the bounds: a floor or wall behind the props goes after them.
    visible_.push_back({distance + radius, it->second, instance_scratch_.size(), 0});
    instance_scratch_.insert(instance_scratch_.end(), inst.model, inst.model + kFloatsPerInstance);
  }
  // Nearest first, within a batch and for the batches' order, so hidden fragments fail the depth
  // test before they are shaded.
  std::sort(visible_.begin(), visible_.end(), [](const Visible& a, const Visible& b) { return a.distance < b.distance; });
  // Cleared but not removed, so the vectors keep their storage for the next frame.
  for (auto& b : batches_) b.instances.clear();
  for (Visible& v : visible_) {
    Batch& b = batches_[v.batch];
    // visible_ is sorted by now, so the first instance to reach a batch is its nearest.
    if (b.instances.empty()) b.nearest = v.distance;
    // Remembers the place within the batch, so that the blended meshes can be drawn one at a time
    // from the same upload.
    v.slot = b.instances.size();
    Instance inst;
    std::memcpy(&inst, &instance_scratch_[v.source], sizeof inst);
    b.instances.push_back(inst);
  }

  // One upload of every instance; each batch then reads its own range.
  instance_data_.clear();
  offsets_.assign(batches_.size(), 0);
  for (size_t i = 0; i < batches_.size(); ++i) {
    // Offsets are in bytes: if the first batch holds 3 instances, the second starts at 300.
    offsets_[i] = static_cast<GLintptr>(instance_data_.size() * sizeof(float));
    const auto& inst = batches_[i].instances;
    if (!inst.empty()) instance_data_.insert(instance_data_.end(), inst.front().model, inst.front().model + inst.size() * kFloatsPerInstance);
  }
  gl_.glBindBuffer(GL_ARRAY_BUFFER, instance_buffer_);
  const auto bytes = static_cast<GLsizeiptr>(instance_data_.size() * sizeof(float));
  // A fresh store every frame (orphaning), so the driver need not wait for the last frame's draws.
  if (bytes > instance_capacity_) instance_capacity_ = std::max<GLsizeiptr>(bytes, 2 * instance_capacity_);
  gl_.glBufferData(GL_ARRAY_BUFFER, instance_capacity_, nullptr, GL_STREAM_DRAW);
  if (bytes > 0) gl_.glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, instance_data_.data());

  // The lights of this frame: directional ones first, up to the shader's limit, then the lamps
  // that reach the camera.
  FrameLights lights;
  for (const Light* l : scene.lights()) {
    if (l->type != LightType::directional || lights.directional == kMaxShaderLights) continue;
    // The shader gets the direction towards the light, the reverse of the way the light faces.
    const Vec3 towards = -l->game_object().transform().forward();
    lights.sun_direction[lights.directional] = {towards.x, towards.y, towards.z};
    lights.sun_color[lights.directional++] = linear_rgb(l->color) * std::max(l->intensity, 0.0f);
  }
  pick_frame_lamps(scene.lights(), camera.position, lamps_);
  for (const FrameLamp& lamp : lamps_) {
    // Directional lights and lamps share one limit. The lamps come strongest first, so the ones
    // that no longer fit are the weakest.
    if (lights.directional + lights.point == kMaxShaderLights) break;
    lights.lamp_position[lights.point] = {lamp.position.x, lamp.position.y, lamp.position.z, lamp.inverse_range2};
    lights.lamp_color[lights.point++] = {lamp.colour.x, lamp.colour.y, lamp.colour.z};
  }
  const glm::vec3 ambient = linear_rgb(scene.ambient);

  // Frame state.
  gl_.glViewport(0, 0, width_, height_);
  gl_.glDisable(GL_SCISSOR_TEST);
  // glClear respects both the scissor box and the depth mask: with the mask off, the old depths
  // would survive the clear.
  gl_.glDepthMask(GL_TRUE);
  const Color bg = scene.background;
  gl_.glClearColor(bg.r, bg.g, bg.b, 1);
  gl_.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  gl_.glEnable(GL_DEPTH_TEST);
  gl_.glDepthFunc(GL_LESS);
  gl_.glEnable(GL_CULL_FACE);
  gl_.glCullFace(GL_BACK);
  gl_.glFrontFace(GL_CW);  // the engine's meshes are wound clockwise seen from the front
  gl_.glDisable(GL_BLEND);
  gl_.glActiveTexture(GL_TEXTURE0);
  // Zero makes the first batch bind its program, whatever other code left bound.
  current_program_ = 0;

  // Every light count a frame can choose, built on the first frame: not mid-play, as the camera
  // walks into reach of another lamp.
  if (!variants_built_) {
    // This covers the directional count of the first frame; with another count later, program()
    // builds the variant when it is first needed.
    variants_built_ = true;
    for (bool picture : {false, true})
      for (int point = 0; point <= std::min(kFrameLamps, kMaxShaderLights - lights.directional); ++point)
        program(true, picture, lights.directional, point);
  }

  // Makes a batch's program current and sets its uniforms. False means its variant could not be
  // built, and the batch is then left out.
  auto use = [&](const Batch& b) -> bool {
    MeshProgram* p = program(!b.key.unlit, b.key.texture != white_texture_, lights.directional, lights.point);
    if (!p) return false;
    if (p->program.id() != current_program_) {
      current_program_ = p->program.id();
      gl_.glUseProgram(current_program_);
    }
    // Uniform values stay with their program, so switching back to one already set in this frame
    // needs no second upload.
    if (p->frame_set != frame_) {  // uniforms shared by the frame, once per program
      p->frame_set = frame_;
      gl_.glUniformMatrix4fv(p->view_projection, 1, GL_FALSE, glm::value_ptr(view_projection));
      gl_.glUniform1i(p->picture, 0);
      gl_.glUniform3fv(p->ambient, 1, glm::value_ptr(ambient));
      if (lights.directional > 0) {
        gl_.glUniform3fv(p->sun_direction, lights.directional, glm::value_ptr(lights.sun_direction[0]));
        gl_.glUniform3fv(p->sun_color, lights.directional, glm::value_ptr(lights.sun_color[0]));
      }
      if (lights.point > 0) {
        gl_.glUniform4fv(p->lamp_position, lights.point, glm::value_ptr(lights.lamp_position[0]));
        gl_.glUniform3fv(p->lamp_color, lights.point, glm::value_ptr(lights.lamp_color[0]));
      }
    }
    const Color c = b.key.color;
    // Alpha is a blend weight and not a brightness, so it is clamped but not converted to linear.
    const glm::vec4 colour(linear_rgb(c), std::clamp(c.a, 0.0f, 1.0f));
    gl_.glUniform4fv(p->color, 1, glm::value_ptr(colour));
    return true;
  };

  order_.clear();
  for (size_t i = 0; i < batches_.size(); ++i)
    if (!batches_[i].instances.empty() && batches_[i].key.color.a >= 1) order_.push_back(i);
  std::sort(order_.begin(), order_.end(), [&](size_t a, size_t b) { return batches_[a].nearest < batches_[b].nearest; });
  for (size_t i : order_)
    if (use(batches_[i])) draw_batch(batches_[i], batches_[i].instances.size(), offsets_[i]);

  // Blended meshes one by one, farthest first, over the opaque ones.
  bool blending = false;
  // Going backwards through the nearest-first list gives farthest first. Meshes of different
  // batches can alternate in depth, so each is drawn as a single instance.
  for (auto it = visible_.rbegin(); it != visible_.rend(); ++it) {
    const Batch& b = batches_[it->batch];
    if (b.key.color.a >= 1) continue;
    if (!blending) {
      blending = true;
      gl_.glEnable(GL_BLEND);
      gl_.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      // Blended meshes are still tested against the opaque depths but write none, so they do not
      // hide one another.
      gl_.glDepthMask(GL_FALSE);
    }
    // Slot 2 of a batch lies 200 bytes past the batch's own offset.
    if (use(b)) draw_batch(b, 1, offsets_[it->batch] + static_cast<GLintptr>(it->slot * kInstanceStride));
  }
  gl_.glBindVertexArray(0);

  if (!passes_.empty()) {
    FrameView frame{gl_, dialect_, width_, height_, view, projection, view_projection, camera.position};
    gl_.glEnable(GL_BLEND);
    gl_.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Quads drawn by the passes show whichever way they are wound.
    gl_.glDisable(GL_CULL_FACE);
    for (RenderStage stage : {RenderStage::world, RenderStage::overlay}) {
      if (stage == RenderStage::world) {
        gl_.glEnable(GL_DEPTH_TEST);
        gl_.glDepthMask(GL_FALSE);
      } else {
        gl_.glDisable(GL_DEPTH_TEST);
      }
      // State is set per stage and not per pass, so whatever a pass changes carries over to the
      // next one.
      for (auto& [st, pass] : passes_)
        if (st == stage) pass->draw(frame);
    }
    // The passes may have bound programs of their own, so the remembered one no longer holds.
    current_program_ = 0;
  }
  gl_.glDepthMask(GL_TRUE);
}

void Renderer::draw_batch(const Batch& b, size_t instances, GLintptr instance_offset) {
  // Mirroring reverses the winding on screen; without the switch, culling would remove the front
  // faces and show the back ones.
  gl_.glFrontFace(b.key.mirrored ? GL_CCW : GL_CW);
  gl_.glBindTexture(GL_TEXTURE_2D, b.key.texture);
  gl_.glBindVertexArray(b.mesh->vao);
  // glVertexAttribPointer takes the buffer bound at the moment of the call, so this has to come
  // before the pointers are set.
  gl_.glBindBuffer(GL_ARRAY_BUFFER, instance_buffer_);
  for (GLuint col = 0; col < 4; ++col)
    gl_.glVertexAttribPointer(3 + col, 4, GL_FLOAT, GL_FALSE, kInstanceStride,
                              reinterpret_cast<void*>(instance_offset + static_cast<GLintptr>(col * 4 * sizeof(float))));
  // The normal matrix follows the 16 floats of the model matrix, so its first column starts 64
  // bytes into the instance.
  for (GLuint col = 0; col < 3; ++col)
    gl_.glVertexAttribPointer(7 + col, 3, GL_FLOAT, GL_FALSE, kInstanceStride,
                              reinterpret_cast<void*>(instance_offset + static_cast<GLintptr>((16 + col * 3) * sizeof(float))));
  const auto count = static_cast<GLsizei>(instances);
  gl_.glDrawElementsInstanced(GL_TRIANGLES, b.mesh->index_count, GL_UNSIGNED_INT, nullptr, count);
  ++stats_.draw_calls;
  stats_.instances += count;
}

// Reads back the framebuffer currently bound for reading, which waits for the pending drawing to
// finish, and returns it with the top row first.
Image Renderer::read_pixels() const {
  Image img;
  img.width = width_;
  img.height = height_;
  // The cast comes first so that the product is computed in size_t and not in int.
  img.rgba.resize(static_cast<size_t>(width_) * height_ * 4);
  std::vector<uint8_t> rows(img.rgba.size());
  gl_.glPixelStorei(GL_PACK_ALIGNMENT, 4);
  gl_.glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  const size_t row = static_cast<size_t>(width_) * 4;
  // GL delivers the bottom row first: with a height of 3, row 0 of the image comes from row 2.
  for (int y = 0; y < height_; ++y)
    std::memcpy(&img.rgba[static_cast<size_t>(y) * row], &rows[static_cast<size_t>(height_ - 1 - y) * row], row);
  for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;  // the frame is opaque
  return img;
}

}  // namespace bh::frontend
