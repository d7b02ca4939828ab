/*
 * Recomputes its rectangle on enabling and on every tick, so changes of screen, parent or canvas
 * scale are followed. It works out the banner's pixel rectangle from type, anchor and density,
 * widens it by the margin, picks the best free part of the parent, and writes that part back as
 * anchor fractions.
 */
#include "game/ads/KeepClearOfBanner.h"

#include <algorithm>
#include <cmath>

#include "platform/Ads.h"
#include "platform/Application.h"
#include "platform/GameObject.h"

namespace bh {

// With a 1920 x 1080 parent, a 600 x 500 banner in the bottom-left corner and aspect 3, the right
// part allows a height of min(1320 / 3, 1080) = 440 and the part above min(1920 / 3, 580) = 580,
// so the part above wins.
Rect ClearAreaBeside(const Rect& parent, const Rect& banner, float aspect) {
  const float px0 = parent.x, py0 = parent.y, px1 = parent.x + parent.width, py1 = parent.y + parent.height;
  const float bx0 = std::max(banner.x, px0), by0 = std::max(banner.y, py0);
  const float bx1 = std::min(banner.x + banner.width, px1), by1 = std::min(banner.y + banner.height, py1);
  // The banner is first clipped to the parent; one that is empty or only touches an edge leaves
  // the whole parent free.
  if (bx0 >= bx1 || by0 >= by1) return parent;
  const Rect parts[] = {
      {px0, py0, bx0 - px0, parent.height},  // left of it
      {bx1, py0, px1 - bx1, parent.height},  // right of it
      {px0, py0, parent.width, by0 - py0},   // below it
      {px0, by1, parent.width, py1 - by1},   // above it
  };
  // The part where content of the aspect can be largest.
  Rect best{px0, py0, 0, 0};
  // Starts below any real height, and the strict comparison keeps the earlier part on a tie. If
  // the banner covers the parent, the result stays an empty rectangle at its corner.
  float best_height = -1;
  for (const Rect& r : parts) {
    const float h = std::min(r.width / aspect, r.height);
    if (r.width > 0 && r.height > 0 && h > best_height) best = r, best_height = h;
  }
  return best;
}

Rect KeepClearOfBanner::banner_rect() const {
  ads::AdSize size;
  switch (bannerType) {
    case BannerAdType::MEDIUM_RECTANGLE: size = ads::AdSize::medium_rectangle(); break;
    case BannerAdType::LEADERBOARD: size = ads::AdSize::leaderboard(); break;
    case BannerAdType::BANNER: size = ads::AdSize::banner(); break;
    default: return {};
  }
  // Unlike BannerSizeToPixels, the factor is not rounded, only the product: 300 x 250 dp at 420
  // dpi gives 788 x 656 px.
  const float density = screen::dpi() > 0 ? screen::dpi() / 160.0f : 1.0f;
  const float w = std::round(static_cast<float>(size.width()) * density);
  const float h = std::round(static_cast<float>(size.height()) * density);
  const float sw = static_cast<float>(screen::width()), sh = static_cast<float>(screen::height());
  float x = 0, y = 0;  // bottom-left corner, origin bottom-left
  switch (bannerPosition) {
    case BannerAdPosition::TOP_LEFT: y = sh - h; break;
    case BannerAdPosition::TOP_RIGHT: x = sw - w, y = sh - h; break;
    case BannerAdPosition::BOTTOM_LEFT: break;
    case BannerAdPosition::BOTTOM_CENTER: x = std::floor((sw - w) / 2); break;
    case BannerAdPosition::BOTTOM_RIGHT: x = sw - w; break;
    default: x = std::floor((sw - w) / 2), y = sh - h; break;  // TOP_CENTER
  }
  return {x, y, w, h};
}

void KeepClearOfBanner::place() {
  auto* rect = game_object().get_component<UIRect>();
  if (!rect) return;
  const GameObject* parent = game_object().parent();
  const UIRect* parent_rect = parent ? parent->get_component<UIRect>() : nullptr;
  const Rect p = parent_rect ? parent_rect->screen_rect()
                             : Rect{0, 0, static_cast<float>(screen::width()), static_cast<float>(screen::height())};
  // Both sides are divisors for the anchors below.
  if (p.width <= 0 || p.height <= 0) return;
  // The walk goes up to the root without stopping, so the outermost enabled canvas decides the
  // scale.
  float units = 1;  // pixels per canvas unit: the root canvas's scale
  for (const GameObject* o = &game_object(); o; o = o->parent())
    if (const auto* c = o->get_component<Canvas>(); c && c->enabled()) units = c->scale_factor();
  const float gap = margin * units;
  Rect banner = banner_rect();
  // An empty banner must stay empty: widened, it would become an obstacle at the screen's corner.
  if (banner.width > 0) banner = {banner.x - gap, banner.y - gap, banner.width + 2 * gap, banner.height + 2 * gap};
  const Rect clear = ClearAreaBeside(p, banner, aspect);
  // Anchors are fractions of the parent: a part starting 600 px into a 1920 px parent gets 0.3125.
  rect->anchor_min = {(clear.x - p.x) / p.width, (clear.y - p.y) / p.height};
  rect->anchor_max = {(clear.x + clear.width - p.x) / p.width, (clear.y + clear.height - p.y) / p.height};
  rect->pivot = {0.5f, 0.5f};
  rect->anchored_position = {};
  // With stretched anchors and a centred pivot, a negative size insets all four sides equally; a
  // margin of 16 takes 32 canvas units off width and height.
  rect->size_delta = {-2 * margin, -2 * margin};
}

}  // namespace bh
