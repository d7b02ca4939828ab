/*
 * Builds the renderer, its passes, input, sound and lifecycle handling around a World, then
 * repeats one sequence per frame until something ends it. Events come first and may hold the loop;
 * then screen and rate settings are brought up to date, and the World is stepped. Drawing happens
 * inside that step, because the renderer is registered as a system of the render phase. The
 * finished picture is read if wanted, swapped and fenced, and the loop sleeps until the next frame
 * is due. Frame times and deadlines are seconds counted from a single steady-clock origin.
 */
#include "frontend/frame_loop.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/network_watch.h"
#include "engine/fx/particle_service.h"
#include "engine/store/settings_store.h"
#include "frontend/audio_mixer.h"
#include "frontend/frame_pacer.h"
#include "frontend/lifecycle.h"
#include "frontend/particle_pass.h"
#include "frontend/ui_pass.h"

namespace bh::frontend {

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point origin) {
  return std::chrono::duration<double>(Clock::now() - origin).count();
}

// The stamp resolves to whole seconds, so a second picture within one second gets "-2" appended,
// the next "-3", and no existing file is overwritten.
std::filesystem::path screenshot_file(const std::filesystem::path& dir) {
  const std::time_t t = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&t));
  std::filesystem::path file = dir / ("screenshot-" + std::string(stamp) + ".png");
  for (int n = 2; std::filesystem::exists(file); ++n)
    file = dir / ("screenshot-" + std::string(stamp) + "-" + std::to_string(n) + ".png");
  return file;
}

bool save(const Image& image, const std::filesystem::path& file) {
  const std::string error = write_png(file, image);
  if (!error.empty()) {
    engine::write_log(engine::LogLevel::error, "screenshot: " + error);
    return false;
  }
  engine::write_log(engine::LogLevel::info, "screenshot saved to " + file.string());
  return true;
}

// Vsync when the game keeps the platform's rate (or asks for the display's own), else frames on a
// grid of the target rate.
void apply_frame_rate(Window& window, FramePacer& pacer, int target, int refresh) {
  // On a 60 Hz display, targets 0 and 60 both use vsync, while a target of 30 turns it off and
  // uses a grid of 1/30 s.
  const bool vsync = target <= 0 || target == refresh;
  // If the window refuses vsync, the pacer falls back to the grid at the same rate, so the loop
  // does not run unbounded.
  const bool synced = window.set_vsync(vsync) && vsync;
  const double rate = target > 0 ? target : refresh;
  pacer.set_period(1.0 / rate, synced ? FramePacer::Mode::vsync : FramePacer::Mode::grid);
}

}  // namespace

SafeInsets safe_insets_from_environment() {
  const char* v = std::getenv("BARKHAUS_SAFE_INSETS");
  SafeInsets s;
  if (!v || !*v) return s;
  int l = 0, t = 0, r = 0, b = 0;
  char rest = 0;
  // The trailing %c catches leftover text: "0,44,0,20" converts four values and passes,
  // "0,44,0,20px" converts five and is refused, and "0,44" converts only two.
  if (std::sscanf(v, "%d,%d,%d,%d%c", &l, &t, &r, &b, &rest) != 4 || l < 0 || t < 0 || r < 0 || b < 0) {
    engine::write_log(engine::LogLevel::warn, std::string("BARKHAUS_SAFE_INSETS=\"") + v +
                                                  "\": expected four pixel counts LEFT,TOP,RIGHT,BOTTOM; using none");
    return s;
  }
  return {l, t, r, b};
}

void set_screen(engine::DeviceState& device, int width, int height, const SafeInsets& insets) {
  device.width = width;
  device.height = height;
  const int w = width - insets.left - insets.right, h = height - insets.top - insets.bottom;
  // All four zeros stand for the whole screen, used both when there are no insets and when they
  // would leave no area at all.
  if (w <= 0 || h <= 0 || (insets.left == 0 && insets.top == 0 && insets.right == 0 && insets.bottom == 0)) {
    device.safe_x = device.safe_y = device.safe_width = device.safe_height = 0;  // the whole screen
    return;
  }
  device.safe_x = insets.left;
  // The safe area's y counts from the bottom edge, so the bottom inset is its start. With a height
  // of 1000, top 40 and bottom 20, it starts at 20 and is 940 high.
  device.safe_y = insets.bottom;
  device.safe_width = w;
  device.safe_height = h;
}

FrameThrottle::~FrameThrottle() {
  for (GLsync f : fences_) gl_.glDeleteSync(f);
}

