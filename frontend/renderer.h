#pragma once
// The 3D renderer: draws every enabled MeshRenderer of the running World through the camera, with
// per-pixel lighting from the scene's lights, one instanced draw call per (mesh, material), depth
// test, back-face culling and gamma-correct output. It touches GL only through GlApi and knows
// nothing of the window, so tests and benchmarks drive it directly.
//
// A frame:  clear -> opaque meshes (front to back by batch) -> blended meshes (back to front)
//           -> RenderStage::world passes (particles: depth-tested, no depth writes)
//           -> RenderStage::overlay passes (UI, banners: screen space, no depth).
#include <glm/mat4x4.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/world.h"
#include "frontend/gl_api.h"
#include "frontend/image.h"
#include "frontend/shader.h"
#include "platform/Camera.h"
#include "platform/Render.h"

namespace bh::frontend {

// A point light a frame is lit by. Of a scene's point lights a frame takes only those that reach
// the camera on its own storey, the strongest at the camera first: every light costs every lit
// pixel, a lamp out of the camera's reach adds little to what it sees, and without shadows a lamp
// on another storey would only light through the floor. A lamp fades out over the last part of its
// range from the camera, so leaving the set is not a jump.
struct FrameLamp {
  Vec3 position;
  float inverse_range2 = 0;  // 1 / range^2
  Vec3 colour;               // linear light, times intensity and the fade
  float score = 0;           // its strength at the camera
};
inline constexpr int kFrameLamps = 4;
inline constexpr float kStoreyHeight = 2.0f;  // lamps farther above or below the camera are left out
inline constexpr float kLampFade = 0.25f;     // the share of the range over which a lamp fades out
void pick_frame_lamps(const std::vector<Light*>& lights, Vec3 eye, std::vector<FrameLamp>& out);

// Where the frame is seen from. Vertical field of view in degrees; clip distances in metres.
struct CameraView {
  Vec3 position{0, 1.6f, -8};
  Quat rotation{};  // looks along its +Z
  float fov_degrees = 60;
  float near_clip = 0.1f;
  float far_clip = 500;
};

// The view the frame is drawn through: the main camera's (platform/Camera.h), or the default
// CameraView while no camera is active, so a scene without one still shows.
CameraView camera_view(const World& world);

// What a pass needs to draw in step with the 3D scene.
struct FrameView {
  const GlApi& gl;
  GlDialect dialect;
  int width, height;  // pixels of the drawable
  glm::mat4 view, projection, view_projection;
  Vec3 camera_position;
};

enum class RenderStage {
  world,    // after the meshes, in the same 3D space (particles)
  overlay,  // last, over everything (UI, banners)
};

class RenderPass {
 public:
  virtual ~RenderPass() = default;
  // Called each frame with the GL state left as: depth test on and depth writes off (world) or
  // depth test off (overlay); blending on with (src alpha, 1 - src alpha); culling off; the
  // viewport the whole drawable. A pass may change any state, but must leave the viewport and bind
  // its own program, buffers and textures: the renderer sets what it needs again each frame.
  virtual void draw(const FrameView& frame) = 0;
};

struct RendererConfig {
  // Built-in round shapes whose bounds are smaller than this radius on screen (pixels) are drawn
  // with fewer facets; 0: never.
  float coarse_below_pixels = 32;
};

struct RenderStats {
  int draw_calls = 0;
  int instances = 0;  // meshes drawn
  int culled = 0;     // meshes outside the view
};

class Renderer final : public FrameSystem {
 public:
  // Compiles the shaders and sets up GL objects in the current context; null with `error` set.
  static std::unique_ptr<Renderer> create(const GlApi& gl, GlDialect dialect, RendererConfig config,
                                          std::string& error);
  ~Renderer() override;

  void set_viewport(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  // Draws the frame of `world` into the current framebuffer.
  void draw(World& world);
  // As a system of the World's render phase: draws the running world.
  void run(FramePhase phase, double dt) override;

  void add_pass(RenderStage stage, RenderPass* pass);
  void remove_pass(RenderPass* pass);

  // The drawn frame, read back from the framebuffer (top row first).
  Image read_pixels() const;
  // The GL texture of a picture (relative to the content folder), loaded once; a picture that
  // cannot be read logs one error and gives the plain white texture.
  GLuint texture(std::string_view picture);
  // Deletes the textures that neither the last frame drew with nor a mesh of the scene shown
  // wears (pictures of scenes not shown, of panels hidden: low memory); they load again when
  // drawn. Returns how many went.
  int drop_unused_textures(World& world);
  size_t texture_count() const { return textures_.size(); }
  const RenderStats& stats() const { return stats_; }
  const GlApi& gl() const { return gl_; }
  GlDialect dialect() const { return dialect_; }

 private:
  struct GpuMesh {
    GLuint vao = 0, vertices = 0, indices = 0;
    GLsizei index_count = 0;
    Vec3 centre{};
    float radius = 0;
  };
  struct Batch;
  struct BatchKey {
    uint32_t mesh;
    GLuint texture;
    Color color;
    bool unlit;
    bool mirrored;  // an odd number of negative scale axes turns the winding around
    friend bool operator==(const BatchKey&, const BatchKey&) = default;
  };
  struct BatchKeyHash {
    size_t operator()(const BatchKey& k) const;
  };

  // One compiled variant of the mesh shader (see mesh_shader.h).
  struct MeshProgram {
    ShaderProgram program;
    GLint view_projection = -1, color = -1, picture = -1, ambient = -1;
    GLint sun_direction = -1, sun_color = -1, lamp_position = -1, lamp_color = -1;
    uint64_t frame_set = 0;  // the frame whose shared uniforms it holds
  };
  struct FrameLights;
  struct Visible {
    float distance;
    size_t batch;
    size_t source;  // index into instance_scratch_
    size_t slot;    // its place in its batch
  };

  Renderer(const GlApi& gl, GlDialect dialect, RendererConfig config);
  const GpuMesh* gpu_mesh(Mesh mesh);
  // The variant for these switches, compiled on first use; null (logged once) if it will not build.
  MeshProgram* program(bool lit, bool picture, int directional, int point, std::string* error = nullptr);
  void draw_batch(const Batch& b, size_t instances, GLintptr instance_offset);

  const GlApi& gl_;
  GlDialect dialect_;
  RendererConfig config_;
  int width_ = 1, height_ = 1;
  uint64_t frame_ = 0;
  bool variants_built_ = false;
  std::unordered_map<uint32_t, std::unique_ptr<MeshProgram>> programs_;
  GLuint current_program_ = 0;
  GLuint instance_buffer_ = 0;
  GLsizeiptr instance_capacity_ = 0;
  GLuint white_texture_ = 0;
  std::unordered_map<uint32_t, GpuMesh> meshes_;
  struct Texture {
    GLuint id = 0;       // 0: the picture could not be read (the white texture stands in)
    uint64_t drawn = 0;  // the frame_ that last asked for it
  };
  std::unordered_map<std::string, Texture> textures_;

  // Per-frame scratch, kept to avoid allocating every frame.
  std::vector<Batch> batches_;
  std::unordered_map<BatchKey, size_t, BatchKeyHash> batch_index_;
  std::vector<Visible> visible_;
  std::vector<float> instance_scratch_;
  std::vector<float> instance_data_;
  std::vector<GLintptr> offsets_;
  std::vector<size_t> order_;
  std::vector<FrameLamp> lamps_;
  std::vector<std::pair<RenderStage, RenderPass*>> passes_;
  RenderStats stats_;
};

}  // namespace bh::frontend
