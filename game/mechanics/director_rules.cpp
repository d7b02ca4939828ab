/*
 * Compares the lengths of the director's two routes with what the route components found in the
 * scene need, and reports the first shortfall. The house route is judged first, so when both are
 * too short the report names that one. With neither triggers nor watchers, routes of any length
 * pass.
 */
#include "game/mechanics/director_rules.h"

#include <string>

#include "game/level/GameManager.h"
#include "game/mechanics/CatchThePlayer.h"
#include "game/mechanics/IsCharacterEnter.h"
#include "platform/Engine.h"

namespace bh {

namespace {
std::string where(const Component& c, const char* type) {
  return type + std::string(" on \"") + c.game_object().path() + "\"";
}
std::string waypoints(int n) { return std::to_string(n) + (n == 1 ? " waypoint" : " waypoints"); }
}  // namespace

std::optional<FieldProblem> check_routes(const GameManager& gm) {
  const auto triggers = scenes::find_all<IsCharacterEnter>(true);
  const auto watchers = scenes::find_all<CatchThePlayer>(true);
  // With 15 waypoints the jump's range is [6, 7), so it draws 6 and the enemy goes on to waypoint
  // 7.
  const int house = static_cast<int>(gm.waypoints.size());
  const int basement = static_cast<int>(gm.waypointsofbasement.size());
  // The house route's random jump draws from [6, length - 8), empty below 15 waypoints.
  if (house < IsCharacterEnter::kMinHouseRoute && (!triggers.empty() || !watchers.empty())) {
    // The condition above guarantees a watcher when there is no trigger, so front() has an element
    // either way.
    const std::string user = triggers.empty() ? where(*watchers.front(), "the chase watcher CatchThePlayer")
                                              : where(*triggers.front(), "the route trigger IsCharacterEnter");
    return FieldProblem{"waypoints", "the house route has " + waypoints(house) + ", but " + user +
                                         " needs at least " + std::to_string(IsCharacterEnter::kMinHouseRoute)};
  }
  if (basement < IsCharacterEnter::kMinBasementRoute && !triggers.empty())
    return FieldProblem{"waypointsofbasement", "the basement route has " + waypoints(basement) + ", but " +
                                                   where(*triggers.front(), "the route trigger IsCharacterEnter") +
                                                   " needs at least " +
                                                   std::to_string(IsCharacterEnter::kMinBasementRoute)};
  return std::nullopt;
}

}  // namespace bh
