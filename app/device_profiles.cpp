#include "app/device_profiles.h"

namespace bh::app {

const std::vector<DeviceProfile>& device_profiles() {
  // Insets as the systems report them in landscape: a notched phone keeps its notch's width on
  // both long sides (the phone may be turned either way) and the home indicator's strip at the
  // bottom; a punch-hole camera takes a strip on the side it sits.
  static const std::vector<DeviceProfile> table = {
      {"phone-19.5x9", "6.1-inch 19.5:9 phone, 460 dpi, notch and home indicator", 2532, 1170, 460, 141, 0, 141, 63},
      {"android-20x9", "6.6-inch 20:9 Android phone, 400 dpi, punch-hole camera", 2400, 1080, 400, 110, 0, 0, 0},
      {"tablet-4x3", "9.7-inch 4:3 tablet, 264 dpi", 2048, 1536, 264, 0, 0, 0, 0},
      {"phone-16x9", "4.6-inch 16:9 phone, 320 dpi", 1280, 720, 320, 0, 0, 0, 0},
  };
  return table;
}

const DeviceProfile* find_device_profile(std::string_view name) {
  for (const DeviceProfile& p : device_profiles())
    if (p.name == name) return &p;
  return nullptr;
}

std::string device_profile_names() {
  std::string s;
  for (const DeviceProfile& p : device_profiles()) s += (s.empty() ? "" : ", ") + std::string(p.name);
  return s;
}

}  // namespace bh::app
