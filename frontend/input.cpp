/*
 * Turns keyboard, mouse, touch and controller input into pointer events for the UI, so the game
 * itself only ever sees fingers. Events go through handle(), which taps bound buttons at once and
 * stores held keys and mouse motion. Once per frame before_frame() turns that stored state,
 * together with the controllers' sticks, into two virtual fingers: one on the move stick and one
 * on the look area. Each kind of pointer has its own id, and its down flag must match what the UI
 * was told. Key bindings come from a JSON file, are overlaid with stored choices, and are
 * published for the controls display.
 */
#include "frontend/input.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/adnet/ad_network.h"
#include "engine/core/log.h"
#include "engine/ui/controls_service.h"
#include "engine/ui/ui_service.h"

namespace bh::frontend {

namespace {

// Scancodes name positions, not letters, so walking stays on the same physical keys in every
// keyboard layout.
bool is_move_key(SDL_Scancode s) {
  switch (s) {
    case SDL_SCANCODE_W: case SDL_SCANCODE_A: case SDL_SCANCODE_S: case SDL_SCANCODE_D:
    case SDL_SCANCODE_UP: case SDL_SCANCODE_DOWN: case SDL_SCANCODE_LEFT: case SDL_SCANCODE_RIGHT:
      return true;
    default:
      return false;
  }
}

// Rescales what lies beyond the dead zone to start at 0, so motion does not jump at its edge. With
// a zone of 0.2, an input of 0.6 gives (0.6 - 0.2) / 0.8 = 0.5, and full deflection still gives 1.
// The clamp is for -32768, which would fall just below -1.
float dead_zone(Sint16 raw) {
  const float v = std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f);
  if (std::fabs(v) < Input::kStickDeadZone) return 0;
  return (v - std::copysign(Input::kStickDeadZone, v)) / (1 - Input::kStickDeadZone);
}

// A point of `r` where a pointer going down reaches `widget`: its centre when that is free, else
// the first free point of a grid over it.
std::optional<Vec2> reachable_point(engine::UiService& ui, const Rect& r, const Component& widget) {
  if (ui.widget_at(r.center()) == &widget) return r.center();
  // Tries 25 inner points at sixths of the width and height, leaving out the edges. Nothing is
  // returned when other widgets cover them all.
  for (int j = 1; j < 6; ++j)
    for (int i = 1; i < 6; ++i) {
      const Vec2 p{r.x + r.width * static_cast<float>(i) / 6, r.y + r.height * static_cast<float>(j) / 6};
      if (ui.widget_at(p) == &widget) return p;
    }
  return std::nullopt;
}

// Keys that already do something of their own: walking, fullscreen, screenshots.
bool reserved_key(SDL_Keycode k) {
  switch (k) {
    case SDLK_w: case SDLK_a: case SDLK_s: case SDLK_d:
    case SDLK_UP: case SDLK_DOWN: case SDLK_LEFT: case SDLK_RIGHT:
    case SDLK_F11: case SDLK_F12: case SDLK_UNKNOWN:
      return true;
    default:
      return false;
  }
}

// A key's name as short as a button's corner wants it.
std::string short_key_name(SDL_Keycode k) {
  // "Left Shift" becomes "Shift", but the arrow key "Left" has no trailing space and keeps its
  // name.
  std::string n = SDL_GetKeyName(k);
  if (n == "Escape") return "Esc";
  if (n == "Return") return "Enter";
  if (n == "Backspace") return "Bksp";
  for (const char* side : {"Left ", "Right "})
    if (n.rfind(side, 0) == 0 && n.size() > std::string(side).size()) n = n.substr(std::string(side).size());
  return n;
}

std::string controller_button_name(int c) {
  switch (c) {
    case SDL_CONTROLLER_BUTTON_A: return "A";
    case SDL_CONTROLLER_BUTTON_B: return "B";
    case SDL_CONTROLLER_BUTTON_X: return "X";
    case SDL_CONTROLLER_BUTTON_Y: return "Y";
    case SDL_CONTROLLER_BUTTON_BACK: return "Back";
    case SDL_CONTROLLER_BUTTON_START: return "Start";
    case SDL_CONTROLLER_BUTTON_GUIDE: return "Guide";
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return "LB";
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return "RB";
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return "LS";
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return "RS";
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return "Up";
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return "Down";
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return "Left";
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return "Right";
    default: {
      const char* n = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(c));
      return n ? n : "?";
    }
  }
}

