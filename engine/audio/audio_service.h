#pragma once
// The enabled audio sources, for the window's mixer: it mixes those that are playing, reading
// clip, volume and time() each frame and play_serial() to notice restarts.
#include <vector>

#include "platform/Audio.h"

namespace bh {
class World;
}

namespace bh::engine {

class AudioService {
 public:
  explicit AudioService(World&) {}
  // Enabled sources on active objects, in the order they were enabled.
  const std::vector<AudioSource*>& sources() const { return sources_; }
  void add(AudioSource& s) { sources_.push_back(&s); }
  void remove(AudioSource& s) { std::erase(sources_, &s); }

 private:
  std::vector<AudioSource*> sources_;
};

}  // namespace bh::engine
