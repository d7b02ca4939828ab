#pragma once

namespace bh {

// Where a banner goes; CUSTOM_POSITION places it at a point (as an anchor it means TOP_CENTER).
enum class BannerAdPosition : int {
  TOP_LEFT = 0,
  TOP_CENTER = 1,
  TOP_RIGHT = 2,
  BOTTOM_LEFT = 3,
  BOTTOM_CENTER = 4,
  BOTTOM_RIGHT = 5,
  CUSTOM_POSITION = 6,
};

}  // namespace bh
