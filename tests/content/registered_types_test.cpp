// The engine's and the game's registered types as content sets them: setter-backed properties in
// their declared order, shared records fresh for each instance, animator controllers from files,
// asset paths and enumerations checked, ops bound.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/content/content.h"
#include "engine/core/world.h"
#include "game/ads/AdManager.h"
#include "game/ads/CustomBannerScript.h"
#include "game/links/InformationProvider.h"
#include "platform/Animation.h"
#include "platform/Audio.h"
#include "platform/Camera.h"
#include "platform/Character.h"
#include "platform/Navigation.h"
#include "platform/Render.h"
#include "platform/UI.h"
#include "tests/app/game_content.h"
#include "tests/content/temp_dir.h"

namespace bh::test {
namespace {

namespace fs = std::filesystem;

// A real picture borrowed from the fixtures, so that the checks on picture paths have a valid file
// to find.
const fs::path kDot = fs::path(BARKHAUS_TEST_FIXTURES) / "good/pictures/dot.png";

// The default state is deliberately the second one. An animator that just started in the first
// state listed would report "idle" and fail the check for "spinning".
const char* kController = R"({"clips": {"spin": {"length": 1, "loop": true,
    "tracks": [{"rotation": [[0, 0, 0, 0], [1, 0, 90, 0]]}]}},
  "states": [{"name": "idle"}, {"name": "spinning", "clip": "spin"}], "default": "spinning",
  "transitions": [{"from": "*", "trigger": "stop", "to": "idle"}]})";

// One scene with a component of each kind whose loading does more than copy a value.
const char* kScene = R"({"objects": [
  {"name": "UI", "components": [{"type": "Canvas", "referenceResolution": [1080, 1920]}], "children": [
    {"name": "Volume", "components": [{"type": "UIRect", "sizeDelta": [400, 40]},
      {"type": "Slider", "value": 8, "maxValue": 10, "minValue": 5,
       "onValueChanged": [{"target": "Speaker#AudioSource", "op": "play"}]}]},
    {"name": "Stick", "components": [{"type": "UIRect"}, {"type": "MoveStick"}]},
    {"name": "Look", "components": [{"type": "UIRect"}, {"type": "LookArea"}]},
    {"name": "Play", "components": [{"type": "UIRect"}, {"type": "Image", "picture": "pictures/dot.png"},
      {"type": "Button", "onClick": [{"target": "Speaker", "op": "play"}]}]},
    {"name": "Label", "components": [{"type": "UIRect"}, {"type": "Text", "text": "Hi", "alignment": "middle_center"}]},
    {"name": "Banner", "components": [{"type": "UIRect"}, {"type": "Image"},
      {"type": "CustomBannerScript", "selectedBannerType": "MEDIUM_RECTANGLE", "selectBannerPosition": "CUSTOM_POSITION"}]}]},
  {"name": "Speaker", "components": [{"type": "AudioSource", "clip": "sounds/beep.wav", "clipLength": 0.5}]},
  {"name": "Spinner", "components": [{"type": "Animator", "controller": "anims/spin.anim.json"}]},
  {"name": "Player", "components": [
      {"type": "CharacterController", "height": 1.8},
      {"type": "FirstPersonController", "camera": "Player/Eyes", "moveStick": "UI/Stick", "lookArea": "UI/Look"}],
    "children": [{"name": "Eyes", "components": [{"type": "Camera", "fieldOfView": 70}]}]},
  {"name": "Floor", "components": [{"type": "NavStatic"}, {"type": "BoxCollider", "size": [10, 1, 10]},
      {"type": "MeshRenderer", "shape": "box", "color": [0.5, 0.4, 0.3], "unlit": true}]},
  {"name": "Sun", "components": [{"type": "Light", "lightType": "directional", "intensity": 0.8}]},
  {"name": "Walker", "components": [{"type": "NavAgent", "target": "Player", "speed": 2, "stoppingDistance": 0.5}]},
  {"name": "Ads", "components": [{"type": "AdManager", "isAutoInitialize": false,
      "Android_arrayOfBannerID": [{"bannerAdType": "MEDIUM_RECTANGLE", "bannerId": "mrec"}]}]},
  {"name": "Info", "components": [{"type": "InformationProvider", "androidAppInfo": {"privacyPolicyLink": "https://example.org/privacy"}}]}
]})";

