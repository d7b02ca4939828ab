// Audio source state. Time is read from the runtime's unscaled clock when asked, so nothing has to
// advance per frame and a one-shot counts as finished as soon as its length has passed.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/audio/audio_service.h"
#include "engine/core/world.h"
#include "engine/store/settings_store.h"
#include "platform/Animation.h"
#include "platform/Camera.h"
#include "platform/Particles.h"
#include "platform/UI.h"

namespace bh {

namespace {
double now(const Component& c) { return c.game_object().world().unscaled_now(); }
}  // namespace

// While playing, the time follows from the start stamp; otherwise it is the value kept by
// on_disable() or cleared by stop(). It is not wrapped for loops.
double AudioSource::elapsed() const { return playing_ ? now(*this) - started_at_ : paused_elapsed_; }

// A clip_length of 0 or less counts as unknown, and such a source never finishes by itself.
bool AudioSource::finished() const { return !loop && clip_length > 0 && elapsed() >= clip_length; }

// playing_ stays true after a one-shot has run out, so the end has to be tested here as well.
bool AudioSource::is_playing() const { return playing_ && !finished() && is_active_and_enabled(); }

double AudioSource::time() const {
  // A source that was cut off by being disabled still reports its place; a stopped one reports 0.
  if (!playing_ && !resume_on_enable_) return 0;
  const double e = elapsed();
  if (clip_length <= 0) return e;
  // A loop of 3 s at 7.5 s elapsed reads 1.5, while a one-shot stays at its length.
  return loop ? std::fmod(e, static_cast<double>(clip_length)) : std::min(e, static_cast<double>(clip_length));
}

// Ignored while disabled. On a source already playing it starts again from 0, and the raised
// serial tells that restart from mere continuation.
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
  // The first watch() after enabling only records what it sees, so changes made while the source
  // was disabled do not set it off.
  watch_.primed = false;
  game_object().world().service<engine::AudioService>().add(*this);
  // play_on_load counts for the first enabling only; later ones can just resume.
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
    // Moves the start back by the time already played: paused at 2 s and resumed at 10, it starts
    // at 8 and elapsed() again gives 2.
    started_at_ = now(*this) - paused_elapsed_;
  }
}

void AudioSource::on_disable() {
  heard_ = {};
  if (auto* s = game_object().world().find_service<engine::AudioService>()) s->remove(*this);
  if (!playing_) return;
  // elapsed() depends on playing_, so both readings are taken before the flag is cleared.
  paused_elapsed_ = elapsed();
  // A one-shot whose time is up does not come back when the source is enabled again.
  resume_on_enable_ = !finished();
  playing_ = false;
}

