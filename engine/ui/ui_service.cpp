// Layout of canvases and rectangles, widget state, and the pointer dispatch of the input phase.
#include "engine/ui/ui_service.h"

#include <algorithm>
#include <cmath>

#include "engine/view/hierarchy.h"

namespace bh {

namespace {
engine::DeviceState& device_of(const GameObject& o) { return o.world().device(); }

// Looks at the component alone, not at whether its object is active; layout has already left
// inactive child objects out of the nodes.
bool live(const Component& c) { return c.enabled() && !c.destroying(); }

// The widget kinds a pointer can reach.
bool is_widget(Component* c) {
  return dynamic_cast<Button*>(c) || dynamic_cast<Slider*>(c) || dynamic_cast<MoveStick*>(c) ||
         dynamic_cast<LookArea*>(c);
}

Component* widget_on(const GameObject& o) {
  // With several live widgets on one object, the first in component order takes the pointer.
  for (int i = 0; i < o.component_count(); ++i)
    if (Component* c = o.component(i); live(*c) && is_widget(c)) return c;
  return nullptr;
}

// The first enabled canvas on an ancestor, nearest the root; nullptr when none.
const Canvas* root_canvas_above(const GameObject& obj, bool include_self) {
  const Canvas* root = nullptr;
  // The walk does not stop at the first canvas: each one found higher up replaces the last, so
  // nested canvases resolve to the outermost. Leaving out the object itself lets layout ask
  // whether a canvas is a root.
  for (const GameObject* o = include_self ? &obj : obj.parent(); o; o = o->parent())
    for (auto* c : o->get_components<Canvas>())
      if (c->enabled()) root = c;
  return root;
}
}  // namespace

// ---------------------------------------------------------------- Canvas and UIRect

float Canvas::scale_factor() const {
  const auto& d = device_of(game_object());
  // Guards the divisions and logarithms below, which need positive sizes; without them the canvas
  // is left unscaled.
  if (reference_resolution.x <= 0 || reference_resolution.y <= 0 || d.width <= 0 || d.height <= 0) return 1;
  if (scale_mode == CanvasScaleMode::expand) {
    const Rect r = screen_rect();  // the safe area when the canvas fits it: the reference fits inside
    return std::min(r.width / reference_resolution.x, r.height / reference_resolution.y);
  }
  const float m = std::clamp(match_width_or_height, 0.0f, 1.0f);
  if (m == 0) return static_cast<float>(d.width) / reference_resolution.x;
  if (m == 1) return static_cast<float>(d.height) / reference_resolution.y;
  // Averaging logarithms makes doubling and halving cancel out. For a 1000x1000 reference on a
  // 2000x500 screen with m = 0.5, the ratios 2 and 0.5 blend to 1, where a plain average would
  // give 1.25.
  const float log_w = std::log(static_cast<float>(d.width) / reference_resolution.x);
  const float log_h = std::log(static_cast<float>(d.height) / reference_resolution.y);
  return std::exp((1 - m) * log_w + m * log_h);  // a geometric blend keeps the aspect fair both ways
}

Rect Canvas::screen_rect() const {
  const auto& d = device_of(game_object());
  if (fit_safe_area && d.safe_width > 0 && d.safe_height > 0)
    return {static_cast<float>(d.safe_x), static_cast<float>(d.safe_y), static_cast<float>(d.safe_width),
            static_cast<float>(d.safe_height)};
  return {0, 0, static_cast<float>(d.width), static_cast<float>(d.height)};
}

void Canvas::on_enable() { game_object().world().service<engine::UiService>().add_canvas(*this); }

void Canvas::on_disable() {
  // The service may be absent by now, so it is looked up and a null is passed over.
  if (auto* s = game_object().world().find_service<engine::UiService>()) s->remove_canvas(*this);
}

// Anchors pick a span of the parent, size_delta grows it, and the pivot says which point of the
// result sits at the anchored position. In a parent of 1000x500 at the origin, with anchors and
// pivot at 0.5, size_delta 200x100, no offset and scale 2, the size is 400x200 and the corner
// lands at (300, 150).
Rect UIRect::layout_in(const Rect& parent, float scale) const {
  const Vec2 amin{parent.x + anchor_min.x * parent.width, parent.y + anchor_min.y * parent.height};
  const Vec2 amax{parent.x + anchor_max.x * parent.width, parent.y + anchor_max.y * parent.height};
  const Vec2 span = amax - amin;
  const Vec2 size{span.x + size_delta.x * scale, span.y + size_delta.y * scale};
  const Vec2 at{amin.x + span.x * pivot.x + anchored_position.x * scale,
                amin.y + span.y * pivot.y + anchored_position.y * scale};
  return {at.x - size.x * pivot.x, at.y - size.y * pivot.y, size.x, size.y};
}

Rect UIRect::screen_rect() const { return engine::ui_placement(game_object()).screen; }

// The pivot point in screen pixels, not the corner of the rectangle; z is 0.
Vec3 UIRect::position() const {
  const Rect r = screen_rect();
  return {r.x + r.width * pivot.x, r.y + r.height * pivot.y, 0};
}

// ---------------------------------------------------------------- Slider, MoveStick, LookArea

void Slider::set_value(float v) {
  // NaN would pass through the clamp and, being unequal to everything, would count as a change on
  // every call.
  if (std::isnan(v)) return;
  // The limits may be given in reverse, and std::clamp needs them in order.
  const float lo = std::min(min_, max_), hi = std::max(min_, max_);
  v = std::clamp(v, lo, hi);
  // Rounding can leave the range, hence the second clamp: with limits 0 to 2.5, a value of 2.5
  // rounds to 3 and is brought back to 2.5.
  if (whole_numbers) v = std::clamp(std::round(v), lo, hi);
  if (v == value_) return;
  // Stored before the handlers run, so they read the new value; setting the same value again
  // notifies nobody.
  value_ = v;
  on_value_changed.invoke();
}

void Slider::set_min_value(float v) {
  if (std::isnan(v)) return;
  min_ = v;
  // Pulls the current value into the new range, which may invoke on_value_changed.
  set_value(value_);
}

void Slider::set_max_value(float v) {
  if (std::isnan(v)) return;
  max_ = v;
  set_value(value_);
}

float Slider::normalized_value() const {
  const float lo = std::min(min_, max_), hi = std::max(min_, max_);
  // Equal limits leave no range to divide by and give 0.
  return hi > lo ? (value_ - lo) / (hi - lo) : 0.0f;
}

void Slider::set_normalized_value(float t) {
  if (std::isnan(t)) return;
  const float lo = std::min(min_, max_), hi = std::max(min_, max_);
  // With limits 10 and 20, t = 0.25 gives 12.5, which whole_numbers turns into 13.
  set_value(lo + (hi - lo) * std::clamp(t, 0.0f, 1.0f));
}

Vec2 MoveStick::move_vector() const {
  if (pointer_ < 0) return {};
  // The vector has length 1 at most. With radius 100, a drag of (30, 40) gives (0.3, 0.4), and
  // (300, 400) is shortened to (0.6, 0.8). The floor on the radius avoids dividing by zero.
  Vec2 d = (point_ - origin_) * (1.0f / std::max(radius, 1e-3f));
  const float l = d.length();
  return l > 1 ? d * (1 / l) : d;
}

// UiService may still hold a capture for this stick. Clearing pointer_ makes its later moves fail
// the ownership check, so the stick stays centred until a new press.
void MoveStick::on_disable() {
  pointer_ = -1;
  origin_ = point_ = {};
}

void LookArea::on_disable() {
  pointer_ = -1;
  delta_ = {};
}

// ---------------------------------------------------------------- pointer events

namespace ui {
void queue_pointer(const PointerEvent& event) { World::current()->service<engine::UiService>().queue(event); }
bool pointer_held(int id) {
  auto* s = World::current()->find_service<engine::UiService>();
  return s && s->pointer_held(id);
}
}  // namespace ui

namespace engine {

UiPlacement ui_placement(const GameObject& obj) {
  const Canvas* canvas = root_canvas_above(obj, true);
  const GameObject* top = canvas ? &canvas->game_object() : nullptr;  // its own UIRect is the canvas's
  std::vector<const GameObject*> chain;  // below `top` (the root when there is no canvas), down to obj
  for (const GameObject* o = &obj; o && o != top; o = o->parent()) chain.push_back(o);
  UiPlacement p;
  if (canvas) {
    p = {canvas->screen_rect(), canvas->scale_factor(), canvas};
  } else {
    const auto& d = device_of(obj);
    p.screen = {0, 0, static_cast<float>(d.width), static_cast<float>(d.height)};
  }
  // The chain was filled from obj upwards, so it is read backwards to lay out parents first.
  // Objects without a UIRect pass their parent's rectangle on. This must agree with the walk in
  // UiService::layout, or sliders would measure against a different rectangle than the one hit.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (auto* r = (*it)->get_component<UIRect>()) p.screen = r->layout_in(p.screen, p.scale);
  return p;
}

bool UiService::is_hit_target(const GameObject& o) {
  for (int i = 0; i < o.component_count(); ++i) {
    Component* c = o.component(i);
    if (!live(*c)) continue;
    if (auto* img = dynamic_cast<Image*>(c); img && img->raycast_target) return true;
    if (auto* txt = dynamic_cast<Text*>(c); txt && txt->raycast_target) return true;
    if (auto* r = dynamic_cast<UIRect*>(c); r && r->blocks_input) return true;
    if (is_widget(c)) return true;
  }
  return false;
}

UiService::UiService(World& world) : world_(world) { world_.add_system(FramePhase::input, this); }

UiService::~UiService() { world_.remove_system(this); }

const std::vector<UiNode>& UiService::dispatch_layout() {
  // Nodes are reused only between events of one input phase, until something clears nodes_valid_.
  if (!in_dispatch_ || !nodes_valid_) {
    layout();
    nodes_valid_ = in_dispatch_;
  }
  return nodes_;
}

void UiService::run_handler(const Actions& actions) {
  nodes_valid_ = false;  // a handler may rearrange the screen
  actions.invoke();
}

// Lists the objects under the active root canvases, parents before children and later siblings
// after earlier ones, so a later node counts as lying on top. Parents are stored as indices
// because the vector may reallocate as it grows.
const std::vector<UiNode>& UiService::layout() {
  nodes_valid_ = false;
  nodes_.clear();
  struct Root {
    Canvas* canvas;
    std::vector<int> key;
  };
  std::vector<Root> roots;
  for (Canvas* c : canvases_)
    if (c->is_active_and_enabled() && !root_canvas_above(c->game_object(), false))
      roots.push_back({c, hierarchy_key(c->game_object())});
  std::sort(roots.begin(), roots.end(), [](const Root& a, const Root& b) {
    // Equal sort orders fall back to hierarchy position, which keeps the order well defined.
    return a.canvas->sort_order != b.canvas->sort_order ? a.canvas->sort_order < b.canvas->sort_order : a.key < b.key;
  });
  for (const Root& root : roots) {
    const float scale = root.canvas->scale_factor();
    // The lambda receives itself as self in order to recurse, and rect by value, so one child's
    // layout does not disturb its siblings.
    auto walk = [&](auto& self, GameObject& o, int parent, Rect rect) -> void {
      // The canvas object's own UIRect is skipped, since the canvas supplies that rectangle.
      if (parent >= 0)
        if (auto* r = o.get_component<UIRect>()) rect = r->layout_in(rect, scale);
      const int index = static_cast<int>(nodes_.size());
      nodes_.push_back({&o, root.canvas, rect, parent});
      for (int i = 0; i < o.child_count(); ++i)
        if (GameObject* ch = o.child(i); ch->active_in_hierarchy() && !ch->destroying()) self(self, *ch, index, rect);
    };
    walk(walk, root.canvas->game_object(), -1, root.canvas->screen_rect());
  }
  return nodes_;
}

int UiService::top_node_at(Vec2 p) {
  dispatch_layout();
  // Searches from the topmost node down and takes the first target containing the point.
  for (int i = static_cast<int>(nodes_.size()) - 1; i >= 0; --i) {
    const UiNode& n = nodes_[static_cast<size_t>(i)];
    if (n.screen.contains(p) && is_hit_target(*n.object)) return i;
  }
  return -1;
}

// Climbs from a node to the nearest widget, even one that is not interactable. For a button it can
// also report the nearest LookArea above it, so that a drag begun on the button can turn the view.
// The index must come from the current nodes_.
Component* UiService::widget_from(int node, Ref<LookArea>* look_parent) {
  for (int i = node; i >= 0; i = nodes_[static_cast<size_t>(i)].parent) {
    Component* w = widget_on(*nodes_[static_cast<size_t>(i)].object);
    if (!w) continue;
    if (look_parent && dynamic_cast<Button*>(w))
      for (int j = nodes_[static_cast<size_t>(i)].parent; j >= 0; j = nodes_[static_cast<size_t>(j)].parent)
        if (auto* look = dynamic_cast<LookArea*>(widget_on(*nodes_[static_cast<size_t>(j)].object))) {
          *look_parent = look;
          break;
        }
    return w;
  }
  return nullptr;
}

GameObject* UiService::hit_test(Vec2 p) {
  const int n = top_node_at(p);
  return n >= 0 ? nodes_[static_cast<size_t>(n)].object : nullptr;
}

Component* UiService::widget_at(Vec2 p) {
  const int n = top_node_at(p);
  return n >= 0 ? widget_from(n, nullptr) : nullptr;
}

// The result points into pointers_ and does not survive an erase or push_back, so callers copy the
// capture before removing it.
UiService::Capture* UiService::find(int id) {
  for (auto& c : pointers_)
    if (c.id == id) return &c;
  return nullptr;
}

bool UiService::pointer_held(int id) const {
  for (auto& c : pointers_)
    if (c.id == id) return c.kind != Kind::none && c.widget.alive();
  return false;
}

bool UiService::is_held(const Component& widget) const {
  for (auto& c : pointers_)
    if (c.kind != Kind::none && c.widget.get() == &widget) return true;
  return false;
}

void UiService::run(FramePhase, double) {
  // Look deltas last from one input phase to the next, so the previous frame's are cleared before
  // new events add to them.
  for (auto& r : looked_)
    if (LookArea* l = r.get()) l->delta_ = {};
  looked_.clear();
  // Events queued by handlers during this loop land in the emptied queue_ and wait for the next
  // frame.
  auto events = std::move(queue_);
  queue_.clear();
  nodes_valid_ = false;  // the game has run since the last input phase
  in_dispatch_ = true;
  for (const auto& e : events)
    if (!intercepted(e)) handle(e);
  in_dispatch_ = false;  // outside the phase every query lays out afresh
}

bool UiService::intercepted(const ui::PointerEvent& e) {
  // Asks the last overlay first, and the first to accept the event ends the search.
  for (size_t i = overlays_.size(); i-- > 0;) {
    if (!overlays_[i]->intercept(e)) continue;
    if (Capture* c = find(e.pointer_id)) {  // covered while held: let go, press nothing
      Capture done = *c;
      std::erase_if(pointers_, [&](const Capture& k) { return k.id == done.id; });
      up(done, done.last, false);
    }
    return true;
  }
  return false;
}

void UiService::handle(const ui::PointerEvent& e) {
  if (e.phase == ui::PointerPhase::down) {
    down(e.pointer_id, e.position);
    return;
  }
  Capture* c = find(e.pointer_id);
  if (!c) return;  // never went down (or went down before this runtime)
  if (e.phase == ui::PointerPhase::move) {
    move(*c, e.position);
    return;
  }
  // Copied and removed before up runs, so a click handler already sees this pointer as released. A
  // phase other than up ends the hold without a click.
  Capture done = *c;
  std::erase_if(pointers_, [&](const Capture& k) { return k.id == done.id; });
  up(done, e.position, e.phase == ui::PointerPhase::up);
}

namespace {
void slide_to(Slider& s, Vec2 p) {
  const Rect r = ui_placement(s.game_object()).screen;
  // For a rectangle starting at 100 and 200 wide, a press at 150 gives 0.25, or 0.75 when
  // reversed. Points outside are clamped by set_normalized_value.
  auto frac = [](float v, float lo, float len) { return len != 0 ? (v - lo) / len : 0.0f; };
  float t = 0;
  switch (s.direction) {
    case SliderDirection::left_to_right: t = frac(p.x, r.x, r.width); break;
    case SliderDirection::right_to_left: t = 1 - frac(p.x, r.x, r.width); break;
    case SliderDirection::bottom_to_top: t = frac(p.y, r.y, r.height); break;
    case SliderDirection::top_to_bottom: t = 1 - frac(p.y, r.y, r.height); break;
  }
  s.set_normalized_value(t);
}
}  // namespace

void UiService::down(int id, Vec2 p) {
  if (Capture* old = find(id)) {  // its up was lost: let go of what it held first
    Capture done = *old;
    std::erase_if(pointers_, [&](const Capture& k) { return k.id == id; });
    up(done, done.last, false);
  }
  Capture cap;
  cap.id = id;
  cap.down = cap.last = p;
  if (const int n = top_node_at(p); n >= 0) {
    Ref<LookArea> look_parent;
    Component* w = widget_from(n, &look_parent);
    if (auto* b = dynamic_cast<Button*>(w)) {
      if (b->interactable) {
        cap.kind = Kind::button;
        cap.widget = b;
        cap.look_parent = look_parent;
      }
    } else if (auto* s = dynamic_cast<Slider*>(w)) {
      if (s->interactable) {
        cap.kind = Kind::slider;
        cap.widget = s;
        slide_to(*s, p);
        nodes_valid_ = false;  // its value handler may have rearranged the screen
      }
    } else if (auto* m = dynamic_cast<MoveStick*>(w)) {
      // A stick already held keeps its first pointer; a second one is recorded as holding nothing.
      if (m->pointer_ < 0) {
        m->pointer_ = id;
        // The origin is where the press lands, so the stick starts at zero deflection.
        m->origin_ = m->point_ = p;
        cap.kind = Kind::stick;
        cap.widget = m;
      }
    } else if (auto* l = dynamic_cast<LookArea*>(w)) {
      if (l->pointer_ < 0) {
        l->pointer_ = id;
        cap.kind = Kind::look;
        cap.widget = l;
      }
    }
  }
  pointers_.push_back(cap);  // a pointer that reached nothing is held too, so its moves go nowhere
}

void UiService::look_by(LookArea& look, Vec2 d) {
  // Several moves in one frame add up, and looked_ remembers the area once so that run can clear
  // it.
  look.delta_ = look.delta_ + d;
  Ref<LookArea> r(&look);
  if (std::find(looked_.begin(), looked_.end(), r) == looked_.end()) looked_.push_back(r);
}

void UiService::move(Capture& c, Vec2 p) {
  switch (c.kind) {
    case Kind::none: break;
    case Kind::button: {
      LookArea* look = c.look_parent.get();
      // If another pointer already holds the look area, the press stays a button press and can
      // still click.
      if (look && look->is_active_and_enabled() && look->pointer_ < 0 && (p - c.down).length() > drag_threshold) {
        look->pointer_ = c.id;  // the press turns into a look drag, counted from where it went down
        c.kind = Kind::look;
        c.widget = look;
        look_by(*look, p - c.down);
      }
      break;
    }
    case Kind::slider:
      if (auto* s = dynamic_cast<Slider*>(c.widget.get()); s && s->interactable && s->is_active_and_enabled()) {
        slide_to(*s, p);
        nodes_valid_ = false;
      }
      break;
    case Kind::stick:
      // The stick may have been disabled, or taken by another pointer, since this capture began.
      if (auto* m = dynamic_cast<MoveStick*>(c.widget.get()); m && m->pointer_ == c.id) m->point_ = p;
      break;
    case Kind::look:
      if (auto* l = dynamic_cast<LookArea*>(c.widget.get()); l && l->pointer_ == c.id) look_by(*l, p - c.last);
      break;
  }
  // Look movement is measured from event to event: positions 100, 110 and 125 add 10 and then 15.
  c.last = p;
}

void UiService::up(Capture& c, Vec2 p, bool pressed) {
  // The release position counts as a last move, so a jump past the drag threshold becomes a look
  // drag and not a click.
  if (pressed) move(c, p);
  switch (c.kind) {
    case Kind::none:
    case Kind::slider: break;
    case Kind::button:
      // A click needs the release to be over the same button, found in the layout as it is now.
      if (auto* b = dynamic_cast<Button*>(c.widget.get());
          pressed && b && b->interactable && b->is_active_and_enabled() && widget_at(p) == b)
        run_handler(b->on_click);
      break;
    case Kind::stick:
      if (auto* m = dynamic_cast<MoveStick*>(c.widget.get()); m && m->pointer_ == c.id) {
        m->pointer_ = -1;
        m->origin_ = m->point_ = {};
      }
      break;
    case Kind::look:
      // delta_ is left alone, so the final movement can still be read this frame.
      if (auto* l = dynamic_cast<LookArea*>(c.widget.get()); l && l->pointer_ == c.id) l->pointer_ = -1;
      break;
  }
}

}  // namespace engine
}  // namespace bh
