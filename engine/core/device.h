#pragma once
// The state behind platform/Application.h, kept per runtime so headless runs, tests and the window
// read the same values.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/link_opener.h"

#include "platform/Application.h"

namespace bh::engine {

struct DeviceState {
  int width = 1280;
  int height = 720;
  float dpi = 160;
  int refresh_rate = 60;
  int sleep_timeout = 0;  // the system's own setting until the game changes it
  int target_frame_rate = -1;
  // The part of the screen clear of notches and rounded corners, pixels from the bottom-left;
  // a zero size means the whole screen.
  int safe_x = 0, safe_y = 0, safe_width = 0, safe_height = 0;
  std::string bundle_identifier = "com.barkhaus.game";
  app::Reachability reachability = app::Reachability::local_area_network;
  // Every link the game opened, in order; the window build also hands each to the system's opener.
  std::vector<std::string> opened_links;
  std::shared_ptr<LinkOpener> link_opener;  // null: links are only recorded (headless, tests)
};

}  // namespace bh::engine
