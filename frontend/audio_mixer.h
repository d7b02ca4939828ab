#pragma once
// Plays what the engine's audio mix says is heard, through OpenAL Soft: each frame it reads the
// AudioService's sources (clip, loop, play_serial and heard(): gain and direction) and starts,
// restarts, pauses, resumes and stops an OpenAL source per engine source to match. The engine
// works out gain and placement; OpenAL only renders them (HRTF where the device allows it), so the
// window plays what tests read. A source disabled while playing pauses its voice and resumes it
// when enabled again; one that stops, finishes or goes away frees it.
//
// OpenAL Soft's own log goes to the game's log (never to stderr). Without a sound device (none,
// or OpenAL's "null" backend: ALSOFT_DRIVERS=null, as the tests use) the game runs silent after
// one log line; sound never makes it fail. A loopback mixer renders into memory on demand
// (ALC_SOFT_loopback) instead of playing, as fast as the caller asks: tests record with it.
#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/world.h"
#include "platform/Audio.h"

struct ALCdevice_struct;
struct ALCcontext_struct;

namespace bh::frontend {

class AudioMixer {
 public:
  struct Options {
    bool loopback = false;
    std::string device;         // an OpenAL device name; empty: the default device
    int loopback_rate = 48000;  // frames per second of a loopback mixer's stereo float output
  };
  explicit AudioMixer(World& world) : AudioMixer(world, Options{}) {}
  AudioMixer(World& world, Options options);
  ~AudioMixer();
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  bool active() const { return context_ != nullptr; }
  bool hrtf() const { return hrtf_; }
  // Once per frame, after the World's step.
  void update();
  // Voices playing now (not paused).
  int playing() const;
  // Whether a source has a voice (playing or paused).
  bool has_voice(const AudioSource& s) const;
  // A loopback mixer's next `frames` stereo frames, interleaved left/right, appended to `out`.
  void render(int frames, std::vector<float>& out);
  int rate() const { return rate_; }

  // Silences the device's output while the game is held in the background: the device stops
  // mixing (ALC_SOFT_pause_device; else the listener's gain goes to 0) and update() starts nothing
  // until unsilence(). The sources, their enabled flags and the stored "Sound" setting are not
  // touched. silence() may be called from any thread (the system's event watch).
  void silence();
  // Main thread: the device mixes again and the voices play on where they were.
  void unsilence();
  bool silenced() const { return silenced_; }
  // Voices that sound now: playing, and the output not silenced.
  int audible() const { return silenced_ ? 0 : playing(); }
  // The device's clock (ALC_SOFT_device_clock): nanoseconds of output mixed; it stands still while
  // the device is paused. -1 when the device does not say.
  int64_t device_clock() const;
  // Frees the decoded clips no voice plays now (low memory); they load again when played.
  int drop_unused_clips();

 private:
  struct Voice {
    Ref<AudioSource> source;
    unsigned id = 0;  // OpenAL source name
    uint32_t serial = 0;
    bool paused = false;
  };
  unsigned buffer(const std::string& clip);  // 0: the clip could not be read (logged once)
  void free_voice(Voice& v);
  void place(const Voice& v, const AudioSource& s);

  World& world_;
  ALCdevice_struct* device_ = nullptr;
  ALCcontext_struct* context_ = nullptr;
  bool loopback_ = false;
  bool hrtf_ = false;
  int rate_ = 0;
  std::unordered_map<std::string, unsigned> buffers_;
  std::vector<Voice> voices_;
  std::vector<unsigned> free_ids_;
  std::atomic<bool> silenced_{false};
};

// A WAV file's PCM samples (8 or 16 bit, mono or stereo) as OpenAL takes them; false with a reason.
struct PcmClip {
  int channels = 0;
  int bits = 0;
  int rate = 0;
  std::string bytes;
};
bool read_wav(const std::string& file_bytes, PcmClip& out, std::string& why);

}  // namespace bh::frontend
