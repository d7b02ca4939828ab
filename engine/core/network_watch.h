#pragma once
// Internet reachability as the device reports it: whether a network interface other than loopback
// is up. The window keeps it following the device (NetworkWatch); headless runs keep the state read
// at start unless asked, and --offline pins it to "not reachable".
#include <functional>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "platform/Application.h"

namespace bh::engine {

struct NetworkInterface {
  std::string name;
  bool up = false;        // administratively up
  bool running = false;   // has a link
  bool loopback = false;
};
using InterfaceSource = std::function<std::vector<NetworkInterface>()>;

std::vector<NetworkInterface> system_interfaces();  // getifaddrs
app::Reachability reachability_of(const std::vector<NetworkInterface>& interfaces);
app::Reachability system_reachability();

// Re-reads the interfaces every `interval` seconds of unscaled time and at once when asked (the
// window regaining focus), and writes the answer to the device's reachability; a change is logged.
// A service of the world: it runs at the start of the input phase, before the game's frame ticks
// and the ad network's events read reachability, held frames included.
class NetworkWatch : public FrameSystem {
 public:
  explicit NetworkWatch(World& world);
  ~NetworkWatch() override;
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

  static constexpr double kInterval = 3.0;
  // Starts following `source` (reads it at once).
  void start(InterfaceSource source = system_interfaces, double interval = kInterval);
  void sample_now();
  bool watching() const { return static_cast<bool>(source_); }
  void run(FramePhase phase, double dt) override;

 private:
  World& world_;
  InterfaceSource source_;
  double interval_ = kInterval;
  double next_sample_ = 0;
};

}  // namespace bh::engine
