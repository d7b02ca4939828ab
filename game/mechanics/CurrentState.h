#pragma once
#include <cstdint>

namespace bh {

// The chase watcher's state.
enum class CurrentState : int32_t { walkNormaly = 0, ChasePlayer = 1 };

}  // namespace bh
