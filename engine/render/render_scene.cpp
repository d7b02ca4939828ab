/*
 * Keeps the lists of what is drawn in step with the components: enabling a renderer or light adds
 * it to its world's RenderScene and disabling removes it. The slot stored in each component makes
 * a repeated add or remove do nothing. The colour functions need a current world.
 */
#include "engine/render/render_scene.h"

#include <algorithm>
#include <cassert>

#include "engine/core/world.h"

namespace bh {

namespace engine {

void RenderScene::add(MeshRenderer& r) {
  if (r.render_slot_ >= 0) return;
  r.render_slot_ = static_cast<int32_t>(renderers_.size());
  renderers_.push_back(&r);
}

void RenderScene::remove(MeshRenderer& r) {
  if (r.render_slot_ < 0) return;
  auto slot = static_cast<size_t>(r.render_slot_);
  assert(renderers_[slot] == &r);
  // The last renderer moves into the gap and learns its new slot, which avoids shifting the rest.
  // When r is itself the last, this writes its old slot back, so the reset to -1 has to come
  // after.
  renderers_[slot] = renderers_.back();
  renderers_[slot]->render_slot_ = static_cast<int32_t>(slot);
  renderers_.pop_back();
  r.render_slot_ = -1;
}

void RenderScene::add(Light& l) {
  if (l.render_slot_ >= 0) return;
  // Just a marker for being listed; unlike a renderer's slot it is no index, so removal searches
  // the list.
  l.render_slot_ = 1;
  lights_.push_back(&l);
}

void RenderScene::remove(Light& l) {
  if (l.render_slot_ < 0) return;
  std::erase(lights_, &l);  // keeps the order; scenes have few lights
  l.render_slot_ = -1;
}

}  // namespace engine

namespace {
engine::RenderScene& scene_of(const Component& c) { return c.game_object().world().service<engine::RenderScene>(); }
engine::RenderScene& current_scene() {
  World* w = World::current();
  assert(w && "no runtime is running");
  return w->service<engine::RenderScene>();
}
}  // namespace

void MeshRenderer::on_enable() { scene_of(*this).add(*this); }
void MeshRenderer::on_disable() {
  if (auto* s = game_object().world().find_service<engine::RenderScene>()) s->remove(*this);
}
void Light::on_enable() { scene_of(*this).add(*this); }
void Light::on_disable() {
  if (auto* s = game_object().world().find_service<engine::RenderScene>()) s->remove(*this);
}

namespace render {
Color ambient() { return current_scene().ambient; }
void set_ambient(Color c) { current_scene().ambient = c; }
Color background() { return current_scene().background; }
void set_background(Color c) { current_scene().background = c; }
}  // namespace render

}  // namespace bh
