/*
 * Mirrors the engine's playing sources onto a limited set of OpenAL sources. The constructor opens
 * a device and context; if either fails, context_ stays null and the mixer does nothing audible.
 * Each update() first settles the voices it already has, then walks the engine's sources to place,
 * restart or add voices. Decoded clips are cached by name and OpenAL source names are recycled
 * through free_ids_, so neither is made anew for each sound. silenced_ is atomic because it may be
 * set from another thread, while the voice lists have no lock.
 */
#include "frontend/audio_mixer.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#if __has_include(<alsa/asoundlib.h>) && defined(BARKHAUS_HAVE_ALSA)
#include <alsa/asoundlib.h>
#define BARKHAUS_ALSA_HANDLER 1
#endif

#include "engine/audio/audio_service.h"
#include "engine/core/log.h"
#include "engine/render/mesh_library.h"

namespace bh::frontend {

namespace {

// The limit on OpenAL source names in use and in reserve together: a new one is made only when
// free_ids_ is empty and fewer voices than this exist.
constexpr int kMaxVoices = 64;

// OpenAL Soft writes its log to stderr unless told a file, which it reads once, at its first call,
// and writes through a buffered stdio stream: a plain file or pipe would hold its lines until the
// library closes it at exit. A pseudo-terminal makes that stream line-buffered, so we point it at
// one and copy each line into the game's log after every device open and close (the main thread
// reads the terminal's other end without waiting). Without a pseudo-terminal its log is switched
// off. ALSA, which OpenAL may try on its way to a device, reports through a handler instead.
class OpenAlLog {
 public:
  // The first call sets the environment variables OpenAL reads at its start, so it has to come
  // before any OpenAL call, as it does in AudioMixer's constructor.
  static OpenAlLog& get() {
    static OpenAlLog log;
    return log;
  }
  void drain() {
    if (master_ < 0) return;
    char chunk[1024];
    // The terminal is non-blocking, so read returns -1 once nothing is waiting and the loop ends.
    // A line that has only partly arrived stays in pending_ for the next drain.
    for (ssize_t n; (n = read(master_, chunk, sizeof chunk)) > 0;) pending_.append(chunk, static_cast<size_t>(n));
    for (size_t end; (end = pending_.find('\n')) != std::string::npos; pending_.erase(0, end + 1)) {
      std::string line = pending_.substr(0, end);
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (line.empty()) continue;
      engine::write_log(engine::LogLevel::debug, "openal: " + line);  // the log file has them; the console one line
    }
  }

 private:
  OpenAlLog() {
#ifdef BARKHAUS_ALSA_HANDLER
    snd_lib_error_set_handler(&alsa_line);
#endif
    // master_ stays -1 here, which makes drain() do nothing.
    if (std::getenv("ALSOFT_LOGFILE")) return;  // the user chose where it goes
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    // The steps must run in this order, and a failure in any of them leaves slave null.
    const char* slave = master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0 ? ptsname(master_) : nullptr;
    if (!slave) {
      if (master_ >= 0) close(master_);
      master_ = -1;
      // The last argument overwrites a level the user has set, since there is nowhere but stderr
      // for the lines to go.
      setenv("ALSOFT_LOGLEVEL", "0", 1);
      return;
    }
    termios t{};
    if (tcgetattr(master_, &t) == 0) {
      // Raw mode turns off echo and output translation, so the text arrives as OpenAL wrote it.
      cfmakeraw(&t);
      tcsetattr(master_, TCSANOW, &t);
    }
    if (!std::getenv("ALSOFT_LOGLEVEL")) setenv("ALSOFT_LOGLEVEL", "2", 1);  // errors and warnings
    setenv("ALSOFT_LOGFILE", slave, 1);
  }
#ifdef BARKHAUS_ALSA_HANDLER
  static void alsa_line(const char*, int, const char* function, int, const char* fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    // Longer messages are cut to 511 characters and the terminating zero.
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    engine::write_log(engine::LogLevel::debug, std::string("alsa: ") + (function ? function : "") + ": " + text);
  }
#endif
  int master_ = -1;
  std::string pending_;
};

// Each byte goes through uint8_t first, because a signed char above 127 would otherwise spread its
// sign into the higher bytes. Bytes 44 AC 00 00 (hex) give 44100. The caller makes sure that four
// bytes exist at that offset.
uint32_t le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t le16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

}  // namespace

// Walks the file's chunks, skipping those it does not know, until it has a format and then the
// samples. On failure `why` is set, and `out` may already hold the format fields.
bool read_wav(const std::string& b, PcmClip& out, std::string& why) {
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
    why = "not a WAV file";
    return false;
  }
  bool have_format = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id = b.substr(at, 4);
    const size_t size = le32(b, at + 4);
    const size_t body = at + 8;
    // A chunk that claims more than the file holds is cut to what is there. The loop's condition
    // keeps body within the file, so the subtraction cannot wrap.
    const size_t avail = std::min(size, b.size() - body);
    if (id == "fmt " && avail >= 16) {
      if (le16(b, body) != 1) {
        why = "not PCM";
        return false;
      }
      out.channels = le16(b, body + 2);
      out.rate = static_cast<int>(le32(b, body + 4));
      out.bits = le16(b, body + 14);
      have_format = true;
    } else if (id == "data") {
      // Samples cannot be read without their format, so a data chunk that comes first ends the
      // search as "no sound data".
      if (!have_format) break;
      if ((out.channels != 1 && out.channels != 2) || (out.bits != 8 && out.bits != 16) || out.rate <= 0) {
        why = "only 8 or 16 bit, mono or stereo PCM plays";
        return false;
      }
      const size_t frame = static_cast<size_t>(out.channels * out.bits / 8);
      // Drops a partial frame at the end, since OpenAL refuses a size that is not whole frames.
      // For 16-bit stereo a frame is 4 bytes, so 10 available bytes become 8.
      out.bytes = b.substr(body, avail - avail % frame);
      return true;
    }
    // Chunks are padded to an even length: one of size 5 moves on by 8 + 5 + 1 = 14 bytes. The
    // declared size is used, so an overlong chunk ends the loop.
    at = body + size + (size % 2);
  }
  why = "no sound data";
  return false;
}

