#pragma once
// Plays what the engine's audio sources say is playing, through SDL_mixer: each frame it reads
// the AudioService's sources (clip, loop, volume, play_serial) and starts, restarts, pauses, resumes
// and stops a mixer channel per source to match. A source that is disabled while playing pauses
// its channel and resumes it when enabled again; one that stops, finishes or goes away frees it.
// Without a sound device (SDL_AUDIODRIVER=dummy has one that plays nothing; none or a broken one
// has none) the game runs silent after one log line; sound never makes it fail.
#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/world.h"
#include "platform/Audio.h"

struct Mix_Chunk;

namespace bh::frontend {

class AudioMixer {
 public:
  explicit AudioMixer(World& world);
  ~AudioMixer();
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  bool active() const { return open_; }
  // Once per frame, after the World's step.
  void update();
  // Sources with a mixer channel that is playing now (not paused).
  int playing() const;
  // The channel a source plays on, or -1.
  int channel_of(const AudioSource& s) const;
  // Channels that sound now: playing and neither paused by their source nor silenced.
  int audible() const;

  // Silences the device's output while the game is held in the background: every channel pauses
  // and no sound starts until unsilence(). The sources, their enabled flags and the stored "Sound"
  // setting are not touched. silence() may be called from any thread (the system's event watch).
  void silence();
  // Main thread: the channels that were playing play on; update() runs again.
  void unsilence();
  bool silenced() const { return silenced_; }
  // Frees the decoded clips that no channel plays now (low memory); they load again when played.
  int drop_unused_clips();

 private:
  struct Voice {
    Ref<AudioSource> source;
    int channel = -1;
    uint32_t serial = 0;
    bool paused = false;
    float volume = -1;
  };
  Mix_Chunk* chunk(const std::string& clip);
  void free_voice(Voice& v);

  World& world_;
  bool open_ = false;
  std::unordered_map<std::string, Mix_Chunk*> chunks_;  // null: the clip could not be read (logged once)
  std::vector<Voice> voices_;
  std::vector<int> free_channels_;
  int channels_ = 0;
  std::atomic<bool> silenced_{false};
};

}  // namespace bh::frontend
