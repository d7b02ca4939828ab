#pragma once
// Drives the UI like a finger, for tests and the autoplay tour: each call queues pointer events
// and steps the world, so they go through the same input phase as the window's.
#include "engine/core/world.h"
#include "platform/UI.h"

namespace bh::engine::pointer {

// The centre of an object's rectangle under its canvas, in screen pixels.
Vec2 centre_of(const GameObject& widget);
// Down and up at p within one frame, then that frame.
void tap(World& world, Vec2 p, int id = 0);
void tap(World& world, const GameObject& widget, int id = 0);
// Down at `from` (one frame), then `frames` frames moving in equal steps to `to`, then up at `to`
// (one more frame) unless `release` is false.
void drag(World& world, Vec2 from, Vec2 to, int frames, int id = 0, bool release = true);

}  // namespace bh::engine::pointer
