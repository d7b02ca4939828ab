/*
 * Connects the audio settings on screen with the stored ones and draws the running captions.
 * Enabling the card copies stored values into the sliders and buttons, and the player's changes go
 * back to the store at once. The caption component works apart from the card: each tick it
 * rebuilds its text from what the audio layer reports.
 */
#include "game/shell/AudioSettingsCard.h"

#include <algorithm>
#include <cmath>

#include "game/shell/SoundManager.h"
#include "platform/Audio.h"
#include "platform/Engine.h"

namespace bh {

namespace {
// Turns the slider's position within its own range into a whole percent: on a slider from 0 to 10,
// the value 7 gives 70. A slider without a positive range counts as 100, which also avoids a
// division by zero.
int percent_of(const Slider& s) {
  const float span = s.max_value() - s.min_value();
  const float share = span > 0 ? (s.value() - s.min_value()) / span : 1;
  return std::clamp(static_cast<int>(std::lround(share * 100)), 0, 100);
}
// The inverse of percent_of: 70 on a slider from 0 to 10 sets 7. A stored percent outside 0 to 100
// is clamped first.
void show_percent(Slider& s, int percent) {
  s.set_value(s.min_value() + (s.max_value() - s.min_value()) * static_cast<float>(std::clamp(percent, 0, 100)) / 100.0f);
}
}  // namespace

// Setting a slider can call its change handler, so showing_ stays true until both are set;
// otherwise opening the card could write values back. With nothing stored, volumes show 100 and
// captions show as off.
void AudioSettingsCard::on_enable() {
  showing_ = true;
  music.with([](Slider& s) { show_percent(s, settings::get_int(audio::kMusicVolumeKey, 100)); });
  effects.with([](Slider& s) { show_percent(s, settings::get_int(audio::kEffectsVolumeKey, 100)); });
  show_captions(settings::get_int(audio::kCaptionsKey, 0) == 1);
  showing_ = false;
}

void AudioSettingsCard::MusicChanged() {
  if (showing_) return;
  music.with([](Slider& s) { settings::set_int(audio::kMusicVolumeKey, percent_of(s)); });
}

void AudioSettingsCard::EffectsChanged() {
  if (showing_) return;
  effects.with([](Slider& s) { settings::set_int(audio::kEffectsVolumeKey, percent_of(s)); });
}

void AudioSettingsCard::Captions_on() {
  SoundManager::click();
  settings::set_int(audio::kCaptionsKey, 1);
  show_captions(true);
}

void AudioSettingsCard::Captions_off() {
  SoundManager::click();
  settings::set_int(audio::kCaptionsKey, 0);
  show_captions(false);
}

// The two buttons exclude each other: each offers the opposite of the present state, so captionsOn
// is hidden when captions are on.
void AudioSettingsCard::show_captions(bool on) {
  captionsOn.with([&](GameObject& o) { o.set_active(!on); });
  captionsOff.with([&](GameObject& o) { o.set_active(on); });
}

void AudioSettingsCard::describe(Fields<AudioSettingsCard>& f) {
  f("music", &AudioSettingsCard::music);
  f("effects", &AudioSettingsCard::effects);
  f("captionsOn", &AudioSettingsCard::captionsOn);
  f("captionsOff", &AudioSettingsCard::captionsOff);
  f.op("MusicChanged", &AudioSettingsCard::MusicChanged);
  f.op("EffectsChanged", &AudioSettingsCard::EffectsChanged);
  f.op("Captions_on", &AudioSettingsCard::Captions_on);
  f.op("Captions_off", &AudioSettingsCard::Captions_off);
}

void CaptionLine::on_tick() {
  const auto lines = audio::captions();
  std::string text;
  // The newline goes in only once there is text, so the result has no leading or trailing break.
  for (const auto& l : lines) text += (text.empty() ? "" : "\n") + l;
  line.with([&](Text& t) {
    if (t.text != text) t.text = text;
  });
  backing.with([&](GameObject& o) {
    // The two sides are equal only when the visibility is wrong: shown without text, or hidden
    // with text. With the default line height, two captions make the backing 2 * 32 + 14 = 78
    // units high.
    if (o.active_self() == text.empty()) o.set_active(!text.empty());
    // One caption a line, newest on top; the backing grows upwards from the bottom with them.
    if (auto* r = o.get_component<UIRect>(); r && !lines.empty())
      r->size_delta.y = line_height * static_cast<float>(lines.size()) + 14;
  });
}

void CaptionLine::describe(Fields<CaptionLine>& f) {
  f("line", &CaptionLine::line);
  f.optional("backing", &CaptionLine::backing);
  f.optional("lineHeight", &CaptionLine::line_height).above(0);
}

}  // namespace bh
