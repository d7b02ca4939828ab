#include "frontend/lifecycle.h"

#include <chrono>
#include <string>

#include "engine/core/log.h"
#include "engine/nav/navigation.h"
#include "engine/store/settings_store.h"
#include "frontend/audio_mixer.h"

namespace bh::frontend {

namespace {

// Long enough for a synced commit on a slow phone, short enough for the system's patience
// (Android allows a few seconds before it calls the app unresponsive).
constexpr std::chrono::milliseconds kCommitWait{1000};

bool focus_lost(const SDL_Event& e) {
  return e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST;
}
bool focus_gained(const SDL_Event& e) {
  return e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
}

}  // namespace

Lifecycle::Lifecycle(World& world, AudioMixer* mixer) : world_(world), mixer_(mixer) {
  SDL_AddEventWatch(&Lifecycle::watch, this);
}

Lifecycle::~Lifecycle() { SDL_DelEventWatch(&Lifecycle::watch, this); }

// At the moment SDL hears of the event: on a phone that may be the system's own thread, so only
// what is safe there happens here (silencing the device, committing the store, flags).
int Lifecycle::watch(void* self, SDL_Event* e) {
  auto& l = *static_cast<Lifecycle*>(self);
  switch (e->type) {
    case SDL_APP_WILLENTERBACKGROUND:
      l.hold_now("the game goes to the background");
      break;
    case SDL_APP_DIDENTERBACKGROUND:
      l.hold_now("the game is in the background");
      l.world_.settings().flush(kCommitWait);  // whatever was set since
      break;
    case SDL_APP_TERMINATING:
      l.terminating_ = true;
      if (!l.world_.settings().flush(kCommitWait))
        engine::write_log(engine::LogLevel::warn, "the system ends the game: some settings could not be saved");
      break;
    default:
      if (l.follow_focus && focus_lost(*e)) l.hold_now("the window lost its focus");
      break;
  }
  return 1;
}

void Lifecycle::hold_now(const char* why) {
  if (held_.exchange(true)) return;
  if (mixer_) mixer_->silence();
  engine::write_log(engine::LogLevel::info, std::string(why) + ": held");
  world_.settings().flush(kCommitWait);
}

void Lifecycle::come_back(const char* why) {
  if (!held_) return;
  if (told_held_) world_.send_application_pause(false);  // the level director may pause here
  told_held_ = false;
  if (mixer_) mixer_->unsilence();
  held_ = false;
  resumed_ = true;
  engine::write_log(engine::LogLevel::info, std::string(why) + ": going on");
}

void Lifecycle::handle(const SDL_Event& e) {
  if (held_ && !told_held_) {  // the hold came from the watch: the game's own side of it, here
    told_held_ = true;
    if (on_hold) on_hold();
    world_.send_application_pause(true);
  }
  if (e.type == SDL_APP_DIDENTERFOREGROUND) come_back("the game is back in the foreground");
  else if (follow_focus && focus_gained(e)) come_back("the window has its focus again");
  else if (e.type == SDL_APP_LOWMEMORY) {
    engine::write_log(engine::LogLevel::info, "the system is low on memory: dropping what can be rebuilt");
    engine::Navigation::clear_cache();
    if (on_low_memory) on_low_memory();
  }
}

}  // namespace bh::frontend
