#pragma once
// A list of bound calls, such as a button's press handlers wired in content. Each call holds a weak
// handle to its target and does nothing once the target is gone.
#include <functional>
#include <utility>
#include <vector>

namespace bh {

class Actions {
 public:
  using Call = std::function<void()>;
  void add(Call c) { calls_.push_back(std::move(c)); }
  void invoke() const {
    auto calls = calls_;  // a handler may rewire the list
    for (auto& c : calls) c();
  }
  size_t size() const { return calls_.size(); }
  bool empty() const { return calls_.empty(); }
  void clear() { calls_.clear(); }

 private:
  std::vector<Call> calls_;
};

}  // namespace bh