namespace engine {

AudioService::AudioService(World& world) : world_(world) {
  world_.add_system(FramePhase::render, this);
  // Gives the volumes their stored values before the first mix.
  read_settings();
}

AudioService::~AudioService() { world_.remove_system(this); }

void AudioService::remove(AudioSource& s) { std::erase(sources_, &s); }

float AudioService::distance_gain(AudioRolloff rolloff, float distance, float min_distance, float max_distance) {
  // The small floor keeps lo / d from dividing by zero, and hi is never below lo, as clamp
  // requires.
  const float lo = std::max(min_distance, 1e-3f);
  const float hi = std::max(max_distance, lo);
  const float d = std::clamp(distance, lo, hi);
  // Linear falls to silence: with 1 and 11, a distance of 6 gives 0.5. The other form halves per
  // doubling, 0.25 at distance 4 with a minimum of 1, and beyond the maximum it stays at lo / hi.
  // Equal limits make the linear form a plain step.
  if (rolloff == AudioRolloff::linear) return hi > lo ? 1 - (d - lo) / (hi - lo) : (distance <= lo ? 1.0f : 0.0f);
  return lo / d;
}

int AudioService::storey_of(float y, const AudioRules& r) {
  if (r.storey_height <= 0) return 0;
  // floor() rather than a cast, so heights below the origin count down: with storeys of 3 from 0,
  // -0.5 is storey -1 and not 0.
  return static_cast<int>(std::floor((y - r.storey_origin) / r.storey_height));
}

AudioHeard AudioService::hear(const AudioSource& s, Vec3 source_position, const AudioListener& l, const AudioVolumes& v,
                              const AudioRules& r) {
  AudioHeard h;
  if (!s.is_playing()) return h;
  const float kind = s.kind == AudioKind::music ? v.music : v.effects;
  const float base = std::clamp(s.volume, 0.0f, 1.0f) * std::clamp(kind, 0.0f, 1.0f);
  const float blend = std::clamp(s.spatial_blend, 0.0f, 1.0f);
  // A flat sound, or a scene without a listener, gets volume only; pan, distance and storeys keep
  // their defaults.
  if (blend <= 0 || !l.present) {
    h.gain = base;
    return h;
  }
  // Turned into the listener's own axes, where x is to the right and z is ahead.
  const Vec3 local = l.rotation.inverse().rotate(source_position - l.position);
  h.distance = local.length();
  // A source at the listener's own position has no direction, so it counts as straight ahead.
  const Vec3 dir = h.distance > 1e-4f ? local / h.distance : Vec3{0, 0, 1};
  h.storeys = storey_of(source_position.y, r) - storey_of(l.position.y, r);
  // Each storey between the two multiplies the gain again: 0.5 over two storeys leaves 0.25. On
  // the same storey the power is 0 and the factor 1, even for a storey_gain of 0.
  const float placed = distance_gain(s.rolloff, h.distance, s.min_distance, s.max_distance) *
                       std::pow(std::clamp(r.storey_gain, 0.0f, 1.0f), static_cast<float>(std::abs(h.storeys)));
  // Only the spatial share fades: a blend of 0.5 with placed at 0.2 gives 0.6 of the base.
  h.gain = base * ((1 - blend) + blend * placed);
  h.pan = blend * std::clamp(dir.x, -1.0f, 1.0f);
  h.direction = (Vec3{0, 0, 1} * (1 - blend) + dir * blend).normalized();
  // At a blend of 0.5 a source directly behind cancels the forward half and leaves no direction.
  if (h.direction == Vec3{}) h.direction = {0, 0, 1};
  return h;
}

void AudioService::read_settings() {
  auto& st = world_.settings();
  // A key that is not set counts as 100 percent, and a stored 130 is held to 100.
  auto percent = [&](const char* key) { return std::clamp(st.get(key).value_or(100), 0, 100) / 100.0f; };
  volumes_.music = percent(audio::kMusicVolumeKey);
  volumes_.effects = percent(audio::kEffectsVolumeKey);
  captions_on_ = st.get(audio::kCaptionsKey).value_or(0) == 1;
}

void AudioService::mix() {
  read_settings();  // cached reads: the settings panel's changes apply from the next frame
  listener_ = {};
  if (Camera* cam = main_camera()) listener_ = {true, cam->position(), cam->rotation()};
  // A cue may start a source, never enable one: the list does not change while it is walked.
  for (AudioSource* s : sources_) {
    // Cues come before hearing, so a source started by one is already audible in this frame's
    // result.
    const float scale = watch(*s);
    AudioHeard h = hear(*s, s->game_object().transform().position(), listener_, volumes_, rules_);
    h.gain *= scale;
    s->set_heard(h);
    // The gain tested includes the scale from watch(), so a source muted for standing still gets
    // no caption.
    if (captions_on_ && !s->caption.empty() && s->heard().gain > rules_.caption_gain) update_captions(*s);
  }
  const double now = world_.unscaled_now();
  // A caption outlives its sound by caption_hold seconds; switching captions off clears them all.
  std::erase_if(cues_, [&](const Cue& c) { return !captions_on_ || now - c.last_heard > rules_.caption_hold; });
}

namespace {

// Whether a point is over one of `floors`, within reach of feet at `p`: each floor is its object's
// unit box (the house's floors are boxes sized by their scale), as a world box.
bool over_floor(Vec3 p, const std::vector<Ref<GameObject>>& floors) {
  for (const auto& ref : floors) {
    GameObject* f = ref.get();
    if (!f || !f->active_in_hierarchy()) continue;
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (int corner = 0; corner < 8; ++corner) {
      // The three bits of `corner` choose the signs: 5 is +x, -y, +z. All eight are needed because
      // a turned floor's extremes may lie at any of them.
      const Vec3 local{corner & 1 ? 0.5f : -0.5f, corner & 2 ? 0.5f : -0.5f, corner & 4 ? 0.5f : -0.5f};
      const Vec3 w = f->transform().transform_point(local);
      lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
      hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
    }
    // The top may be up to 0.5 above p and 2.2 below it: for p.y = 3, tops from 0.8 to 3.5 count.
    if (p.x >= lo.x && p.x <= hi.x && p.z >= lo.z && p.z <= hi.z && hi.y <= p.y + 0.5f && hi.y >= p.y - 2.2f) return true;
  }
  return false;
}

}  // namespace

// Compares what the source follows with the previous frame, plays it on a cue, and returns a
// factor from 0 to 1 for its gain.
float AudioService::watch(AudioSource& s) {
  auto& w = s.watch_;
  const bool primed = w.primed;
  w.primed = true;
  const Vec3 position = s.game_object().transform().position();
  bool cue = false;

  if (!s.play_when_active.empty()) {
    w.active.resize(s.play_when_active.size());
    for (size_t i = 0; i < s.play_when_active.size(); ++i) {
      GameObject* o = s.play_when_active[i].get();
      const bool on = o && o->active_in_hierarchy();
      // Only the change from inactive to active is a cue, so an object that stays active does not
      // repeat it.
      cue = cue || (primed && on && !w.active[i]);
      w.active[i] = on;
    }
  }
  if (Animator* a = s.animator.get(); a && !s.play_on_states.empty()) {
    const std::string& state = a->state();
    // The state's name has to change; an animator restarting the same state gives no cue.
    if (primed && state != w.state && std::find(s.play_on_states.begin(), s.play_on_states.end(), state) != s.play_on_states.end())
      cue = true;
    w.state = state;
  }
  if (Text* t = s.play_when_text.get(); t && !s.texts.empty()) {
    if (primed && t->text != w.text && std::find(s.texts.begin(), s.texts.end(), t->text) != s.texts.end()) cue = true;
    w.text = t->text;
  }
  const Vec3 step = position - w.last_position;
  // Height is left out, so falling or riding a lift does not add to the stride.
  const float moved = primed ? std::sqrt(step.x * step.x + step.z * step.z) : 0;
  // More than 1.5 units in one frame is taken as being placed elsewhere, not as walking.
  const bool teleported = moved > 1.5f;
  if (s.stride > 0 && primed && !teleported) {
    w.walked += moved;
    if (w.walked >= s.stride) {
      // The surplus is dropped: with a stride of 0.8 and 0.3 per frame, the third frame steps at
      // 0.9 and counting starts from 0. Off the listed floors the stride is used up without a
      // sound.
      w.walked = 0;
      if (s.floors.empty() || over_floor(position, s.floors)) cue = true;
    }
  }
  const double now = world_.unscaled_now();
  const double dt = world_.unscaled_delta();
  // Faster than 0.3 units a second counts as moving, and the extra 0.25 s bridges short halts.
  if (primed && !teleported && dt > 0 && moved / dt > 0.3) w.moving_until = now + 0.25;
  w.last_position = position;
  // Several cues in one frame still make a single start.
  if (cue) s.play();

  float scale = 1;
  // This only silences the source; its playing time runs on.
  if (s.while_moving && now > w.moving_until) scale = 0;
  if (ParticleSystem* ps = s.follow_particles.get()) {
    // The first positive size seen becomes full volume, so an effect shrunk from 2 to 1 sounds at
    // half.
    if (w.particle_size <= 0) w.particle_size = ps->start_size_multiplier;
    const float size = w.particle_size > 0 ? ps->start_size_multiplier / w.particle_size : 1;
    scale *= ps->is_emitting() && ps->is_active_and_enabled() ? std::clamp(size, 0.0f, 1.0f) : 0;
  }
  return scale;
}

void AudioService::update_captions(const AudioSource& s) {
  const double now = world_.unscaled_now();
  std::string line = caption_line(s.caption, s.heard(), s.spatial_blend);
  // Cues are matched by caption text, not by source, so equal captions share one line.
  auto it = std::find_if(cues_.begin(), cues_.end(), [&](const Cue& c) { return c.caption == s.caption; });
  if (it == cues_.end()) {
    cues_.push_back({s.caption, std::move(line), now, now, s.heard().gain});
    return;
  }
  // The same cue from several sources (two enemies' footsteps): the loudest this frame names it.
  if (it->last_heard < now || s.heard().gain > it->gain) {
    // An older last_heard means this is the frame's first source for the cue, and it always
    // replaces the line, which keeps the direction current. After that only a louder one does.
    it->line = std::move(line);
    it->gain = s.heard().gain;
  }
  it->last_heard = now;
}

std::vector<std::string> AudioService::captions() const {
  std::vector<const Cue*> order;
  for (const Cue& c : cues_) order.push_back(&c);
  // Newest first, so when there are more than caption_lines the oldest are left out.
  std::stable_sort(order.begin(), order.end(), [](const Cue* a, const Cue* b) { return a->first_heard > b->first_heard; });
  std::vector<std::string> out;
  for (const Cue* c : order) {
    if (out.size() >= rules_.caption_lines) break;
    out.push_back(c->line);
  }
  return out;
}

std::string caption_line(const std::string& caption, const AudioHeard& h, float spatial_blend) {
  if (spatial_blend < 0.5f || h.distance <= 0) return caption;
  // A different storey is named instead of a direction, even when the source is also off to one
  // side.
  if (h.storeys < 0) return caption + ", below";
  if (h.storeys > 0) return caption + ", above";
  // 0 degrees is ahead and positive is to the right: x = 1, z = 0 gives 90. Ahead takes up to 45
  // either way and behind takes 135 and more, leaving the sides in between.
  const float angle = std::atan2(h.direction.x, h.direction.z) * 180.0f / std::numbers::pi_v<float>;
  if (std::abs(angle) <= 45) return caption + ", ahead";
  if (std::abs(angle) >= 135) return caption + " behind you";
  return caption + (angle > 0 ? ", right" : ", left");
}

}  // namespace engine

namespace audio {
std::vector<std::string> captions() {
  // Without a current world or an audio service the list is simply empty.
  World* w = World::current();
  auto* s = w ? w->find_service<engine::AudioService>() : nullptr;
  return s ? s->captions() : std::vector<std::string>{};
}
}  // namespace audio

}  // namespace bh