// A button object's name as a player reads it: "PickupBtn" -> "Pickup".
std::string action_name(const std::string& button) {
  const std::string suffix = "Btn";
  // A name that is just "Btn" stays whole rather than becoming empty.
  if (button.size() > suffix.size() && button.ends_with(suffix)) return button.substr(0, button.size() - suffix.size());
  return button;
}

// The first two: what the binding mostly does ("Pause/Resume"), short enough for one line each.
std::string joined(const std::vector<std::string>& buttons) {
  std::string s;
  for (size_t i = 0; i < buttons.size() && i < 2; ++i) s += (i ? "/" : "") + action_name(buttons[i]);
  return s;
}

// Later entries of the layout replace earlier ones, so the last enabled widget of the type wins.
// When there is none, null is returned and *rect is left as it was.
template <class W>
W* top_widget(engine::UiService& ui, Rect* rect) {
  W* found = nullptr;
  for (const auto& n : ui.layout())
    if (auto* w = n.object->get_component<W>(); w && w->enabled()) {
      found = w;
      *rect = n.screen;
    }
  return found;
}

}  // namespace

// ---------------------------------------------------------------- bindings

void KeyBindings::bind_key(SDL_Keycode key, std::vector<std::string> buttons) {
  for (Key& k : keys)
    if (k.key == key) {
      k.buttons = std::move(buttons);
      return;
    }
  keys.push_back({SDL_GetKeyName(key), key, std::move(buttons)});
}

// The pointer goes into the keys vector, so it is valid only until an entry is added or the vector
// is replaced.
const KeyBindings::Key* KeyBindings::find_key(SDL_Keycode key) const {
  for (const Key& k : keys)
    if (k.key == key) return &k;
  return nullptr;
}

// Built from the name in the bindings file, not the key now in use, so an entry finds its setting
// again after being moved.
std::string stored_key_setting(const std::string& entry_name) { return "controls_key_" + entry_name; }

std::optional<KeyBindings> load_key_bindings(const std::filesystem::path& file, std::string& error) {
  KeyBindings b;
  std::ifstream in(file);
  // A file that cannot be opened counts as having no bindings, not as an error; nothing is set in
  // `error`.
  if (!in) return b;
  nlohmann::ordered_json j;  // the file's order is the Controls card's
  try {
    j = nlohmann::ordered_json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    error = file.string() + ": not JSON: " + e.what();
    return std::nullopt;
  }
  if (!j.is_object()) {
    error = file.string() + ": expected an object with \"keys\", \"mouse\" and \"controller\"";
    return std::nullopt;
  }
  for (const auto& [section, entries] : j.items()) {
    if (section != "keys" && section != "mouse" && section != "controller") {
      error = file.string() + ": unknown section \"" + section + "\" (keys, mouse or controller)";
      return std::nullopt;
    }
    if (!entries.is_object()) {
      error = file.string() + ": \"" + section + "\" must map names to button object names";
      return std::nullopt;
    }
    for (const auto& [name, target] : entries.items()) {
      const std::string where = file.string() + ": " + section + " \"" + name + "\": ";
      std::vector<std::string> buttons;
      // A single name is wrapped in a list, so "PickupBtn" and ["PickupBtn"] take the same path.
      for (const auto& t : target.is_array() ? target : nlohmann::ordered_json::array({target})) {
        if (!t.is_string() || t.get<std::string>().empty()) {
          error = where + "a button object's name (a non-empty string) or a list of them";
          return std::nullopt;
        }
        buttons.push_back(t.get<std::string>());
      }
      if (buttons.empty()) {
        error = where + "a button object's name (a non-empty string) or a list of them";
        return std::nullopt;
      }
      if (section == "keys") {
        const SDL_Keycode k = SDL_GetKeyFromName(name.c_str());
        if (k == SDLK_UNKNOWN) {
          error = where + "no such key";
          return std::nullopt;
        }
        // Compared by key code, since different spellings can name one key: "e" and "E" are the
        // same.
        if (b.find_key(k)) {
          error = where + "bound twice";
          return std::nullopt;
        }
        b.keys.push_back({name, k, std::move(buttons)});
      } else if (section == "mouse") {
        static const std::pair<const char*, uint8_t> kButtons[] = {
            {"left", SDL_BUTTON_LEFT}, {"middle", SDL_BUTTON_MIDDLE}, {"right", SDL_BUTTON_RIGHT},
            {"x1", SDL_BUTTON_X1}, {"x2", SDL_BUTTON_X2}};
        const std::string& wanted = name;  // clang before 16 cannot capture a structured binding
        auto it = std::find_if(std::begin(kButtons), std::end(kButtons), [&](auto& p) { return wanted == p.first; });
        if (it == std::end(kButtons)) {
          error = where + "no such mouse button (left, middle, right, x1, x2)";
          return std::nullopt;
        }
        b.mouse[it->second] = std::move(buttons);
      } else {
        const SDL_GameControllerButton c = SDL_GameControllerGetButtonFromString(name.c_str());
        if (c == SDL_CONTROLLER_BUTTON_INVALID) {
          error = where + "no such controller button (a, b, x, y, back, start, leftshoulder, ...)";
          return std::nullopt;
        }
        b.controller[c] = std::move(buttons);
      }
    }
  }
  return b;
}

