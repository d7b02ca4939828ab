#pragma once
// What is drawn: meshes with a material, lights and the scene's ambient light. All of it is plain
// component state kept by the engine, so headless runs carry it without a GPU; the window frontend
// reads it each frame and draws every enabled MeshRenderer on an active object.
//
// Axes as in platform/Math.h: +X right, +Y up, +Z forward (left-handed). Colours are sRGB, 0..1;
// lighting is computed in linear light.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Component.h"
#include "platform/Math.h"

namespace bh {

namespace engine {
class RenderScene;
}

// A handle to mesh geometry held by the engine. Handles are never reused within a process, so a
// handle from an earlier scene or runtime still names the same geometry. 0 is no mesh.
struct Mesh {
  uint32_t id = 0;
  bool valid() const { return id != 0; }
  friend constexpr bool operator==(Mesh, Mesh) = default;
};

// The engine's built-in shapes, centred on the object's origin, in metres before scaling:
//   box       1 x 1 x 1
//   plane     10 x 10 in X and Z, facing +Y (seen from above only)
//   cylinder  diameter 1, height 2, axis Y
//   sphere    diameter 1
//   capsule   diameter 1, height 2 (tips included), axis Y
enum class PrimitiveShape { box, plane, cylinder, sphere, capsule };

namespace meshes {
// The shared mesh of a built-in shape; the same handle on every call.
Mesh primitive(PrimitiveShape shape);
// A mesh file (engine/render/mesh_file.h gives the format), relative to the content folder or
// absolute. Loaded once per path. An unreadable or malformed file logs one error naming the file
// and what is wrong, and gives the empty handle (nothing is drawn for it).
Mesh load(std::string_view path);
}  // namespace meshes

struct Material {
  Color color{1, 1, 1, 1};  // multiplies the picture; alpha below 1 draws blended after opaque meshes
  std::string picture;      // image file (PNG, JPEG) relative to the content folder; "" for none
  bool unlit = false;       // emissive: shows `color` (times the picture) regardless of lights
  friend bool operator==(const Material&, const Material&) = default;
};

// Draws `mesh` with `material` at its object's world transform. Objects that share mesh and
// material are drawn together in one instanced call, so repeated props cost little.
class MeshRenderer : public Component {
 public:
  MeshRenderer() = default;
  MeshRenderer(Mesh m, Material mat) : mesh(m), material(std::move(mat)) {}

  Mesh mesh;
  Material material;

  void on_enable() override;
  void on_disable() override;

 private:
  friend class engine::RenderScene;
  int32_t render_slot_ = -1;  // position in the engine's draw list while enabled
};

enum class LightType {
  directional,  // shines along its object's forward (+Z) axis from infinitely far; no range
  point,        // shines from its object's position, fading to nothing at `range`
};

// A light of the scene. The renderer uses up to 8 enabled lights (directional first, then point
// lights in the order they were enabled).
class Light : public Component {
 public:
  LightType type = LightType::point;
  Color color{1, 1, 1, 1};
  float intensity = 1;  // multiplies colour
  float range = 10;     // metres; point lights only

  void on_enable() override;
  void on_disable() override;

 private:
  friend class engine::RenderScene;
  int32_t render_slot_ = -1;
};

namespace render {
// Light that reaches every surface from all sides, sRGB; per runtime, (0.2, 0.2, 0.2) at start.
Color ambient();
void set_ambient(Color c);
// What the camera sees where nothing is drawn; per runtime, a dark grey at start.
Color background();
void set_background(Color c);
}  // namespace render

}  // namespace bh
