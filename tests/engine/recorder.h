/*
 * Lets a test observe the order in which the engine runs component hooks. Recorders given the same
 * journal append to one list, so the order across objects can be compared as a whole, and optional
 * callbacks let a test act from inside a hook.
 */
#pragma once
// A component that records its hooks as "name.hook" into a shared journal.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/world.h"

namespace bh::test {

using Journal = std::vector<std::string>;

class Recorder : public Component {
 public:
  Recorder(Journal* journal, std::string name) : journal_(journal), name_(std::move(name)) {}

  std::function<void(Recorder&)> on_create_do, on_enable_do, on_start_do, on_tick_do;
  int ticks = 0;

  void on_create() override { note("create", on_create_do); }
  void on_enable() override { note("enable", on_enable_do); }
  void on_start() override { note("start", on_start_do); }
  void on_tick() override {
    ++ticks;
    note("tick", on_tick_do);
  }
  void on_disable() override { note("disable", nullptr); }
  void on_destroy() override { note("destroy", nullptr); }

 private:
  // The entry goes in before the callback runs, so hooks set off by the callback are journaled
  // after it.
  void note(const char* hook, const std::function<void(Recorder&)>& then) {
    journal_->push_back(name_ + "." + hook);
    if (then) then(*this);
  }
  // Not owned. It must outlive the component, whose destroy hook still writes to it.
  Journal* journal_;
  std::string name_;
};

// Journal entries that mention `hook`, in order.
inline Journal only(const Journal& j, const std::string& hook) {
  Journal out;
  for (auto& e : j)
    if (e.ends_with("." + hook)) out.push_back(e);
  return out;
}

}  // namespace bh::test
