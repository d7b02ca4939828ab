#pragma once
// The enabled audio sources and what the listener hears of them. Every frame, in the render phase
// (so after the frame's ticks, and in held frames too), it works out each enabled source's gain,
// pan and direction from the main camera and keeps them on the source (AudioSource::heard()); the
// window's mixer plays those figures and tests read them without a device. It also keeps the
// caption lines of what is heard while captions are on.
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "platform/Audio.h"

namespace bh::engine {

struct AudioListener {
  bool present = false;  // false: no main camera; placed sources are then heard flat
  Vec3 position{};
  Quat rotation{};
};

struct AudioRules {
  // Storeys are horizontal bands of this height from storey_origin upwards (and downwards); a
  // source is quieter by storey_gain for each storey between it and the listener.
  float storey_height = 3;
  float storey_origin = 0;
  float storey_gain = 0.3f;
  // A caption shows while its sound is heard above this gain, and for caption_hold seconds after.
  float caption_gain = 0.02f;
  double caption_hold = 1.5;
  size_t caption_lines = 3;
};

struct AudioVolumes {
  float music = 1;
  float effects = 1;
};

class AudioService final : public FrameSystem {
 public:
  explicit AudioService(World& world);
  ~AudioService() override;
  AudioService(const AudioService&) = delete;
  AudioService& operator=(const AudioService&) = delete;

  // Enabled sources on active objects, in the order they were enabled.
  const std::vector<AudioSource*>& sources() const { return sources_; }
  void add(AudioSource& s) { sources_.push_back(&s); }
  void remove(AudioSource& s);

  AudioRules& rules() { return rules_; }
  // The listener and the stored volumes of the last mix.
  const AudioListener& listener() const { return listener_; }
  const AudioVolumes& volumes() const { return volumes_; }

  // What a listener hears of one source (zero gain when it is not playing).
  static AudioHeard hear(const AudioSource& s, Vec3 source_position, const AudioListener& l, const AudioVolumes& v,
                         const AudioRules& r);
  // The distance law alone: 1 at min_distance and closer.
  static float distance_gain(AudioRolloff rolloff, float distance, float min_distance, float max_distance);
  static int storey_of(float y, const AudioRules& r);

  // Works out every enabled source's heard() now (the render phase calls it once a frame).
  void mix();
  void run(FramePhase, double) override { mix(); }

  // Newest first; empty while captions are off.
  std::vector<std::string> captions() const;
  bool captions_on() const { return captions_on_; }

 private:
  struct Cue {
    std::string caption;
    std::string line;
    double first_heard = 0;
    double last_heard = 0;
    float gain = 0;  // the loudest source naming it in the frame it was last heard
  };
  void read_settings();
  float watch(AudioSource& s);  // runs its cues; the share of its gain it may have now
  void update_captions(const AudioSource& s);

  World& world_;
  std::vector<AudioSource*> sources_;
  AudioRules rules_;
  AudioListener listener_;
  AudioVolumes volumes_;
  bool captions_on_ = false;
  std::vector<Cue> cues_;
};

// A caption's line for a cue heard from a direction: "puppy whimpering, left", "footsteps behind you".
std::string caption_line(const std::string& caption, const AudioHeard& heard, float spatial_blend);

}  // namespace bh::engine
