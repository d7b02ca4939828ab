#pragma once
// A screen with one canvas at one unit per pixel, and helpers that place widgets on it by their
// rectangle relative to the parent's bottom-left corner.
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/ui/pointer_driver.h"
#include "engine/ui/ui_service.h"
#include "platform/UI.h"

namespace bh::test {

struct UiScreen {
  World world;
  GameObject* canvas = nullptr;
  std::vector<std::string> pressed;  // names of the buttons pressed, in order

  explicit UiScreen(int width = 800, int height = 600) {
    world.device().width = width;
    world.device().height = height;
    canvas = &world.create_object("Canvas");
    canvas->add_component<Canvas>();
  }

  GameObject& rect(GameObject& parent, std::string name, Rect r) {
    GameObject& o = world.create_object(std::move(name), &parent);
    auto& u = o.add_component<UIRect>();
    u.anchor_min = u.anchor_max = u.pivot = {0, 0};
    u.anchored_position = {r.x, r.y};
    u.size_delta = {r.width, r.height};
    return o;
  }
  GameObject& rect(std::string name, Rect r) { return rect(*canvas, std::move(name), r); }

  Button& button(GameObject& parent, std::string name, Rect r) {
    GameObject& o = rect(parent, name, r);
    o.add_component<Image>();
    auto& b = o.add_component<Button>();
    b.on_click.add([this, name] { pressed.push_back(name); });
    return b;
  }
  Button& button(std::string name, Rect r) { return button(*canvas, std::move(name), r); }

  // A full-screen image panel: covers everything beneath it.
  GameObject& panel(std::string name) { return image(*canvas, std::move(name), {0, 0, 10000, 10000}); }
  GameObject& image(GameObject& parent, std::string name, Rect r) {
    GameObject& o = rect(parent, std::move(name), r);
    o.add_component<Image>();
    return o;
  }

  void tap(Vec2 p, int id = 0) { engine::pointer::tap(world, p, id); }
  void tap(const GameObject& o, int id = 0) { engine::pointer::tap(world, o, id); }
  void queue(ui::PointerPhase phase, int id, Vec2 p) { world.service<engine::UiService>().queue({phase, id, p}); }
};

}  // namespace bh::test
