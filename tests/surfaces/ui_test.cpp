// Pointer dispatch to widgets, sliders, the HUD's stick and look area, and rectangle layout.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/surfaces/ui_fixture.h"

namespace bh::test {
namespace {

using Strings = std::vector<std::string>;
using ui::PointerPhase;

TEST(UiTap, ReachesOnlyTheTopmostButtonUnderThePoint) {
  UiScreen s;
  s.button("Low", {100, 100, 200, 100});    // 100..300 x 100..200
  s.button("High", {200, 150, 200, 100});   // later sibling: on top; 200..400 x 150..250
  auto& parent = s.button("Parent", {500, 100, 200, 200});
  s.button(parent.game_object(), "Child", {0, 0, 50, 50});  // a child draws over its parent

  s.tap({250, 175});  // both Low and High
  s.tap({150, 120});  // Low only
  s.tap({510, 110});  // the child over its parent
  s.tap({650, 250});  // the parent alone
  s.tap({50, 50});    // nothing
  EXPECT_EQ(s.pressed, (Strings{"High", "Low", "Child", "Parent"}));

  // A canvas of higher sort order draws over one earlier in the hierarchy, whatever their order.
  GameObject& front = s.world.create_object("Front");
  front.add_component<Canvas>().sort_order = 1;
  s.canvas->get_component<Canvas>()->sort_order = 2;
  s.button(front, "Behind", {100, 100, 50, 50});
  s.pressed.clear();
  s.tap({120, 120});
  EXPECT_EQ(s.pressed, Strings{"Low"});
}

TEST(UiTap, CoveredOrNonInteractableButtonsAreNotPressed) {
  struct Case {
    const char* what;
    std::function<void(UiScreen&, Button&)> arrange;
    Strings pressed;  // a swallowed tap must not fall through to the button beneath
  };
  const Strings b{"B"}, none{}, beneath{"Beneath"};
  const std::vector<Case> cases = {
      {"plain", [](UiScreen&, Button&) {}, b},
      {"covered by a panel image", [](UiScreen& s, Button&) { s.panel("Panel"); }, none},
      {"under an image that is no raycast target",
       [](UiScreen& s, Button&) { s.panel("Panel").get_component<Image>()->raycast_target = false; }, b},
      {"under an inactive panel", [](UiScreen& s, Button&) { s.panel("Panel").set_active(false); }, b},
      {"under a disabled image", [](UiScreen& s, Button&) { s.panel("Panel").get_component<Image>()->set_enabled(false); },
       b},
      {"under an invisible blocker",
       [](UiScreen& s, Button&) { s.rect("Blocker", {0, 0, 800, 600}).get_component<UIRect>()->blocks_input = true; },
       none},
      {"not interactable", [](UiScreen&, Button& b) { b.interactable = false; }, none},
      {"disabled (its image still covers)", [](UiScreen&, Button& b) { b.set_enabled(false); }, none},
      {"on an inactive object", [](UiScreen&, Button& b) { b.game_object().set_active(false); }, beneath},
      {"on a disabled canvas", [](UiScreen& s, Button&) { s.canvas->get_component<Canvas>()->set_enabled(false); },
       none},
  };
  for (const auto& c : cases) {
    UiScreen s;
    s.button("Beneath", {0, 0, 800, 600});
    Button& button = s.button("B", {100, 100, 100, 100});
    c.arrange(s, button);
    s.tap({150, 150});
    EXPECT_EQ(s.pressed, c.pressed) << c.what;
  }
}

TEST(UiTap, PressNeedsDownAndUpOnTheSameButtonAndALabelPassesItOn) {
  UiScreen s;
  Button& b = s.button("B", {100, 100, 100, 100});
  auto& label = s.rect(b.game_object(), "Label", {0, 0, 100, 100}).add_component<Text>();
  label.raycast_target = true;  // a hit target with no widget of its own: the press goes to the button
  s.button("Other", {300, 100, 100, 100});

  s.queue(PointerPhase::down, 0, {150, 150});
  s.queue(PointerPhase::up, 0, {350, 150});  // slid off onto another button
  s.queue(PointerPhase::down, 1, {350, 150});
  s.queue(PointerPhase::up, 1, {150, 150});
  s.queue(PointerPhase::down, 2, {150, 150});
  s.queue(PointerPhase::cancel, 2, {150, 150});
  s.world.step();
  EXPECT_TRUE(s.pressed.empty());

  s.queue(PointerPhase::down, 3, {150, 150});
  s.world.step();
  EXPECT_TRUE(s.pressed.empty()) << "a press is complete only when the pointer comes up";
  s.queue(PointerPhase::up, 3, {155, 152});
  s.world.step();
  EXPECT_EQ(s.pressed, Strings{"B"});

  // Pointers are independent: two fingers press two buttons in one frame.
  s.pressed.clear();
  s.queue(PointerPhase::down, 0, {150, 150});
  s.queue(PointerPhase::down, 1, {350, 150});
  s.queue(PointerPhase::up, 1, {350, 150});
  s.queue(PointerPhase::up, 0, {150, 150});
  s.world.step();
  EXPECT_EQ(s.pressed, (Strings{"Other", "B"}));
}

TEST(UiTap, AHandlerMayRearrangeTheScreen) {
  UiScreen s;
  GameObject& menu = s.image(*s.canvas, "Menu", {0, 0, 800, 600});
  Button& open = s.button(menu, "Open", {100, 100, 100, 100});
  s.button("Below", {100, 100, 100, 100}).game_object().set_active(false);
  open.on_click.add([&] {
    menu.set_active(false);
    s.world.find("Canvas/Below")->set_active(true);
  });
  // Both taps in one frame: the second one sees the screen the first one's handler left.
  for (int id : {0, 1}) {
    s.queue(PointerPhase::down, id, {150, 150});
    s.queue(PointerPhase::up, id, {150, 150});
  }
  s.world.step();
  EXPECT_EQ(s.pressed, (Strings{"Open", "Below"}));
  EXPECT_EQ(s.world.service<engine::UiService>().hit_test({150, 150}), s.world.find("Canvas/Below"));
}

TEST(UiSlider, KeepsItsValueInRangeAndRefusesNaN) {
  UiScreen s;
  GameObject& o = s.rect("Slider", {100, 100, 200, 20});
  auto& slider = o.add_component<Slider>();
  int changes = 0;
  slider.on_value_changed.add([&] { ++changes; });
  const float nan = std::numeric_limits<float>::quiet_NaN();

  slider.set_value(0.25f);
  EXPECT_FLOAT_EQ(slider.value(), 0.25f);
  slider.set_value(1.5f);
  EXPECT_FLOAT_EQ(slider.value(), 1.0f);
  slider.set_value(-3);
  EXPECT_FLOAT_EQ(slider.value(), 0.0f);
  slider.set_value(nan);
  EXPECT_FLOAT_EQ(slider.value(), 0.0f);
  slider.set_value(std::numeric_limits<float>::infinity());
  EXPECT_FLOAT_EQ(slider.value(), 1.0f);
  EXPECT_EQ(changes, 4) << "a refused or unchanged value calls no handler";

  // The value follows a range that moves; a NaN bound is refused.
  slider.set_max_value(0.5f);
  EXPECT_FLOAT_EQ(slider.value(), 0.5f);
  slider.set_min_value(nan);
  slider.set_max_value(nan);
  EXPECT_FLOAT_EQ(slider.min_value(), 0.0f);
  EXPECT_FLOAT_EQ(slider.max_value(), 0.5f);
  slider.set_min_value(2);  // min above max: the range is the span between them
  EXPECT_FLOAT_EQ(slider.value(), 0.5f);
  slider.set_value(3);
  EXPECT_FLOAT_EQ(slider.value(), 2.0f);

  // The loading screens' pattern: add 0.5 at a time, never past the end.
  slider.set_min_value(0);
  slider.set_max_value(1);
  slider.set_value(0);
  for (int i = 0; i < 3; ++i) slider.set_value(slider.value() + 0.5f);
  EXPECT_FLOAT_EQ(slider.value(), 1.0f);
}

TEST(UiSlider, PointerSetsTheValueFromWhereItIsAlongTheSlider) {
  UiScreen s;
  auto& slider = s.rect("Slider", {100, 100, 200, 20}).add_component<Slider>();
  slider.set_max_value(10);
  engine::pointer::drag(s.world, {150, 110}, {250, 300}, 4);  // 1/4 along, then off its top
  EXPECT_FLOAT_EQ(slider.value(), 7.5f) << "a captured drag keeps following beyond the rectangle";
  engine::pointer::drag(s.world, {250, 110}, {0, 110}, 2);
  EXPECT_FLOAT_EQ(slider.value(), 0.0f);

  slider.whole_numbers = true;
  slider.direction = SliderDirection::right_to_left;
  s.tap({150, 110});
  EXPECT_FLOAT_EQ(slider.value(), 8.0f);  // 7.5, rounded
  slider.interactable = false;
  s.tap({290, 110});
  EXPECT_FLOAT_EQ(slider.value(), 8.0f);
}

struct Hud : UiScreen {
  LookArea* look;
  MoveStick* stick;
  Hud() {
    GameObject& area = rect("Look", {400, 0, 400, 600});  // the right half
    look = &area.add_component<LookArea>();
    button(area, "Jump", {200, 100, 100, 100});  // 600..700 x 100..200 on screen
    GameObject& pad = rect("Stick", {0, 0, 400, 600});  // the left half
    stick = &pad.add_component<MoveStick>();
    stick->radius = 100;
  }
};

TEST(UiLookArea, DragTurnsWhileATapOnAButtonInsideItPressesOnlyTheButton) {
  Hud s;
  GameObject& jump = *s.world.find("Canvas/Look/Jump");
  const Vec2 on_jump = engine::pointer::centre_of(jump);
  ASSERT_EQ(on_jump, (Vec2{650, 150}));

  s.queue(PointerPhase::down, 0, {500, 300});
  s.world.step();
  s.queue(PointerPhase::move, 0, {520, 290});
  s.queue(PointerPhase::move, 0, {530, 295});
  s.world.step();
  EXPECT_TRUE(s.look->held());
  EXPECT_EQ(s.look->delta(), (Vec2{30, -5})) << "one frame's moves add up";
  EXPECT_EQ(s.look->consume_delta(), (Vec2{30, -5}));
  EXPECT_EQ(s.look->delta(), (Vec2{})) << "reading consumes it";
  s.queue(PointerPhase::move, 0, {540, 295});
  s.world.step();
  s.world.step();
  EXPECT_EQ(s.look->delta(), (Vec2{})) << "an unread delta does not carry into a frame without movement";
  s.queue(PointerPhase::up, 0, {540, 295});
  s.world.step();
  EXPECT_FALSE(s.look->held());

  s.tap(on_jump);
  EXPECT_EQ(s.pressed, Strings{"Jump"});
  EXPECT_EQ(s.look->delta(), (Vec2{}));
  EXPECT_FALSE(s.look->held());

  // A small wobble on the button is still a press; a real drag from it turns and presses nothing.
  s.pressed.clear();
  engine::pointer::drag(s.world, on_jump, on_jump + Vec2{4, 3}, 1);
  EXPECT_EQ(s.pressed, Strings{"Jump"});
  s.pressed.clear();
  s.queue(PointerPhase::down, 0, on_jump);
  s.queue(PointerPhase::move, 0, on_jump + Vec2{40, 0});
  s.world.step();
  EXPECT_EQ(s.look->delta(), (Vec2{40, 0})) << "counted from where it went down";
  s.queue(PointerPhase::up, 0, on_jump);
  s.world.step();
  EXPECT_TRUE(s.pressed.empty());
}

TEST(UiMoveStick, GivesTheDragFromWhereItWentDownAndZeroAfterRelease) {
  Hud s;
  s.queue(PointerPhase::down, 0, {150, 200});
  s.world.step();
  EXPECT_TRUE(s.stick->held());
  EXPECT_EQ(s.stick->origin(), (Vec2{150, 200}));
  EXPECT_EQ(s.stick->move_vector(), (Vec2{}));

  s.queue(PointerPhase::move, 0, {200, 150});
  s.world.step();
  EXPECT_FLOAT_EQ(s.stick->move_vector().x, 0.5f);
  EXPECT_FLOAT_EQ(s.stick->move_vector().y, -0.5f);

  // Beyond the radius the vector stays on the unit circle, also past the stick's own area.
  s.queue(PointerPhase::move, 0, {550, 200});
  s.world.step();
  EXPECT_FLOAT_EQ(s.stick->move_vector().x, 1.0f);
  EXPECT_FLOAT_EQ(s.stick->move_vector().y, 0.0f);
  EXPECT_EQ(s.look->delta(), (Vec2{})) << "a pointer held by the stick never turns the view";

  // A second finger turns the view meanwhile; the stick keeps its own.
  s.queue(PointerPhase::down, 1, {600, 400});
  s.queue(PointerPhase::move, 1, {610, 400});
  s.queue(PointerPhase::move, 0, {150, 260});
  s.world.step();
  EXPECT_EQ(s.look->delta(), (Vec2{10, 0}));
  EXPECT_FLOAT_EQ(s.stick->move_vector().y, 0.6f);

  // Another finger on the held stick does not take it over.
  s.queue(PointerPhase::down, 2, {50, 50});
  s.world.step();
  EXPECT_EQ(s.stick->origin(), (Vec2{150, 200}));

  s.queue(PointerPhase::up, 0, {150, 260});
  s.world.step();
  EXPECT_FALSE(s.stick->held());
  EXPECT_EQ(s.stick->move_vector(), (Vec2{}));

  // Hiding the HUD lets go of the stick.
  s.queue(PointerPhase::down, 3, {100, 100});
  s.queue(PointerPhase::move, 3, {180, 100});
  s.world.step();
  EXPECT_FLOAT_EQ(s.stick->move_vector().x, 0.8f);
  s.stick->game_object().set_active(false);
  EXPECT_EQ(s.stick->move_vector(), (Vec2{}));
  s.stick->game_object().set_active(true);
  s.queue(PointerPhase::move, 3, {190, 100});
  s.world.step();
  EXPECT_FALSE(s.stick->held()) << "the old pointer does not come back to it";
}

TEST(UiRect, PivotPositionsForAnchorSetupsOnTwoScreens) {
  struct Setup {
    const char* what;
    Vec2 anchor_min, anchor_max, pivot, pos, size;
    Vec2 pivot_at[2];  // on 800x600 and on 1600x900
    Rect rect_at[2];
  };
  // A reference resolution of 800x600, matched by width: 1 px per unit, then 2.
  const std::vector<Setup> setups = {
      {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50},
       {{400, 300}, {800, 450}}, {{350, 275, 100, 50}, {700, 400, 200, 100}}},
      {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50},
       {{10, 20}, {20, 40}}, {{10, 20, 100, 50}, {20, 40, 200, 100}}},
      {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {-10, -20}, {100, 50},
       {{790, 580}, {1580, 860}}, {{690, 530, 100, 50}, {1380, 760, 200, 100}}},
      {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40},
       {{400, 300}, {800, 450}}, {{10, 20, 780, 560}, {20, 40, 1560, 820}}},
      {"top bar", {0, 1}, {1, 1}, {0.5f, 1}, {0, -5}, {0, 60},
       {{400, 595}, {800, 890}}, {{0, 535, 800, 60}, {0, 770, 1600, 120}}},
  };
  const Vec2 screens[2] = {{800, 600}, {1600, 900}};
  for (int k = 0; k < 2; ++k) {
    UiScreen s(static_cast<int>(screens[k].x), static_cast<int>(screens[k].y));
    s.canvas->get_component<Canvas>()->reference_resolution = {800, 600};
    for (const auto& c : setups) {
      auto& r = s.world.create_object(c.what, s.canvas).add_component<UIRect>();
      r.anchor_min = c.anchor_min;
      r.anchor_max = c.anchor_max;
      r.pivot = c.pivot;
      r.anchored_position = c.pos;
      r.size_delta = c.size;
      EXPECT_EQ(r.position(), (Vec3{c.pivot_at[k].x, c.pivot_at[k].y, 0})) << c.what << " on screen " << k;
      EXPECT_EQ(r.screen_rect(), c.rect_at[k]) << c.what << " on screen " << k;
    }
    // A rectangle inside the bottom-left one, anchored to its bottom-right corner.
    auto& child = s.world.create_object("child", s.world.find("Canvas/bottom-left corner")).add_component<UIRect>();
    child.anchor_min = child.anchor_max = {1, 0};
    child.pivot = {0, 0};
    child.anchored_position = {5, 5};
    child.size_delta = {10, 10};
    const Vec3 expected = k == 0 ? Vec3{115, 25, 0} : Vec3{230, 50, 0};
    EXPECT_EQ(child.position(), expected) << "screen " << k;
  }
}