// ---------------------------------------------------------------- input

Input::Input(World& world, SDL_Window* window, KeyBindings bindings)
    : world_(world), window_(window), defaults_(bindings), bindings_(std::move(bindings)) {
  // Stored keys go in before publishing, so the controls display shows the keys really in use.
  // defaults_ keeps the file's bindings untouched for a later reset.
  apply_stored_keys();
  publish_controls();
  // Touches arrive as touches only: no copies as mouse events, and the mouse makes no touches.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
    controllers_ready_ = true;  // controllers present now arrive as added events
  } else {
    engine::write_log(engine::LogLevel::info, std::string("no game controllers: ") + SDL_GetError());
  }
}

// The controllers are closed before their subsystem goes, and it is only quit if the constructor
// managed to start it.
Input::~Input() {
  if (captured_) SDL_SetRelativeMouseMode(SDL_FALSE);
  for (SDL_GameController* c : controllers_) SDL_GameControllerClose(c);
  if (controllers_ready_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// Window coordinates and drawable pixels differ on high-density displays. With an 800x600 window
// and a 1600x1200 drawable, (0, 0) becomes (1, 1199).
Vec2 Input::window_to_pixels(int x, int y) const {
  int w = 1, h = 1, dw = 1, dh = 1;
  SDL_GetWindowSize(window_, &w, &h);
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  const float sx = static_cast<float>(dw) / static_cast<float>(std::max(w, 1));
  const float sy = static_cast<float>(dh) / static_cast<float>(std::max(h, 1));
  // The centre of the pixel under the pointer, flipped to the bottom-left origin.
  return {(static_cast<float>(x) + 0.5f) * sx, static_cast<float>(dh) - (static_cast<float>(y) + 0.5f) * sy};
}

// Maps SDL's finger ids to small ones from 1 up to just below kStickFingerId, clear of the virtual
// stick's. Without `create`, an unknown finger gives -1.
int Input::finger_id(SDL_FingerID f, bool create) {
  if (auto it = fingers_.find(f); it != fingers_.end()) return it->second;
  if (!create) return -1;
  if (next_finger_ >= kStickFingerId) next_finger_ = 1;  // ids are reused long after their finger left
  return fingers_[f] = next_finger_++;
}

// Presses a button by a pointer down and up at its centre, so a key obeys the same rules as a
// finger: a disabled, non-interactable or covered button is not pressed. The result tells
// tap_first whether to try the next name.
bool Input::tap_button(const std::string& name) {
  auto& ui = world_.service<engine::UiService>();
  const Button* button = nullptr;
  Rect rect;
  for (const auto& n : ui.layout())
    if (n.object->name() == name)
      if (auto* b = n.object->get_component<Button>(); b && b->enabled()) {
        button = b;
        rect = n.screen;
      }
  if (!button || !button->interactable) return false;
  const Vec2 at = rect.center();
  if (ui.widget_at(at) != button) return false;  // covered, or off the screen
  ui::pointer_down(kTapFingerId, at);
  ui::pointer_up(kTapFingerId, at);
  return true;
}

// One key can serve buttons that replace each other: with PauseBtn and ResumeBtn bound together,
// the one that can be pressed now gets the tap, and at most one does.
bool Input::tap_first(const std::vector<std::string>& names) {
  for (const std::string& n : names)
    if (tap_button(n)) return true;
  return false;
}

// Follows the device used last, so labels change when the player switches. For touch, and for
// buttons without a binding, the label is empty.
std::string Input::label_for(const std::string& button) const {
  auto presses = [&](const std::vector<std::string>& buttons) {
    return std::find(buttons.begin(), buttons.end(), button) != buttons.end();
  };
  if (device_ == Device::keyboard) {
    for (const auto& k : bindings_.keys)
      if (presses(k.buttons)) return short_key_name(k.key);
  } else if (device_ == Device::controller) {
    int best = SDL_CONTROLLER_BUTTON_MAX;  // the lowest-numbered of the buttons, every run the same
    for (const auto& [c, buttons] : bindings_.controller)
      if (presses(buttons)) best = std::min(best, c);
    if (best != SDL_CONTROLLER_BUTTON_MAX) return controller_button_name(best);
  }
  return "";
}

void Input::apply_stored_keys() {
  for (auto& k : bindings_.keys) {
    const int stored = settings::get_int(stored_key_setting(k.name), 0);
    // 0 means nothing was stored. Reserved or nameless keys are ignored too, leaving the entry on
    // its own key.
    if (stored == 0 || reserved_key(stored) || std::string(SDL_GetKeyName(stored)).empty()) continue;
    // A clash is settled by swapping: with entries on E and Q, a stored Q for the first moves the
    // second to E.
    for (auto& other : bindings_.keys)  // a key presses one entry: the one it was given to last
      if (&other != &k && other.key == stored) other.key = k.key;
    k.key = stored;
  }
}

void Input::publish_controls() {
  auto& c = world_.service<engine::ControlsService>();
  c.keys.clear();
  for (const auto& k : bindings_.keys)
    for (const std::string& b : k.buttons) c.keys.emplace_back(b, SDL_GetKeyName(k.key));
  std::string mouse = "Mouse: looks while playing";
  static const std::pair<uint8_t, const char*> kMouse[] = {{SDL_BUTTON_LEFT, "left button"}, {SDL_BUTTON_MIDDLE, "middle button"},
                                                           {SDL_BUTTON_RIGHT, "right button"}, {SDL_BUTTON_X1, "x1"}, {SDL_BUTTON_X2, "x2"}};
  for (auto [m, name] : kMouse)
    if (auto it = bindings_.mouse.find(m); it != bindings_.mouse.end()) mouse += std::string(", ") + name + " " + joined(it->second);
  mouse += "; pausing frees it for clicks";
  std::string pad = "Controller: sticks walk and look";
  // Sorted by button number, so the text does not depend on the container's order.
  std::vector<std::pair<int, std::vector<std::string>>> sorted(bindings_.controller.begin(), bindings_.controller.end());
  std::sort(sorted.begin(), sorted.end());
  for (const auto& [b, buttons] : sorted) pad += ", " + controller_button_name(b) + " " + joined(buttons);
  c.mouse_and_controller = mouse + "\n" + pad;
}

// Gives the waiting button's entry a new key. True means the key press is used up; false means the
// key is reserved, so handle() treats it as an ordinary press and the wait goes on.
bool Input::finish_rebind(const std::string& button, SDL_Keycode key) {
  auto& c = world_.service<engine::ControlsService>();
  KeyBindings::Key* entry = nullptr;
  for (auto& k : bindings_.keys)
    if (std::find(k.buttons.begin(), k.buttons.end(), button) != k.buttons.end()) entry = &k;
  if (!entry) {  // nothing on the keyboard presses it: there is no key to move
    c.waiting.clear();
    return true;
  }
  if (reserved_key(key)) return false;  // keep waiting for a key that is free to take
  // This must run before the entry's own key changes, as the other entry inherits the old one.
  // Moving E to a key held by Q's entry leaves that entry on E, and both are stored.
  for (auto& other : bindings_.keys)  // the key's old buttons take the key given up
    if (&other != entry && other.key == key) {
      other.key = entry->key;
      settings::set_int(stored_key_setting(other.name), other.key);
    }
  entry->key = key;
  settings::set_int(stored_key_setting(entry->name), key);
  engine::write_log(engine::LogLevel::info, "controls: " + joined(entry->buttons) + " is now " + SDL_GetKeyName(key));
  c.waiting.clear();
  publish_controls();
  return true;
}

void Input::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        focused_ = false;
        // The releases of these keys will go to another window, so keeping them would leave the
        // player walking.
        held_keys_.clear();
      } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        focused_ = true;
      }
      break;
    case SDL_KEYDOWN: {
      device_ = Device::keyboard;
      if (auto& c = world_.service<engine::ControlsService>(); !c.waiting.empty()) {
        if (e.key.keysym.sym == SDLK_ESCAPE) {  // keeps the key it had; the reset brings Esc back
          c.waiting.clear();
          break;
        }
        // Auto-repeats are not taken as the new key, so a key still held from before the wait
        // began cannot be bound by accident.
        if (!e.key.repeat && finish_rebind(c.waiting, e.key.keysym.sym)) break;  // the key is taken, not pressed
      }
      // Each key is listed once even while it repeats; a doubled W would otherwise outweigh a held
      // S.
      if (std::find(held_keys_.begin(), held_keys_.end(), e.key.keysym.scancode) == held_keys_.end())
        held_keys_.push_back(e.key.keysym.scancode);
      if (!e.key.repeat)
        if (const auto* k = bindings_.find_key(e.key.keysym.sym)) tap_first(k->buttons);
      break;
    }
    case SDL_KEYUP:
      std::erase(held_keys_, e.key.keysym.scancode);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      device_ = Device::keyboard;
      // While captured, the mouse has no position on screen and its buttons act through the
      // bindings. Otherwise the left button is an ordinary pointer.
      if (captured_) {
        if (auto it = bindings_.mouse.find(e.button.button); it != bindings_.mouse.end()) tap_first(it->second);
      } else if (e.button.button == SDL_BUTTON_LEFT) {
        ui::pointer_down(kMouseId, window_to_pixels(e.button.x, e.button.y));
        mouse_down_ = true;
      }
      break;
    case SDL_MOUSEBUTTONUP:
      // A release counts only if its press went to the UI; presses made while captured, or
      // cancelled since, have nothing to lift.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouse_down_) break;
      ui::pointer_up(kMouseId, window_to_pixels(e.button.x, e.button.y));
      mouse_down_ = false;
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      if (device_ == Device::touch) device_ = Device::keyboard;
      if (captured_) {
        // Several motions can arrive within one frame, so they are summed until before_frame()
        // takes them. The y sign flips because SDL counts downwards.
        look_accumulated_ = look_accumulated_ + Vec2{static_cast<float>(e.motion.xrel), -static_cast<float>(e.motion.yrel)};
      } else if (mouse_down_) {
        ui::pointer_move(kMouseId, window_to_pixels(e.motion.x, e.motion.y));
      }
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      int dw = 1, dh = 1;
      SDL_GL_GetDrawableSize(window_, &dw, &dh);
      // SDL gives touches as fractions from the top left: (0.25, 0.25) on a 1000x800 drawable
      // becomes (250, 600).
      const Vec2 p{e.tfinger.x * static_cast<float>(dw), (1 - e.tfinger.y) * static_cast<float>(dh)};
      if (e.type == SDL_FINGERDOWN) device_ = Device::touch;
      // Only a finger going down gets an id. Later events of a finger that release_all() has
      // forgotten give -1 and are dropped.
      const int id = finger_id(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
      if (id < 0) break;
      if (e.type == SDL_FINGERDOWN) {
        ui::pointer_down(id, p);
      } else if (e.type == SDL_FINGERMOTION) {
        ui::pointer_move(id, p);
      } else {
        ui::pointer_up(id, p);
        fingers_.erase(e.tfinger.fingerId);
      }
      break;
    }
    case SDL_CONTROLLERDEVICEADDED:
      // `which` is a device index here but an instance id in the removal event, so the removal
      // compares instance ids.
      if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
        controllers_.push_back(c);
        engine::write_log(engine::LogLevel::info, std::string("game controller: ") +
                                                      (SDL_GameControllerName(c) ? SDL_GameControllerName(c) : "?"));
      }
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      std::erase_if(controllers_, [&](SDL_GameController* c) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) != e.cdevice.which) return false;
        SDL_GameControllerClose(c);
        return true;
      });
      break;
    case SDL_CONTROLLERBUTTONDOWN:
      device_ = Device::controller;
      if (auto it = bindings_.controller.find(e.cbutton.button); it != bindings_.controller.end()) tap_first(it->second);
      break;
    case SDL_CONTROLLERAXISMOTION:
      // Needs more than half of the range beyond the dead zone, so a slightly drifting stick does
      // not switch the button labels.
      if (std::fabs(dead_zone(e.caxis.value)) > 0.5f) device_ = Device::controller;
      break;
    default:
      break;
  }
}

