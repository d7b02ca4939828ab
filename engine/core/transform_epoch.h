#pragma once
// A counter that moves on every transform change anywhere. Subsystems that mirror transforms
// (physics) compare it with the value of their last sync and skip the scan when nothing moved.
#include <cstdint>

namespace bh::engine {
uint64_t transform_epoch();
}
