#include "app/autoplay/tour.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "app/autoplay/walkthrough.h"
#include "engine/adnet/ad_network.h"
#include "engine/core/log.h"
#include "engine/nav/navigation.h"
#include "engine/ui/pointer_driver.h"
#include "engine/ui/ui_service.h"
#include "game/level/GameManager.h"
#include "game/shell/ui_levels.h"
#include "platform/Character.h"
#include "platform/UI.h"

namespace bh::app::autoplay {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDeg = kPi / 180;
// Pointer ids: one finger for taps, one held on the stick, one dragging the look area; ads are
// closed with the tap finger.
constexpr int kTapFinger = 0, kStickFinger = 1, kLookFinger = 2;

// Ends the tour (or the level) with a message.
struct Stop {
  std::string why;
  bool level_only = false;  // the level is lost, the tour may go on
};

bool active(const GameObject* o) { return o && o->active_in_hierarchy(); }
bool active(const Ref<GameObject>& o) { return active(o.get()); }

float wrap_degrees(float a) {
  while (a > 180) a -= 360;
  while (a < -180) a += 360;
  return a;
}

class Driver {
 public:
  Driver(World& world, const TourConfig& config, const std::function<void(const std::string&)>& out)
      : world_(world), ui_(world.service<engine::UiService>()), config_(config), out_(out) {}

  TourResult run();

 private:
  // --- frames ---------------------------------------------------------------------------------
  void frame() {
    if (world_.quit_requested()) throw Stop{"the game quit"};
    if (config_.max_frames && frames_ >= *config_.max_frames) throw Stop{"frame limit reached"};
    close_ads();
    if (config_.step) {
      if (!config_.step()) throw Stop{"the window was closed"};
    } else {
      world_.step();
    }
    ++frames_;
    for (const std::string& line : log_.lines()) first_logged_.try_emplace(line, world_.now());
    log_.clear();
  }
  // Steps until `done`, at most `seconds` of unscaled time (full-screen ads stop game time).
  bool frames_until(const std::function<bool()>& done, double seconds) {
    const double until = world_.unscaled_now() + seconds;
    while (!done()) {
      if (world_.unscaled_now() > until) return false;
      frame();
    }
    return true;
  }
  // A full-screen ad covers the game: tap its close button, as a player does.
  void close_ads() {
    const auto& fs = world_.service<engine::adnet::AdNetwork>().fullscreen();
    if (!fs) return;
    const auto& b = fs->close_button;
    const Vec2 p{b.x + b.width * 0.5f, static_cast<float>(world_.device().height) - (b.y + b.height * 0.5f)};
    send({ui::PointerPhase::down, kTapFinger, p});
    send({ui::PointerPhase::up, kTapFinger, p});
    if (fs->object != last_ad_) ++ads_closed_;
    last_ad_ = fs->object;
  }
  // The scene's director or menu goes with the scene: its reference empties when another scene
  // has replaced it.
  void wait_for_scene_change() {
    Ref<Component> old = GameManager::instance ? Ref<Component>(GameManager::instance.get())
                                               : Ref<Component>(ui_levels::ui.get());
    if (!frames_until([&] { return !old && !world_.load_pending(); }, 40))
      throw Stop{"scene \"" + world_.scene_name() + "\" was not left within 40 s"};
  }

