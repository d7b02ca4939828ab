#pragma once
// barkhaus --check-content: every authoring fault the loader and the game's rules can find.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/content/assets.h"
#include "platform/Registry.h"

namespace bh::app {

// Loads the content under `dir` through the normal loader, then builds each scene into a scratch
// world and applies the rules below to what was built. One line per fault; empty when clean.
// Rules beyond the loader's: every waypoint of a route lies inside a route trigger volume (a
// trigger BoxCollider with IsCharacterEnter) on "Ignore Raycast", every object tagged "puppy",
// "target" or "key" and every world copy of an item (an idFinder not on the player) lies under a
// level root, and an enemy with a collider has a Rigidbody (else it never meets static triggers).
std::vector<std::string> check_content(const std::filesystem::path& dir, const TypeRegistry& types, engine::AssetCache& assets);

}  // namespace bh::app
