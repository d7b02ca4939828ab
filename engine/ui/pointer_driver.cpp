/*
 * Queues pointer events in UiService and steps the world so that its input phase handles them. A
 * tap sends both events before one step, while a drag steps after each event.
 */
#include "engine/ui/pointer_driver.h"

#include "engine/ui/ui_service.h"

namespace bh::engine::pointer {

Vec2 centre_of(const GameObject& widget) { return ui_placement(widget).screen.center(); }

void tap(World& world, Vec2 p, int id) {
  auto& ui = world.service<UiService>();
  ui.queue({ui::PointerPhase::down, id, p});
  ui.queue({ui::PointerPhase::up, id, p});
  world.step();
}

void tap(World& world, const GameObject& widget, int id) { tap(world, centre_of(widget), id); }

void drag(World& world, Vec2 from, Vec2 to, int frames, int id, bool release) {
  auto& ui = world.service<UiService>();
  ui.queue({ui::PointerPhase::down, id, from});
  world.step();
  for (int i = 1; i <= frames; ++i) {
    // Counting from 1, four frames give 0.25, 0.5, 0.75 and 1; zero frames send no move.
    const float t = static_cast<float>(i) / static_cast<float>(frames);
    ui.queue({ui::PointerPhase::move, id, from + (to - from) * t});
    world.step();
  }
  if (release) {
    ui.queue({ui::PointerPhase::up, id, to});
    world.step();
  }
}

}  // namespace bh::engine::pointer
