/*
 * Loads the gameplay scene in the background while a panel with a bar is shown. Starting the
 * component begins the load by itself, and Load_Screen begins the same sequence on request. The
 * sequence then runs once a frame until the load is done.
 */
#include "game/shell/LoadingScreen.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/GameObject.h"

namespace bh {

void LoadingScreen::on_create() {
  log::line("Awake call");
  // An existing registration wins: the newcomer destroys its own object and leaves loadScreen
  // unchanged.
  if (loadScreen) {
    log::line("If....");
    scenes::destroy(game_object());
    return;
  }
  log::line("else....");
  loadScreen = this;
}

void LoadingScreen::on_start() { Load_Screen(""); }

void LoadingScreen::Load_Screen(std::string /*sceneIndex*/) {
  log::line("Load sccene function call");
  start_sequence(load_gameplay());
}

Sequence LoadingScreen::load_gameplay() {
  log::line("ienum");
  Loader.with([](GameObject& o) { o.set_active(true); });
  const auto load = scenes::load_async("gamplay");
  while (!load->done()) {
    // Treats a progress of 0.9 as full, so 0.45 becomes 0.5. The result goes only to the log.
    const float p = std::clamp(load->progress() / 0.9f, 0.0f, 1.0f);
    log::line("Slider" + log::number(p));
    // The bar runs ahead of the load on purpose: half a bar per frame.
    slider.with([](Slider& s) { s.set_value(s.value() + 0.5f); });
    co_await next_frame();
  }
}

void LoadingScreen::describe(Fields<LoadingScreen>& f) {
  f("Loader", &LoadingScreen::Loader);
  f("slider", &LoadingScreen::slider);
  f.op("Load_Screen", &LoadingScreen::Load_Screen);
}

}  // namespace bh
