// The animation file format: the documented example drives a door; bad files say where and what.
#include <gtest/gtest.h>

#include <fstream>
#include <numbers>
#include <sstream>

#include "engine/anim/animator_json.h"
#include "engine/core/world.h"

namespace bh::test {
namespace {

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
  auto parsed = engine::parse_animator_controller(documented_example(), "content/ANIMATION.md");
  ASSERT_EQ(parsed.error, "");
  World world;
  auto& door = world.create_object("Door");
  auto& leaf = world.create_object("Leaf", &door);
  auto& anim = door.add_component<Animator>();
  anim.set_controller(parsed.controller);
  world.step();

  ASSERT_TRUE(anim.set_trigger("dooropen"));
  world.step_for(1.5);
  EXPECT_NEAR(leaf.transform().local_position().x, 1.2f, 1e-5f);
  const Vec3 facing = leaf.transform().forward();
  EXPECT_NEAR(facing.x, -1, 1e-4f) << "yaw -90 degrees turns +Z towards -X";

  ASSERT_TRUE(anim.set_trigger("close"));
  world.step_for(0.6);  // the closing clip of 1 s runs at speed 2
  EXPECT_EQ(anim.state(), "closed");
  EXPECT_NEAR(leaf.transform().forward().z, 1, 1e-4f);
  EXPECT_TRUE(anim.set_trigger("reset")) << "from any state";
}

TEST(AnimatorJson, BadFilesSayWhereAndWhat) {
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
    EXPECT_EQ(parsed.controller, nullptr) << text;
  }
}

}  // namespace
}  // namespace bh::test
