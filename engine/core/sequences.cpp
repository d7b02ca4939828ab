/*
 * Suspending a sequence hands its pooled state to the running World, which resumes it later.
 */
#include "engine/core/world.h"

namespace bh {

void WaitSeconds::await_suspend(Sequence::Handle h) const {
  World::current()->schedule_wait(h.promise().state, seconds);
}

void NextFrame::await_suspend(Sequence::Handle h) const {
  World::current()->schedule_next_frame(h.promise().state);
}

}  // namespace bh
