#pragma once
// Shows a banner over a user-interface rectangle (or at an anchor) once the ad manager has one
// loaded, and hides it when the rectangle goes inactive. The rectangle's image is made clear, so
// only the banner is seen. The placement itself is the pure function BannerPlacement().

#include "game/ads/BannerAdPosition.h"
#include "game/ads/BannerAdType.h"
#include "platform/Ads.h"
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Registry.h"
#include "platform/UI.h"

namespace bh {

// The banner's top-left corner in dp (origin top-left, y down) for a screen of
// screen_width x screen_height pixels at `dpi`, a rectangle whose pivot is at `pivot_pixels`
// (origin bottom-left), a banner of `ad_size` and the position `pos`. The viewport fraction of the
// pivot is its share of the screen, which is what the overlay canvas's camera gives.
Vec2 BannerPlacement(int screen_width, int screen_height, float dpi, Vec2 pivot_pixels, ads::AdSize ad_size,
                     BannerAdPosition pos);
// The same with the pivot already converted to viewport fractions (0..1, origin bottom-left).
Vec2 BannerPlacementAtViewport(int screen_width, int screen_height, float dpi, Vec2 pivot_viewport,
                               ads::AdSize ad_size, BannerAdPosition pos);
// px * 160 / dpi, rounded half to even (the product in 32-bit integers, the quotient in float).
int PixelsToBannerSize(int px, float dpi);
// dp times round(dpi / 160), the factor rounded half to even.
int BannerSizeToPixels(int dp, float dpi);

class CustomBannerScript : public Component {
 public:
  // --- authored
  BannerAdType selectedBannerType = BannerAdType::BANNER;
  BannerAdPosition selectBannerPosition = BannerAdPosition::TOP_CENTER;

  // --- run time
  Ref<UIRect> rt;  // its own rectangle, whose pivot CUSTOM_POSITION uses
  ads::AdSize adSize;
  bool isAvailable = false;
  bool isShown = false;

  void on_enable() override;
  void on_tick() override;
  void on_disable() override;

  static void describe(Fields<CustomBannerScript>& f) {
    f.optional("selectedBannerType", &CustomBannerScript::selectedBannerType);
    f.optional("selectBannerPosition", &CustomBannerScript::selectBannerPosition);
  }

 private:
  void ShowAd();
  Vec2 SetBannerPosition(BannerAdPosition pos, ads::AdSize _adSize) const;
  int pixelsToBannerSize(int px) const;
  int bannerSizeToPixels(int dp) const;
};

}  // namespace bh