  // --- taps -----------------------------------------------------------------------------------
  GameObject& object_at(const std::string& path) {
    GameObject* o = world_.find(path);
    if (!o) throw Stop{"there is no object \"" + path + "\" in scene \"" + world_.scene_name() + "\"", true};
    return *o;
  }
  // Waits until the widget on `obj` is what a finger reaches at its centre and can press, then
  // taps there.
  void tap(GameObject& obj, double limit = 10) {
    const Ref<GameObject> ref(&obj);
    std::string why;
    auto ready = [&] {
      GameObject* o = ref.get();
      if (!o) return why = "it was destroyed", false;
      if (!o->active_in_hierarchy()) return why = "it is not active", false;
      if (world_.service<engine::adnet::AdNetwork>().fullscreen()) return why = "a full-screen ad covers it", false;
      const Vec2 c = engine::pointer::centre_of(*o);
      Component* w = ui_.widget_at(c);
      if (!w || &w->game_object() != o) {
        why = "at its centre (" + std::to_string(static_cast<int>(c.x)) + ", " + std::to_string(static_cast<int>(c.y)) +
              ") a finger reaches " + (w ? "\"" + w->game_object().path() + "\"" : std::string("no widget"));
        return false;
      }
      if (auto* b = dynamic_cast<Button*>(w); b && !b->interactable) return why = "it is not interactable", false;
      return true;
    };
    const std::string path = obj.path();
    if (!frames_until(ready, limit))
      throw Stop{"cannot tap \"" + path + "\" within " + std::to_string(static_cast<int>(limit)) + " s: " + why, true};
    const Vec2 c = engine::pointer::centre_of(*ref.get());
    send({ui::PointerPhase::down, kTapFinger, c});
    send({ui::PointerPhase::up, kTapFinger, c});
    frame();
  }
  void tap(const std::string& path, double limit = 10) { tap(object_at(path), limit); }

  // --- menu -----------------------------------------------------------------------------------
  ui_levels& menu() {
    if (!frames_until([&] { return world_.scene_name() == "ui_scene" && !world_.load_pending() && ui_levels::ui; }, 30))
      throw Stop{"the menu did not open within 30 s (scene \"" + world_.scene_name() + "\")"};
    return *ui_levels::ui.get();
  }
  // From whichever panel the menu opened on, through the mode selection to the level's button.
  void choose_level(int level) {
    ui_levels& ui = menu();
    if (level < 0 || level >= static_cast<int>(ui.Lock_system.size()) || !ui.Lock_system[level].buttons)
      throw Stop{"the menu has no button for level " + std::to_string(level + 1)};
    frame();  // the menu's start hook has set its panels
    if (active(ui.MainMenu)) tap(ui.MainMenu.get()->path() + "/Play");
    if (active(ui.ModeSel)) tap(ui.ModeSel.get()->path() + "/House");
    if (!active(ui.LevelSelectionD1)) throw Stop{"the level selection did not open"};
    GameObject& button = *ui.Lock_system[level].buttons.get();
    const std::string next = ui.LevelSelectionD1.get()->path() + "/Next";
    for (int turn = 0; !button.active_in_hierarchy() && turn < 4; ++turn) tap(next);
    if (auto* b = button.get_component<Button>(); b && !b->interactable)
      throw Stop{"level " + std::to_string(level + 1) +
                 " is locked in this data folder; play the tour from level 1 (without --level) to unlock it"};
    tap(button);
    wait_for_scene_change();
    if (world_.scene_name() != "gamplay") throw Stop{"the level button led to scene \"" + world_.scene_name() + "\""};
  }

  // --- playing --------------------------------------------------------------------------------
  GameManager& director() {
    GameManager* gm = GameManager::instance.get();
    if (!gm) throw Stop{"scene \"" + world_.scene_name() + "\" has no level director"};
    return *gm;
  }
  bool ended(GameManager& gm) const { return active(gm.LevelCom_Panel) || active(gm.LevelFail_Panel); }
  void release_fingers() {
    if (held(kStickFinger)) send({ui::PointerPhase::up, kStickFinger, stick_at_});
    if (held(kLookFinger)) send({ui::PointerPhase::up, kLookFinger, look_at_});
  }
  FirstPersonController& controller(GameManager& gm) {
    auto* fpc = gm.player ? gm.player.get()->get_component<FirstPersonController>() : nullptr;
    if (!fpc) throw Stop{"the player has no FirstPersonController", true};
    return *fpc;
  }
  void check_time(GameManager& gm) {
    if (ended(gm)) throw LevelEnded{};
    // A reached goal hides the HUD before its panel shows: like a player, stop steering and wait.
    if (in_steps_ && !active(gm.gameplay)) throw HudHidden{};
    if (world_.now() - level_start_ > config_.level_seconds) throw Stop{"timeout", true};
  }
  struct LevelEnded {};
  struct HudHidden {};
  bool in_steps_ = false;

