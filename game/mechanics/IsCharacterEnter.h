#pragma once
// A route trigger on the enemies' routes: each time an enemy walks into it, that route's enemy is
// sent on to its next waypoint, with one random jump on the house route. The walking itself is the
// enemy's navigation agent's; only its target is set here.
#include "platform/Component.h"
#include "platform/Registry.h"

namespace bh {

class GameManager;

class IsCharacterEnter : public Component {
 public:
  // The house route needs this many waypoints for its random jump, the basement route two.
  static constexpr int kMinHouseRoute = 15;
  static constexpr int kMinBasementRoute = 2;

  void on_start() override;
  void on_trigger_enter(Collider& other) override;
  void on_trigger_stay(Collider& other) override;

  void unique_Random_number();   // advances the house route
  void unique_Random_number1();  // advances the basement route

  static void describe(Fields<IsCharacterEnter>& f);

 private:
  void house_entry(GameManager& gm);
  void basement_entry(GameManager& gm);
};

}  // namespace bh
