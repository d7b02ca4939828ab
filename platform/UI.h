#pragma once
// User-interface widgets on scene objects, and the pointer input that drives them.
//
// Screen coordinates are pixels with the origin at the bottom-left. A Canvas on a scene object
// makes the rectangles (UIRect) below it a screen overlay: each rectangle lays out inside its
// parent's rectangle, the canvas's own being the whole screen. Sizes and offsets are in canvas
// units, which the canvas scales to the screen from its reference resolution.
//
// Pointer events (a finger, the mouse, the autoplay tour) are queued and handled in the frame's
// input phase. A pointer going down reaches at most one widget: the topmost hit target under it.
// Draw order is hierarchy order (later siblings and children on top; canvases by sort order, then
// hierarchy order), and the hit target is found from the top down, so an active panel covers what
// lies beneath it. Hit targets are: an Image with raycast_target, a Text with raycast_target, a
// rectangle with blocks_input, and every Button, Slider, MoveStick and LookArea. From the target
// the pointer goes to the nearest of those widgets on the target's object or its ancestors (a
// button's label passes its press to the button); a target with no widget above it swallows the
// pointer. A non-interactable widget swallows it too.
//
// A press is a pointer going down and coming up on the same interactable button; it calls
// on_click. A pointer that goes down on a button inside a LookArea and then moves further than
// the drag threshold turns into a look drag and presses nothing.
#include <string>

#include "platform/Actions.h"
#include "platform/Component.h"
#include "platform/Math.h"

namespace bh {

namespace engine {
class UiService;
}

// An axis-aligned rectangle in screen pixels, origin bottom-left.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  Vec2 min() const { return {x, y}; }
  Vec2 max() const { return {x + width, y + height}; }
  Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  // Edges included on the bottom-left, excluded on the top-right, so abutting rectangles never
  // both contain a point.
  bool contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
  friend constexpr bool operator==(Rect, Rect) = default;
};

namespace ui {
enum class PointerPhase { down, move, up, cancel };  // cancel: released without pressing anything
struct PointerEvent {
  PointerPhase phase = PointerPhase::down;
  int pointer_id = 0;  // several pointers (touches) can be held at once
  Vec2 position;       // screen pixels, origin bottom-left
};
// Queues an event for the next input phase; events are handled in the order queued.
void queue_pointer(const PointerEvent& event);
inline void pointer_down(int id, Vec2 p) { queue_pointer({PointerPhase::down, id, p}); }
inline void pointer_move(int id, Vec2 p) { queue_pointer({PointerPhase::move, id, p}); }
inline void pointer_up(int id, Vec2 p) { queue_pointer({PointerPhase::up, id, p}); }
// Whether pointer `id` is down and held by a widget.
bool pointer_held(int id);
}  // namespace ui

// How a canvas with a reference resolution scales to the screen.
enum class CanvasScaleMode {
  match_width_or_height,  // by the width, the height or a blend of both (match_width_or_height)
  expand,                 // the whole reference fits the screen both ways: the smaller of the two
                          // scales, so the canvas is at least the reference in each direction
};

class Canvas : public Component {
 public:
  Vec2 reference_resolution{};       // canvas units the layout was made for; zero: 1 unit = 1 pixel
  CanvasScaleMode scale_mode = CanvasScaleMode::match_width_or_height;
  float match_width_or_height = 0;   // 0: scale with the width, 1: with the height, between: a blend
  int sort_order = 0;                // a higher order draws over a lower one
  bool fit_safe_area = false;        // lay the children out in the device's safe area

  // Pixels per canvas unit on the current screen.
  float scale_factor() const;
  // The rectangle its children lay out in: the screen (or its safe area), in pixels.
  Rect screen_rect() const;

  void on_enable() override;
  void on_disable() override;
};

// The rectangle of a UI object. Anchors are fractions of the parent rectangle; when both anchors
// coincide the rectangle has size `size_delta`, and in general its size is the anchors' span plus
// `size_delta`. The pivot (a fraction of the rectangle) sits `anchored_position` away from the
// anchor point, the point between the anchors at the pivot's fractions. The object's Transform
// plays no part in the layout.
class UIRect : public Component {
 public:
  Vec2 anchor_min{0.5f, 0.5f};
  Vec2 anchor_max{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchored_position{};  // canvas units
  Vec2 size_delta{100, 100};  // canvas units
  bool blocks_input = false;  // a hit target even without a picture (an invisible blocker)

  // Where the rectangle is on the screen now, in pixels.
  Rect screen_rect() const;
  // The pivot in screen pixels (z = 0): the rectangle's position in the overlay's coordinates.
  Vec3 position() const;
  // Lays this rectangle out in a parent rectangle at `scale` pixels per canvas unit.
  Rect layout_in(const Rect& parent, float scale) const;
};

class Image : public Component {
 public:
  std::string picture;  // a picture path under content/; empty draws a plain rectangle of `color`
  Color color;
  bool raycast_target = true;  // catches pointers, covering what lies beneath
};

enum class TextAlignment {
  upper_left, upper_center, upper_right,
  middle_left, middle_center, middle_right,
  lower_left, lower_center, lower_right,
};

class Text : public Component {
 public:
  std::string text;
  float font_size = 14;  // canvas units
  Color color;
  TextAlignment alignment = TextAlignment::upper_left;
  bool raycast_target = false;
};

class Button : public Component {
 public:
  bool interactable = true;
  Actions on_click;  // called on a press
};

enum class SliderDirection { left_to_right, right_to_left, bottom_to_top, top_to_bottom };

// A value within [min_value, max_value]; the pointer sets it from where it is along the slider.
class Slider : public Component {
 public:
  bool interactable = true;
  bool whole_numbers = false;  // values are rounded to integers
  SliderDirection direction = SliderDirection::left_to_right;
  Actions on_value_changed;  // called after each change of the value

  float value() const { return value_; }
  // Sets the value, kept within the range; a NaN is refused and changes nothing.
  void set_value(float v);
  float min_value() const { return min_; }
  float max_value() const { return max_; }
  // Each refuses a NaN. The value is kept within the range after the change; when min exceeds
  // max the range is the span between them.
  void set_min_value(float v);
  void set_max_value(float v);
  // The value as a fraction 0..1 of the range (0 for an empty range).
  float normalized_value() const;
  void set_normalized_value(float t);

 private:
  float min_ = 0, max_ = 1, value_ = 0;
};

// The HUD's floating stick: appears where a pointer goes down inside its rectangle and gives the
// drag from that point as a move vector, full at `radius` pixels. Released when the pointer is up.
class MoveStick : public Component {
 public:
  float radius = 100;  // pixels

  // The move vector, within the unit disc (so within [-1,1]^2); zero while not held.
  Vec2 move_vector() const;
  bool held() const { return pointer_ >= 0; }
  Vec2 origin() const { return origin_; }  // where the pointer went down, screen pixels
  Vec2 point() const { return point_; }    // where the pointer is now

  void on_disable() override;

 private:
  friend class engine::UiService;
  int pointer_ = -1;
  Vec2 origin_, point_;
};

// A drag inside it turns the view: the pixels dragged this frame, taken by the reader.
class LookArea : public Component {
 public:
  Vec2 delta() const { return delta_; }
  // Returns the pixels dragged since the last read (this frame) and clears them.
  Vec2 consume_delta() {
    Vec2 d = delta_;
    delta_ = {};
    return d;
  }
  bool held() const { return pointer_ >= 0; }

  void on_disable() override;

 private:
  friend class engine::UiService;
  int pointer_ = -1;
  Vec2 delta_;
};

}  // namespace bh
