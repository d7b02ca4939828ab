#pragma once
// The settings' Audio card: a music and an effects volume (percent sliders, stored as
// "music_volume" and "effects_volume") and the captions switch (stored as "captions"), beside the
// sound switch. The engine reads the stored values every frame, so every source of their kind in
// every scene follows them. CaptionLine shows what is heard at the bottom of the screen while
// captions are on.
#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Registry.h"
#include "platform/UI.h"

namespace bh {

class AudioSettingsCard : public Component {
 public:
  Ref<Slider> music;
  Ref<Slider> effects;
  Ref<GameObject> captionsOn;   // the button shown while captions are off ("Switch on")
  Ref<GameObject> captionsOff;  // the button shown while they are on

  void on_enable() override;  // shows what is stored
  void MusicChanged();
  void EffectsChanged();
  void Captions_on();
  void Captions_off();

  static void describe(Fields<AudioSettingsCard>& f);

 private:
  void show_captions(bool on);
  bool showing_ = false;  // on_enable sets the sliders: their changes then are not the player's
};

class CaptionLine : public Component {
 public:
  Ref<Text> line;     // the caption text, empty while nothing is named or captions are off
  Ref<GameObject> backing;  // shown only while there is a caption, as tall as its lines
  float line_height = 32;   // canvas units a caption line takes on the backing

  void on_tick() override;

  static void describe(Fields<CaptionLine>& f);
};

}  // namespace bh
