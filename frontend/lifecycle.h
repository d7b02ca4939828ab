#pragma once
// The life a phone gives the game, on SDL's application events (as SDL delivers them on Android
// and iOS), and the same for a desktop window's focus:
//
//   background   (SDL_APP_WILLENTERBACKGROUND / DIDENTERBACKGROUND, a window's focus lost) holds
//                the game where it is: no frame steps or draws, the time scale is not touched. The
//                device's sound output is silenced (the sources and the stored "Sound" setting
//                stay as they are) and the stored settings are committed. These run in an SDL
//                event watch, at the moment SDL hears of it, because the system may stop the
//                process right after without another word.
//   foreground   (SDL_APP_DIDENTERFOREGROUND, the focus gained) gives the game back: components
//                hear Component::on_application_pause(false) before the next frame (the level
//                director pauses a level that was being played), the sound plays on, and the
//                next frame counts one period of the display, not the time away.
//   low memory   (SDL_APP_LOWMEMORY) drops what can be rebuilt: the navigation cache, textures and
//                decoded sounds nothing shows or plays now.
//   terminating  (SDL_APP_TERMINATING) commits the stored settings and ends the loop.
#include <SDL.h>

#include <atomic>
#include <functional>

#include "engine/core/world.h"

namespace bh::frontend {

class AudioMixer;

class Lifecycle {
 public:
  // Watches SDL's events from now until destroyed. `mixer` may be null (no sound).
  Lifecycle(World& world, AudioMixer* mixer);
  ~Lifecycle();
  Lifecycle(const Lifecycle&) = delete;
  Lifecycle& operator=(const Lifecycle&) = delete;

  // Main thread, each event the loop polls: the game's side of holding and coming back.
  void handle(const SDL_Event& e);

  bool held() const { return held_; }
  bool terminating() const { return terminating_; }
  // True once after the game came back: the frame about to run starts its clock over.
  bool take_resumed() { return resumed_.exchange(false); }

  // A desktop window's focus holds the game as the background does (the autoplay tour, which
  // needs no player's attention, turns this off).
  bool follow_focus = true;

  // Main thread: when the game is held (fingers let go) and when memory runs low (the window's
  // own caches).
  std::function<void()> on_hold;
  std::function<void()> on_low_memory;

 private:
  static int watch(void* self, SDL_Event* e);
  void hold_now(const char* why);  // any thread
  void come_back(const char* why);  // main thread

  World& world_;
  AudioMixer* mixer_;
  std::atomic<bool> held_{false}, terminating_{false}, resumed_{false};
  bool told_held_ = false;  // the components heard of the hold (main thread)
};

}  // namespace bh::frontend
