#include "frontend/ui_pass.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/adnet/ad_network.h"
#include "engine/core/log.h"
#include "engine/ui/ui_service.h"
#include "engine/view/view_service.h"

namespace bh::frontend {

namespace {
constexpr TexRegion kWholePicture{0, 1, 1, 0};  // Renderer::texture() keeps v = 0 at the bottom

Color times(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Slot in the upper half, generation in the lower, so the set of warned buttons holds plain
// numbers and no pointers.
uint64_t handle_key(const Object& o) {
  return static_cast<uint64_t>(o.handle_slot()) << 32 | o.handle_generation();
}

// UTF-8 to code points; a malformed byte reads as U+FFFD.
void decode_utf8(std::string_view s, std::vector<uint32_t>& out) {
  out.clear();
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits tell how many continuation bytes follow; -1 marks a byte that
    // cannot start a sequence.
    int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
    uint32_t cp = extra == 0 ? b : extra == 1 ? b & 0x1Fu : extra == 2 ? b & 0x0Fu : b & 0x07u;
    // The last byte needed must lie inside the string; a sequence cut off at the end counts as
    // malformed.
    bool ok = extra >= 0 && i + static_cast<size_t>(std::max(extra, 0)) < s.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((c >> 6) != 0x2) ok = false;
      // Each continuation byte adds six bits: E2 82 AC grows from 0x2 to 0x82 to 0x20AC.
      cp = cp << 6 | (c & 0x3Fu);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      // Steps one byte only, so decoding picks up again at the next valid lead byte. A lone E2 82
      // at the end gives two replacement characters.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
}

// Ad frames count y from the top and the UI from the bottom: on a screen 1080 high, a frame at y 0
// and 100 high lands at y 980.
Rect to_screen(const engine::adnet::PixelRect& r, int screen_height) {
  return {static_cast<float>(r.x), static_cast<float>(screen_height - r.y - r.height), static_cast<float>(r.width),
          static_cast<float>(r.height)};
}

// A rectangle thinner than twice the inset shrinks to zero size instead of turning negative.
Rect inset(const Rect& r, float d) { return {r.x + d, r.y + d, std::max(r.width - 2 * d, 0.0f), std::max(r.height - 2 * d, 0.0f)}; }

Rect around(Vec2 c, float radius) { return {c.x - radius, c.y - radius, 2 * radius, 2 * radius}; }
}  // namespace

std::unique_ptr<UiPass> UiPass::create(World& world, Renderer& renderer, std::string& error,
                                       const std::filesystem::path& font_file) {
  std::unique_ptr<UiPass> p(new UiPass(world, renderer, font_file));
  // The constructor cannot return a failure, so the batch's shader error is checked here. An
  // unreadable font is no failure: the pass then draws without text.
  if (!p->batch_.error().empty()) {
    error = "UI shader: " + p->batch_.error();
    return nullptr;
  }
  return p;
}

UiPass::UiPass(World& world, Renderer& renderer, const std::filesystem::path& font_file)
    : world_(world), renderer_(renderer), atlas_(renderer.gl(), font_file), batch_(renderer.gl(), renderer.dialect()) {}

void UiPass::draw(const FrameView& frame) {
  width_ = frame.width;
  height_ = frame.height;
  // 160 dpi makes one dp one pixel, 320 dpi two. The floor keeps dp above zero when no density is
  // known, as check_touch_target() divides by it.
  const float dp = std::max(world_.device().dpi, 1.0f) / 160.0f;  // pixels per density-independent unit
  atlas_.begin_frame();
  batch_.begin();
  badges_.clear();
  // The order is the stacking: later layers cover earlier ones, so a full-screen ad hides the
  // canvases and the notice stays readable above it.
  indicators(dp);
  canvases(dp);
  ads(dp);
  draw_notice(dp);
  // Glyphs rasterised while recording exist only in the atlas's CPU copy until this call, so it
  // must come before the batch draws.
  atlas_.upload();
  batch_.draw(frame.width, frame.height);
}

// ---------------------------------------------------------------- target indicators

void UiPass::indicators(float dp) {
  const auto* views = world_.find_service<engine::ViewService>();
  const Camera* camera = views ? views->main_camera() : nullptr;
  if (!camera) return;
  const float size = kMinTouchTargetDp * dp;
  for (const TargetIndicator* t : views->indicators()) {
    if (!t->is_active_and_enabled()) continue;
    const TargetIndicator::Placement p = t->placement(*camera);
    const bool picture = !t->picture.empty();
    const GLuint texture = picture ? renderer_.texture(t->picture) : atlas_.texture();
    const TexRegion uv = picture ? kWholePicture : atlas_.arrow();
    // In view it hangs just above the target, pointing down at it.
    const Vec2 centre = p.on_screen ? p.point + Vec2{0, size * 0.6f} : p.point;
    // The arrow points along +X, so a quarter turn clockwise makes it point down. A custom picture
    // is turned the same way and should be drawn pointing along +X too.
    const float angle = p.on_screen ? -std::numbers::pi_v<float> / 2 : p.angle;
    batch_.turned_quad(centre, {size, size}, angle, texture, uv, t->color);
  }
}

// ---------------------------------------------------------------- canvases

void UiPass::canvases(float dp) {
  auto& ui = world_.service<engine::UiService>();
  for (const engine::UiNode& n : ui.layout()) {
    const GameObject& o = *n.object;
    const Rect& r = n.screen;
    const auto* button = o.get_component<Button>();
    const auto* slider = o.get_component<Slider>();
    // The tint colours images and slider parts only; text keeps its own colour. An enabled button
    // decides it ahead of a slider on the same object, and a disabled component leaves it normal.
    Color tint = looks.normal;
    if (button && button->enabled()) {
      tint = !button->interactable ? looks.disabled : ui.is_held(*button) ? looks.pressed : looks.normal;
      check_touch_target(*button, r, dp);
    } else if (slider && slider->enabled()) {
      tint = !slider->interactable ? looks.disabled : ui.is_held(*slider) ? looks.pressed : looks.normal;
    }
    bool backed = false;
    // A picture that fills a canvas kept to the safe area is a backdrop: it runs on under the
    // notch and to the screen's edges, as a phone's wallpaper does.
    const bool backdrop = n.canvas && n.canvas->fit_safe_area && r == n.canvas->screen_rect();
    // Only the images use the enlarged rectangle; the slider, text and stick of the same object
    // stay within r.
    const Rect drawn = backdrop ? Rect{0, 0, static_cast<float>(width_), static_cast<float>(height_)} : r;
    for (const bh::Image* img : o.get_components<bh::Image>()) {
      if (!img->enabled()) continue;
      backed = true;
      const Color c = times(img->color, tint);
      if (img->picture.empty()) batch_.quad(drawn, atlas_.texture(), atlas_.white(), c);
      else batch_.quad(drawn, renderer_.texture(img->picture), kWholePicture, c);
    }
    // The local variable hides the method of the same name, hence this->. With an image behind it
    // the slider leaves out its own track.
    if (slider && slider->enabled()) this->slider(*slider, r, tint, backed);
    const float scale = n.canvas ? n.canvas->scale_factor() : 1.0f;
    for (const Text* t : o.get_components<Text>())
      if (t->enabled()) {
        // Text is rasterised at its final pixel size, so the canvas scale goes in here: 14 at a
        // scale of 2.5 becomes 35 pixels. The clamp also bounds the size of one glyph in the
        // atlas.
        const int pixels = static_cast<int>(std::lround(std::clamp(t->font_size * scale, 1.0f, 512.0f)));
        text(t->text, r, pixels, t->alignment, t->color);
      }
    if (const auto* m = o.get_component<MoveStick>(); m && m->enabled()) stick(*m, r, dp);
    if (button && button->enabled() && key_label)
      if (const std::string label = key_label(o); !label.empty()) badge(o, label, r, dp);
  }
}

// Puts a small label in the button's upper-left corner. On a 200 x 120 button at dp 2 the text is
// 24 pixels, the box 31 high and 7 in from the edges. The label's width is measured first because
// text() decodes into the same codepoints_ buffer.
void UiPass::badge(const GameObject& o, const std::string& label, const Rect& r, float dp) {
  // Small enough to leave the button's own label readable, large enough to read on a phone.
  const int pixels = static_cast<int>(std::lround(std::clamp(std::min(r.height, r.width) * 0.2f, 8 * dp, 20 * dp)));
  float width = 0;
  decode_utf8(label, codepoints_);
  for (uint32_t cp : codepoints_) width += atlas_.glyph(cp, pixels).advance;
  const float pad = std::round(static_cast<float>(pixels) * 0.35f);
  const float h = std::round(static_cast<float>(pixels) * 1.3f);
  // At least as wide as high, so a single letter gets a square, and never wider than the button.
  const float w = std::min(std::max(width + 2 * pad, h), r.width);
  const float inset_px = std::round(std::min(r.height, r.width) * 0.06f);
  const Rect at{r.x + inset_px, r.y + r.height - inset_px - h, w, h};
  batch_.quad(at, atlas_.texture(), atlas_.white(), {0.08f, 0.09f, 0.12f, 0.78f});
  text(label, at, pixels, TextAlignment::middle_center, {1, 0.92f, 0.55f, 1});
  badges_.push_back({o.path(), label, at});
}

void UiPass::check_touch_target(const Button& b, const Rect& r, float dp) {
  const float min_px = kMinTouchTargetDp * dp;
  // Half a pixel of tolerance absorbs layout rounding. The insert runs only for a button that is
  // too small, so each is reported once, and one that shrinks later is still caught.
  if ((r.width >= min_px - 0.5f && r.height >= min_px - 0.5f) || !warned_.insert(handle_key(b)).second) return;
  engine::write_log(engine::LogLevel::warn, "button \"" + b.game_object().path() + "\" is " +
                                                log::number(std::round(r.width / dp)) + " x " +
                                                log::number(std::round(r.height / dp)) +
                                                " dp on screen, under the 48 dp of a touch target");
}

// Works in distances along the slider and turns them into rectangles last. A 200 x 40 slider has a
// 14 pixel bar, a handle of radius 20 and a track from 20 to 180; at 0.25 the handle sits at 60,
// or at 140 when reversed.
void UiPass::slider(const Slider& s, const Rect& r, Color tint, bool has_backing) {
  const bool across = s.direction == SliderDirection::left_to_right || s.direction == SliderDirection::right_to_left;
  // y grows upwards, so top to bottom is the reversed vertical direction.
  const bool reversed = s.direction == SliderDirection::right_to_left || s.direction == SliderDirection::top_to_bottom;
  const float length = across ? r.width : r.height;
  const float thickness = across ? r.height : r.width;
  const float bar = std::max(thickness * 0.35f, 2.0f);
  const float knob = thickness * 0.5f;
  // The track runs between the handle's centres at both ends, so the handle stays inside.
  const float start = knob, span = std::max(length - 2 * knob, 0.0f);
  auto along = [&](float from, float to) {  // a piece of the bar between two distances along it
    if (reversed) {
      // Mirroring swaps the ends: with a length of 200, the piece from 20 to 60 becomes 140 to
      // 180. The new start is kept aside because the new end still needs the old one.
      const float f = length - to;
      to = length - from;
      from = f;
    }
    return across ? Rect{r.x + from, r.y + (r.height - bar) / 2, to - from, bar}
                  : Rect{r.x + (r.width - bar) / 2, r.y + from, bar, to - from};
  };
  const float t = std::clamp(s.normalized_value(), 0.0f, 1.0f);
  const float at = start + span * t;
  const GLuint tex = atlas_.texture();
  if (!has_backing) batch_.quad(along(start, start + span), tex, atlas_.white(), times({0.15f, 0.15f, 0.17f, 0.8f}, tint));
  batch_.quad(along(start, at), tex, atlas_.white(), times({1.0f, 0.75f, 0.25f, 1}, tint));
  const float handle_at = reversed ? length - at : at;
  const Vec2 centre = across ? Vec2{r.x + handle_at, r.y + r.height / 2} : Vec2{r.x + r.width / 2, r.y + handle_at};
  // Comes last, so the round handle covers the end of the filled bar.
  batch_.quad(around(centre, knob), tex, atlas_.disc(), times({1, 1, 1, 1}, tint));
}

// Shows a faint ring while untouched, and a brighter ring with a knob while held.
void UiPass::stick(const MoveStick& m, const Rect& r, float dp) {
  // The minimum keeps a tiny or zero radius visible.
  const float radius = std::max(m.radius, 8 * dp);
  const GLuint tex = atlas_.texture();
  if (!m.held()) {
    // Where a thumb would rest: a little in from the rectangle's lower-left corner.
    const Vec2 rest{r.x + std::min(r.width / 2, radius * 1.5f), r.y + std::min(r.height / 2, radius * 1.5f)};
    batch_.quad(around(rest, radius), tex, atlas_.ring(), {1, 1, 1, 0.25f});
    return;
  }
  Vec2 knob = m.point() - m.origin();
  // Keeps the knob's centre on the ring when the thumb goes farther: with a radius of 60, a drag
  // of (90, 120) is 150 long and becomes (36, 48). The radius is above zero, so the division never
  // sees a zero length.
  if (const float l = knob.length(); l > radius) knob = knob * (radius / l);
  batch_.quad(around(m.origin(), radius), tex, atlas_.ring(), {1, 1, 1, 0.6f});
  batch_.quad(around(m.origin() + knob, radius * 0.45f), tex, atlas_.disc(), {1, 1, 1, 0.75f});
}

void UiPass::draw_notice(float dp) {
  if (notice.empty()) return;
  const float h = 24 * dp;
  const Rect strip{0, 0, static_cast<float>(width_), h};
  batch_.quad(strip, atlas_.texture(), atlas_.white(), {0, 0, 0, 0.7f});
  text(notice, Rect{6 * dp, 0, static_cast<float>(width_) - 12 * dp, h}, static_cast<int>(std::lround(12 * dp)),
       TextAlignment::middle_left, {1, 1, 1, 1});
}

// ---------------------------------------------------------------- text

void UiPass::text(std::string_view s, const Rect& r, int pixels, TextAlignment align, Color c) {
  // Leaving early also spares the atlas glyphs that would not be seen.
  if (!atlas_.has_font() || s.empty() || c.a <= 0) return;
  decode_utf8(s, codepoints_);
  const auto& cps = codepoints_;
  // Width of a run with kerning between its own letters only, added up just as the drawing loop
  // moves the pen, so alignment matches what is drawn. It rasterises glyphs on first use.
  auto measure = [&](size_t from, size_t to) {
    float w = 0;
    for (size_t i = from; i < to; ++i) {
      w += atlas_.glyph(cps[i], pixels).advance;
      if (i > from) w += atlas_.kerning(cps[i - 1], cps[i], pixels);
    }
    return w;
  };
  struct Line {
    size_t from, to;
    float width;
  };
  std::vector<Line> lines;
  // Each paragraph broken greedily at spaces to the rectangle's width; a word longer than the
  // width keeps a line of its own and runs over.
  for (size_t i = 0; i <= cps.size();) {
    size_t end = i;
    while (end < cps.size() && cps[end] != '\n') ++end;
    size_t from = i;
    for (;;) {
      size_t best = from, k = from;
      float best_width = 0;
      while (k < end) {
        size_t word_end = k;
        while (word_end < end && cps[word_end] != ' ') ++word_end;
        // Measured from the line's start each time, so spaces and kerning count. At a width of
        // 100, prefixes of 40 and 95 fit, and one of 130 ends the line after the second word.
        const float w = measure(from, word_end);
        if (w > r.width && best > from) break;
        best = word_end;
        best_width = w;
        k = word_end < end ? word_end + 1 : word_end;
        if (w > r.width) break;
      }
      if (best == from && k < end) {  // only spaces so far: take them all
        best = end;
        best_width = measure(from, end);
      }
      lines.push_back({from, best, best_width});
      from = best;
      while (from < end && cps[from] == ' ') ++from;
      if (from >= end) break;
    }
    i = end + 1;
  }

  const UiAtlas::Metrics m = atlas_.metrics(pixels);
  // Descent is negative, so subtracting it adds its depth. The block leaves out the gap after the
  // last line, which would push centred text up.
  const float line_height = m.ascent - m.descent + m.line_gap;
  const float block = static_cast<float>(lines.size()) * line_height - m.line_gap;
  // Relies on the alignment values running row by row from the upper left: 5 is row 1, column 2,
  // middle right.
  const int row = static_cast<int>(align) / 3, column = static_cast<int>(align) % 3;
  // The top edge of the block: in a rectangle 100 high, a centred block of 40 starts at 70 and
  // ends at 30.
  const float top = row == 0 ? r.y + r.height : row == 1 ? r.y + (r.height + block) / 2 : r.y + block;
  const GLuint tex = atlas_.texture();
  for (size_t l = 0; l < lines.size(); ++l) {
    const Line& line = lines[l];
    // Baselines on whole pixels keep glyph texels aligned with screen pixels, so text stays sharp.
    const float baseline = std::round(top - m.ascent - static_cast<float>(l) * line_height);
    float pen = column == 0 ? r.x : column == 1 ? r.x + (r.width - line.width) / 2 : r.x + r.width - line.width;
    pen = std::round(pen);
    for (size_t i = line.from; i < line.to; ++i) {
      if (i > line.from) pen += atlas_.kerning(cps[i - 1], cps[i], pixels);
      const Glyph& g = atlas_.glyph(cps[i], pixels);
      if (g.has_bitmap) {
        // Only the drawn position is rounded; the pen keeps its fractions so that rounding errors
        // do not add up along the line.
        const float x = std::round(pen) + static_cast<float>(g.x0);
        // The glyph's box has y down, so its lower edge is the baseline minus y1: a box from -12
        // to 3 starts 3 below the baseline and is 15 high.
        batch_.quad({x, baseline - static_cast<float>(g.y1), static_cast<float>(g.x1 - g.x0),
                     static_cast<float>(g.y1 - g.y0)},
                    tex, g.uv, c);
      }
      pen += g.advance;
    }
  }
}

// ---------------------------------------------------------------- ad views

void UiPass::ads(float dp) {
  auto* network = world_.find_service<engine::adnet::AdNetwork>();
  if (!network) return;
  const GLuint tex = atlas_.texture();
  for (const auto& b : network->banners()) {
    if (!b.drawn()) continue;
    const Rect r = to_screen(b.frame, height_);
    batch_.quad(r, tex, atlas_.white(), {0.25f, 0.3f, 0.4f, 1});
    // The lighter quad over the darker one leaves a border of one dp, and at least one pixel.
    batch_.quad(inset(r, std::max(1.0f, dp)), tex, atlas_.white(), {0.93f, 0.94f, 0.96f, 1});
    // A banner 100 pixels high at dp 2 gets 36 pixel text, as 18 dp is less than 40 percent of its
    // height.
    const int pixels = static_cast<int>(std::clamp(std::min(r.height * 0.4f, 18 * dp), 6.0f, 64.0f));
    text("Test ad " + std::to_string(b.width_dp) + " x " + std::to_string(b.height_dp), r, pixels,
         TextAlignment::middle_center, {0.2f, 0.25f, 0.35f, 1});
  }
  const auto& full = network->fullscreen();
  if (!full) return;
  const Rect screen{0, 0, static_cast<float>(width_), static_cast<float>(height_)};
  // Opaque over the whole screen, so canvases and banners do not show through.
  batch_.quad(screen, tex, atlas_.white(), {0.09f, 0.1f, 0.13f, 1});
  const char* title = full->kind == engine::adnet::AdKind::interstitial ? "Test interstitial ad"
                      : full->kind == engine::adnet::AdKind::rewarded   ? "Test rewarded ad"
                                                                        : "Test ad page";
  const int pixels = static_cast<int>(std::clamp(28 * dp, 8.0f, 96.0f));
  text(title, screen, pixels, TextAlignment::middle_center, {1, 1, 1, 1});
  Rect below = screen;
  // Ends one title size below the middle, so the unit id, aligned to its top, clears the centred
  // title: on a screen 1000 high with a 50 pixel title it starts at 450.
  below.height = screen.height / 2 - static_cast<float>(pixels);
  text(full->ad_unit_id, below, pixels / 2, TextAlignment::upper_center, {0.7f, 0.72f, 0.78f, 1});
  const Rect close = to_screen(full->close_button, height_);
  batch_.quad(close, tex, atlas_.disc(), {0.95f, 0.95f, 0.95f, 1});
  text("X", close, static_cast<int>(std::max(close.height * 0.5f, 6.0f)), TextAlignment::middle_center,
       {0.1f, 0.1f, 0.12f, 1});
}

}  // namespace bh::frontend