// Call it once on a fresh folder: copy_file throws when the target already exists. It also does
// not create folders, which is why "pictures" is made first.
void write_assets(const ContentDir& dir) {
  fs::create_directories(dir.path() / "pictures");
  fs::copy_file(kDot, dir.path() / "pictures/dot.png");
  // Four bytes, not a playable sound. Loading accepts it because the source takes the path, and
  // the scene states the clip's length itself.
  dir.write("sounds/beep.wav", "RIFF");
  dir.write("anims/spin.anim.json", kController);
}

// Loads one large scene through the game's own entry and looks at what arrived, mostly where
// loading has to do more than copy a value. The scene is loaded a second time at the end, to show
// which data belongs to an instance.
TEST(RegisteredTypes, ContentSetsTheEngineAndGameTypes) {
  ContentDir dir;
  write_assets(dir);
  dir.write("scenes/Types.json", kScene);
  GameContent game;
  World world;
  ASSERT_EQ(game.load(world, dir.path()), "");
  world.load_scene_now("Types");

  // The scene gives value before maxValue and minValue, yet the setters must run in the declared
  // order, range first. Then 8 lies within 5 to 10 and survives the clamping.
  auto* slider = world.find("UI/Volume")->get_component<Slider>();
  EXPECT_EQ(slider->min_value(), 5);
  EXPECT_EQ(slider->max_value(), 10);
  EXPECT_EQ(slider->value(), 8) << "the value was clamped to a range not yet set";
  auto* speaker = world.find("Speaker")->get_component<AudioSource>();
  EXPECT_EQ(speaker->clip, "sounds/beep.wav");
  // The slider's onValueChanged is bound to this source's play. A source that is already playing
  // here would mean that setting the value during the load had fired the event.
  EXPECT_FALSE(speaker->is_playing()) << "setting the slider's value at load ran its handlers";
  // The button names its target as "Speaker" without a component, so this also checks that the
  // AudioSource is found there by its op.
  world.find("UI/Play")->get_component<Button>()->on_click.invoke();
  EXPECT_TRUE(speaker->is_playing());
  EXPECT_EQ(world.find("UI/Play")->get_component<Image>()->picture, "pictures/dot.png");
  EXPECT_EQ(world.find("UI/Label")->get_component<Text>()->alignment, TextAlignment::middle_center);

  auto* banner = world.find("UI/Banner")->get_component<CustomBannerScript>();
  EXPECT_EQ(banner->selectBannerPosition, BannerAdPosition::CUSTOM_POSITION);
  // The scene does not mention rt, so it has to be filled from the UIRect on the banner's own
  // object.
  EXPECT_EQ(banner->rt.get(), world.find("UI/Banner")->get_component<UIRect>());

  EXPECT_EQ(world.find("Spinner")->get_component<Animator>()->state(), "spinning");
  EXPECT_EQ(world.find("Player")->get_component<CharacterController>()->height, 1.8f);
  EXPECT_EQ(world.find("Player")->get_component<FirstPersonController>()->camera.get(), world.find("Player/Eyes"));
  // The camera on "Player/Eyes" is the scene's one Camera, so it must have become the main one
  // without being named as such.
  EXPECT_EQ(main_camera()->field_of_view, 70);
  auto* fp = world.find("Player")->get_component<FirstPersonController>();
  // Content gives a plain object path, and the component is picked by the field's type. The same
  // rule gives look_area its LookArea.
  EXPECT_EQ(fp->move_stick.get(), world.find("UI/Stick")->get_component<MoveStick>());
  EXPECT_EQ(fp->look_area.get(), world.find("UI/Look")->get_component<LookArea>());
  auto* floor = world.find("Floor")->get_component<MeshRenderer>();
  // Equal ids mean that "box" in content leads to the shared primitive mesh and not to a new copy
  // of it.
  EXPECT_EQ(floor->mesh.id, meshes::primitive(PrimitiveShape::box).id);
  // The scene gives three channels, and the missing alpha becomes 1.
  EXPECT_EQ(floor->material.color, (Color{0.5f, 0.4f, 0.3f, 1}));
  EXPECT_TRUE(floor->material.unlit);
  EXPECT_NE(world.find("Floor")->get_component<NavStatic>(), nullptr);
  EXPECT_EQ(world.find("Sun")->get_component<Light>()->type, LightType::directional);
  auto* walker = world.find("Walker")->get_component<NavAgent>();
  EXPECT_EQ(walker->target.get(), world.find("Player"));
  EXPECT_EQ(walker->stopping_distance, 0.5f);

  auto* ads = world.find("Ads")->get_component<AdManager>();
  ASSERT_EQ(ads->Android_arrayOfBannerID.size(), 1u);
  // This list is a static of the class, filled from the component's own list. The next check
  // compares pointers, so a copy with equal contents would fail.
  ASSERT_EQ(AdManager::arrayOfBannerID->size(), 1u);
  EXPECT_EQ(AdManager::arrayOfBannerID->at(0), ads->Android_arrayOfBannerID[0]) << "the manager shares the authored record";
  EXPECT_EQ(ads->Android_arrayOfBannerID[0]->bannerAdType, BannerAdType::MEDIUM_RECTANGLE);

  auto* info = world.find("Info")->get_component<InformationProvider>();
  // Holding a shared pointer keeps the record alive through the reload below, which destroys info.
  // After that, only first may be used to reach the old data.
  std::shared_ptr<AppInfo> first = info->androidAppInfo;
  EXPECT_EQ(InformationProvider::selectedAppInfo.get(), first);
  EXPECT_EQ(first->privacyPolicyLink, "https://example.org/privacy");
  // Marks the first record. If the second load handed out the same object, this text would show up
  // in the new instance, where appName must be empty.
  first->appName = "changed by the first instance";
  world.load_scene_now("Types");
  auto* again = world.find("Info")->get_component<InformationProvider>();
  // The comparison is reliable because first is still held: its memory cannot have been reused for
  // the new record, so equal pointers could only mean sharing.
  EXPECT_NE(again->androidAppInfo, first) << "a second instance shares the first one's record";
  EXPECT_EQ(again->androidAppInfo->appName, "");
  EXPECT_EQ(first->privacyPolicyLink, "https://example.org/privacy") << "the record outlives its scene";
}

