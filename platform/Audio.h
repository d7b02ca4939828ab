#pragma once
// Audio sources. A source keeps its state in the engine (playing or not, where in its clip), in
// real (unscaled) time, so a paused game still plays its sounds; the window's mixer reads it.
//
// A disabled source (its own flag off, or its object inactive) is silent and does not start:
// play() on it does nothing. A source that was playing when it was disabled plays on from where it
// was once it is enabled again; a stopped one stays stopped. A source with play_on_load plays
// when it is enabled for the first time (created active, or first activated).
//
// Where it is heard: every frame, after the frame's ticks, the engine works out what the listener
// (the main camera) hears of each enabled source and keeps it on the source (heard()), so a test or
// a mixer reads the same figures. A source's spatial_blend mixes a flat sound (0: the same in both
// ears, anywhere) with a placed one (1: quieter with distance per its rolloff, quieter again per
// storey between it and the listener, placed left or right). Its kind picks the stored volume that
// scales it: "music_volume" or "effects_volume", percent, 100 when not stored.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"

namespace bh {

class Animator;
class ParticleSystem;
class Text;
namespace engine {
class AudioService;
}

enum class AudioRolloff {
  logarithmic,  // min_distance / distance, from min_distance out to max_distance, held beyond it
  linear,       // full at min_distance, falling in a straight line to silence at max_distance
};

enum class AudioKind { effects, music };

// What the listener hears of a source this frame.
struct AudioHeard {
  float gain = 0;        // 0..1: volume, kind volume, distance and storeys together; 0 when silent
  float pan = 0;         // -1 left .. +1 right
  Vec3 direction{0, 0, 1};  // unit, from the listener to the source in the listener's frame (+X right,
                            // +Y up, +Z ahead), blended towards ahead by a flat spatial_blend
  float distance = 0;    // metres from the listener (0 for a flat source)
  int storeys = 0;       // the source's storey minus the listener's (-1: one floor down)
};

class AudioSource : public Component {
 public:
  std::string clip;        // a sound path under content/
  float clip_length = 0;   // seconds; 0 when not known: a one-shot then plays until stopped
  float volume = 1;        // 0..1
  bool loop = false;
  bool play_on_load = false;
  AudioKind kind = AudioKind::effects;
  float spatial_blend = 0;  // 0 flat .. 1 placed in the house
  float min_distance = 1;   // metres: no quieter than this close
  float max_distance = 25;  // metres: see AudioRolloff
  AudioRolloff rolloff = AudioRolloff::logarithmic;
  std::string caption;      // what a caption calls this sound ("puppy whimpering"); empty: none

  // Cues: what the game already does plays the sound, with no code of its own. Each is watched
  // only while this source is enabled, from the frame after it was enabled (nothing plays for a
  // state it finds).
  std::vector<Ref<GameObject>> play_when_active;  // plays each time one of these turns active
  Ref<Animator> animator;                         // with play_on_states: plays as it enters one
  std::vector<std::string> play_on_states;
  Ref<Text> play_when_text;                       // with texts: plays as its text becomes one
  std::vector<std::string> texts;
  // Footsteps: plays each time its object has walked `stride` metres (0: off), while it stands on
  // one of `floors` (each its object's unit box, sized by its scale as the house's floors are; none
  // listed: anywhere).
  float stride = 0;
  std::vector<Ref<GameObject>> floors;
  // Heard only while its object moves (an enemy's footsteps), and as loud as this particle
  // system's start size is against the size it first had, silent while it does not emit (a fire
  // that dies down).
  bool while_moving = false;
  Ref<ParticleSystem> follow_particles;

  // What the listener heard of this source in the last frame's mix (all zero while silent).
  const AudioHeard& heard() const { return heard_; }
  void set_heard(const AudioHeard& h) { heard_ = h; }  // the engine's mix

  // Starts the clip from its beginning (again, when playing). Does nothing while disabled.
  void play();
  void stop();
  // Playing and audible: false while disabled, after stop(), and once a one-shot has finished.
  bool is_playing() const;
  // Seconds into the clip (wrapped for a looping clip with a known length).
  double time() const;
  // Counts play() calls that started the clip, so a mixer notices a restart between two reads.
  uint32_t play_serial() const { return play_serial_; }

  void on_enable() override;
  void on_disable() override;

 private:
  double elapsed() const;  // seconds since the clip started, unwrapped
  bool finished() const;

  bool playing_ = false;          // started and not stopped (may have finished since)
  bool resume_on_enable_ = false;  // was playing when disabled
  bool enabled_once_ = false;
  double started_at_ = 0;         // unscaled runtime time at which elapsed() was 0
  double paused_elapsed_ = 0;     // elapsed() when it was disabled
  uint32_t play_serial_ = 0;
  AudioHeard heard_{};

  friend class engine::AudioService;
  struct Watch {  // the mix's bookkeeping for the cues above
    bool primed = false;
    std::vector<bool> active;
    std::string state, text;
    Vec3 last_position{};
    float walked = 0;
    double moving_until = -1;
    float particle_size = 0;  // the followed system's start size when first seen
  } watch_;
};

namespace audio {
// The stored keys of the player's sound settings.
inline constexpr const char* kMusicVolumeKey = "music_volume";      // percent, default 100
inline constexpr const char* kEffectsVolumeKey = "effects_volume";  // percent, default 100
inline constexpr const char* kCaptionsKey = "captions";             // 1: captions on; default off
// The caption lines of what is heard now, newest first ("puppy whimpering, left"); empty while
// captions are off.
std::vector<std::string> captions();
}  // namespace audio

}  // namespace bh
