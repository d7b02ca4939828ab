#pragma once
// What the runtime has to draw: the enabled MeshRenderers and Lights on active objects, and the
// ambient and background colours. A service of the World, so it exists headless as well; the window
// frontend reads it every frame.
#include <cstdint>
#include <vector>

#include "platform/Render.h"

namespace bh {
class World;
}

namespace bh::engine {

class RenderScene {
 public:
  static constexpr int kMaxLights = 8;

  explicit RenderScene(World&) {}

  // Unordered: the renderer groups them by mesh and material itself.
  const std::vector<MeshRenderer*>& renderers() const { return renderers_; }
  // In the order they were enabled.
  const std::vector<Light*>& lights() const { return lights_; }

  void add(MeshRenderer& r);
  void remove(MeshRenderer& r);
  void add(Light& l);
  void remove(Light& l);

  Color ambient{0.2f, 0.2f, 0.2f, 1};
  Color background{0.18f, 0.19f, 0.21f, 1};

 private:
  std::vector<MeshRenderer*> renderers_;
  std::vector<Light*> lights_;
};

}  // namespace bh::engine