AudioMixer::AudioMixer(World& world, Options options) : world_(world), loopback_(options.loopback) {
  auto& log = OpenAlLog::get();
  // Drains first, so that OpenAL's own reasons appear in the log before this summary.
  auto silent = [&](const std::string& why) {
    log.drain();
    engine::write_log(engine::LogLevel::warn, "no sound device (" + why + "); playing silently");
  };
  std::vector<ALCint> attrs;
  if (loopback_) {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
      silent("OpenAL has no loopback device");
      return;
    }
    // Extension functions are looked up at run time and may be null.
    auto open_loopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    device_ = open_loopback ? open_loopback(nullptr) : nullptr;
    if (!device_) {
      silent("OpenAL loopback device did not open");
      return;
    }
    rate_ = options.loopback_rate;
    // A loopback device has no hardware to take a format from, so the layout, sample type and rate
    // must be given. render() relies on stereo floats.
    attrs = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY, rate_};
  } else {
    device_ = alcOpenDevice(options.device.empty() ? nullptr : options.device.c_str());
    if (!device_) {
      silent("OpenAL found none");
      return;
    }
    const char* name = alcGetString(device_, ALC_DEVICE_SPECIFIER);
    if (name && std::string(name) == "No Output") {  // OpenAL's null backend: a device that plays nothing
      engine::write_log(engine::LogLevel::info, "sound: OpenAL's null device, which plays nothing");
    }
  }
  // This is only a request; whether HRTF is really on is read back once the context exists.
  if (alcIsExtensionPresent(device_, "ALC_SOFT_HRTF")) attrs.insert(attrs.end(), {ALC_HRTF_SOFT, ALC_TRUE});
  // OpenAL reads the attribute list up to a zero.
  attrs.push_back(0);
  context_ = alcCreateContext(device_, attrs.data());
  if (!context_ || !alcMakeContextCurrent(context_)) {
    if (context_) alcDestroyContext(context_);
    context_ = nullptr;
    // The context is destroyed before its device is closed, and both pointers are cleared, since
    // active() and the early returns go by context_.
    alcCloseDevice(device_);
    device_ = nullptr;
    {
      silent("OpenAL could not start mixing");
      return;
    }
  }
  // A playing device may mix at its own rate, so it is asked; a loopback keeps the rate from the
  // options.
  if (!loopback_) alcGetIntegerv(device_, ALC_FREQUENCY, 1, &rate_);
  ALCint hrtf = 0;
  if (alcIsExtensionPresent(device_, "ALC_SOFT_HRTF")) alcGetIntegerv(device_, ALC_HRTF_SOFT, 1, &hrtf);
  hrtf_ = hrtf == ALC_TRUE;
  // The engine has applied distance already; OpenAL only places by direction.
  alDistanceModel(AL_NONE);
  const char* name = alcGetString(device_, ALC_DEVICE_SPECIFIER);
  engine::write_log(engine::LogLevel::info, std::string("sound: OpenAL Soft on ") + (name ? name : "?") + " at " +
                                                std::to_string(rate_) + " Hz, HRTF " + (hrtf_ ? "on" : "off"));
  log.drain();
}

