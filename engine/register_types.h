#pragma once
// The engine's component types, registered for content by subsystem. Content names each type by
// its class name; field names are listed in content/FORMAT.md.
#include <string>
#include <string_view>

#include "engine/content/assets.h"
#include "platform/Registry.h"

namespace bh::engine {

// Canvas, UIRect, Image, Text, Button, Slider, MoveStick, LookArea, Camera, TargetIndicator,
// AudioSource, ParticleSystem, Animator, and their enumerations.
void register_surface_types(TypeRegistry& types);
// The loaders of animator controller files (*.anim.json), which Animator's "controller" names, and
// of sounds, whose length a WAV file's header gives (SoundFile).
void register_surface_assets(AssetCache& assets);

// A sound of content with its length in seconds when its file says (a WAV file), else 0.
class SoundFile : public Sound {
 public:
  SoundFile(std::string path, double seconds) : Sound(std::move(path)), seconds_(seconds) {}
  double seconds() const { return seconds_; }

 private:
  double seconds_;
};

// The length of a WAV file's audio in seconds, 0 when `bytes` is no WAV file this reads (PCM or
// float, any channels and rate).
double wav_seconds(std::string_view bytes);

// BoxCollider, SphereCollider, CapsuleCollider, Rigidbody, CharacterController,
// FirstPersonController.
void register_physics_types(TypeRegistry& types);
// NavAgent, NavStatic, NavObstacle.
void register_navigation_types(TypeRegistry& types);
// MeshRenderer (a built-in "shape" or a "meshFile"; "color", "picture", "unlit"), Light.
void register_render_types(TypeRegistry& types);

}  // namespace bh::engine
