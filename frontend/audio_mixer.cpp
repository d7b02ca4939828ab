#include "frontend/audio_mixer.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/audio/audio_service.h"
#include "engine/render/mesh_library.h"
#include "engine/core/log.h"

namespace bh::frontend {

namespace {
constexpr int kChannels = 32;

// ALSA prints its own troubles (a machine without a sound card gives nine lines) on stderr through
// its error handler. SDL loads ALSA itself when it opens the device; the handler set here, through
// the same shared library, sends those lines to the log instead.
void alsa_message(const char* file, int line, const char* function, int err, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::string out = std::string("ALSA lib ") + (file ? file : "?") + ":" + std::to_string(line) + ":(" +
                    (function ? function : "?") + ") " + text;
  if (err != 0) out += std::string(": ") + std::strerror(err < 0 ? -err : err);
  engine::write_log(engine::LogLevel::info, out);
}

void route_alsa_messages_to_log() {
  static const bool routed = [] {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);  // stays loaded: the handler lives in it
    if (!alsa) return false;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    auto set_handler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    return set_handler && set_handler(&alsa_message) == 0;
  }();
  (void)routed;
}
}  // namespace

AudioMixer::AudioMixer(World& world) : world_(world) {
  route_alsa_messages_to_log();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    engine::write_log(engine::LogLevel::warn, std::string("no sound device (") + SDL_GetError() + "); playing silently");
    return;
  }
  if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    engine::write_log(engine::LogLevel::warn, std::string("no sound device (") + Mix_GetError() + "); playing silently");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  open_ = true;
  channels_ = Mix_AllocateChannels(kChannels);
  for (int c = channels_ - 1; c >= 0; --c) free_channels_.push_back(c);
}

AudioMixer::~AudioMixer() {
  if (!open_) return;
  Mix_HaltChannel(-1);
  for (auto& [path, c] : chunks_)
    if (c) Mix_FreeChunk(c);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* AudioMixer::chunk(const std::string& clip) {
  auto [it, inserted] = chunks_.try_emplace(clip, nullptr);
  if (!inserted) return it->second;
  const auto file = engine::content_path(clip);
  it->second = Mix_LoadWAV(file.c_str());
  if (!it->second) engine::write_log(engine::LogLevel::error, "sound " + file.string() + ": " + Mix_GetError());
  return it->second;
}

void AudioMixer::free_voice(Voice& v) {
  if (v.channel >= 0) {
    Mix_HaltChannel(v.channel);
    free_channels_.push_back(v.channel);
  }
  v.channel = -1;
}

int AudioMixer::playing() const {
  int n = 0;
  for (const Voice& v : voices_)
    if (v.channel >= 0 && !v.paused && Mix_Playing(v.channel)) ++n;
  return n;
}

int AudioMixer::channel_of(const AudioSource& s) const {
  for (const Voice& v : voices_)
    if (v.source.get() == &s) return v.channel;
  return -1;
}

void AudioMixer::update() {
  if (!open_) return;
  const auto* service = world_.find_service<engine::AudioService>();
  // A source that went away, stopped or finished frees its channel; a disabled one pauses it.
  for (Voice& v : voices_) {
    AudioSource* s = v.source.get();
    if (!s) {
      free_voice(v);
    } else if (!s->is_active_and_enabled()) {
      if (!v.paused) Mix_Pause(v.channel);
      v.paused = true;
    } else if (!s->is_playing()) {
      free_voice(v);
    } else if (v.paused && s->play_serial() == v.serial) {
      Mix_Resume(v.channel);
      v.paused = false;
    }
  }
  std::erase_if(voices_, [](const Voice& v) { return v.channel < 0; });
  if (!service) return;

  for (AudioSource* s : service->sources()) {
    if (!s->is_playing() || s->clip.empty()) continue;
    auto it = std::find_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.source.get() == s; });
    const bool restart = it != voices_.end() && it->serial != s->play_serial();
    if (it != voices_.end() && !restart) {
      const float volume = std::clamp(s->volume, 0.0f, 1.0f);
      if (volume != it->volume) {
        Mix_Volume(it->channel, static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)));
        it->volume = volume;
      }
      continue;
    }
    Mix_Chunk* c = chunk(s->clip);
    if (!c) continue;
    if (it == voices_.end()) {
      if (free_channels_.empty()) continue;  // more sounds at once than channels: the newest waits
      voices_.push_back({Ref<AudioSource>(s), free_channels_.back(), 0, false, -1});
      free_channels_.pop_back();
      it = voices_.end() - 1;
    }
    it->serial = s->play_serial();
    it->paused = false;
    it->volume = std::clamp(s->volume, 0.0f, 1.0f);
    Mix_Volume(it->channel, static_cast<int>(std::lround(it->volume * MIX_MAX_VOLUME)));
    Mix_PlayChannel(it->channel, c, s->loop ? -1 : 0);
  }
}

}  // namespace bh::frontend
