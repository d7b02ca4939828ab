#pragma once
// The UI: root canvases, their layout in draw order, and the pointer events handled in the frame's
// input phase (the rules are in platform/UI.h).
#include <vector>

#include "engine/core/world.h"
#include "platform/UI.h"

namespace bh::engine {

// One active object under a root canvas, in draw order.
struct UiNode {
  GameObject* object = nullptr;
  Canvas* canvas = nullptr;  // its root canvas
  Rect screen;               // its rectangle (an object without a UIRect has its parent's)
  int parent = -1;           // index of the parent's node; -1 for the canvas's own object
};

// The rectangle of any object and its canvas's scale; an object under no canvas lays out in the
// screen at one unit per pixel (it is drawn and hit by nothing, but its position still reads).
struct UiPlacement {
  Rect screen;
  float scale = 1;
  const Canvas* canvas = nullptr;
};
UiPlacement ui_placement(const GameObject& obj);

// Something drawn over the game's UI (a full-screen ad) that sees each pointer event first.
class PointerOverlay {
 public:
  virtual ~PointerOverlay() = default;
  // True when the overlay takes the event: the game's UI never sees it, and a pointer the UI held
  // is let go without pressing anything.
  virtual bool intercept(const ui::PointerEvent& e) = 0;
};

class UiService final : public FrameSystem {
 public:
  explicit UiService(World& world);
  ~UiService() override;
  UiService(const UiService&) = delete;
  UiService& operator=(const UiService&) = delete;

  void queue(const ui::PointerEvent& e) { queue_.push_back(e); }
  size_t queued() const { return queue_.size(); }
  const std::vector<ui::PointerEvent>& queued_events() const { return queue_; }

  // Every active object under the active root canvases, drawn first to last; rebuilt per call.
  const std::vector<UiNode>& layout();
  // Whether pointers stop at this object (see platform/UI.h).
  static bool is_hit_target(const GameObject& obj);
  // The topmost hit target under p, or nullptr.
  GameObject* hit_test(Vec2 p);
  // The widget (Button, Slider, MoveStick, LookArea) a pointer going down at p would reach, or
  // nullptr when nothing or a bare hit target is there.
  Component* widget_at(Vec2 p);
  bool pointer_held(int id) const;
  // Whether a pointer that went down on this widget holds it now (a button's pressed look).
  bool is_held(const Component& widget) const;

  // Pixels a pointer held on a button moves before it counts as a drag.
  float drag_threshold = 10;

  // Overlays are asked newest first. An overlay removes itself before it goes.
  void add_overlay(PointerOverlay& o) { overlays_.push_back(&o); }
  void remove_overlay(PointerOverlay& o) { std::erase(overlays_, &o); }

  void add_canvas(Canvas& c) { canvases_.push_back(&c); }
  void remove_canvas(Canvas& c) { std::erase(canvases_, &c); }

  void run(FramePhase phase, double dt) override;

 private:
  enum class Kind { none, button, slider, stick, look };
  struct Capture {
    int id = 0;
    Kind kind = Kind::none;
    Ref<Component> widget;
    Ref<LookArea> look_parent;  // for a button inside a look area: where a drag goes
    Vec2 down, last;
  };

  bool intercepted(const ui::PointerEvent& e);
  void handle(const ui::PointerEvent& e);
  void down(int id, Vec2 p);
  void move(Capture& c, Vec2 p);
  void up(Capture& c, Vec2 p, bool pressed);
  int top_node_at(Vec2 p);
  Component* widget_from(int node, Ref<LookArea>* look_parent);
  Capture* find(int id);
  void look_by(LookArea& look, Vec2 d);
  const std::vector<UiNode>& dispatch_layout();  // one layout per input phase until a handler runs
  void run_handler(const Actions& actions);

  World& world_;
  std::vector<Canvas*> canvases_;
  std::vector<PointerOverlay*> overlays_;
  std::vector<ui::PointerEvent> queue_;
  std::vector<Capture> pointers_;
  std::vector<UiNode> nodes_;
  bool nodes_valid_ = false;
  bool in_dispatch_ = false;
  std::vector<Ref<LookArea>> looked_;  // look areas given a delta in the last input phase
};

}  // namespace bh::engine
