#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cassert>
#include <thread>

#include "engine/core/device.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

extern char** environ;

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
  d.opened_links.emplace_back(url);
  if (d.open_links_for_real && !engine::spawn_link_opener(std::string(url)))
    engine::write_log(engine::LogLevel::warn, "could not start the link opener");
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

namespace engine {

app::Reachability system_reachability() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return app::Reachability::not_reachable;
  bool up = false;
  for (ifaddrs* a = list; a; a = a->ifa_next)
    if (a->ifa_addr && (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) && !(a->ifa_flags & IFF_LOOPBACK))
      up = true;
  freeifaddrs(list);
  return up ? app::Reachability::local_area_network : app::Reachability::not_reachable;
}

bool spawn_link_opener(const std::string& url) {
  // The link is one argv entry of a program found on PATH: no shell ever sees it.
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  std::thread([pid] {  // reaps the opener without holding up the frame
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

}  // namespace engine
}  // namespace bh
