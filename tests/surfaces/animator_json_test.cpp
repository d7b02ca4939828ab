// The animation file format: the documented example drives a door; bad files say where and what.
#include <gtest/gtest.h>

#include <fstream>
#include <numbers>
#include <sstream>

#include "engine/anim/animator_json.h"
#include "engine/core/world.h"
#include "platform/UI.h"

namespace bh::test {
namespace {

// Cuts the first json block out of the document; the 8 is the length of the opening fence with its
// line break. A missing file or fence gives an empty string, which the caller's check of the parse
// error is there to catch. If the opening fence is not found, start + 8 wraps round to 7, a
// harmless place to search from, and the test for npos then rejects the result.
std::string documented_example() {
  std::ifstream in(std::string(BARKHAUS_SOURCE_DIR) + "/content/ANIMATION.md");
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string doc = ss.str();
  const size_t start = doc.find("```json\n");
  const size_t end = doc.find("```", start + 8);
  if (start == std::string::npos || end == std::string::npos) return "";
  return doc.substr(start + 8, end - start - 8);
}

TEST(AnimatorJson, TheDocumentedExampleOpensAndClosesADoor) {
  // The object name, the triggers and the numbers expected below all come from the example in the
  // document, so a change to that example has to be matched here.
  auto parsed = engine::parse_animator_controller(documented_example(), "content/ANIMATION.md");
  ASSERT_EQ(parsed.error, "");
  World world;
  auto& door = world.create_object("Door");
  auto& leaf = world.create_object("Leaf", &door);
  auto& anim = door.add_component<Animator>();
  anim.set_controller(parsed.controller);
  world.step();

  ASSERT_TRUE(anim.set_trigger("dooropen"));
  // The pose is read once the opening clip has run out, so these are the values of its last keys.
  world.step_for(1.5);
  EXPECT_NEAR(leaf.transform().local_position().x, 1.2f, 1e-5f);
  const Vec3 facing = leaf.transform().forward();
  EXPECT_NEAR(facing.x, -1, 1e-4f) << "yaw -90 degrees turns +Z towards -X";

  ASSERT_TRUE(anim.set_trigger("close"));
  // At speed 2 the clip is over after 0.5 s, and 0.6 s leaves a tenth for the move to "closed". At
  // speed 1 the state would still be the closing one.
  world.step_for(0.6);  // the closing clip of 1 s runs at speed 2
  EXPECT_EQ(anim.state(), "closed");
  EXPECT_NEAR(leaf.transform().forward().z, 1, 1e-4f);
  EXPECT_TRUE(anim.set_trigger("reset")) << "from any state";
}

// A colour track fades a UI object's Image, or its Text when it has no image.
TEST(AnimatorJson, ColourTracksFadeAnImageOrAText) {
  // The clip gives no length, and its tracks end at different times, 1 s and 0.5 s. There are no
  // transitions either: the only state starts by itself and the fade runs without a trigger.
  auto parsed = engine::parse_animator_controller(R"({
    "clips": {"fade": {"tracks": [
      {"target": "Flash", "color": [[0, 1, 0, 0, 0.8], [1, 1, 0, 0, 0]]},
      {"target": "Label", "color": [[0, 1, 1, 1, 0], [0.5, 1, 1, 1, 1]]}]}},
    "states": [{"name": "fade", "clip": "fade"}]})",
                                                  "fade.anim.json");
  ASSERT_EQ(parsed.error, "");
  World world;
  auto& root = world.create_object("Catch");
  // The names must match the targets in the JSON. One object has only an Image and the other only
  // a Text, so each track has a single component to colour.
  auto& flash = world.create_object("Flash", &root).add_component<Image>();
  auto& label = world.create_object("Label", &root).add_component<Text>();
  root.add_component<Animator>().set_controller(parsed.controller);
  world.step_for(0.5);
  // Halfway from 0.8 to 0 the alpha is 0.4. It falls by 0.8 a second, so the tolerance of 0.02
  // allows for 0.025 s of difference in timing.
  EXPECT_NEAR(flash.color.a, 0.4f, 0.02f);
  EXPECT_EQ(flash.color.r, 1.0f);
  EXPECT_NEAR(label.color.a, 1.0f, 1e-5f);
  // 1.5 s in total is past the last key at 1 s, so the alpha is exactly that key's 0.
  world.step_for(1);
  EXPECT_EQ(flash.color.a, 0.0f) << "holds the last key";
}

TEST(AnimatorJson, BadFilesSayWhereAndWhat) {
  // Each text has one mistake, and the expected message gives the file name passed in, then the
  // path to the faulty element with its list indexes, then what is wrong. The last text is well
  // formed but leads to an undefined state; its message is worded like those of
  // AnimatorController::check().
  const std::pair<const char*, const char*> cases[] = {
      {"{", "door.anim.json: not valid JSON at byte 2"},  // the end of the text
      {"[]", "door.anim.json: top level: expected an object"},
      {R"({"states": []})", "door.anim.json: states: expected a list of at least one state"},
      {R"({"states": [{"name": "a"}], "speed": 2})", "door.anim.json: top level: unknown key \"speed\""},
      {R"({"states": [{"name": "a", "clip": "open"}]})", "door.anim.json: states[0].clip: there is no clip \"open\""},
      {R"({"clips": {"open": {"tracks": [{"position": [[0, 1, 2]]}]}}, "states": [{"name": "a"}]})",
       "door.anim.json: clips.open.tracks[0].position[0]: expected [time, x, y, z]"},
      {R"({"clips": {"open": {"tracks": [{"rotation": [[1, 0, 0, 0], [0, 0, 0, 0]]}]}}, "states": [{"name": "a"}]})",
       "door.anim.json: clips.open.tracks[0].rotation[1]: keys are out of time order"},
      {R"({"clips": {"f": {"tracks": [{"color": [[0, 1, 0, 0]]}]}}, "states": [{"name": "a"}]})",
       "door.anim.json: clips.f.tracks[0].color[0]: expected [time, r, g, b, a]"},
      {R"({"clips": {"f": {"tracks": [{"color": [[0, 1, 0, 0, 2]]}]}}, "states": [{"name": "a"}]})",
       "door.anim.json: clips.f.tracks[0].color[0]: a colour's channels are 0..1"},
      {R"({"clips": {"open": {"length": "long"}}, "states": [{"name": "a"}]})",
       "door.anim.json: clips.open.length: expected a number"},
      {R"({"states": [{"name": "a"}], "transitions": [{"from": "a", "to": "b"}]})",
       "door.anim.json: transitions[0]: a transition needs \"trigger\""},
      {R"({"states": [{"name": "a"}], "transitions": [{"from": "a", "trigger": "go", "to": "b"}]})",
       "door.anim.json: state machine: trigger \"go\" leads to \"b\", which is not a state"},
  };
  for (const auto& [text, error] : cases) {
    auto parsed = engine::parse_animator_controller(text, "door.anim.json");
    EXPECT_EQ(parsed.error, error) << text;
    // A failed parse hands out no controller, not even a partly filled one, so a caller cannot go
    // on with half a file.
    EXPECT_EQ(parsed.controller, nullptr) << text;
  }
}

}  // namespace
}  // namespace bh::test
