#pragma once
// What the mechanics need of the level director's content, checked when content is loaded: the
// enemies' routes must be long enough wherever route triggers or chase watchers walk them.
#include <optional>

#include "platform/Registry.h"

namespace bh {

class GameManager;

std::optional<FieldProblem> check_routes(const GameManager& gm);

}  // namespace bh
