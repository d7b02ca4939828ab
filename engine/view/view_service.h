#pragma once
// The cameras and target indicators that are active and enabled, for main_camera() and the window.
#include <vector>

#include "platform/Camera.h"

namespace bh {
class World;
}

namespace bh::engine {

class ViewService {
 public:
  explicit ViewService(World&) {}

  // Active and enabled cameras, in the order they were enabled.
  const std::vector<Camera*>& cameras() const { return cameras_; }
  // The highest priority among them, the earlier in hierarchy order on a tie.
  Camera* main_camera() const;
  // Active and enabled target indicators, in the order they were enabled.
  const std::vector<TargetIndicator*>& indicators() const { return indicators_; }

  void add(Camera& c) { cameras_.push_back(&c); }
  void remove(Camera& c) { std::erase(cameras_, &c); }
  void add(TargetIndicator& t) { indicators_.push_back(&t); }
  void remove(TargetIndicator& t) { std::erase(indicators_, &t); }

 private:
  std::vector<Camera*> cameras_;
  std::vector<TargetIndicator*> indicators_;
};

}  // namespace bh::engine
