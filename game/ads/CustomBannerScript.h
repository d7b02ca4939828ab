#pragma once
// Shows a banner over a user-interface rectangle (or at an anchor) once the ad manager has one
// loaded, and hides it when the rectangle goes inactive. The rectangle's image is made clear, so
// only the banner is seen.
//
// Until the engine's rectangle and camera types land, the component reads its rectangle through
// two plain inputs: `rectPivotPixels` (the pivot in screen pixels, origin bottom-left) and
// `setImageColor` (the rectangle's image colour). The placement itself is the pure function
// BannerPlacement().
#include <functional>

#include "game/ads/BannerAdPosition.h"
#include "game/ads/BannerAdType.h"
#include "platform/Ads.h"
#include "platform/Component.h"
#include "platform/Math.h"

namespace bh {

// The banner's top-left corner in dp (origin top-left, y down) for a screen of
// screen_width x screen_height pixels at `dpi`, a rectangle whose pivot is at `pivot_pixels`
// (origin bottom-left), a banner of `ad_size` and the position `pos`. The viewport fraction of the
// pivot is its share of the screen, which is what the overlay canvas's camera gives.
Vec2 BannerPlacement(int screen_width, int screen_height, float dpi, Vec2 pivot_pixels, ads::AdSize ad_size,
                     BannerAdPosition pos);
// px * 160 / dpi, rounded half to even (the product in 32-bit integers, the quotient in float).
int PixelsToBannerSize(int px, float dpi);
// dp times round(dpi / 160), the factor rounded half to even.
int BannerSizeToPixels(int dp, float dpi);

class CustomBannerScript : public Component {
 public:
  // --- authored
  BannerAdType selectedBannerType = BannerAdType::BANNER;
  BannerAdPosition selectBannerPosition = BannerAdPosition::TOP_CENTER;

  // --- inputs standing in for the rectangle (see above)
  std::function<Vec2()> rectPivotPixels;
  std::function<void(Color)> setImageColor;

  // --- run time
  ads::AdSize adSize;
  bool isAvailable = false;
  bool isShown = false;

  void on_enable() override;
  void on_tick() override;
  void on_disable() override;

 private:
  void ShowAd();
  Vec2 SetBannerPosition(BannerAdPosition pos, ads::AdSize _adSize) const;
  int pixelsToBannerSize(int px) const;
  int bannerSizeToPixels(int dp) const;
};

}  // namespace bh