// With ahead_ at 1, the first frame only queues its fence; the second makes two, so the first one
// is waited for and dropped. The oldest fence is at the front.
void FrameThrottle::frame_submitted() {
  fences_.push_back(gl_.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
  while (static_cast<int>(fences_.size()) > ahead_) {
    // The flush bit makes sure the fence reaches the GPU, since waiting on an unsent one could not
    // finish. The result is not examined: after a timeout the fence is dropped and the loop goes
    // on.
    gl_.glClientWaitSync(fences_.front(), GL_SYNC_FLUSH_COMMANDS_BIT, 1'000'000'000);  // at most 1 s
    gl_.glDeleteSync(fences_.front());
    fences_.erase(fences_.begin());
  }
}

int run_window(World& world, Window& window, const RunOptions& options) {
  std::string error;
  auto renderer = Renderer::create(window.gl(), window.dialect(), options.renderer, error);
  if (!renderer) {
    engine::write_log(engine::LogLevel::error, "renderer: " + error);
    return 1;
  }
  const bool still = !options.screenshot.empty();
  // An explicit frame count wins; a screenshot alone means one frame; otherwise the loop is
  // unlimited.
  const int64_t last_frame = options.frames ? *options.frames : still ? 1 : -1;  // -1: no limit
  if (last_frame == 0) {
    if (still) engine::write_log(engine::LogLevel::error, "screenshot: no frame is drawn with --frames 0");
    return still ? 1 : 0;
  }

  auto& device = world.device();
  const SafeInsets insets = options.safe_insets ? *options.safe_insets : safe_insets_from_environment();
  device.refresh_rate = window.refresh_rate();
  if (options.dpi) device.dpi = *options.dpi;
  else if (float dpi = window.dpi(); dpi > 0) device.dpi = dpi;

  ParticlePass particles(world, window.gl(), window.dialect());
  // The UI pass is only attempted once the particle pass has started, so a null ui covers a
  // failure of either, and the message below picks the matching text.
  auto ui = particles.error().empty() ? UiPass::create(world, *renderer, error) : nullptr;
  if (!ui) {
    engine::write_log(engine::LogLevel::error, "renderer: " + (particles.error().empty() ? error : "particle shader: " + particles.error()));
    return 1;
  }
  renderer->add_pass(RenderStage::world, &particles);
  renderer->add_pass(RenderStage::overlay, ui.get());
  Input input(world, window.sdl_window(), options.bindings);
  if (options.touch) input.assume_device(Input::Device::touch);
  ui->key_label = [&input](const GameObject& o) { return input.label_for(o.name()); };
  std::optional<AudioMixer> mixer;
  if (!still) mixer.emplace(world);  // a still picture makes no sound
  if (options.on_mixer) options.on_mixer(mixer ? &*mixer : nullptr);
  Lifecycle lifecycle(world, mixer ? &*mixer : nullptr);
  lifecycle.follow_focus = options.hold_without_focus && !options.replay;  // a replay plays what was recorded
  // Key and finger releases that happen while the game is away may not be reported, so whatever is
  // pressed is let go when the hold begins.
  lifecycle.on_hold = [&input] { input.release_all(); };
  lifecycle.on_low_memory = [&] {
    const int textures = renderer->drop_unused_textures(world);
    const int clips = mixer ? mixer->drop_unused_clips() : 0;
    engine::write_log(engine::LogLevel::info, "low memory: dropped the navigation cache, " + std::to_string(textures) +
                                                  " textures and " + std::to_string(clips) + " sounds");
  };

  // Made before the renderer joins the render phase, so particles move before they are drawn.
  world.service<engine::ParticleService>();
  // From here on each world step also draws. The World keeps a raw pointer, which is why the
  // renderer is removed again before this function returns.
  world.add_system(FramePhase::render, renderer.get());
  FrameThrottle throttle(window.gl());
  FramePacer pacer;
  // The settings last handed to the window and system. The two flags force the first application
  // even when the wanted value happens to equal the initial 0.
  int applied_target = 0, applied_sleep = 0;
  bool rate_applied = false, sleep_applied = false;
  const Clock::time_point origin = Clock::now();
  double previous_start = 0, previous_end = 0;
  bool quit = false, want_screenshot = false, exposed = false;
  double notice_until = 0, replayed_seconds = 0;
  int result = 0;

  // Shared by the normal polling and the held loop, so quitting, resuming and shortcuts work in
  // both.
  auto handle = [&](const SDL_Event& e) {
    if (e.type == SDL_QUIT) quit = true;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) exposed = true;
    lifecycle.handle(e);
    // Minimised, a window may not come back soon: the stored settings on their way are hurried.
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_MINIMIZED)
      world.settings().flush(std::chrono::milliseconds(0));
    // Back from another window (perhaps the network settings): ask the device again now.
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
      if (auto* network = world.find_service<engine::NetworkWatch>()) network->sample_now();
    if (e.type == SDL_KEYDOWN && !e.key.repeat) {
      if (e.key.keysym.sym == SDLK_F11) window.toggle_fullscreen();
      if (e.key.keysym.sym == SDLK_F12) want_screenshot = true;
    }
    if (options.on_event) {
      if (std::string line = options.on_event(e); !line.empty()) {
        ui->notice = std::move(line);
        notice_until = seconds_since(origin) + 5;
      }
    }
    if (!options.replay) input.handle(e);
  };

  for (int64_t frame = 1; !quit; ++frame) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    // Held in the background: nothing steps or draws until the game comes back.
    exposed = false;
    // Waits in SDL rather than spinning; the 100 ms limit lets while_held run even when no event
    // comes. A quit or termination also leaves the loop.
    while (lifecycle.held() && !quit && !lifecycle.terminating()) {
      if (options.while_held) options.while_held(frame - 1);
      if (SDL_WaitEventTimeout(&e, 100)) {
        handle(e);
        while (SDL_PollEvent(&e)) handle(e);
      }
      if (exposed && lifecycle.held()) {  // a desktop window uncovered while held: the same frame again
        exposed = false;
        renderer->draw(world);
        window.swap();
      }
    }
    if (lifecycle.terminating()) {
      engine::write_log(engine::LogLevel::info, "the system ends the game");
      quit = true;
    }
    if (quit) break;
    // Back from the background: the time away is no frame's time.
    const bool resumed = lifecycle.take_resumed();
    if (!ui->notice.empty() && seconds_since(origin) > notice_until) ui->notice.clear();
    // Runs before the step so the World sees this frame's pointer moves. The delta passed is
    // therefore the previous frame's.
    if (!options.replay) input.before_frame(world.unscaled_delta());

    if (!sleep_applied || device.sleep_timeout != applied_sleep) {
      if (device.sleep_timeout == screen::kNeverSleep) SDL_DisableScreenSaver();
      else SDL_EnableScreenSaver();
      applied_sleep = device.sleep_timeout;
      sleep_applied = true;
    }
    // Vsync is switched off once, and later changes of the target rate are ignored in this mode.
    if (options.unpaced) {
      if (!rate_applied) window.set_vsync(false);
      rate_applied = true;
    } else if (!rate_applied || device.target_frame_rate != applied_target) {
      apply_frame_rate(window, pacer, device.target_frame_rate, device.refresh_rate);
      applied_target = device.target_frame_rate;
      rate_applied = true;
    }

    // Read anew each frame, so resizing or toggling fullscreen reaches the device state and
    // viewport before the step that draws.
    int w = 0, h = 0;
    window.drawable_size(w, h);
    set_screen(device, w, h, insets);
    renderer->set_viewport(w, h);

    const double start = seconds_since(origin);
    if (still) {
      world.step();
    } else {
      // The first frame has no predecessor: it counts as one period of the display.
      world.step_real(frame == 1 || resumed ? 1.0 / device.refresh_rate : start - previous_start);
    }
    previous_start = start;
    if (mixer) mixer->update();

    // Pixels are read before the swap, because the back buffer's content is undefined after it.
    // F12 thus saves the frame just drawn.
    if (want_screenshot) {
      save(renderer->read_pixels(), screenshot_file(options.data_dir));
      want_screenshot = false;
    }
    // Checked after the step, so the frame in which the game asks to quit is still shown and
    // counted.
    const bool last = world.quit_requested() || (last_frame > 0 && frame >= last_frame);
    if (last && still && !save(renderer->read_pixels(), options.screenshot)) result = 1;
    if (options.before_swap) options.before_swap(frame, *renderer);
    window.swap();
    throttle.frame_submitted();
    if (options.stats) {
      const double end = seconds_since(origin);
      // After a resume the duration starts at this frame's own start, which keeps the held time
      // out of the statistics.
      options.stats->seconds.push_back(static_cast<float>(end - (frame == 1 || resumed ? start : previous_end)));
      previous_end = end;
    }
    if (options.after_frame) options.after_frame(frame, *renderer);
    if (last) break;

    if (options.replay && !still && !options.unpaced) {
      // Recorded deltas add up to a deadline: at speed 2, a frame of 1/60 s moves it by 1/120 s.
      // The lower bound keeps a speed of 0 from dividing by zero.
      replayed_seconds += world.unscaled_delta() / std::max(options.replay_speed, 1e-3);
      std::this_thread::sleep_until(origin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(replayed_seconds)));
    } else if (!still && !options.unpaced) {
      // Asked after the swap, so in vsync mode the pacer can tell whether the swap really waited.
      const double due = pacer.next_due(seconds_since(origin));
      std::this_thread::sleep_until(origin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(due)));
    }
  }
  world.remove_system(renderer.get());
  return result;
}

}  // namespace bh::frontend
