#pragma once
// The one persistent audio object: a background track at start, the sound switch ("Sound": 1 = off),
// the shared button click, and the sceneChange bit carried from the gameplay scene to the menu.
#include <vector>

#include "platform/Audio.h"
#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Registry.h"

namespace bh {

class SoundManager : public Component {
 public:
  std::vector<Ref<AudioSource>> source;  // background tracks, one played at random
  Ref<AudioSource> BtnAudio;             // the button click
  bool sceneChange = false;

  static inline Ref<SoundManager> sound;

  void on_create() override;
  void on_start() override;
  void Sound_off();
  void Sound_On();

  // Plays the shared click when a sound switch exists; the many button handlers call this.
  static void click();

  static void describe(Fields<SoundManager>& f);
};

}  // namespace bh