  // A careful player never looks an enemy in the eye: while a patrolling enemy is near, on the
  // player's floor and close to the middle of the view, the tour turns away from it (walking goes
  // on) and takes up its step again once it has passed. True when it turned this frame. A step that
  // looks at an object on purpose (`looking_at_`) is not guarded against that object.
  bool guard(GameManager& gm) {
    FirstPersonController& fpc = controller(gm);
    LookArea* look = fpc.look_area.get();
    GameObject* cam = fpc.camera.get();
    if (!look || !cam) return false;
    const Vec3 eye = cam->transform().position();
    const Vec3 f = cam->transform().forward();
    const float yaw = std::atan2(f.x, f.z) / kDeg;
    float turn = 0;
    for (const Ref<GameObject>& e : {gm.enemy1, gm.enemybasement}) {
      GameObject* enemy = e.get();
      if (!active(enemy) || enemy == looking_at_.get()) continue;
      const Vec3 to = enemy->transform().position() - eye;
      if (std::abs(to.y) > 2.5f) continue;  // another floor: the aim cannot reach it
      const float dist = std::hypot(to.x, to.z);
      if (dist > kGuardDistance) continue;
      const float off = wrap_degrees(std::atan2(to.x, to.z) / kDeg - yaw);
      const float cone = std::atan2(kGuardWidth, std::max(dist, 0.1f)) / kDeg + kGuardMargin;
      if (std::abs(off) < cone) turn = off >= 0 ? -1.0f : 1.0f;  // away from it
    }
    if (turn == 0) return false;
    const float sens = std::isfinite(fpc.look_sensitivity) && fpc.look_sensitivity > 0 ? fpc.look_sensitivity : 1.0f;
    const Rect area = engine::ui_placement(look->game_object()).screen;
    const Vec2 d{turn * std::min(40.0f, 30.0f / sens), 0};
    if (!held(kLookFinger)) {
      const Vec2 c = area.center();
      if (ui_.widget_at(c) != look) return false;
      look_at_ = c;
      send({ui::PointerPhase::down, kLookFinger, c});
    } else if (!area.contains(look_at_ + d)) {
      send({ui::PointerPhase::up, kLookFinger, look_at_});
    } else {
      look_at_ = look_at_ + d;
      send({ui::PointerPhase::move, kLookFinger, look_at_});
    }
    return true;
  }
  static constexpr float kGuardDistance = 7.0f;  // the aim reaches 4 m; an enemy walks into it quickly
  static constexpr float kGuardWidth = 0.9f;     // half the width kept clear around an enemy, metres
  static constexpr float kGuardMargin = 12.0f;   // degrees more, for its walk and the turn's frame
  Ref<GameObject> looking_at_;

