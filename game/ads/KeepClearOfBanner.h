#pragma once
// Lays its rectangle out in the largest part of its parent that a banner at an anchor leaves free
// (beside it, above or below it), so what it holds (a loading bar, a tip) is never under the ad,
// at any screen shape and density. It keeps clear whether or not the banner has loaded, so the
// layout does not jump when the ad arrives. Children lay out inside it as usual; give them
// stretching anchors so they follow its width.
#include "game/ads/BannerAdPosition.h"
#include "game/ads/BannerAdType.h"
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Registry.h"
#include "platform/UI.h"

namespace bh {

// The part of `parent` (screen pixels, origin bottom-left) clear of `banner` that best holds
// content `aspect` times as wide as high; `parent` itself when the banner misses it.
Rect ClearAreaBeside(const Rect& parent, const Rect& banner, float aspect);

class KeepClearOfBanner : public Component {
 public:
  BannerAdType bannerType = BannerAdType::MEDIUM_RECTANGLE;
  BannerAdPosition bannerPosition = BannerAdPosition::BOTTOM_LEFT;
  float margin = 16;  // canvas units kept between the banner (and the parent's edges) and the rectangle
  float aspect = 3;   // the content's width over its height, which decides between the free parts

  void on_enable() override { place(); }
  void on_tick() override { place(); }

  // The banner's rectangle on the screen now, pixels, origin bottom-left (empty for sizes only
  // the network knows: smart and adaptive banners).
  Rect banner_rect() const;

  static void describe(Fields<KeepClearOfBanner>& f) {
    f.optional("bannerType", &KeepClearOfBanner::bannerType);
    f.optional("bannerPosition", &KeepClearOfBanner::bannerPosition);
    f.optional("margin", &KeepClearOfBanner::margin);
    f.optional("aspect", &KeepClearOfBanner::aspect).above(0);
  }

 private:
  void place();
};

}  // namespace bh
