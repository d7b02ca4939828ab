#pragma once
// Cameras and the off-screen target indicator.
//
// A camera sees from its object's world position along its forward direction (+Z; +Y up), with a
// perspective of `field_of_view` over the screen's height. The main camera is the one the window
// draws and the game converts points with: the active and enabled camera with the highest
// priority, the earlier in hierarchy order on a tie.
//
// Screen points are pixels, origin bottom-left; viewport points are fractions 0..1 of the screen,
// origin bottom-left. In both, z is the distance in front of the camera along its forward.
#include <string>

#include "platform/Component.h"
#include "platform/Math.h"

namespace bh {

struct CameraRay {
  Vec3 origin;
  Vec3 direction;  // unit length
};

class Camera : public Component {
 public:
  float field_of_view = 60;  // vertical, degrees
  float near_clip = 0.3f;    // metres
  float far_clip = 1000;
  float priority = 0;        // the highest active one is the main camera

  Vec3 position() const;
  Quat rotation() const;
  Vec3 forward() const;
  float aspect() const;  // screen width / height

  Vec3 screen_to_viewport_point(Vec3 screen) const;
  Vec3 viewport_to_screen_point(Vec3 viewport) const;
  // A point behind the camera gets a negative z (and x, y mirrored through the centre).
  Vec3 world_to_viewport_point(Vec3 world) const;
  Vec3 world_to_screen_point(Vec3 world) const;
  // The ray from the camera through a screen point.
  CameraRay screen_point_to_ray(Vec2 screen) const;

  void on_enable() override;
  void on_disable() override;
};

// The main camera, or nullptr when no camera is active and enabled.
Camera* main_camera();

// While enabled on an object, the window points the player at that object: at the object when it
// is on screen, otherwise at the screen's edge in its direction. It starts disabled: the game
// enables it when the object becomes the player's goal.
class TargetIndicator : public Component {
 public:
  TargetIndicator() { set_enabled(false); }

  std::string picture;   // the arrow's picture path; empty draws the default arrow
  Color color;
  float edge_margin = 48;  // pixels kept between an edge-clamped indicator and the screen's edge

  struct Placement {
    Vec2 point;             // screen pixels
    float angle = 0;        // radians from +X towards +Y: the direction to the target
    bool on_screen = false;  // the target itself is in view
  };
  // Where the indicator goes for `camera` on the current screen.
  Placement placement(const Camera& camera) const;

  void on_enable() override;
  void on_disable() override;
};

}  // namespace bh