  void go_to(GameManager& gm, const Step& step) {
    GameObject& goal = object_at(step.path);
    FirstPersonController& fpc = controller(gm);
    MoveStick* stick = fpc.move_stick.get();
    if (!stick) throw Stop{"the player's FirstPersonController has no move stick", true};
    auto& nav = engine::Navigation::of(world_);
    if (!nav.ensure_built() && !nav.has_mesh()) throw Stop{"go_to \"" + step.path + "\": the scene has no navigation mesh", true};
    const Ref<GameObject> goal_ref(&goal);
    std::vector<Vec3> corners;
    double planned_at = -1;
    Vec3 last_spot = gm.player.get()->transform().position();
    double last_progress = world_.now();
    while (true) {
      check_time(gm);
      if (!goal_ref) throw Stop{"go_to \"" + step.path + "\": the goal was destroyed", true};
      const Transform& body = gm.player.get()->transform();
      const Vec3 me = body.position(), target = goal_ref.get()->transform().position();
      auto flat = [](Vec3 d) { return Vec3{d.x, 0, d.z}; };
      if (flat(target - me).length() <= step.within) break;
      if (flat(me - last_spot).length() > 0.25f) {
        last_spot = me;
        last_progress = world_.now();
      } else if (world_.now() - last_progress > 5) {
        throw Stop{"go_to \"" + step.path + "\": the player is stuck at (" + std::to_string(me.x) + ", " +
                       std::to_string(me.y) + ", " + std::to_string(me.z) + "), " +
                       std::to_string(flat(target - me).length()) + " m from it",
                   true};
      }
      if (planned_at < 0 || world_.now() - planned_at > 0.5) {
        const engine::PathStatus st = nav.find_path(me, target, corners);
        if (st != engine::PathStatus::ok)
          throw Stop{"go_to \"" + step.path + "\": no path over the navigation mesh from the player (status " +
                         std::to_string(static_cast<int>(st)) + ")",
                     true};
        planned_at = world_.now();
      }
      // The first corner is where the path was planned from: behind the player by now.
      Vec3 next = target;
      for (size_t i = 1; i < corners.size(); ++i)
        if (flat(corners[i] - me).length() > 0.3f) {
          next = corners[i];
          break;
        }
      // The stick is relative to where the player faces: up is forward, right strafes right.
      const Vec3 d = flat(next - me);
      const float len = d.length();
      const Vec3 fwd = body.forward();
      const float yaw = std::atan2(fwd.x, fwd.z);
      const Vec3 right{std::cos(yaw), 0, -std::sin(yaw)}, forward{std::sin(yaw), 0, std::cos(yaw)};
      Vec2 dir = len > 1e-4f ? Vec2{Vec3::dot(d, right) / len, Vec3::dot(d, forward) / len} : Vec2{};
      const float remaining = flat(target - me).length();
      const float push = std::clamp(remaining, 0.3f, 1.0f);  // ease in near the goal
      if (!held(kStickFinger)) {
        const Vec2 c = engine::pointer::centre_of(stick->game_object());
        if (ui_.widget_at(c) != stick) throw Stop{"the move stick \"" + stick->game_object().path() + "\" cannot be reached", true};
        stick_origin_ = stick_at_ = c;
        send({ui::PointerPhase::down, kStickFinger, c});
      } else {
        stick_at_ = stick_origin_ + dir * (stick->radius * push);
        send({ui::PointerPhase::move, kStickFinger, stick_at_});
      }
      guard(gm);
      frame();
    }
    if (held(kStickFinger)) {
      send({ui::PointerPhase::up, kStickFinger, stick_origin_});
      frame();
    }
  }

  void look_at(GameManager& gm, const Step& step) {
    const Ref<GameObject> goal(&object_at(step.path));
    FirstPersonController& fpc = controller(gm);
    LookArea* look = fpc.look_area.get();
    GameObject* cam = fpc.camera.get();
    if (!look || !cam) throw Stop{"the player's FirstPersonController has no look area or camera", true};
    const float sens = std::isfinite(fpc.look_sensitivity) && fpc.look_sensitivity > 0 ? fpc.look_sensitivity : 1.0f;
    double until = world_.now() + 10;
    const Rect area = engine::ui_placement(look->game_object()).screen;
    looking_at_ = goal;
    while (true) {
      check_time(gm);
      if (!goal) throw Stop{"look_at \"" + step.path + "\": the target was destroyed", true};
      if (const double before = world_.now(); guard(gm)) {
        frame();
        until += world_.now() - before;
        continue;
      }
      const Vec3 eye = cam->transform().position();
      const Vec3 to = goal.get()->transform().position() - eye;
      const Vec3 f = cam->transform().forward();
      const float yaw = std::atan2(f.x, f.z) / kDeg, pitch = std::atan2(-f.y, std::hypot(f.x, f.z)) / kDeg;
      const float want_yaw = std::atan2(to.x, to.z) / kDeg, want_pitch = std::atan2(-to.y, std::hypot(to.x, to.z)) / kDeg;
      const float dyaw = wrap_degrees(want_yaw - yaw), dpitch = std::clamp(want_pitch, fpc.min_pitch, fpc.max_pitch) - pitch;
      if (std::abs(dyaw) < 0.5f && std::abs(dpitch) < 0.5f) break;
      if (world_.now() > until) throw Stop{"look_at \"" + step.path + "\": could not face it within 10 s", true};
      // A drag right turns right, a drag up looks up (pitch counts down); at most 40 px a frame.
      Vec2 d{dyaw / sens, -dpitch / sens};
      d = {std::clamp(d.x, -40.0f, 40.0f), std::clamp(d.y, -40.0f, 40.0f)};
      if (!held(kLookFinger)) {
        const Vec2 c = area.center();
        if (ui_.widget_at(c) != look) throw Stop{"the look area \"" + look->game_object().path() + "\" cannot be reached", true};
        look_at_ = c;
        send({ui::PointerPhase::down, kLookFinger, c});
      } else if (!area.contains(look_at_ + d)) {
        send({ui::PointerPhase::up, kLookFinger, look_at_});  // lift the finger and swipe again
      } else {
        look_at_ = look_at_ + d;
        send({ui::PointerPhase::move, kLookFinger, look_at_});
      }
      frame();
    }
    looking_at_.reset();
    if (held(kLookFinger)) {
      send({ui::PointerPhase::up, kLookFinger, look_at_});
      frame();
    }
  }

