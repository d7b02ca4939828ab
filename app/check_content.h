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
// Rules beyond the loader's, for what the game's mechanics do on the level index alone:
// - every waypoint of a route lies inside a route trigger volume (a trigger BoxCollider with
//   IsCharacterEnter) on "Ignore Raycast", and no level root (a level's start) lies inside one;
// - every object tagged "puppy", "target", "key", "PC", "E-box", "puppy2" or "mirror" and every
//   world copy of an item (an idFinder not on the player) lies under a level root;
// - every DoorOpen lies under one and the same level root, and the door-open button calls one;
// - levelmanger.levels[2] does not have exactly 3 children;
// - the held copies, the hose and the weapons carry no collider off "Ignore Raycast";
// - doorClose, frieController and electricbox have a trigger collider on "Ignore Raycast", and a
//   frieController's parent carries a ParticleSystemMultiplier;
// - a fire outlives 9 s of continuous spraying (its fire zone's completion), and is by then under
//   a fifth of its size after its start hook;
// - pickupINScene[k] carries idFinder id k, and every item id has a held copy;
// - an enemy with a collider has a Rigidbody (else it never meets static triggers);
// - every route segment the route rules produce (entry i to i + 1, the jump from entry 4 to 7 up to
//   length - 8, the wrap from the last entry to 1, the start to entry 0), walked over the
//   navigation mesh from where the enemy entered the previous trigger, enters no route trigger
//   before its target's and none with a collider whose tag moves the other route; and it has a way
//   in every door state a level can bring about (a doorClose shuts door2 and its DoorOpen's door,
//   opens basmentdoor1 when marked 10 and basmentdoor where item 6 lies; a DoorOpen opens its
//   door), with that level's own obstacles standing.
// A folder without scenes is a fault too (the loader refuses it).
struct ContentCounts {
  size_t scenes = 0, prefabs = 0, objects = 0;  // what was checked (objects: of every scene as built)
};
std::vector<std::string> check_content(const std::filesystem::path& dir, const TypeRegistry& types, engine::AssetCache& assets,
                                       ContentCounts* counts = nullptr);
// The check's last line: "content check: 4 scenes, 10 prefabs, 5321 objects checked, 0 faults".
std::string check_summary(const ContentCounts& counts, size_t faults);

}  // namespace bh::app
