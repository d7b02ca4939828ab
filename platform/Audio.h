#pragma once
// Audio sources. A source keeps its state in the engine (playing or not, where in its clip), in
// real (unscaled) time, so a paused game still plays its sounds; the window's mixer reads it.
//
// A disabled source (its own flag off, or its object inactive) is silent and does not start:
// play() on it does nothing. A source that was playing when it was disabled plays on from where it
// was once it is enabled again; a stopped one stays stopped. A source with play_on_load plays
// when it is enabled for the first time (created active, or first activated).
#include <cstdint>
#include <string>

#include "platform/Component.h"

namespace bh {

class AudioSource : public Component {
 public:
  std::string clip;        // a sound path under content/
  float clip_length = 0;   // seconds; 0 when not known: a one-shot then plays until stopped
  float volume = 1;        // 0..1
  bool loop = false;
  bool play_on_load = false;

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
};

}  // namespace bh
