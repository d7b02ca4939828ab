#pragma once
// The network side of the simulated ad network, on a thread of its own, the way a phone's ad SDK
// answers from its own threads.
//
// Why it is still deterministic: the worker never looks at a clock. The main thread stamps every
// command with its unscaled time and, once a frame, posts "the time is now T" and waits until the
// worker has worked through every message up to it. Events are made only while the worker handles
// such a message: the timers due by T, in order of due time and then of scheduling. So what the
// main thread gets back depends only on the messages it sent, never on thread timing, and chance
// draws come from a seeded source used in message order.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/adnet/ad_config.h"
#include "platform/Ads.h"

namespace bh::engine::adnet {

enum class AdKind { banner, interstitial, rewarded };

struct Command {
  enum class Type { configure, initialize, load, show, click, close, destroy, advance };
  Type type = Type::advance;
  double time = 0;      // unscaled seconds of the runtime
  uint64_t object = 0;  // the SDK object, or the initialisation call's number
  AdKind kind = AdKind::banner;
  std::string ad_unit_id;
  bool offline = false;   // the device had no connection when the load was asked for
  uint64_t sequence = 0;  // of an advance
  std::shared_ptr<const Config> config;
};

struct Event {
  enum class Type { initialized, loaded, failed_to_load, opening, closed, failed_to_show, paid, earned_reward };
  Type type = Type::loaded;
  uint64_t object = 0;
  AdKind kind = AdKind::banner;
  std::string ad_unit_id;
  double time = 0;  // when it was due
  ads::LoadAdError load_error;
  ads::AdError ad_error;
  ads::Reward reward;
  ads::AdValue value;
  ads::InitializationStatus::Map adapters;
};

class AdServer {
 public:
  AdServer();
  ~AdServer();
  AdServer(const AdServer&) = delete;
  AdServer& operator=(const AdServer&) = delete;

  void post(Command c);
  // Posts "the time is now `now`", waits until the worker has handled it, and returns the events
  // made since the previous call, in order.
  std::vector<Event> advance(double now);
  std::thread::id worker_id() const { return thread_.get_id(); }

 private:
  enum class TimerTag { load, presentation, initialization };
  struct Timer {
    double due;
    uint64_t order;
    TimerTag tag;
    Event event;
  };

  void loop();
  void handle(const Command& c);
  void schedule(double due, TimerTag tag, Event e);
  void cancel(uint64_t object, TimerTag tag, double after = -1);
  void fire_due(double now, std::vector<Event>& out);
  double earliest_due() const;
  LoadOutcome next_load_outcome(const std::string& id);
  ShowOutcome next_show_outcome(const std::string& id);
  void present(const Command& c);

  // Shared with the main thread, under m_.
  std::mutex m_;
  std::condition_variable wake_, done_;
  std::deque<Command> inbox_;
  std::vector<Event> outbox_;
  uint64_t posted_ = 0;  // advances posted (main thread only)
  uint64_t handled_ = 0;
  // Every command posted and handled, and the earliest timer the worker holds: while the worker has
  // handled all and nothing is due by T, "the time is now T" would make nothing, so it is not sent.
  uint64_t commands_posted_ = 0, commands_handled_ = 0;
  double next_due_ = 0;
  bool stop_ = false;

  // The worker's own.
  std::shared_ptr<const Config> config_;
  std::mt19937_64 rng_;
  std::vector<Timer> timers_;
  uint64_t order_ = 0;
  uint64_t responses_ = 0;
  std::map<std::string, size_t, std::less<>> loads_done_, shows_done_;
  std::set<uint64_t> presenting_;

  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace bh::engine::adnet
