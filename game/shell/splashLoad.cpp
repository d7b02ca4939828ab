/*
 * Waits on the splash scene, then shows a loading visual and loads the menu. Both the start and
 * Load_Screen run the same sequence.
 */
#include "game/shell/splashLoad.h"

#include "platform/Engine.h"
#include "platform/GameObject.h"

namespace bh {

void splashLoad::on_create() {
  log::line("Awake call");
  if (loadScreen) {
    log::line("If....");
    scenes::destroy(game_object());
    return;
  }
  log::line("else....");
  loadScreen = this;
}

void splashLoad::on_start() { start_sequence(load_menu()); }

void splashLoad::Load_Screen(std::string /*sceneIndex*/) {
  log::line("Load sccene function call");
  start_sequence(load_menu());
}

Sequence splashLoad::load_menu() {
  // The wait comes first, so the loading visual stays as authored for the first 3 seconds.
  co_await wait_seconds(3);
  log::line("ienum");
  Loading.with([](GameObject& o) { o.set_active(true); });
  scenes::load_async("ui_scene");
}

void splashLoad::describe(Fields<splashLoad>& f) {
  f("Loading", &splashLoad::Loading);
  f.op("Load_Screen", &splashLoad::Load_Screen);
}

}  // namespace bh
