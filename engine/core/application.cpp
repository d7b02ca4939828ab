/*
 * Answers the game's calls about the app and the screen by reading and writing the DeviceState of
 * whichever world is current at the time of the call. Nothing is kept here, so the values change
 * with the runtime, and a world has to be current before a call is made.
 */
#include <cassert>

#include "engine/core/device.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

namespace bh {

namespace {
engine::DeviceState& device() {
  World* w = World::current();
  assert(w && "no runtime is running");
  return w->device();
}
}  // namespace

namespace app {
void quit() { World::current()->request_quit(); }
const std::string& bundle_identifier() { return device().bundle_identifier; }
void open_url(std::string_view url) {
  auto& d = device();
  // Recorded before the opener is tried, so the list also holds links that no opener took.
  d.opened_links.emplace_back(url);
  if (d.link_opener) d.link_opener->open(std::string(url));
}
Reachability internet_reachability() { return device().reachability; }
}  // namespace app

namespace screen {
int width() { return device().width; }
int height() { return device().height; }
float dpi() { return device().dpi; }
int refresh_rate() { return device().refresh_rate; }
int sleep_timeout() { return device().sleep_timeout; }
void set_sleep_timeout(int seconds) { device().sleep_timeout = seconds; }
int target_frame_rate() { return device().target_frame_rate; }
void set_target_frame_rate(int fps) { device().target_frame_rate = fps; }
}  // namespace screen

}  // namespace bh