TEST(UiCanvas, ScaleMatchesWidthHeightOrABlendAndCanKeepToTheSafeArea) {
  UiScreen s(1600, 900);
  auto& c = *s.canvas->get_component<Canvas>();
  EXPECT_FLOAT_EQ(c.scale_factor(), 1.0f) << "no reference resolution: one unit per pixel";
  c.reference_resolution = {800, 600};
  EXPECT_FLOAT_EQ(c.scale_factor(), 2.0f);
  c.match_width_or_height = 1;
  EXPECT_FLOAT_EQ(c.scale_factor(), 1.5f);
  c.match_width_or_height = 0.5f;
  EXPECT_NEAR(c.scale_factor(), std::sqrt(3.0f), 1e-5f);

  s.world.device().safe_x = 80;
  s.world.device().safe_width = 1440;
  s.world.device().safe_height = 900;
  EXPECT_EQ(c.screen_rect(), (Rect{0, 0, 1600, 900}));
  c.fit_safe_area = true;
  EXPECT_EQ(c.screen_rect(), (Rect{80, 0, 1440, 900}));
  auto& loose = s.world.create_object("No canvas").add_component<UIRect>();  // the whole screen, scale 1
  loose.anchor_min = loose.anchor_max = loose.pivot = {1, 0};
  loose.anchored_position = {-10, 20};
  EXPECT_EQ(loose.position(), (Vec3{1590, 20, 0}));
  c.match_width_or_height = 0;
  c.reference_resolution = {};
  Button& b = s.button("B", {0, 0, 100, 100});
  EXPECT_EQ(b.game_object().get_component<UIRect>()->screen_rect(), (Rect{80, 0, 100, 100}));
  s.tap({40, 50});
  EXPECT_TRUE(s.pressed.empty());
  s.tap({90, 50});
  EXPECT_EQ(s.pressed, Strings{"B"});
}