  void play_steps(GameManager& gm, const std::vector<Step>& steps) {
    in_steps_ = true;
    try {
      play_each(gm, steps);
    } catch (HudHidden&) {
      release_fingers();
    }
    in_steps_ = false;
    // The goal's mechanic shows the panel a few seconds after it is reached.
    while (true) {
      check_time(gm);
      frame();
    }
  }

  void play_each(GameManager& gm, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      check_time(gm);
      switch (step.kind) {
        case Step::Kind::tap: tap(step.path); break;
        case Step::Kind::go_to: go_to(gm, step); break;
        case Step::Kind::look_at: look_at(gm, step); break;
        case Step::Kind::wait_until_active:
        case Step::Kind::wait_until_inactive: {
          const bool want = step.kind == Step::Kind::wait_until_active;
          const double until = world_.now() + step.seconds;
          while (active(world_.find(step.path)) != want) {
            check_time(gm);
            if (in_steps_) guard(gm);
            if (world_.now() > until)
              throw Stop{"\"" + step.path + "\" did not become " + (want ? "active" : "inactive") + " within " +
                             std::to_string(step.seconds) + " s",
                         true};
            frame();
          }
          break;
        }
        case Step::Kind::wait_until_logged: {
          const double limit = world_.now() + step.seconds;
          while (true) {
            const auto seen = first_logged_.find(step.path);
            if (seen != first_logged_.end() && world_.now() >= seen->second + step.plus) break;
            check_time(gm);
            if (world_.now() > limit + step.plus)
              throw Stop{"no log line \"" + step.path + "\" within " + std::to_string(step.seconds) + " s", true};
            guard(gm);
            frame();
          }
          break;
        }
        case Step::Kind::wait: {
          const double until = world_.now() + step.seconds;
          while (world_.now() < until) {
            check_time(gm);
            guard(gm);
            frame();
          }
          break;
        }
        case Step::Kind::screenshot:
          if (config_.on_moment) {
            config_.on_moment(gm.currentSelectedLevel, attempt_, step.path);
            frame();
          }
          break;
      }
    }
  }

  // Plays the level now loaded; returns its row.
  LevelRow play_level(int attempt, const std::vector<Step>* steps, const std::string& missing) {
    GameManager& gm = director();
    LevelRow row;
    row.level = gm.currentSelectedLevel;
    row.attempt = attempt;
    attempt_ = attempt;
    first_logged_.clear();
    const int64_t start_frame = frames_;
    level_start_ = world_.now();
    auto finish = [&](const std::string& result) {
      row.result = result;
      row.game_seconds = world_.now() - level_start_;
      row.frames = frames_ - start_frame;
      out_(format_row(row));
      return row;
    };
    // The picture is taken from the next frame drawn, so draw it now, before a tap the tour queues
    // next (the end panel's Next) changes what it shows.
    auto moment = [&](const char* what) {
      if (!config_.on_moment) return;
      config_.on_moment(row.level, attempt, what);
      frame();
    };
    try {
      frames_until([&] { return world_.now() - level_start_ >= 1 || active(gm.gameplay) || ended(gm); }, 60);
      moment("opening");
      if (!frames_until([&] { return active(gm.gameplay) || ended(gm); }, 60)) throw Stop{"the opening did not end", true};
      moment("play");
      if (!steps) {
        out_("level " + std::to_string(row.level + 1) + ": " + missing);
        return finish("no walkthrough");
      }
      play_steps(gm, *steps);
    } catch (LevelEnded&) {
    } catch (Stop& s) {
      release_fingers();
      if (!s.level_only) throw;
      out_("level " + std::to_string(row.level + 1) + ": " + s.why);
      return finish(s.why == "timeout" ? "timeout" : "error");
    }
    release_fingers();
    const bool won = active(gm.LevelCom_Panel);
    // Named before the frame that draws the panel: a window saves the next frame it draws, and the
    // tour's next tap (next level, replay) would come before any later one.
    moment(won ? "complete" : "failed");
    frame();
    return finish(won ? "completed" : "failed");
  }