// Adds up keys and all controllers, opposite directions cancelling. Lengths above 1 are scaled
// back: W and D give (1, 1), which becomes about (0.71, 0.71), so diagonals are no faster, while a
// half-pushed stick keeps its smaller length.
Vec2 Input::move_vector() const {
  Vec2 v{};
  for (SDL_Scancode s : held_keys_) {
    if (!is_move_key(s)) continue;
    if (s == SDL_SCANCODE_W || s == SDL_SCANCODE_UP) v.y += 1;
    if (s == SDL_SCANCODE_S || s == SDL_SCANCODE_DOWN) v.y -= 1;
    if (s == SDL_SCANCODE_D || s == SDL_SCANCODE_RIGHT) v.x += 1;
    if (s == SDL_SCANCODE_A || s == SDL_SCANCODE_LEFT) v.x -= 1;
  }
  for (SDL_GameController* c : controllers_) {
    v.x += dead_zone(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
    v.y -= dead_zone(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
  }
  const float l = v.length();
  return l > 1 ? v * (1 / l) : v;
}

// Switches between looking and a free pointer, doing nothing unless the state changes, so it can
// be called every frame.
void Input::update_capture(bool want) {
  if (want == captured_) return;
  captured_ = want;
  if (want && mouse_down_) {  // the HUD came up under a held button: let it go, pressing nothing
    ui::queue_pointer({ui::PointerPhase::cancel, kMouseId, {}});
    mouse_down_ = false;
  }
  // Drivers without relative mode (offscreen) still report motion, which is all the look needs.
  SDL_SetRelativeMouseMode(want ? SDL_TRUE : SDL_FALSE);
  // Motion gathered in the other mode would otherwise turn the view with a jump.
  look_accumulated_ = {};
  engine::write_log(engine::LogLevel::info, want ? "mouse: captured for looking" : "mouse: a pointer");
}

// Safe to repeat: the UI hears of a lift only if the finger is down. It is lifted where it last
// was.
void Input::release_stick() {
  if (stick_down_) ui::pointer_up(kStickFingerId, stick_at_);
  stick_down_ = false;
  stick_ = Ref<MoveStick>();
}

void Input::release_look() {
  if (look_down_) ui::pointer_up(kLookFingerId, look_at_);
  look_down_ = false;
  look_ = Ref<LookArea>();
  look_idle_ = 0;
}

// Sends cancels instead of lifts, so no button under a pointer gets pressed when the game is put
// on hold. Capture is given up as well; before_frame() takes it again once a look area is there
// and the window has focus.
void Input::release_all() {
  for (const auto& [sdl, id] : fingers_) ui::queue_pointer({ui::PointerPhase::cancel, id, {}});
  fingers_.clear();
  if (mouse_down_) ui::queue_pointer({ui::PointerPhase::cancel, kMouseId, {}});
  mouse_down_ = false;
  if (stick_down_) ui::queue_pointer({ui::PointerPhase::cancel, kStickFingerId, {}});
  stick_down_ = false;
  stick_ = Ref<MoveStick>();
  if (look_down_) ui::queue_pointer({ui::PointerPhase::cancel, kLookFingerId, {}});
  look_down_ = false;
  look_ = Ref<LookArea>();
  look_accumulated_ = {};
  held_keys_.clear();
  update_capture(false);
}

// Call once per frame before the world steps. A requested key reset comes first, then capture is
// settled, and then the two virtual fingers are moved.
void Input::before_frame(double dt) {
  if (auto& c = world_.service<engine::ControlsService>(); c.reset_requested) {
    c.reset_requested = false;
    // Storing 0 marks the entries as unset, so the next start uses the file's keys too. The names
    // are read before the list is replaced.
    for (const auto& k : bindings_.keys) settings::set_int(stored_key_setting(k.name), 0);
    bindings_.keys = defaults_.keys;
    engine::write_log(engine::LogLevel::info, "controls: every key back to the game's own");
    publish_controls();
  }
  auto& ui = world_.service<engine::UiService>();
  const auto* ads = world_.find_service<engine::adnet::AdNetwork>();
  // A fullscreen ad hides both widgets from this code, which lifts the virtual fingers and frees
  // the mouse to click the ad.
  const bool ad_showing = ads && ads->fullscreen().has_value();
  Rect stick_rect, look_rect;
  MoveStick* stick = ad_showing ? nullptr : top_widget<MoveStick>(ui, &stick_rect);
  LookArea* look = ad_showing ? nullptr : top_widget<LookArea>(ui, &look_rect);
  update_capture(look && focused_);

  // Moving: the virtual finger follows the keys' and left stick's vector.
  const Vec2 v = move_vector();
  // Lifts the finger when nothing pushes any more, or when the stick it was put on is gone or
  // replaced.
  if (stick_down_ && (stick_.get() != stick || v.length() == 0)) release_stick();
  // A stick already held by a real finger is left to it.
  if (stick && v.length() > 0 && !stick_down_ && !stick->held()) {
    if (auto at = reachable_point(ui, stick_rect, *stick)) {
      stick_anchor_ = stick_at_ = *at;
      ui::pointer_down(kStickFingerId, stick_anchor_);
      stick_down_ = true;
      stick_ = stick;
    }
  }
  if (stick_down_) {
    // The offset is taken from the fixed anchor, not the last position, so it cannot build up.
    // With a radius of 100, a vector of (0, 0.5) puts the finger 50 pixels above the anchor.
    const Vec2 to = stick_anchor_ + v * stick->radius;
    if (!(to == stick_at_)) ui::pointer_move(kStickFingerId, to);
    stick_at_ = to;
  }

  // Looking: the virtual finger is dragged by the mouse and the right stick.
  Vec2 d = look_accumulated_;
  // Emptied even without a look area, so motion made in menus does not turn the view later.
  look_accumulated_ = {};
  for (SDL_GameController* c : controllers_) {
    // A stick gives a speed, so it is multiplied by the frame's time and turns equally fast at any
    // frame rate. Mouse motion is already a distance and is not.
    const float speed = kStickLookSpeed * static_cast<float>(dt);
    d = d + Vec2{dead_zone(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX)) * speed,
                 -dead_zone(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY)) * speed};
  }
  // The setting is a percentage: 100 leaves the motion as it is, 50 halves it, and negative values
  // count as 0, which stops looking.
  const float sensitivity = static_cast<float>(std::max(settings::get_int("look_sensitivity", 100), 0)) / 100.0f;
  d = d * sensitivity;
  if (look_down_ && look_.get() != look) release_look();
  if (look && d.length() > 0) {
    // Far from where it went down: lift the finger and put it down again, losing nothing.
    if (look_down_ && (look_at_ - look_anchor_).length() > 4096) release_look();
    if (!look_down_ && !look->held()) {
      if (auto at = reachable_point(ui, look_rect, *look)) {
        look_anchor_ = look_at_ = *at;
        ui::pointer_down(kLookFingerId, look_anchor_);
        look_down_ = true;
        look_ = look;
      }
    }
    if (look_down_) {
      // The finger may leave the widget and even the screen; only its movement matters, so a long
      // turn is not cut short at an edge.
      look_at_ = look_at_ + d;
      ui::pointer_move(kLookFingerId, look_at_);
      look_idle_ = 0;
    }
  } else if (look_down_ && (look_idle_ += dt) > 0.25) {
    // The wait of a quarter second without motion avoids a new press for every short pause of the
    // mouse.
    release_look();  // a real finger may take the look area again
  }
}

}  // namespace bh::frontend
