#include "app/autoplay/window_tour.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

#include <SDL.h>

#include "engine/core/log.h"
#include "frontend/frame_loop.h"
#include "frontend/image.h"

namespace bh::app::autoplay {

namespace {

// Whose turn it is to touch the world: the window loop's or the tour's.
class Baton {
 public:
  // The tour: hands the world to the window for one frame and waits for it back. False once the
  // window loop has ended.
  bool tour_yields() {
    std::unique_lock lock(mutex_);
    tour_turn_ = false;
    changed_.notify_all();
    changed_.wait(lock, [&] { return tour_turn_ || window_gone_; });
    return !window_gone_;
  }
  // The window, after a frame: hands the world to the tour until it asks for the next frame.
  void window_yields() {
    std::unique_lock lock(mutex_);
    if (tour_done_) return;
    tour_turn_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !tour_turn_ || tour_done_; });
  }
  void tour_waits_first() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return tour_turn_ || window_gone_; });
  }
  void tour_finished() {
    std::lock_guard lock(mutex_);
    tour_done_ = true;
    tour_turn_ = false;
    changed_.notify_all();
  }
  void window_finished() {
    std::lock_guard lock(mutex_);
    window_gone_ = true;
    changed_.notify_all();
  }
  bool window_gone() {
    std::lock_guard lock(mutex_);
    return window_gone_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool tour_turn_ = false, tour_done_ = false, window_gone_ = false;
};

}  // namespace

int run_tour_in_window(World& world, frontend::Window& window, TourConfig config, const std::filesystem::path& data_dir,
                       const std::filesystem::path& screenshots, const std::function<void(const std::string&)>& out,
                       TourResult& result, frontend::FrameStats* fps, const frontend::ScreenOverride& screen) {
  Baton baton;
  std::string pending_shot;  // written by the tour in its turn, read by the window in its turn
  config.step = [&] { return baton.tour_yields(); };
  // On a touch screen the tour's fingers are SDL finger events, pushed into SDL's own queue from
  // the tour's turn: they travel the window's real input path, as a player's touches do.
  std::set<int> fingers_down;
  int64_t touches = 0;
  if (screen.touch) {
    config.pointer = [&](const ui::PointerEvent& e) {
      const auto& d = world.device();
      SDL_Event ev{};
      ev.type = e.phase == ui::PointerPhase::down ? SDL_FINGERDOWN
                : e.phase == ui::PointerPhase::move ? SDL_FINGERMOTION : SDL_FINGERUP;
      ev.tfinger.touchId = 1;
      ev.tfinger.fingerId = 100 + e.pointer_id;
      ev.tfinger.x = e.position.x / static_cast<float>(std::max(d.width, 1));
      ev.tfinger.y = 1 - e.position.y / static_cast<float>(std::max(d.height, 1));
      ev.tfinger.pressure = ev.type == SDL_FINGERUP ? 0 : 1;
      if (ev.type == SDL_FINGERDOWN) fingers_down.insert(e.pointer_id);
      if (ev.type == SDL_FINGERUP) fingers_down.erase(e.pointer_id);
      ++touches;
      if (SDL_PushEvent(&ev) != 1) engine::write_log(engine::LogLevel::error, std::string("autoplay: a touch was lost: ") + SDL_GetError());
    };
    config.pointer_held = [&](int id) { return fingers_down.count(id) > 0; };
  }
  if (!screenshots.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(screenshots, ec);
  }
  int64_t play_from = 0;  // the frame that showed the level's HUD
  config.on_moment = [&](int level, int attempt, const std::string& moment) {
    if (!screenshots.empty())  // saved from the next frame drawn: the one showing the moment
      pending_shot = "level" + std::to_string(level) + (attempt > 1 ? "-attempt" + std::to_string(attempt) : "") + "-" + moment + ".png";
    if (!fps) return;
    // The frames of play: from the HUD showing to the end panel, the level's own drawing.
    if (moment == "play") play_from = fps->frames();
    if (moment != "complete" && moment != "failed") return;
    const frontend::FrameStats::Span s = fps->span(play_from, fps->frames());
    char line[200];
    std::snprintf(line, sizeof line, "fps: level %2d attempt %d play: %.1f frames per second over %lld frames (%.1f s); slowest frame %.1f ms",
                  level + 1, attempt, s.frames_per_second(), static_cast<long long>(s.frames), s.seconds, s.slowest_seconds * 1e3);
    out(line);
  };
  std::thread tour([&] {
    baton.tour_waits_first();
    if (!baton.window_gone()) result = run_tour(world, config, out);
    world.request_quit();
    baton.tour_finished();
  });
  frontend::RunOptions run;
  run.data_dir = data_dir;
  run.unpaced = fps != nullptr;
  run.safe_insets = screen.safe_insets;
  run.dpi = screen.dpi;
  run.touch = screen.touch;
  run.hold_without_focus = false;  // the tour plays on while the player looks at another window
  run.stats = fps;
  run.before_swap = [&](int64_t, frontend::Renderer& renderer) {
    if (pending_shot.empty()) return;
    const std::filesystem::path file = screenshots / pending_shot;
    pending_shot.clear();
    if (std::string error = frontend::write_png(file, renderer.read_pixels()); !error.empty())
      engine::write_log(engine::LogLevel::error, "autoplay screenshot: " + error);
    else
      out("autoplay: saved " + file.string());
  };
  run.after_frame = [&](int64_t, frontend::Renderer&) { baton.window_yields(); };
  const int code = frontend::run_window(world, window, run);
  baton.window_finished();
  tour.join();
  if (screen.touch) out("autoplay: played by touch alone: " + std::to_string(touches) + " finger events through SDL's queue");
  return code;
}

}  // namespace bh::app::autoplay
