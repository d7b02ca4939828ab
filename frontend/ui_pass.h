#pragma once
// The overlay pass: everything drawn over the 3D frame, in screen pixels, as one batch of quads
// (one draw call per change of texture). In order:
//   1. the target indicators (TargetIndicator::placement through the main camera): an arrow at the
//      screen's edge pointing towards a target out of view, or just above one in view, pointing
//      down at it; 48 dp across. An indicator's own picture is turned the same way, so it should
//      point right (+X) as drawn;
//   2. every canvas the UiService lays out, in its draw order: Image (colour, or a picture through
//      Renderer::texture), Slider (track, fill by normalized value, handle), Text (the UI font,
//      wrapped to its rectangle, aligned, its size in canvas units), MoveStick (its base ring at
//      origin() and knob at point() while held, a faint ring where it rests otherwise);
//      LookArea draws nothing. A picture that fills a canvas kept to the safe area runs on to the
//      screen's edges (a backdrop, a panel's dimming). A Button tints the Image on its object: normal, pressed (held by a
//      pointer) or not interactable;
//   3. the ad views of the ad network: banners at their frames as placeholder pictures with a label,
//      then a full-screen ad with its close button.
// A button whose object `key_label` names a key for (the window's input: the last device's key
// or controller button) shows it on its face, in a dark badge at its top-left corner.
// A button smaller than 48 dp either way on screen is drawn as laid out (content's to fix) with one
// warning per button.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "frontend/quad_batch.h"
#include "frontend/renderer.h"
#include "frontend/ui_atlas.h"

namespace bh::frontend {

inline constexpr const char* kUiFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Colour multipliers of a button's image in its three looks.
struct ButtonLooks {
  Color normal{1, 1, 1, 1};
  Color pressed{0.7f, 0.7f, 0.7f, 1};
  Color disabled{0.6f, 0.6f, 0.6f, 0.5f};
};

inline constexpr float kMinTouchTargetDp = 48;

class UiPass final : public RenderPass {
 public:
  // Null with `error` set when its shader does not build.
  static std::unique_ptr<UiPass> create(World& world, Renderer& renderer, std::string& error,
                                        const std::filesystem::path& font_file = kUiFontFile);

  void draw(const FrameView& frame) override;

  ButtonLooks looks;
  std::string notice;  // one line over everything at the bottom of the screen (not the game's UI)
  // The key shown on a button's face; "" shows none. Unset: no labels.
  std::function<std::string(const GameObject&)> key_label;
  struct Badge {
    std::string button;  // the button object's path
    std::string label;
    Rect rect;           // the badge's rectangle, screen pixels
  };
  // The key badges of the last frame drawn.
  const std::vector<Badge>& badges() const { return badges_; }
  int draw_calls() const { return batch_.draw_calls(); }
  size_t quads() const { return batch_.quads(); }
  const UiAtlas& atlas() const { return atlas_; }

 private:
  UiPass(World& world, Renderer& renderer, const std::filesystem::path& font_file);
  void indicators(float dp);
  void canvases(float dp);
  void ads(float dp);
  void draw_notice(float dp);
  void text(std::string_view s, const Rect& r, int pixels, TextAlignment align, Color c);
  void slider(const Slider& s, const Rect& r, Color tint, bool has_backing);
  void stick(const MoveStick& m, const Rect& r, float dp);
  void check_touch_target(const Button& b, const Rect& r, float dp);

  World& world_;
  Renderer& renderer_;
  UiAtlas atlas_;
  QuadBatch batch_;
  int width_ = 1, height_ = 1;
  void badge(const GameObject& o, const std::string& label, const Rect& r, float dp);

  std::vector<Badge> badges_;
  std::unordered_set<uint64_t> warned_;  // buttons already warned about, by handle
  std::vector<uint32_t> codepoints_;     // scratch for text layout
};

}  // namespace bh::frontend
