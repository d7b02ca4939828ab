/*
 * Polls the ad manager while the object is active and asks for its banner once per activation, as
 * soon as one is available. Turning the object on resets that state and turning it off hides the
 * banner type again. The placement functions convert screen pixels to dp and flip the vertical
 * axis, since the interface counts y upward and banner positions count it downward.
 */
#include "game/ads/CustomBannerScript.h"

#include <cmath>
#include <cstdint>

#include "game/ads/AdManager.h"
#include "platform/Application.h"
#include "platform/Camera.h"
#include "platform/GameObject.h"

namespace bh {

namespace {
// Ties go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int round_half_even(float v) { return static_cast<int>(std::nearbyint(v)); }  // default rounding: to even
}  // namespace

// 1080 px at 480 dpi is 172800 / 480 = 360 dp. The negated test also catches a NaN density, which
// a plain dpi <= 0 would let through.
int PixelsToBannerSize(int px, float dpi) {
  if (!(dpi > 0)) return px;  // a screen that reports no density counts as 160 dpi
  // The product wraps like the 32-bit arithmetic it stands for instead of being undefined.
  const int32_t product = static_cast<int32_t>(static_cast<uint32_t>(px) * 160u);
  return round_half_even(static_cast<float>(product) / dpi);
}

// The factor is rounded before the multiplication: at 420 dpi 2.625 becomes 3, so 50 dp gives 150
// px, not 131. It is therefore no exact inverse of PixelsToBannerSize.
int BannerSizeToPixels(int dp, float dpi) { return dpi > 0 ? dp * round_half_even(dpi / 160.0f) : dp; }

Vec2 BannerPlacement(int screen_width, int screen_height, float dpi, Vec2 pivot_pixels, ads::AdSize ad_size,
                     BannerAdPosition pos) {
  // A screen side of zero gives fraction 0 instead of a division by zero.
  const float vx = screen_width > 0 ? pivot_pixels.x / static_cast<float>(screen_width) : 0.0f;
  const float vy = screen_height > 0 ? pivot_pixels.y / static_cast<float>(screen_height) : 0.0f;
  return BannerPlacementAtViewport(screen_width, screen_height, dpi, {vx, vy}, ad_size, pos);
}

// A 1080 x 1920 screen at 480 dpi is 360 x 640 dp; an ad of 320 x 50 at BOTTOM_CENTER then lands
// at x = 180 - 160 = 20, y = 640 - 50 = 590.
Vec2 BannerPlacementAtViewport(int screen_width, int screen_height, float dpi, Vec2 pivot_viewport,
                               ads::AdSize ad_size, BannerAdPosition pos) {
  const int W = PixelsToBannerSize(screen_width, dpi);
  const int H = PixelsToBannerSize(screen_height, dpi);
  const int w = ad_size.width(), h = ad_size.height();
  int x = 0, y = 0;
  switch (pos) {
    case BannerAdPosition::TOP_LEFT:
      break;
    case BannerAdPosition::TOP_RIGHT:
      x = W - w;
      break;
    case BannerAdPosition::BOTTOM_LEFT:
      y = H - h;
      break;
    case BannerAdPosition::BOTTOM_CENTER:
      x = W / 2 - w / 2, y = H - h;
      break;
    case BannerAdPosition::BOTTOM_RIGHT:
      x = W - w, y = H - h;
      break;
    case BannerAdPosition::CUSTOM_POSITION:
      // The pivot marks the banner's top-left corner, so the ad size plays no part. On 360 x 640
      // dp a pivot at (0.5, 0.25) gives (180, 480).
      return {std::trunc(pivot_viewport.x * static_cast<float>(W)),
              std::trunc((1.0f - pivot_viewport.y) * static_cast<float>(H))};
    case BannerAdPosition::TOP_CENTER:
    default:
      x = W / 2 - w / 2;
      break;
  }
  return {static_cast<float>(x), static_cast<float>(y)};
}

// Clearing isShown is what lets each new activation show the banner again. Only the two large
// types set adSize here.
void CustomBannerScript::on_enable() {
  rt = game_object().get_component<UIRect>();
  isAvailable = false;
  isShown = false;
  if (selectedBannerType == BannerAdType::LEADERBOARD)
    adSize = ads::AdSize::leaderboard();
  else if (selectedBannerType == BannerAdType::MEDIUM_RECTANGLE)
    adSize = ads::AdSize::medium_rectangle();
  if (Image* image = game_object().get_component<Image>()) image->color = Color{0, 0, 0, 0};
}

void CustomBannerScript::on_tick() {
  if (!AdManager::IsInitialized()) return;
  isAvailable = AdManager::IsBannerAvailable(selectedBannerType);
  if (isAvailable && !isShown) {
    isShown = true;  // before the show: one request per activation, whatever the manager does
    ShowAd();
  }
}

void CustomBannerScript::on_disable() {
  if (AdManager::IsInitialized()) AdManager::HideBanner(selectedBannerType);
}

void CustomBannerScript::ShowAd() {
  // The position is worked out only at this moment, so a rectangle that moves later does not take
  // its banner along until the next activation.
  AdManager::ShowBanner(selectedBannerType, SetBannerPosition(selectBannerPosition, adSize));
}

Vec2 CustomBannerScript::SetBannerPosition(BannerAdPosition pos, ads::AdSize _adSize) const {
  // If the rectangle is missing the pivot falls back to zero, which matters only for
  // CUSTOM_POSITION.
  const UIRect* rect = rt.get();
  const Vec3 pivot = rect ? rect->position() : Vec3{};
  if (const Camera* camera = main_camera()) {
    const Vec3 v = camera->screen_to_viewport_point(pivot);
    return BannerPlacementAtViewport(screen::width(), screen::height(), screen::dpi(), {v.x, v.y}, _adSize, pos);
  }
  // No camera to convert with: the pivot's share of the screen, which an overlay's camera gives too.
  return BannerPlacement(screen::width(), screen::height(), screen::dpi(), {pivot.x, pivot.y}, _adSize, pos);
}

int CustomBannerScript::pixelsToBannerSize(int px) const { return PixelsToBannerSize(px, screen::dpi()); }
int CustomBannerScript::bannerSizeToPixels(int dp) const { return BannerSizeToPixels(dp, screen::dpi()); }

}  // namespace bh
