/*
 * Counts steps of contact with the player and starts a chain of two sequences at one exact count.
 * The first swaps the gameplay object for a celebration and starts the second, which brings the
 * panel and stops game time.
 */
#include "game/mechanics/activeotherdog.h"

#include <optional>
#include <string>

#include "game/mechanics/object_pickup.h"
#include "game/mechanics/scene_access.h"
#include "platform/Engine.h"
#include "platform/Physics.h"

namespace bh {

using namespace mechanics;

void activeotherdog::on_collision_stay(Collider& other) {
  if (!other.game_object().get_component<object_pickup>()) return;
  log::line(std::to_string(counter));
  ++counter;
  // Equality makes the swap start once: from 0, the twentieth step gives 20 and later steps go
  // past it. A counter authored at 20 or more skips the swap.
  if (counter == kSwapStep) {
    hide(dog);
    start_sequence(changeDog());
  }
}

Sequence activeotherdog::changeDog() {
  co_await wait_seconds(3);
  if (GameManager* gm = director()) {
    hide(gm->gameplay);
    show(entry(gm->dance, 7));
  }
  start_sequence(stayDog());
}

Sequence activeotherdog::stayDog() {
  co_await wait_seconds(3);
  if (GameManager* gm = director()) show(gm->LevelCom_Panel);
  time::set_scale(0);  // the panel's buttons set it back to 1
}

void activeotherdog::describe(Fields<activeotherdog>& f) {
  f("dog", &activeotherdog::dog);
  // Hiding the dog would end the swap's own sequences, and the level would never complete.
  f.check([](const activeotherdog& a) -> std::optional<FieldProblem> {
    // An unset dog matches nothing here, because `o` is not null inside the loop.
    for (const GameObject* o = &a.game_object(); o; o = o->parent())
      if (a.dog.get() == o)
        return FieldProblem{"dog", "is \"" + o->path() + "\", " +
                                       (o == &a.game_object() ? "the dog swap's own object" : "above the dog swap") +
                                       ": hiding the dog would end the swap before the level completes"};
    return std::nullopt;
  });
  f.optional("counter", &activeotherdog::counter);
}

}  // namespace bh
