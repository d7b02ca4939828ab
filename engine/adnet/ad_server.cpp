/*
 * Plays the network on a worker thread, but by the caller's clock: nothing fires until advance()
 * passes a time. Commands are handled in the order posted and become timers, and an advance queued
 * behind them collects those due as events. The lock covers the inbox, the outbox, the counters
 * and next_due_; timers, config, chance draws and the set of ads on screen belong to the worker
 * alone once it runs, so they need none.
 */
#include "engine/adnet/ad_server.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace bh::engine::adnet {

namespace {
constexpr const char* kDomain = "com.barkhaus.adnet";
// Frame times add up 1/60 s steps; a timer due "at" a frame must not slip to the next one.
constexpr double kTimeEpsilon = 1e-9;

// A fill has no error and yields an empty one; handle() asks only for failed loads.
ads::AdError load_error_for(LoadOutcome o) {
  switch (o) {
    case LoadOutcome::no_fill:
      return {ads::AdError::kNoFill, "No fill.", kDomain};
    case LoadOutcome::network_error:
      return {ads::AdError::kNetworkError, "Network error.", kDomain};
    case LoadOutcome::internal_error:
      return {ads::AdError::kInternalError, "Internal error.", kDomain};
    case LoadOutcome::fill:
      break;
  }
  return {};
}
}  // namespace

// Members are built in the order they are declared, so config_ must come before rng_, and thread_
// after everything loop() uses.
AdServer::AdServer() : config_(std::make_shared<Config>()), rng_(config_->seed), thread_([this] { loop(); }) {}

