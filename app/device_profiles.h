#pragma once
// Screens of real devices (--device NAME): the size of the screen in pixels, its density, the
// part of it the system keeps for itself (a notch, a punch-hole camera, the home indicator) and
// the orientation, so the layouts and the ad placements are computed as on those devices.
// Landscape only: the game plays sideways.
#include <string>
#include <string_view>
#include <vector>

namespace bh::app {

struct DeviceProfile {
  std::string_view name;
  std::string_view description;
  int width = 0, height = 0;  // pixels, landscape
  float dpi = 160;
  int inset_left = 0, inset_top = 0, inset_right = 0, inset_bottom = 0;  // pixels kept clear
};

const std::vector<DeviceProfile>& device_profiles();
// The profile named `name`, or null.
const DeviceProfile* find_device_profile(std::string_view name);
// "a, b, c": the names, for messages.
std::string device_profile_names();

}  // namespace bh::app