// "expand": the 1280 x 720 reference fits whole, the smaller of the two scales, so a corner anchor
// (the pause button, 20 units in) is on the screen at every shape, also inside a safe area.
TEST(UiCanvas, ExpandFitsTheWholeReferenceAtEveryScreenShape) {
  const struct {
    int width, height, safe_left, safe_right;
    float scale;
  } cases[] = {
      {800, 600, 0, 0, 0.625f},     // 4:3 by its width
      {1280, 720, 0, 0, 1.0f},      // 16:9
      {2400, 1080, 0, 0, 1.5f},     // 20:9 by its height
      {2520, 1080, 0, 0, 1.5f},     // 21:9
      {2400, 1080, 120, 60, 1.5f},  // a notch and a rounded corner
      {800, 600, 40, 40, 0.5625f},  // the safe area is what must hold the reference
  };
  for (const auto& k : cases) {
    UiScreen s(k.width, k.height);
    auto& d = s.world.device();
    d.safe_x = k.safe_left;
    d.safe_width = k.width - k.safe_left - k.safe_right;
    d.safe_height = k.height;
    auto& c = *s.canvas->get_component<Canvas>();
    c.reference_resolution = {1280, 720};
    c.scale_mode = CanvasScaleMode::expand;
    c.fit_safe_area = true;
    EXPECT_FLOAT_EQ(c.scale_factor(), k.scale) << k.width << " x " << k.height;
    Button& pause = s.button("Pause", {0, 0, 80, 80});
    auto& r = *pause.game_object().get_component<UIRect>();
    r.anchor_min = r.anchor_max = r.pivot = {1, 1};
    r.anchored_position = {-20, -20};
    const Rect at = r.screen_rect();
    EXPECT_FLOAT_EQ(at.x + at.width, static_cast<float>(k.width - k.safe_right) - 20 * k.scale) << k.width;
    EXPECT_FLOAT_EQ(at.y + at.height, static_cast<float>(k.height) - 20 * k.scale) << k.width;
  }
}

}  // namespace
}  // namespace bh::test
