// Content fields of the UI widgets, cameras, audio, particles and animators.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

#include "engine/anim/animator_json.h"
#include "engine/register_types.h"
#include "platform/Animation.h"
#include "platform/Audio.h"
#include "platform/Camera.h"
#include "platform/Particles.h"
#include "platform/UI.h"

namespace bh::engine {

namespace {

// Each describe function binds the key that content uses to a member pointer. The two names are
// independent: "screenMatchMode" fills scale_mode, so a member can be renamed freely, while
// changing the string changes what content has to say.
void describe_canvas(Fields<Canvas>& f) {
  f.optional("referenceResolution", &Canvas::reference_resolution);
  f.optional("screenMatchMode", &Canvas::scale_mode);
  f.optional("matchWidthOrHeight", &Canvas::match_width_or_height);
  f.optional("sortOrder", &Canvas::sort_order);
  f.optional("fitSafeArea", &Canvas::fit_safe_area);
}

void describe_rect(Fields<UIRect>& f) {
  f.optional("anchorMin", &UIRect::anchor_min);
  f.optional("anchorMax", &UIRect::anchor_max);
  f.optional("pivot", &UIRect::pivot);
  f.optional("anchoredPosition", &UIRect::anchored_position);
  f.optional("sizeDelta", &UIRect::size_delta);
  f.optional("blocksInput", &UIRect::blocks_input);
}

void describe_image(Fields<Image>& f) {
  f.optional("picture", &Image::picture).asset_path<Picture>();
  f.optional("color", &Image::color);
  f.optional("raycastTarget", &Image::raycast_target);
}

void describe_text(Fields<Text>& f) {
  f.optional("text", &Text::text);
  // The limit is exclusive, so a size of 0 is refused as well as a negative one.
  f.optional("fontSize", &Text::font_size).above(0);
  f.optional("color", &Text::color);
  f.optional("alignment", &Text::alignment);
  f.optional("raycastTarget", &Text::raycast_target);
}

void describe_button(Fields<Button>& f) {
  f.optional("interactable", &Button::interactable);
  f.optional("onClick", &Button::on_click);
}

// The range before the value, which it clamps to; the handlers last, so loading calls none.
void describe_slider(Fields<Slider>& f) {
  f.optional("interactable", &Slider::interactable);
  f.optional("wholeNumbers", &Slider::whole_numbers);
  f.optional("direction", &Slider::direction);
  // These three go through the getter and setter instead of the member, so loading a slider obeys
  // the same rules as moving it at run time.
  f.property("minValue", &Slider::min_value, &Slider::set_min_value);
  f.property("maxValue", &Slider::max_value, &Slider::set_max_value);
  f.property("value", &Slider::value, &Slider::set_value);
  f.optional("onValueChanged", &Slider::on_value_changed);
}

void describe_stick(Fields<MoveStick>& f) { f.optional("radius", &MoveStick::radius).above(0); }
// LookArea has nothing for content to set. The empty function is there because the component
// registration below takes a describe function.
void describe_look(Fields<LookArea>&) {}

void describe_camera(Fields<Camera>& f) {
  f.optional("fieldOfView", &Camera::field_of_view).above(0);
  f.optional("nearClip", &Camera::near_clip).above(0);
  f.optional("farClip", &Camera::far_clip).above(0);
  f.optional("priority", &Camera::priority);
  // The far limit depends on another field, which neither field's own above(0) can express. Equal
  // planes are refused too: near 0.5 with far 0.5 is reported against "farClip".
  f.check([](const Camera& c) -> std::optional<FieldProblem> {
    if (c.far_clip <= c.near_clip) return FieldProblem{"farClip", "must be greater than nearClip"};
    return std::nullopt;
  });
}

void describe_indicator(Fields<TargetIndicator>& f) {
  f.optional("picture", &TargetIndicator::picture).asset_path<Picture>();
  f.optional("color", &TargetIndicator::color);
  f.optional("edgeMargin", &TargetIndicator::edge_margin);
}

// The clip before its length: a WAV file gives the length, which content may still set.
void describe_audio(Fields<AudioSource>& f) {
  // The component keeps the sound's path, not the sound itself; the loaded object is only used
  // here to read those details from it.
  f.property<std::shared_ptr<const Sound>>("clip", [](AudioSource& a, std::shared_ptr<const Sound>&& s) {
    a.clip = s->path();
    // Only a SoundFile knows its length; for another kind of Sound the cast gives null and
    // clip_length keeps its value. A file whose length could not be worked out reports 0 seconds,
    // and that 0 is stored.
    if (auto* file = dynamic_cast<const SoundFile*>(s.get())) a.clip_length = static_cast<float>(file->seconds());
  });
  f.optional("clipLength", &AudioSource::clip_length);
  f.optional("volume", &AudioSource::volume);
  f.optional("loop", &AudioSource::loop);
  f.optional("playOnLoad", &AudioSource::play_on_load);
  f.optional("kind", &AudioSource::kind);
  f.optional("spatialBlend", &AudioSource::spatial_blend);
  f.optional("minDistance", &AudioSource::min_distance).above(0);
  f.optional("maxDistance", &AudioSource::max_distance).above(0);
  f.optional("rolloff", &AudioSource::rolloff);
  f.optional("caption", &AudioSource::caption);
  f.optional("playWhenActive", &AudioSource::play_when_active);
  f.optional("animator", &AudioSource::animator);
  f.optional("playOnStates", &AudioSource::play_on_states);
  f.optional("playWhenText", &AudioSource::play_when_text);
  f.optional("texts", &AudioSource::texts);
  f.optional("stride", &AudioSource::stride);
  f.optional("floors", &AudioSource::floors);
  f.optional("whileMoving", &AudioSource::while_moving);
  f.optional("followParticles", &AudioSource::follow_particles);
  // The first problem found is the one returned, so when both rules are broken only "spatialBlend"
  // is reported.
  f.check([](const AudioSource& a) -> std::optional<FieldProblem> {
    if (a.spatial_blend < 0 || a.spatial_blend > 1) return FieldProblem{"spatialBlend", "must be between 0 and 1"};
    // Equal distances are allowed here, unlike the camera's clip planes: 5 and 5 pass, while a
    // minimum of 5 with a maximum of 4 is refused.
    if (a.max_distance < a.min_distance) return FieldProblem{"maxDistance", "must not be less than minDistance"};
    return std::nullopt;
  });
  f.op("play", &AudioSource::play);
  f.op("stop", &AudioSource::stop);
}

void describe_particles(Fields<ParticleSystem>& f) {
  f.optional("duration", &ParticleSystem::duration).above(0);
  f.optional("looping", &ParticleSystem::looping);
  f.optional("playOnLoad", &ParticleSystem::play_on_load);
  f.optional("startLifetime", &ParticleSystem::start_lifetime).above(0);
  f.optional("startSpeed", &ParticleSystem::start_speed);
  f.optional("startSize", &ParticleSystem::start_size);
  f.optional("startLifetimeMultiplier", &ParticleSystem::start_lifetime_multiplier);
  f.optional("startSpeedMultiplier", &ParticleSystem::start_speed_multiplier);
  f.optional("startSizeMultiplier", &ParticleSystem::start_size_multiplier);
  f.optional("gravityModifier", &ParticleSystem::gravity_modifier);
  f.optional("startColor", &ParticleSystem::start_color);
  f.optional("maxParticles", &ParticleSystem::max_particles).above(0);
  f.optional("emissionEnabled", &ParticleSystem::emission_enabled);
  f.optional("emissionRate", &ParticleSystem::emission_rate);
  f.optional("coneAngle", &ParticleSystem::cone_angle);
  f.optional("coneRadius", &ParticleSystem::cone_radius);
  f.optional("prewarm", &ParticleSystem::prewarm);
  f.optional("minLifetimeMultiplier", &ParticleSystem::min_lifetime_multiplier);
  f.optional("minSpeedMultiplier", &ParticleSystem::min_speed_multiplier);
  f.optional("shapeFollowsSize", &ParticleSystem::shape_follows_size);
  f.op("play", &ParticleSystem::play);  // "arg": whether the systems below it play too
  f.op("stop", &ParticleSystem::stop);
  f.op("clear", &ParticleSystem::clear);
  // Each live particle is simulated and drawn every frame; a fire uses a few hundred.
  f.check([](const ParticleSystem& p) -> std::optional<FieldProblem> {
    constexpr int kMost = 100000;
    // With above(0) on the field itself this bounds the count at both ends: 100000 passes, 100001
    // is refused and the message quotes it.
    if (p.max_particles > kMost)
      return FieldProblem{"maxParticles", "a system keeps at most " + std::to_string(kMost) + " particles, got " +
                                              std::to_string(p.max_particles)};
    return std::nullopt;
  });
}

void describe_animator(Fields<Animator>& f) {
  f.optional("speed", &Animator::speed);
  f.optional("unscaledTime", &Animator::unscaled_time);
  // Content names a controller asset, and the animator receives the controller held inside that
  // file object. With no file the animator is given a null controller.
  f.property<std::shared_ptr<const AnimatorControllerFile>>(
      "controller", [](Animator& a, std::shared_ptr<const AnimatorControllerFile>&& file) {
        a.set_controller(file ? file->controller() : nullptr);
      });
}

}  // namespace

// Pairs each describe function above with the component name content uses, and gives the
// enumerators their content names. A new component needs both its describe function and a line
// here.
void register_surface_types(TypeRegistry& types) {
  using A = TextAlignment;
  types.enumeration<TextAlignment>("TextAlignment", {{"upper_left", A::upper_left},
                                                     {"upper_center", A::upper_center},
                                                     {"upper_right", A::upper_right},
                                                     {"middle_left", A::middle_left},
                                                     {"middle_center", A::middle_center},
                                                     {"middle_right", A::middle_right},
                                                     {"lower_left", A::lower_left},
                                                     {"lower_center", A::lower_center},
                                                     {"lower_right", A::lower_right}});
  using D = SliderDirection;
  types.enumeration<SliderDirection>("SliderDirection", {{"left_to_right", D::left_to_right},
                                                         {"right_to_left", D::right_to_left},
                                                         {"bottom_to_top", D::bottom_to_top},
                                                         {"top_to_bottom", D::top_to_bottom}});
  types.enumeration<AudioRolloff>("AudioRolloff", {{"logarithmic", AudioRolloff::logarithmic}, {"linear", AudioRolloff::linear}});
  types.enumeration<AudioKind>("AudioKind", {{"effects", AudioKind::effects}, {"music", AudioKind::music}});
  types.enumeration<CanvasScaleMode>("CanvasScaleMode", {{"match_width_or_height", CanvasScaleMode::match_width_or_height},
                                                         {"expand", CanvasScaleMode::expand}});
  types.component<Canvas>("Canvas", describe_canvas);
  types.component<UIRect>("UIRect", describe_rect);
  types.component<Image>("Image", describe_image);
  types.component<Text>("Text", describe_text);
  types.component<Button>("Button", describe_button);
  types.component<Slider>("Slider", describe_slider);
  types.component<MoveStick>("MoveStick", describe_stick);
  types.component<LookArea>("LookArea", describe_look);
  types.component<Camera>("Camera", describe_camera);
  types.component<TargetIndicator>("TargetIndicator", describe_indicator);
  types.component<AudioSource>("AudioSource", describe_audio);
  types.component<ParticleSystem>("ParticleSystem", describe_particles);
  types.component<Animator>("Animator", describe_animator);
}

// Finds the playing time from the chunk headers alone, without decoding samples: the size of the
// "data" chunk divided by the byte rate from "fmt ". For example, 352800 bytes at 176400 bytes per
// second give 2 seconds. A result of 0 means the length could not be told.
double wav_seconds(std::string_view b) {
  // Reads four bytes, lowest first, whatever the machine's own byte order. The step through
  // unsigned char matters where char is signed: 0x80 would otherwise widen to 0xFFFFFF80 and spoil
  // the higher bytes. It checks no bounds, so callers must know that at + 4 fits.
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) | static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
  };
  // The size test has to come first, because substr throws when its start lies past the end. Bytes
  // 4 to 7, the size the file claims for itself, are not looked at.
  if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") return 0;
  uint32_t byte_rate = 0;
  // Runs while a whole 8-byte chunk header (id and size) remains; fewer trailing bytes simply end
  // the walk.
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string_view id = b.substr(at, 4);
    const uint32_t size = u32(at + 4);
    const size_t body = at + 8;
    // The byte rate sits 8 bytes into the body, after the format tag, channel count and sample
    // rate. A shorter "fmt " chunk is passed over, leaving the rate as it was.
    if (id == "fmt " && size >= 16 && body + 16 <= b.size()) byte_rate = u32(body + 8);
    if (id == "data") {
      // The walk ends at the first "data" chunk, so "fmt " must come before it. This test also
      // keeps the division below from dividing by zero.
      if (!byte_rate) return 0;
      const size_t bytes = std::min<size_t>(size, b.size() - body);  // a cut-off file plays what it has
      // Dividing as double keeps fractions: 88200 bytes at 176400 per second give 0.5, where
      // integers would give 0.
      return static_cast<double>(bytes) / byte_rate;
    }
    // Compared by subtraction so that a huge size cannot overflow a sum; the loop condition
    // guarantees body is within the file. Only "data" may be cut short, any other chunk that
    // overruns ends the search.
    if (size > b.size() - body) return 0;
    // A chunk at 12 with 16 bytes has its body at 20, so the next starts at 36; with 5 bytes it
    // would start at 26, after one pad byte.
    at = body + size + (size & 1);  // chunks are padded to even sizes
  }
  return 0;
}

void register_surface_assets(AssetCache& assets) {
  // Produces a SoundFile behind the Sound type, which is what the cast in describe_audio looks
  // for. A file that opens but is not a readable WAV still loads, with a length of 0.
  assets.set_loader<Sound>([](const AssetFile& f) {
    // Binary mode matters: newline translation on some platforms would shift the offsets that
    // wav_seconds relies on.
    std::ifstream in(f.file, std::ios::binary);
    if (!in) throw AssetError("\"" + f.path + "\" cannot be read");
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::make_shared<const SoundFile>(f.path, wav_seconds(bytes));
  });
  assets.set_loader<AnimatorControllerFile>([](const AssetFile& f) {
    std::ifstream in(f.file, std::ios::binary);
    if (!in) throw AssetError("\"" + f.path + "\" cannot be read");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ControllerParse parsed = parse_animator_controller(text, f.path);
    // A null controller is the sign of a failed parse; the parser's own message becomes the asset
    // error.
    if (!parsed.controller) throw AssetError(parsed.error);
    return std::make_shared<const AnimatorControllerFile>(f.path, std::move(parsed.controller));
  });
}

}  // namespace bh::engine