// Each case breaks one rule of a registered type, and the returned message must name the field or
// value at fault. Some rules span two fields: a camera with nearClip 5 and farClip 2 is reported
// on farClip.
TEST(RegisteredTypes, ContentThatDoesNotFitTheTypesIsRefused) {
  // Wraps the components in a scene with the single object "A", so a case has to spell out nothing
  // but the component it is about.
  auto scene = [](const std::string& components) {
    return R"({"objects": [{"name": "A", "components": [)" + components + "]}]}";
  };
  struct Case {
    const char* what;
    std::string scene;
    std::string expect;
  };
  const std::vector<Case> cases = {
      {"a picture that is not there", scene(R"({"type": "Image", "picture": "pictures/none.png"})"),
       "component \"Image\", field \"picture\": no file \"pictures/none.png\""},
      {"a sound path leaving the content folder", scene(R"({"type": "AudioSource", "clip": "../beep.wav"})"),
       "field \"clip\": asset path \"../beep.wav\" must name a file inside the content folder"},
      {"a controller file that does not parse", scene(R"({"type": "Animator", "controller": "anims/bad.anim.json"})"),
       "component \"Animator\", field \"controller\": anims/bad.anim.json: "},
      {"a slider value that is not a number", scene(R"({"type": "Slider", "value": "full"})"),
       "field \"value\": expected a number, got a string"},
      {"an unknown banner type", scene(R"({"type": "CustomBannerScript", "selectedBannerType": "HUGE"})"),
       "unknown BannerAdType \"HUGE\" (one of BANNER, SMARTBANNER, ADOPTIVEBANNER, MEDIUM_RECTANGLE, LEADERBOARD)"},
      {"a camera that clips everything", scene(R"({"type": "Camera", "nearClip": 5, "farClip": 2})"),
       "component \"Camera\", field \"farClip\": must be greater than nearClip"},
      {"a capsule along no axis", scene(R"({"type": "CapsuleCollider", "direction": 3})"),
       "component \"CapsuleCollider\", field \"direction\": the axis is 0 (X), 1 (Y) or 2 (Z)"},
      {"a sphere without size", scene(R"({"type": "SphereCollider", "radius": 0})"),
       "field \"radius\": must be greater than 0, got 0"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Folder, game and world are created anew for each case, so files, registered scenes and
    // cached assets cannot carry over from the one before.
    ContentDir dir;
    write_assets(dir);
    // Well-formed JSON, but its state names a clip that the file does not define. It is written
    // for all cases and matters just to the one whose Animator refers to it.
    dir.write("anims/bad.anim.json", R"({"states": [{"name": "a", "clip": "missing"}]})");
    dir.write("scenes/s.json", c.scene);
    GameContent game;
    World world;
    const std::string message = game.load(world, dir.path());
    // Also catches content that is wrongly accepted: load then returns empty text, in which the
    // expected piece cannot be found. The check is not fatal, so the remaining cases still run.
    EXPECT_NE(message.find(c.expect), std::string::npos) << message << "\n  lacks: " << c.expect;
  }
}

}  // namespace
}  // namespace bh::test
