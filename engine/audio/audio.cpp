// Audio source state. Time is read from the runtime's unscaled clock when asked, so nothing has to
// advance per frame and a one-shot counts as finished as soon as its length has passed.
#include <cmath>

#include "engine/audio/audio_service.h"
#include "engine/core/world.h"

namespace bh {

namespace {
double now(const Component& c) { return c.game_object().world().unscaled_now(); }
}  // namespace

double AudioSource::elapsed() const { return playing_ ? now(*this) - started_at_ : paused_elapsed_; }

bool AudioSource::finished() const { return !loop && clip_length > 0 && elapsed() >= clip_length; }

bool AudioSource::is_playing() const { return playing_ && !finished() && is_active_and_enabled(); }

double AudioSource::time() const {
  if (!playing_ && !resume_on_enable_) return 0;
  const double e = elapsed();
  if (clip_length <= 0) return e;
  return loop ? std::fmod(e, static_cast<double>(clip_length)) : std::min(e, static_cast<double>(clip_length));
}

void AudioSource::play() {
  if (!is_active_and_enabled()) return;
  playing_ = true;
  resume_on_enable_ = false;
  started_at_ = now(*this);
  ++play_serial_;
}

void AudioSource::stop() {
  playing_ = false;
  resume_on_enable_ = false;
  paused_elapsed_ = 0;
}

void AudioSource::on_enable() {
  game_object().world().service<engine::AudioService>().add(*this);
  if (!enabled_once_) {
    enabled_once_ = true;
    if (play_on_load) {
      play();
      return;
    }
  }
  if (resume_on_enable_) {
    resume_on_enable_ = false;
    playing_ = true;
    started_at_ = now(*this) - paused_elapsed_;
  }
}

void AudioSource::on_disable() {
  if (auto* s = game_object().world().find_service<engine::AudioService>()) s->remove(*this);
  if (!playing_) return;
  paused_elapsed_ = elapsed();
  resume_on_enable_ = !finished();
  playing_ = false;
}

}  // namespace bh