AdServer::~AdServer() {
  {
    std::lock_guard lock(m_);
    // Set under the lock, or the worker could test it, miss the notification and sleep for good.
    // Commands still queued are dropped.
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void AdServer::post(Command c) {
  {
    std::lock_guard lock(m_);
    // Counted together with the push, so equal counters mean that no command is queued or in work.
    ++commands_posted_;
    inbox_.push_back(std::move(c));
  }
  wake_.notify_one();
}

std::vector<Event> AdServer::advance(double now) {
  {
    // Most frames: the worker is idle with no timer due, so the answer is known without a round trip.
    std::lock_guard lock(m_);
    // With the next timer due at 5.0, a call at 4.98 returns here, and one at 5.0 makes the round
    // trip.
    if (commands_handled_ == commands_posted_ && now + kTimeEpsilon < next_due_) return std::exchange(outbox_, {});
  }
  Command c;
  c.type = Command::Type::advance;
  c.time = now;
  c.sequence = ++posted_;
  const uint64_t seq = c.sequence;
  post(std::move(c));
  std::unique_lock lock(m_);
  // Waits for this advance's own number, by which time every command posted before it has been
  // handled too.
  done_.wait(lock, [&] { return handled_ >= seq; });
  return std::exchange(outbox_, {});
}

void AdServer::loop() {
  for (;;) {
    Command c;
    {
      std::unique_lock lock(m_);
      wake_.wait(lock, [&] { return stop_ || !inbox_.empty(); });
      if (stop_) return;
      c = std::move(inbox_.front());
      inbox_.pop_front();
    }
    if (c.type != Command::Type::advance) {
      handle(c);
      // Count and due time are published under one lock; otherwise advance() could see an idle
      // worker with an old due time and skip a timer.
      const double due = earliest_due();
      std::lock_guard lock(m_);
      ++commands_handled_;
      next_due_ = due;
      continue;
    }
    std::vector<Event> made;
    fire_due(c.time, made);
    const double due = earliest_due();
    {
      std::lock_guard lock(m_);
      outbox_.insert(outbox_.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
      handled_ = c.sequence;
      ++commands_handled_;
      next_due_ = due;
    }
    done_.notify_all();
  }
}

double AdServer::earliest_due() const {
  // Infinity when nothing is pending, so an idle server always takes the short way in advance().
  double due = std::numeric_limits<double>::infinity();
  for (const Timer& t : timers_) due = std::min(due, t.due);
  return due;
}

void AdServer::schedule(double due, TimerTag tag, Event e) {
  // Events carry the time they were due, not that of the frame that collected them. The order
  // number settles ties, so timers due together fire as scheduled.
  e.time = due;
  timers_.push_back({due, order_++, tag, std::move(e)});
}

// Timers due exactly at `after` stay. For an ad opened at 0 and closed at 4, a reward due at 3 is
// kept and the automatic close at 5 goes.
void AdServer::cancel(uint64_t object, TimerTag tag, double after) {
  std::erase_if(timers_, [&](const Timer& t) { return t.event.object == object && t.tag == tag && t.due > after; });
}

// Takes the earliest timer one at a time, because a close changes what later ones may do: with a
// close at 5 and a reward at 7, a frame at 8 fires the close and drops the reward.
void AdServer::fire_due(double now, std::vector<Event>& out) {
  for (;;) {
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
      if (it->due <= now + kTimeEpsilon &&
          (next == timers_.end() || std::tie(it->due, it->order) < std::tie(next->due, next->order)))
        next = it;
    if (next == timers_.end()) return;
    Timer t = std::move(*next);
    timers_.erase(next);
    if (t.event.type == Event::Type::closed || t.event.type == Event::Type::earned_reward) {
      // A reward or close of an ad the user has already closed is void.
      if (!presenting_.contains(t.event.object)) continue;
      // From here on another full-screen ad can be shown; a second close of the same ad is dropped
      // above.
      if (t.event.type == Event::Type::closed) presenting_.erase(t.event.object);
    }
    out.push_back(std::move(t.event));
  }
}

LoadOutcome AdServer::next_load_outcome(const std::string& id) {
  const UnitConfig& u = config_->unit(id);
  // A unit seen for the first time starts at 0. With loads {no_fill, fill} and a fill rate of 0,
  // the answers are no fill, fill, then no fill from there on.
  size_t& done = loads_done_[id];
  if (done < u.loads.size()) return u.loads[done++];
  ++done;
  // The draw is below 1, so a rate of 1 always fills and 0 never does. All units share the
  // generator, so one unit's loads shift the draws of the others.
  const double draw = std::uniform_real_distribution<double>(0.0, 1.0)(rng_);
  return draw < u.fill_rate ? LoadOutcome::fill : LoadOutcome::no_fill;
}

ShowOutcome AdServer::next_show_outcome(const std::string& id) {
  const UnitConfig& u = config_->unit(id);
  size_t& done = shows_done_[id];
  return done < u.shows.size() ? u.shows[done++] : ShowOutcome::show;
}

void AdServer::present(const Command& c) {
  // Marked before the opening event fires, so a second show in the same frame is already refused.
  presenting_.insert(c.object);
  Event e;
  e.object = c.object;
  e.kind = c.kind;
  e.ad_unit_id = c.ad_unit_id;
  e.type = Event::Type::opening;
  schedule(c.time, TimerTag::presentation, e);
  // A clicked banner's landing page earns nothing here; its view gets only opening and closed.
  if (c.kind != AdKind::banner) {
    e.type = Event::Type::paid;
    e.value = {ads::AdValue::Precision::estimated, c.kind == AdKind::rewarded ? 12000 : 8000, "USD"};
    schedule(c.time, TimerTag::presentation, e);
  }
  if (c.kind == AdKind::rewarded) {
    e.type = Event::Type::earned_reward;
    e.reward = config_->reward;
    // With the default settings, a rewarded ad shown at 10 opens and pays at 10, rewards at 13 and
    // closes at 15.
    schedule(c.time + config_->reward_after, TimerTag::presentation, e);
  }
  if (config_->close_after) {
    e.type = Event::Type::closed;
    schedule(c.time + *config_->close_after, TimerTag::presentation, e);
  }
}

void AdServer::handle(const Command& c) {
  switch (c.type) {
    case Command::Type::configure:
      config_ = c.config;
      // Reseeding and restarting the scripts makes equal settings replay equal outcomes. Timers
      // already set keep running.
      rng_.seed(config_->seed);
      loads_done_.clear();
      shows_done_.clear();
      return;
    case Command::Type::initialize: {
      if (!config_->initialize_after) return;  // never completes
      Event e;
      e.type = Event::Type::initialized;
      e.object = c.object;
      e.kind = c.kind;
      e.ad_unit_id = c.ad_unit_id;
      const int latency_ms = static_cast<int>(std::lround(*config_->initialize_after * 1000));
      for (auto& a : config_->adapters)
        e.adapters.emplace_back(
            a.name, ads::AdapterStatus{a.ready ? ads::InitializationState::ready : ads::InitializationState::not_ready,
                                       a.description, latency_ms});
      schedule(c.time + *config_->initialize_after, TimerTag::initialization, std::move(e));
      return;
    }
    case Command::Type::load: {
      cancel(c.object, TimerTag::load);  // a newer load replaces one in flight
      // An offline load uses up neither a scripted outcome nor a chance draw.
      const LoadOutcome o = c.offline ? LoadOutcome::network_error : next_load_outcome(c.ad_unit_id);
      const double due = c.time + config_->unit(c.ad_unit_id).load_latency;
      const std::string response = "adnet-" + std::to_string(++responses_);
      Event e;
      e.object = c.object;
      e.kind = c.kind;
      e.ad_unit_id = c.ad_unit_id;
      if (o == LoadOutcome::fill) {
        e.type = Event::Type::loaded;
        schedule(due, TimerTag::load, e);
        if (c.kind == AdKind::banner) {  // a banner's impression counts once it has loaded
          e.type = Event::Type::paid;
          e.value = {ads::AdValue::Precision::estimated, 1500, "USD"};
          // Due together with loaded but scheduled after it, so the game hears of the ad before
          // its value.
          schedule(due, TimerTag::load, e);
        }
      } else {
        e.type = Event::Type::failed_to_load;
        e.load_error = ads::LoadAdError(load_error_for(o),
                                        ads::ResponseInfo(o == LoadOutcome::network_error ? "" : response,
                                                          o == LoadOutcome::network_error ? "" : "adnet.direct"));
        schedule(due, TimerTag::load, std::move(e));
      }
      return;
    }
    case Command::Type::show: {
      // Taken before the screen is checked, so a show refused because another ad is up still uses
      // up its scripted outcome.
      ShowOutcome o = next_show_outcome(c.ad_unit_id);
      if (o == ShowOutcome::show && presenting_.empty()) {
        present(c);
        return;
      }
      Event e;
      e.type = Event::Type::failed_to_show;
      e.object = c.object;
      e.kind = c.kind;
      e.ad_unit_id = c.ad_unit_id;
      e.ad_error = presenting_.empty()
                       ? ads::AdError(ads::AdError::kInternalError, "The ad could not be shown.", kDomain)
                       : ads::AdError(ads::AdError::kInternalError, "Another full-screen ad is showing.", kDomain);
      schedule(c.time, TimerTag::presentation, std::move(e));
      return;
    }
    case Command::Type::click:
      // While an ad is up the click is dropped without any event.
      if (presenting_.empty()) present(c);
      return;
    case Command::Type::close: {
      // The ad may have closed itself before the tap's command got here; then there is nothing
      // left to close.
      if (!presenting_.contains(c.object)) return;
      cancel(c.object, TimerTag::presentation, c.time);  // what was due by the tap still happens
      Event e;
      e.type = Event::Type::closed;
      e.object = c.object;
      e.kind = c.kind;
      e.ad_unit_id = c.ad_unit_id;
      schedule(c.time, TimerTag::presentation, std::move(e));
      return;
    }
    case Command::Type::destroy:
      // An ad on screen stays until the user closes it; only its pending load goes.
      cancel(c.object, TimerTag::load);
      return;
    // Not reached from loop(), which handles advance itself.
    case Command::Type::advance:
      return;
  }
}

}  // namespace bh::engine::adnet
