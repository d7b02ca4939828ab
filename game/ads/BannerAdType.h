#pragma once

namespace bh {

// Banner kinds; 0 to 2 are the small banners, 3 and 4 the large ones. A slot is re-typed only
// within its family. Content may hold other values; they request the standard banner.
enum class BannerAdType : int {
  BANNER = 0,
  SMARTBANNER = 1,
  ADOPTIVEBANNER = 2,
  MEDIUM_RECTANGLE = 3,
  LEADERBOARD = 4,
};

}  // namespace bh
