// The platform's component classes stay free of the registry: each is registered through a final
// subclass that only describes the base's public fields, so "path#Button" and Ref<Button> fields
// find it as the Button it is. Fields behind setters are applied when the component is created.
#include "engine/types/engine_types.h"

#include "platform/Audio.h"
#include "platform/Camera.h"
#include "platform/Character.h"
#include "platform/Particles.h"
#include "platform/Physics.h"
#include "platform/UI.h"

namespace bh::engine {

namespace {

// The member pointers name Canvas, not CanvasType, so a loaded value lands in the very fields that
// Canvas::scale_factor and UiService::layout read. scale_mode is not described, so content cannot
// choose it through this list.
struct CanvasType final : Canvas {
  static void describe(Fields<CanvasType>& f) {
    f.optional("reference_resolution", &Canvas::reference_resolution);
    // Clamped to 0..1 when used: 0 scales by width alone, 1 by height alone, and values between
    // blend the two. Canvas::scale_factor ignores it in expand mode.
    f.optional("match_width_or_height", &Canvas::match_width_or_height);
    // Root canvases are laid out in ascending order and hit-tested from the last back, so with
    // orders 0 and 10 the canvas at 10 gets the pointer first.
    f.optional("sort_order", &Canvas::sort_order);
    // Takes effect when the device reports a safe area of positive size; otherwise the canvas
    // still covers the whole screen.
    f.optional("fit_safe_area", &Canvas::fit_safe_area);
  }
};

struct UIRectType final : UIRect {
  static void describe(Fields<UIRectType>& f) {
    // Anchors are fractions of the parent rectangle, while anchored_position and size_delta are
    // canvas units that UIRect::layout_in multiplies by the canvas scale. Equal anchors therefore
    // give a size that comes from size_delta alone.
    f.optional("anchor_min", &UIRect::anchor_min);
    f.optional("anchor_max", &UIRect::anchor_max);
    f.optional("pivot", &UIRect::pivot);
    f.optional("anchored_position", &UIRect::anchored_position);
    f.optional("size_delta", &UIRect::size_delta);
    // Makes a plain rectangle a hit target, so a press on it goes to the nearest widget on it or
    // its ancestors and not to what lies behind.
    f.optional("blocks_input", &UIRect::blocks_input);
  }
};

struct ImageType final : Image {
  static void describe(Fields<ImageType>& f) {
    f.optional("picture", &Image::picture);
    f.optional("color", &Image::color);
    // A picture that is a target passes its press up to the nearest widget among its ancestors,
    // which lets a child image serve as the face of a button.
    f.optional("raycast_target", &Image::raycast_target);
  }
};

struct TextType final : Text {
  static void describe(Fields<TextType>& f) {
    f.optional("text", &Text::text);
    f.optional("font_size", &Text::font_size);
    f.optional("color", &Text::color);
    f.optional("alignment", &Text::alignment);
    f.optional("raycast_target", &Text::raycast_target);
  }
};

struct ButtonType final : Button {
  static void describe(Fields<ButtonType>& f) {
    // A button with this off still catches the press, which then does nothing, so whatever lies
    // behind it is not pressed either.
    f.optional("interactable", &Button::interactable);
    f.optional("on_click", &Button::on_click);
  }
};

// The limits and value of a Slider change through setters that clamp and notify, so loaded numbers
// wait in the authored fields until on_create passes them on. Changing an authored field after
// that has no effect on the slider.
struct SliderType final : Slider {
  float authored_min = 0, authored_max = 1, authored_value = 0;
  void on_create() override {
    // Both limits must be set before the value, because set_value clamps to the limits in force.
    // With an authored range of 0 to 100 and a value of 50, setting the value first would clamp it
    // to whatever range the base starts with. A setter that changes the value also invokes
    // on_value_changed, so handlers can run during creation.
    set_min_value(authored_min);
    set_max_value(authored_max);
    set_value(authored_value);
  }
  static void describe(Fields<SliderType>& f) {
    f.optional("interactable", &Slider::interactable);
    f.optional("whole_numbers", &Slider::whole_numbers);
    f.optional("direction", &Slider::direction);
    f.optional("on_value_changed", &Slider::on_value_changed);
    // The last three names point at the authored copies in SliderType, not at Slider. Content
    // still writes min_value, max_value and value, and on_create carries them over.
    f.optional("min_value", &SliderType::authored_min);
    f.optional("max_value", &SliderType::authored_max);
    f.optional("value", &SliderType::authored_value);
  }
};

struct MoveStickType final : MoveStick {
  // In screen pixels, as pointer positions are: MoveStick::move_vector divides the drag by it
  // without applying the canvas scale, so a drag of this length gives full deflection.
  static void describe(Fields<MoveStickType>& f) { f.optional("radius", &MoveStick::radius); }
};

struct LookAreaType final : LookArea {
  // There is nothing for content to set, but the empty description lets the type be registered and
  // placed like the others.
  static void describe(Fields<LookAreaType>&) {}
};

struct AudioSourceType final : AudioSource {
  static void describe(Fields<AudioSourceType>& f) {
    f.optional("clip", &AudioSource::clip);
    f.optional("clip_length", &AudioSource::clip_length);
    f.optional("volume", &AudioSource::volume);
    f.optional("loop", &AudioSource::loop);
    f.optional("play_on_load", &AudioSource::play_on_load);
  }
};

struct CameraType final : Camera {
  static void describe(Fields<CameraType>& f) {
    f.optional("field_of_view", &Camera::field_of_view);
    f.optional("near_clip", &Camera::near_clip);
    f.optional("far_clip", &Camera::far_clip);
    f.optional("priority", &Camera::priority);
  }
};

struct TargetIndicatorType final : TargetIndicator {
  static void describe(Fields<TargetIndicatorType>& f) {
    f.optional("picture", &TargetIndicator::picture);
    f.optional("color", &TargetIndicator::color);
    f.optional("edge_margin", &TargetIndicator::edge_margin);
  }
};

struct ParticleSystemType final : ParticleSystem {
  static void describe(Fields<ParticleSystemType>& f) {
    f.optional("duration", &ParticleSystem::duration);
    f.optional("looping", &ParticleSystem::looping);
    f.optional("play_on_load", &ParticleSystem::play_on_load);
    f.optional("start_lifetime", &ParticleSystem::start_lifetime);
    f.optional("start_speed", &ParticleSystem::start_speed);
    f.optional("start_size", &ParticleSystem::start_size);
    f.optional("start_lifetime_multiplier", &ParticleSystem::start_lifetime_multiplier);
    f.optional("start_speed_multiplier", &ParticleSystem::start_speed_multiplier);
    f.optional("start_size_multiplier", &ParticleSystem::start_size_multiplier);
    f.optional("gravity_modifier", &ParticleSystem::gravity_modifier);
    f.optional("start_color", &ParticleSystem::start_color);
    f.optional("max_particles", &ParticleSystem::max_particles);
    f.optional("emission_enabled", &ParticleSystem::emission_enabled);
    f.optional("emission_rate", &ParticleSystem::emission_rate);
    f.optional("cone_angle", &ParticleSystem::cone_angle);
    f.optional("cone_radius", &ParticleSystem::cone_radius);
  }
};

// The fields that box, sphere and capsule colliders share. It is a template because each Fields
// object is bound to its own registered type, while the members belong to the common base
// Collider. A field added here appears on all three shapes.
template <class T>
void collider_fields(Fields<T>& f) {
  f.optional("is_trigger", &Collider::is_trigger);
  f.optional("center", &Collider::center);
}

struct BoxColliderType final : BoxCollider {
  static void describe(Fields<BoxColliderType>& f) {
    collider_fields(f);
    f.optional("size", &BoxCollider::size);
  }
};

struct SphereColliderType final : SphereCollider {
  static void describe(Fields<SphereColliderType>& f) {
    collider_fields(f);
    f.optional("radius", &SphereCollider::radius);
  }
};

struct CapsuleColliderType final : CapsuleCollider {
  static void describe(Fields<CapsuleColliderType>& f) {
    collider_fields(f);
    f.optional("radius", &CapsuleCollider::radius);
    f.optional("height", &CapsuleCollider::height);
    f.optional("direction", &CapsuleCollider::direction);
  }
};

struct RigidbodyType final : Rigidbody {
  // The single body setting offered to content; another Rigidbody member needs its own line here
  // before content can name it.
  static void describe(Fields<RigidbodyType>& f) { f.optional("is_kinematic", &Rigidbody::is_kinematic); }
};

struct CharacterControllerType final : CharacterController {
  static void describe(Fields<CharacterControllerType>& f) {
    // Described directly and not through collider_fields, which would also offer is_trigger to
    // content for a character controller.
    f.optional("center", &Collider::center);
    f.optional("radius", &CharacterController::radius);
    f.optional("height", &CharacterController::height);
    f.optional("step_offset", &CharacterController::step_offset);
    f.optional("slope_limit", &CharacterController::slope_limit);
    f.optional("skin_width", &CharacterController::skin_width);
    f.optional("gravity", &CharacterController::gravity);
  }
};

struct FirstPersonControllerType final : FirstPersonController {
  static void describe(Fields<FirstPersonControllerType>& f) {
    f.optional("walk_speed", &FirstPersonController::walk_speed);
    f.optional("look_sensitivity", &FirstPersonController::look_sensitivity);
    f.optional("min_pitch", &FirstPersonController::min_pitch);
    f.optional("max_pitch", &FirstPersonController::max_pitch);
    f.optional("camera", &FirstPersonController::camera);
  }
};

}  // namespace

// The strings are the names content uses, so changing one breaks the content that spells it the
// old way, even though the code still compiles. A new component needs both a describing subclass
// above and a line here.
void register_engine_types(TypeRegistry& types) {
  // Gives the alignment field of TextType its spelled values. A new enumerator has to be paired
  // with a name here before content can use it.
  types.enumeration<TextAlignment>(
      "TextAlignment", {{"upper_left", TextAlignment::upper_left}, {"upper_center", TextAlignment::upper_center},
                        {"upper_right", TextAlignment::upper_right}, {"middle_left", TextAlignment::middle_left},
                        {"middle_center", TextAlignment::middle_center}, {"middle_right", TextAlignment::middle_right},
                        {"lower_left", TextAlignment::lower_left}, {"lower_center", TextAlignment::lower_center},
                        {"lower_right", TextAlignment::lower_right}});
  // These names say which way the value grows: with bottom_to_top, a press at the lower edge of
  // the rectangle, where y is smallest, gives the minimum.
  types.enumeration<SliderDirection>("SliderDirection", {{"left_to_right", SliderDirection::left_to_right},
                                                         {"right_to_left", SliderDirection::right_to_left},
                                                         {"bottom_to_top", SliderDirection::bottom_to_top},
                                                         {"top_to_bottom", SliderDirection::top_to_bottom}});
  types.component<CanvasType>("Canvas");
  types.component<UIRectType>("UIRect");
  types.component<ImageType>("Image");
  types.component<TextType>("Text");
  types.component<ButtonType>("Button");
  // Registering SliderType, not Slider, is also what brings in the on_create override; without it
  // the authored limits and value would never reach the setters.
  types.component<SliderType>("Slider");
  types.component<MoveStickType>("MoveStick");
  types.component<LookAreaType>("LookArea");
  types.component<AudioSourceType>("AudioSource");
  types.component<CameraType>("Camera");
  types.component<TargetIndicatorType>("TargetIndicator");
  types.component<ParticleSystemType>("ParticleSystem");
  types.component<BoxColliderType>("BoxCollider");
  types.component<SphereColliderType>("SphereCollider");
  types.component<CapsuleColliderType>("CapsuleCollider");
  types.component<RigidbodyType>("Rigidbody");
  types.component<CharacterControllerType>("CharacterController");
  types.component<FirstPersonControllerType>("FirstPersonController");
}

}  // namespace bh::engine
