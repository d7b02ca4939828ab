/*
 * Samples the system's network interfaces, reduces them to one reachability value and stores it in
 * the world's device state. The watch registers with the world as an input-phase system and does
 * nothing until start() gives it a source; from then on it samples whenever the interval has
 * passed.
 */
#include "engine/core/network_watch.h"

#include <ifaddrs.h>
#include <net/if.h>

#include "engine/core/log.h"

namespace bh::engine {

namespace {
const char* reachability_name(app::Reachability r) {
  switch (r) {
    case app::Reachability::not_reachable: return "not reachable";
    case app::Reachability::carrier_data: return "carrier data";
    case app::Reachability::local_area_network: return "local area network";
  }
  return "?";
}
}  // namespace

std::vector<NetworkInterface> system_interfaces() {
  std::vector<NetworkInterface> out;
  ifaddrs* list = nullptr;
  // A failed query gives an empty list, which reachability_of reads as not reachable.
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // Entries come one per address, so an interface can appear several times; that does no harm,
    // since one match is enough.
    if (!a->ifa_addr) continue;
    out.push_back({a->ifa_name ? a->ifa_name : "", (a->ifa_flags & IFF_UP) != 0, (a->ifa_flags & IFF_RUNNING) != 0,
                   (a->ifa_flags & IFF_LOOPBACK) != 0});
  }
  freeifaddrs(list);
  return out;
}

app::Reachability reachability_of(const std::vector<NetworkInterface>& interfaces) {
  for (const NetworkInterface& i : interfaces)
    if (i.up && i.running && !i.loopback) return app::Reachability::local_area_network;
  return app::Reachability::not_reachable;
}

app::Reachability system_reachability() { return reachability_of(system_interfaces()); }

NetworkWatch::NetworkWatch(World& world) : world_(world) { world_.add_system(FramePhase::input, this); }

// Uses the world, which therefore has to outlive the watch.
NetworkWatch::~NetworkWatch() { world_.remove_system(this); }

void NetworkWatch::start(InterfaceSource source, double interval) {
  source_ = std::move(source);
  interval_ = interval;
  sample_now();
}

void NetworkWatch::sample_now() {
  if (!source_) return;
  const app::Reachability now = reachability_of(source_());
  app::Reachability& device = world_.device().reachability;
  if (now != device) write_log(LogLevel::info, std::string("internet reachability: ") + reachability_name(now));
  device = now;
  // Counted from this sample, not from the old deadline: a sample asked for at 10 s with an
  // interval of 3 moves the next one to 13 s.
  next_sample_ = world_.unscaled_now() + interval_;
}

void NetworkWatch::run(FramePhase, double) {
  if (source_ && world_.unscaled_now() >= next_sample_) sample_now();
}

}  // namespace bh::engine