  void go_home(GameManager& gm) {
    if (active(gm.LevelFail_Panel)) {
      tap(gm.LevelFail_Panel.get()->path() + "/Home");
    } else if (active(gm.LevelCom_Panel)) {
      tap(gm.LevelCom_Panel.get()->path() + "/Home");
    } else {
      tap(*gm.pause_btn.get());
      tap(gm.Pause_panel.get()->path() + "/Home");
    }
    wait_for_scene_change();
    menu();
    back_in_menu_ = true;
  }

  // The tour's fingers: into the UI's queue, or where the config sends them.
  void send(const ui::PointerEvent& e) {
    if (config_.pointer) config_.pointer(e);
    else ui_.queue(e);
  }
  bool held(int id) const { return config_.pointer_held ? config_.pointer_held(id) : ui_.pointer_held(id); }

  World& world_;
  engine::UiService& ui_;
  const TourConfig& config_;
  const std::function<void(const std::string&)>& out_;
  int64_t frames_ = 0;
  int ads_closed_ = 0;
  uint64_t last_ad_ = 0;
  double level_start_ = 0;
  int attempt_ = 1;
  engine::LogCapture log_;                     // the lines of the current frame, read after it
  std::map<std::string, double> first_logged_;  // the level attempt's lines: game time first seen
  Vec2 stick_origin_, stick_at_, look_at_;
  bool back_in_menu_ = false;
};

TourResult Driver::run() {
  TourResult result;
  try {
    int level = config_.only_level.value_or(0);
    // The last level has no button in the menu: a player reaches it by the next-level button of the
    // level before it, so the tour plays that one first.
    if (config_.only_level && level == GameManager::kLevelCount - 1) --level;
    choose_level(level);
    while (true) {
      std::string why;
      std::optional<Walkthrough> walk;
      const auto file = walkthrough_file(config_.walkthroughs, level);
      if (std::filesystem::exists(file)) {
        walk = load_walkthrough(file, why);
        if (!walk) throw Stop{why};
      } else {
        why = "no walkthrough (" + file.string() + ")";
      }
      LevelRow row = play_level(1, walk ? &walk->steps : nullptr, why);
      result.rows.push_back(row);
      GameManager* gm = &director();
      if (row.result == "failed" && walk && !walk->replay.empty()) {
        tap(gm->LevelFail_Panel.get()->path() + "/Replay");
        wait_for_scene_change();
        row = play_level(2, &walk->replay, why);
        result.rows.push_back(row);
        gm = &director();
      }
      if (row.result != "completed") {
        go_home(*gm);  // a lost level ends the tour, back in the menu
        break;
      }
      if ((config_.only_level && level >= *config_.only_level) || level >= config_.last_level) break;
      tap(*gm->Next_Btn.get());
      wait_for_scene_change();
      ++level;
      if (world_.scene_name() == "ui_scene") choose_level(level);  // after levels 3 and 7
      back_in_menu_ = false;
    }
  } catch (Stop& s) {
    result.error = s.why;
    out_("autoplay: " + s.why);
  }
  result.back_in_menu = back_in_menu_;
  result.ads_closed = ads_closed_;
  return result;
}

}  // namespace

bool TourResult::all_completed() const {
  if (!error.empty() || rows.empty()) return false;
  // A level counts when its last attempt completed it.
  for (size_t i = 0; i < rows.size(); ++i)
    if ((i + 1 == rows.size() || rows[i + 1].level != rows[i].level) && rows[i].result != "completed") return false;
  return true;
}

std::string format_row(const LevelRow& row) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "level %2d  attempt %d  %-14s %8.1f s %8lld frames", row.level + 1, row.attempt,
                row.result.c_str(), row.game_seconds, static_cast<long long>(row.frames));
  return buf;
}

TourResult run_tour(World& world, const TourConfig& config, const std::function<void(const std::string&)>& out) {
  return Driver(world, config, out).run();
}

}  // namespace bh::app::autoplay
