/*
 * Keeps one audio object alive across scene loads and applies the stored sound switch to the audio
 * sources. The first instance registers itself, and its start picks a track before applying the
 * switch. Other code reaches it through the static handle.
 */
#include "game/shell/SoundManager.h"

#include "platform/Engine.h"
#include "platform/GameObject.h"

namespace bh {

namespace {
// Reaches the sources found at the moment of the call, in whatever scene they belong to.
void set_all_sources(bool on) {
  for (AudioSource* a : scenes::find_all<AudioSource>()) a->set_enabled(on);
}
}  // namespace

void SoundManager::on_create() {
  if (sound) {
    scenes::destroy(game_object());
    return;
  }
  sound = this;
  scenes::keep_across_loads(game_object());
}

void SoundManager::on_start() {
  for (auto& s : source) s.with([](AudioSource& a) { a.stop(); });
  const int pick = random::range(0, static_cast<int>(source.size()));
  if (pick < static_cast<int>(source.size())) source[static_cast<size_t>(pick)].with([](AudioSource& a) { a.play(); });
  // Nothing stored reads as 0, which means sound on. Both branches also write the value back.
  if (settings::get_int("Sound", 0) == 1)
    Sound_off();
  else
    Sound_On();
}

void SoundManager::Sound_off() {
  set_all_sources(false);
  settings::set_int("Sound", 1);
}

void SoundManager::Sound_On() {
  set_all_sources(true);
  settings::set_int("Sound", 0);
}

void SoundManager::click() {
  sound.with([](SoundManager& s) { s.BtnAudio.with([](AudioSource& a) { a.play(); }); });
}

void SoundManager::describe(Fields<SoundManager>& f) {
  f("source", &SoundManager::source).min_size(1);
  f("BtnAudio", &SoundManager::BtnAudio);
  f.op("Sound_off", &SoundManager::Sound_off);
  f.op("Sound_On", &SoundManager::Sound_On);
}

}  // namespace bh