AudioMixer::~AudioMixer() {
  if (!context_) return;
  // Stops the voices and moves their names to free_ids_, so the next loop deletes every source.
  // Sources go before buffers, because OpenAL will not delete a buffer that is still attached to
  // one.
  for (Voice& v : voices_) free_voice(v);
  for (unsigned id : free_ids_) alDeleteSources(1, &id);
  for (auto& [clip, b] : buffers_)
    if (b) alDeleteBuffers(1, &b);
  // A context must not be current when it is destroyed.
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context_);
  alcCloseDevice(device_);
  OpenAlLog::get().drain();
}

unsigned AudioMixer::buffer(const std::string& clip) {
  // The entry starts as 0 and stays so on failure. Later calls then return 0 at once, without
  // reading the file or logging the error again.
  auto [it, inserted] = buffers_.try_emplace(clip, 0u);
  if (!inserted) return it->second;
  const auto file = engine::content_path(clip);
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  PcmClip pcm;
  std::string why = in ? "" : "cannot be read";
  if (!in || !read_wav(bytes.str(), pcm, why)) {
    engine::write_log(engine::LogLevel::error, "sound " + file.string() + ": " + why);
    return 0;
  }
  const ALenum format = pcm.channels == 1 ? (pcm.bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                                          : (pcm.bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
  ALuint b = 0;
  alGenBuffers(1, &b);
  // OpenAL copies the samples, so pcm may go at the end of this function.
  alBufferData(b, format, pcm.bytes.data(), static_cast<ALsizei>(pcm.bytes.size()), pcm.rate);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &b);
    engine::write_log(engine::LogLevel::error, "sound " + file.string() + ": OpenAL refused its samples");
    return 0;
  }
  it->second = b;
  return b;
}

void AudioMixer::free_voice(Voice& v) {
  if (v.id) {
    alSourceStop(v.id);
    // Detaching the buffer lets drop_unused_clips() delete it later. The name is kept for reuse,
    // and an id of 0 marks the voice for removal in update().
    alSourcei(v.id, AL_BUFFER, 0);
    free_ids_.push_back(v.id);
  }
  v.id = 0;
}

int AudioMixer::playing() const {
  int n = 0;
  for (const Voice& v : voices_) {
    ALint state = 0;
    alGetSourcei(v.id, AL_SOURCE_STATE, &state);
    n += state == AL_PLAYING;
  }
  return n;
}

bool AudioMixer::has_voice(const AudioSource& s) const {
  return std::any_of(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.source.get() == &s; });
}

// The position is relative to the listener, as set when the source name was made. A direction of
// (0, 0, 1) with a blend of 0.5 becomes (0, 0, -0.5); a blend of 0 gives the origin.
void AudioMixer::place(const Voice& v, const AudioSource& s) {
  const AudioHeard& h = s.heard();
  alSourcef(v.id, AL_GAIN, h.gain);
  // The listener's frame has +Z ahead; OpenAL's has -Z ahead. A flat source sits on the listener.
  const float blend = std::clamp(s.spatial_blend, 0.0f, 1.0f);
  alSource3f(v.id, AL_POSITION, h.direction.x * blend, h.direction.y * blend, -h.direction.z * blend);
}

void AudioMixer::silence() {
  // The exchange lets just the first of several calls act. The flag is set even without a context.
  if (silenced_.exchange(true) || !context_) return;
  // OpenAL Soft's calls lock the device and context themselves: safe off the main thread.
  if (auto pause = reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(device_, "alcDevicePauseSOFT")); pause && !loopback_)
    pause(device_);
  else
    alListenerf(AL_GAIN, 0);
}

void AudioMixer::unsilence() {
  if (!silenced_.exchange(false) || !context_) return;
  if (auto resume = reinterpret_cast<LPALCDEVICERESUMESOFT>(alcGetProcAddress(device_, "alcDeviceResumeSOFT")); resume && !loopback_)
    resume(device_);
  // Undoes the gain change made where pausing was not available or the mixer is a loopback; after
  // a real pause the gain is already 1.
  alListenerf(AL_GAIN, 1);
}

int64_t AudioMixer::device_clock() const {
  if (!context_ || !alcIsExtensionPresent(device_, "ALC_SOFT_device_clock")) return -1;
  auto get = reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(device_, "alcGetInteger64vSOFT"));
  if (!get) return -1;
  // Stays -1 if the query fails.
  ALCint64SOFT clock = -1;
  get(device_, ALC_DEVICE_CLOCK_SOFT, 1, &clock);
  return clock;
}

