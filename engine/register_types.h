#pragma once
// The engine's component types, registered for content by subsystem. Content names each type by
// its class name; field names are listed in content/FORMAT.md.
#include "engine/content/assets.h"
#include "platform/Registry.h"

namespace bh::engine {

// Canvas, UIRect, Image, Text, Button, Slider, MoveStick, LookArea, Camera, TargetIndicator,
// AudioSource, ParticleSystem, Animator, and their enumerations.
void register_surface_types(TypeRegistry& types);
// The loader of animator controller files (*.anim.json) that Animator's "controller" names.
void register_surface_assets(AssetCache& assets);

// BoxCollider, SphereCollider, CapsuleCollider, Rigidbody, CharacterController,
// FirstPersonController.
void register_physics_types(TypeRegistry& types);

}  // namespace bh::engine
