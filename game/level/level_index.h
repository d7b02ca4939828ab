#pragma once
// The stored level index and the per-level arrays it selects. A stored index can be anything a
// device ever wrote, so every reader checks it before it indexes an array.
#include <climits>
#include <cstddef>
#include <vector>

#include "platform/Engine.h"

namespace bh::level {

inline constexpr int kLevelCount = 13;  // indices 0 to 12

inline bool is_level(int index) { return index >= 0 && index < kLevelCount; }

// Stored "activelevel" (0 when missing).
inline int stored_active_level() { return settings::get_int("activelevel", 0); }

// The level after `index`, saturating instead of overflowing.
inline int next_level(int index) { return index < INT_MAX ? index + 1 : INT_MAX; }

// Entry `index` of a per-level array, or a default value when there is none.
template <class T>
T entry(const std::vector<T>& v, int index) {
  return index >= 0 && static_cast<size_t>(index) < v.size() ? v[static_cast<size_t>(index)] : T{};
}

}  // namespace bh::level