// Asks OpenAL which buffer each voice has attached, so a paused voice still protects its clip.
// Returns how many buffers were deleted.
int AudioMixer::drop_unused_clips() {
  int dropped = 0;
  for (auto it = buffers_.begin(); it != buffers_.end();) {
    bool used = false;
    for (const Voice& v : voices_) {
      ALint b = 0;
      alGetSourcei(v.id, AL_BUFFER, &b);
      used = used || static_cast<unsigned>(b) == it->second;
    }
    if (used || !it->second) {  // a clip that could not be read stays known as such
      ++it;
      continue;
    }
    alDeleteBuffers(1, &it->second);
    it = buffers_.erase(it);
    ++dropped;
  }
  return dropped;
}

void AudioMixer::update() {
  if (!context_) return;
  OpenAlLog::get().drain();  // OpenAL's mixing thread may write too; its terminal must not fill up
  // Voices are left as they are while silenced, so one whose source stops meanwhile is freed at
  // the first update after unsilence().
  if (silenced_) return;
  const auto* service = world_.find_service<engine::AudioService>();
  for (Voice& v : voices_) {
    // The Ref gives null once the source is gone, which has to be tested before anything is asked
    // of it.
    AudioSource* s = v.source.get();
    if (!s) {
      free_voice(v);
    } else if (!s->is_active_and_enabled()) {
      // Pauses once, on the change, and keeps the serial so that the voice can resume where it
      // was.
      if (!v.paused) alSourcePause(v.id);
      v.paused = true;
    } else if (!s->is_playing()) {
      free_voice(v);
    } else if (v.paused && s->play_serial() == v.serial) {
      // Placed before it sounds again, since the source or listener may have moved during the
      // pause. If the serial has changed, this branch is skipped and the second pass restarts the
      // voice.
      place(v, *s);
      alSourcePlay(v.id);
      v.paused = false;
    }
  }
  // Removal waits until the loop over voices_ has ended, and comes before the second pass so that
  // it finds live voices only.
  std::erase_if(voices_, [](const Voice& v) { return v.id == 0; });
  if (!service) return;

  for (AudioSource* s : service->sources()) {
    if (!s->is_playing() || s->clip.empty()) continue;
    auto it = std::find_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.source.get() == s; });
    // A changed serial means the source was played again: a voice started at serial 3 whose source
    // now says 4 restarts from the beginning, reusing its OpenAL source.
    const bool restart = it != voices_.end() && it->serial != s->play_serial();
    if (it != voices_.end() && !restart) {
      place(*it, *s);
      continue;
    }
    // Fetched before a voice is claimed, so a clip that cannot be read uses up no new voice.
    const unsigned b = buffer(s->clip);
    if (!b) continue;
    if (it == voices_.end()) {
      if (free_ids_.empty()) {
        if (static_cast<int>(voices_.size()) >= kMaxVoices) continue;  // more at once than voices: the newest waits
        ALuint id = 0;
        alGenSources(1, &id);
        // Nothing is recorded for this source, so the next update tries again.
        if (alGetError() != AL_NO_ERROR) continue;
        // Set once per name; free_voice() does not reset it, so it still holds when the name is
        // reused.
        alSourcei(id, AL_SOURCE_RELATIVE, AL_TRUE);
        free_ids_.push_back(id);
      }
      voices_.push_back({Ref<AudioSource>(s), free_ids_.back(), 0, false});
      free_ids_.pop_back();
      // push_back may have moved the array, so the iterator is taken afresh.
      it = voices_.end() - 1;
    }
    it->serial = s->play_serial();
    it->paused = false;
    // OpenAL refuses a new buffer on a source that is playing or paused, so it is stopped first.
    alSourceStop(it->id);
    alSourcei(it->id, AL_BUFFER, static_cast<ALint>(b));
    alSourcei(it->id, AL_LOOPING, s->loop ? AL_TRUE : AL_FALSE);
    place(*it, *s);
    alSourcePlay(it->id);
  }
}

void AudioMixer::render(int frames, std::vector<float>& out) {
  const size_t at = out.size();
  // The new part is filled with zeros, two floats per frame, so 480 frames add 960 values. A mixer
  // without a context, or one that is not a loopback, thus returns silence of the length asked
  // for.
  out.resize(at + static_cast<size_t>(frames) * 2, 0.0f);
  if (!context_ || !loopback_ || frames <= 0) return;
  static auto render_samples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (render_samples) render_samples(device_, out.data() + at, frames);
}

}  // namespace bh::frontend
