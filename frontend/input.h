#pragma once
// The window's input, turned into the engine's pointer events (ui::queue_pointer), so touch,
// mouse, keyboard and game controller all reach the game the way tests and the autoplay tour do:
//
//   touch     each finger is a pointer (ids from 1), in drawable pixels, origin bottom-left.
//   mouse     pointer 0 while no LookArea is active (menus, panels). While one is (the HUD shows),
//             the mouse is captured in relative mode: its motion drags the look area and its
//             buttons act as their bindings.
//   moving    WASD / arrow keys and a controller's left stick hold a virtual finger on the active
//             MoveStick: down at its centre, moved by the move vector x its radius.
//   looking   mouse motion and the right stick drag a virtual finger on the active LookArea, scaled
//             by the stored setting "look_sensitivity" (percent, default 100; the right stick turns
//             kStickLookSpeed pixels a second at full tilt before it).
//   buttons   a key, mouse button (while captured) or controller button bound to button objects'
//             names taps the centre of the first of them that is active and interactable and that
//             a tap there would reach (UiService::widget_at is that button); otherwise nothing.
//   labels    the last device used (keyboard and mouse, controller, touch) decides what a button's
//             face shows: the key or controller button that presses it, or nothing under a finger.
//   rebinding the settings' Controls card asks (platform/Controls.h) for a button's new key: the
//             next key pressed takes it over, stored as "controls_key_<key in keys.json>"; Esc
//             keeps the key it had.
// The virtual fingers act only while their widget is active, so they are dead while the HUD is
// hidden. While a full-screen ad shows the mouse is never captured, and every pointer goes to the
// ad's close button (the ad network intercepts pointer events in the UI service).
#include <SDL.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/world.h"
#include "platform/UI.h"

namespace bh::frontend {

class Window;

// What each key, mouse button and controller button presses: button object names, the first that
// a tap would reach.
struct KeyBindings {
  struct Key {
    std::string name;  // as keys.json names it: the key it has by default, and its stored setting
    SDL_Keycode key = SDLK_UNKNOWN;
    std::vector<std::string> buttons;
  };
  std::vector<Key> keys;  // in the file's order
  std::unordered_map<uint8_t, std::vector<std::string>> mouse;  // SDL_BUTTON_LEFT ...
  std::unordered_map<int, std::vector<std::string>> controller;  // SDL_GameControllerButton

  // Binds `key` to `buttons` under the key's own name (replacing what it pressed).
  void bind_key(SDL_Keycode key, std::vector<std::string> buttons);
  const Key* find_key(SDL_Keycode key) const;
};

// The stored setting that holds the key chosen for a keys.json entry (0 or missing: its own).
std::string stored_key_setting(const std::string& entry_name);

// Reads the bindings file (content/keys.json; its format is in content/FORMAT.md). A missing file
// is no bindings; a fault gives nothing, with `error` naming the file and the entry.
std::optional<KeyBindings> load_key_bindings(const std::filesystem::path& file, std::string& error);

class Input {
 public:
  static constexpr int kMouseId = 0;
  static constexpr int kStickFingerId = 1000;  // the keys' and left stick's finger on the MoveStick
  static constexpr int kLookFingerId = 1001;   // the mouse's and right stick's finger on the LookArea
  static constexpr int kTapFingerId = 1002;    // taps of bound keys
  static constexpr float kStickLookSpeed = 600;  // pixels a second
  static constexpr float kStickDeadZone = 0.2f;

  Input(World& world, SDL_Window* window, KeyBindings bindings);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // One SDL event (the frame loop passes each it polls).
  void handle(const SDL_Event& e);
  // After the frame's events, before its World step: the virtual fingers for this frame.
  void before_frame(double dt);

  // The game is held (background, focus lost): every finger, key and button held lets go without
  // pressing anything, and the mouse is freed.
  void release_all();

  // The mouse is captured for looking (relative mode asked for; motion drives the look area).
  bool mouse_captured() const { return captured_; }
  // Taps the named button as a bound key does; false when no tap could reach it.
  bool tap_button(const std::string& name);
  // Taps the first of the buttons that a tap reaches.
  bool tap_first(const std::vector<std::string>& names);

  enum class Device { keyboard, controller, touch };  // the keyboard counts the mouse in
  Device last_device() const { return device_; }
  // Before any input: the device the player is taken to hold (a phone's screen: touch).
  void assume_device(Device d) { device_ = d; }
  // What the face of the button object named `button` shows for the last device: its key or
  // controller button ("E", "Esc", "A", "RB"), or "" (under a finger, or when nothing presses it).
  std::string label_for(const std::string& button) const;
  const KeyBindings& bindings() const { return bindings_; }

 private:
  Vec2 window_to_pixels(int x, int y) const;
  int finger_id(SDL_FingerID f, bool create);
  void update_capture(bool want);
  Vec2 move_vector() const;
  void release_stick();
  void release_look();
  void apply_stored_keys();
  void publish_controls();
  bool finish_rebind(const std::string& button, SDL_Keycode key);

  World& world_;
  SDL_Window* window_;
  KeyBindings defaults_, bindings_;
  Device device_ = Device::keyboard;
  bool captured_ = false;
  bool focused_ = true;
  bool mouse_down_ = false;  // pointer 0 is down
  std::unordered_map<SDL_FingerID, int> fingers_;
  int next_finger_ = 1;
  std::vector<SDL_Scancode> held_keys_;
  std::vector<SDL_GameController*> controllers_;
  bool controllers_ready_ = false;

  Vec2 look_accumulated_{};  // mouse motion since the last frame, pixels
  bool stick_down_ = false;
  Ref<MoveStick> stick_;
  Vec2 stick_anchor_{}, stick_at_{};
  bool look_down_ = false;
  Ref<LookArea> look_;
  Vec2 look_anchor_{}, look_at_{};
  double look_idle_ = 0;
};

}  // namespace bh::frontend
