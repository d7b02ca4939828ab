// The real renderer on the real GL paths (OpenGL 3.3 core and OpenGL ES 3.0), drawn through SDL's
// offscreen driver with Mesa's software rasteriser. main() caps Mesa's versions at exactly those
// two, so a feature of a newer GL cannot slip in unnoticed.
//
// BARKHAUS_UPDATE_REFERENCES=1 rewrites the reference pictures from the OpenGL 3.3 path.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>

#include "engine/core/log.h"
#include "engine/render/mesh_library.h"
#include "engine/render/render_scene.h"
#include "frontend/frame_pacer.h"
#include "frontend/renderer.h"
#include "frontend/window.h"
#include "tests/frontend/picture_compare.h"
#include "platform/Camera.h"

namespace bh::frontend {
namespace {

constexpr int kWidth = 320, kHeight = 180;
const std::filesystem::path kReferenceDir = BARKHAUS_FRONTEND_REFERENCE_DIR;
const std::filesystem::path kOutputDir = BARKHAUS_TEST_OUTPUT_DIR;

float deg(float d) { return d * std::numbers::pi_v<float> / 180; }

GameObject& place(World& w, const char* name, Vec3 at, Vec3 scale = {1, 1, 1}, Quat rotation = {}) {
  GameObject& o = w.create_object(name);
  o.transform().set_local_position(at);
  o.transform().set_local_scale(scale);
  o.transform().set_local_rotation(rotation);
  return o;
}

// The main camera, with the clip distances the reference pictures were drawn with.
Camera& look_from(World& w, Vec3 at, Quat rotation) {
  Camera& c = place(w, "Camera", at, {1, 1, 1}, rotation).add_component<Camera>();
  c.near_clip = 0.1f;
  c.far_clip = 500;
  return c;
}

MeshRenderer& add_mesh(GameObject& o, PrimitiveShape shape, Color color, bool unlit = false) {
  return o.add_component<MeshRenderer>(meshes::primitive(shape), Material{color, "", unlit});
}

// A small room: floor, three boxes, a sphere, a glowing box, a see-through box, a sun and a lamp.
struct ReferenceScene {
  MeshRenderer *red_box, *floor;
  Light *sun, *lamp;

  explicit ReferenceScene(World& w) {
    render::set_ambient({0.25f, 0.25f, 0.28f, 1});
    render::set_background({0.1f, 0.12f, 0.16f, 1});
    look_from(w, {0, 2.6f, -3.2f}, Quat::euler(deg(24), 0));
    floor = &add_mesh(place(w, "Floor", {0, 0, 2}), PrimitiveShape::plane, {0.75f, 0.75f, 0.72f, 1});
    red_box = &add_mesh(place(w, "Red", {-2.2f, 0.5f, 2}), PrimitiveShape::box, {0.85f, 0.15f, 0.12f, 1});
    add_mesh(place(w, "Green", {0, 0.75f, 3.2f}, {1.5f, 1.5f, 1.5f}, Quat::euler(0, deg(30))), PrimitiveShape::box,
             {0.2f, 0.7f, 0.25f, 1});
    add_mesh(place(w, "Blue", {2.2f, 0.5f, 1.4f}, {1, 1, 1}, Quat::euler(0, deg(-20))), PrimitiveShape::box,
             {0.15f, 0.3f, 0.85f, 1});
    add_mesh(place(w, "Ball", {0.9f, 0.6f, 0.2f}, {1.2f, 1.2f, 1.2f}), PrimitiveShape::sphere, {0.95f, 0.85f, 0.2f, 1});
    add_mesh(place(w, "Glow", {-3, 2.4f, 5}, {0.6f, 0.6f, 0.6f}), PrimitiveShape::box, {1, 0.55f, 0.1f, 1}, true);
    add_mesh(place(w, "Glass", {3.2f, 1, 4.5f}, {1, 2, 1}), PrimitiveShape::cylinder, {0.4f, 0.9f, 1, 0.5f});
    GameObject& sun_object = place(w, "Sun", {}, {1, 1, 1}, Quat::euler(deg(55), deg(35)));
    sun = &sun_object.add_component<Light>();
    sun->type = LightType::directional;
    sun->color = {1, 0.95f, 0.85f, 1};
    sun->intensity = 0.7f;
    lamp = &place(w, "Lamp", {-1.2f, 1.8f, 0.2f}).add_component<Light>();
    lamp->color = {0.5f, 0.7f, 1, 1};
    lamp->intensity = 1.6f;
    lamp->range = 5;
  }
};

class Gpu : public ::testing::TestWithParam<GlDialect> {
 protected:
  void SetUp() override {
    WindowConfig config;
    config.width = kWidth;
    config.height = kHeight;
    config.gles = GetParam() == GlDialect::es30;
    WindowError error;
    window = Window::open(config, error);
    ASSERT_TRUE(window) << error.message;
    // The version caps of CTest's environment are what keep the code inside the common subset.
    const std::string& d = window->description();
    const char* capped = GetParam() == GlDialect::es30 ? "OpenGL ES 3.0 " : " 3.3 (Core Profile)";
    EXPECT_NE(d.find(capped), std::string::npos) << d;
    std::string why;
    renderer = Renderer::create(window->gl(), window->dialect(), RendererConfig{}, why);
    ASSERT_TRUE(renderer) << why;
    int w = 0, h = 0;
    window->drawable_size(w, h);
    renderer->set_viewport(w, h);
  }
  // A few frames through the World's render phase, as the game draws them.
  Image render(World& world, int frames = 2) {
    world.add_system(FramePhase::render, renderer.get());
    for (int i = 0; i < frames; ++i) world.step();
    world.remove_system(renderer.get());
    EXPECT_EQ(window->gl().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return renderer->read_pixels();
  }
  std::string name() const { return GetParam() == GlDialect::es30 ? "es30" : "gl33"; }

  std::unique_ptr<Window> window;
  std::unique_ptr<Renderer> renderer;
};

TEST_P(Gpu, SceneMatchesItsReferenceAndAFaultyOneDoesNot) {
  const std::filesystem::path reference_file = kReferenceDir / "scene.png";
  {
    World world;
    ReferenceScene scene(world);
    Image shot = render(world);
    const char* update = std::getenv("BARKHAUS_UPDATE_REFERENCES");
    if (update && std::string(update) == "1" && GetParam() == GlDialect::gl33) {
      ASSERT_EQ(write_png(reference_file, shot), "");
    }
    std::string error;
    auto reference = read_image(reference_file, error);
    ASSERT_TRUE(reference) << reference_file << ": " << error;
    Difference d = compare(shot, *reference, kTolerance);
    if (d.fraction > kAllowedFraction) write_png(kOutputDir / ("scene_" + name() + ".png"), shot);
    EXPECT_LE(d.fraction, kAllowedFraction) << "largest difference " << d.largest << "; the frame is in "
                                            << (kOutputDir / ("scene_" + name() + ".png"));
  }

  // Each fault must show, or the comparison could not catch it.
  const struct {
    const char* fault;
    void (*apply)(ReferenceScene&);
  } faults[] = {
      {"the lamp is off", [](ReferenceScene& s) { s.lamp->set_enabled(false); }},
      {"the sun is off", [](ReferenceScene& s) { s.sun->set_enabled(false); }},
      {"the red box is green", [](ReferenceScene& s) { s.red_box->material.color = {0.2f, 0.7f, 0.25f, 1}; }},
      {"the floor is missing", [](ReferenceScene& s) { s.floor->set_enabled(false); }},
  };
  std::string error;
  auto reference = read_image(reference_file, error);
  ASSERT_TRUE(reference) << error;
  for (const auto& f : faults) {
    World world;
    ReferenceScene scene(world);
    f.apply(scene);
    Difference d = compare(render(world), *reference, kTolerance);
    EXPECT_GT(d.fraction, 2 * kAllowedFraction) << "a frame where " << f.fault << " passes as the reference";
  }
}

TEST_P(Gpu, RepeatedPropsShareOneDrawCallAndUnseenOnesAreSkipped) {
  World world;
  look_from(world, {0, 5, -7}, Quat::euler(deg(30), 0));
  for (int i = 0; i < 60; ++i)
    add_mesh(place(world, "Crate", {float(i % 10) - 5, 0.5f, float(i / 10)}), PrimitiveShape::box, {0.6f, 0.4f, 0.2f, 1});
  for (int i = 0; i < 20; ++i)
    add_mesh(place(world, "Ball", {float(i % 5) - 2, 2, float(i / 5)}, {0.5f, 0.5f, 0.5f}), PrimitiveShape::sphere,
             {0.9f, 0.9f, 0.9f, 1});
  add_mesh(place(world, "Odd", {3, 2, 2}), PrimitiveShape::box, {0.1f, 0.9f, 0.1f, 1});
  add_mesh(place(world, "Behind", {0, 5, -15}), PrimitiveShape::box, {0.6f, 0.4f, 0.2f, 1});
  place(world, "Sun", {}, {1, 1, 1}, Quat::euler(deg(50), deg(20))).add_component<Light>().type = LightType::directional;
  Image shot = render(world, 1);
  EXPECT_EQ(renderer->stats().draw_calls, 3) << "crates, balls and the odd box";
  EXPECT_EQ(renderer->stats().instances, 81);
  EXPECT_EQ(renderer->stats().culled, 1) << "the box behind the camera";
  const uint8_t* corner = shot.pixel(0, 0);
  int drawn = 0;
  for (size_t i = 0; i < shot.rgba.size(); i += 4) drawn += std::memcmp(&shot.rgba[i], corner, 3) != 0;
  EXPECT_GT(drawn, kWidth * kHeight / 8) << "every instance is drawn where it stands";
}

TEST_P(Gpu, MirroredObjectsShowTheirOutside) {
  auto shoot = [&](Vec3 scale) {
    World world;
    look_from(world, {1, 2, -3}, Quat::euler(deg(25), deg(-15)));
    add_mesh(place(world, "Box", {0, 0.5f, 0}, scale), PrimitiveShape::box, {0.8f, 0.5f, 0.2f, 1});
    place(world, "Sun", {}, {1, 1, 1}, Quat::euler(deg(50), deg(30))).add_component<Light>().type =
        LightType::directional;
    return render(world, 1);
  };
  const Image plain = shoot({1, 1, 1});
  for (Vec3 mirror : {Vec3{-1, 1, 1}, Vec3{1, -1, -1}, Vec3{-1, -1, -1}}) {
    const Difference d = compare(shoot(mirror), plain, kTolerance);
    EXPECT_LE(d.fraction, kAllowedFraction) << "scale " << log::vec(mirror);
  }
}

TEST_P(Gpu, PicturesShowTheRightWayUpAndAMissingOneDrawsPlain) {
  const auto dir = kOutputDir / ("pictures_" + name());
  std::filesystem::create_directories(dir);
  // 8 x 8: red top left, green top right, blue bottom left, white bottom right.
  Image quadrants;
  quadrants.width = quadrants.height = 8;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool top = y < 4, left = x < 4;
      const uint8_t r = (top && left) || (!top && !left) ? 255 : 0;
      const uint8_t g = (top && !left) || (!top && !left) ? 255 : 0;
      const uint8_t b = !top ? 255 : 0;
      quadrants.rgba.insert(quadrants.rgba.end(), {r, g, b, 255});
    }
  ASSERT_EQ(write_png(dir / "quadrants.png", quadrants), "");
  const auto saved_root = engine::content_root();
  engine::set_content_root(dir);

  auto shoot = [&](const std::string& picture) {
    World world;
    // Looking straight down at the floor, screen up along +Z: the picture reads as drawn.
    look_from(world, {0, 4, 0}, Quat::euler(deg(90), 0));
    world.create_object("Floor").add_component<MeshRenderer>(meshes::primitive(PrimitiveShape::plane),
                                                             Material{{1, 1, 1, 1}, picture, true});
    return render(world, 1);
  };
  Image shot = shoot("quadrants.png");
  const struct {
    int x, y;
    uint8_t r, g, b;
  } expected[] = {
      {kWidth / 4, kHeight / 4, 255, 0, 0},
      {3 * kWidth / 4, kHeight / 4, 0, 255, 0},
      {kWidth / 4, 3 * kHeight / 4, 0, 0, 255},
      {3 * kWidth / 4, 3 * kHeight / 4, 255, 255, 255},
  };
  for (const auto& e : expected) {
    const uint8_t* p = shot.pixel(e.x, e.y);
    EXPECT_NEAR(p[0], e.r, 3) << e.x << "," << e.y;
    EXPECT_NEAR(p[1], e.g, 3) << e.x << "," << e.y;
    EXPECT_NEAR(p[2], e.b, 3) << e.x << "," << e.y;
  }

  engine::LogCapture log;
  Image plain = shoot("absent.png");
  EXPECT_EQ(log.count_prefix("picture " + (dir / "absent.png").string() + ": "), 1);
  const uint8_t* p = plain.pixel(kWidth / 2, kHeight / 2);
  EXPECT_EQ(p[0] + p[1] + p[2], 3 * 255) << "drawn in its colour alone";
  engine::set_content_root(saved_root);
}

INSTANTIATE_TEST_SUITE_P(Paths, Gpu, ::testing::Values(GlDialect::gl33, GlDialect::es30),
                         [](const auto& info) { return info.param == GlDialect::es30 ? "es30" : "gl33"; });

// Frame pacing, on made-up times: each frame starts when the previous call said it was due.
// A frame is lit by the lamps that reach the camera on its storey, the strongest at the camera first
// and at most kFrameLamps of them; one near the end of its range is dimmed, not cut.
TEST(FrameLamps, TheStrongestLampsWithinReachOnTheCamerasStorey) {
  World world;
  auto lamp = [&](const char* name, Vec3 at, float range, float intensity = 1) {
    Light& l = place(world, name, at).add_component<Light>();
    l.range = range;
    l.intensity = intensity;
    return &l;
  };
  place(world, "Sun", {}).add_component<Light>().type = LightType::directional;
  const Vec3 eye{0, 1.6f, 0};
  lamp("Near", {1, 2.6f, 0}, 8);
  lamp("Bright", {3, 2.6f, 0}, 8, 3);
  lamp("Edge", {7, 2.6f, 0}, 8, 5);   // 7.07 m away: inside the last quarter of its range
  lamp("Far", {9, 2.6f, 0}, 8);       // out of reach
  lamp("Below", {0, -0.5f, 1}, 9);    // the storey underneath
  lamp("Dim", {2, 2.6f, 2}, 8, 0.05f);
  lamp("Spare", {4, 2.6f, 3}, 8, 0.2f);
  std::vector<FrameLamp> picked;
  pick_frame_lamps(world.service<engine::RenderScene>().lights(), eye, picked);
  ASSERT_EQ(picked.size(), static_cast<size_t>(kFrameLamps));
  auto at = [&](size_t i) { return picked[i].position; };
  EXPECT_EQ(at(0).x, 3) << "the brightest at the camera first";
  EXPECT_EQ(at(1).x, 1);
  for (const FrameLamp& l : picked) {
    EXPECT_NE(l.position.y, -0.5f) << "a lamp on another storey would light through the floor";
    EXPECT_NE(l.position.x, 9) << "out of reach";
    EXPECT_NE(l.position.x, 2) << "the dimmest of the five in reach is left out";
  }
  const FrameLamp* edge = nullptr;
  for (const FrameLamp& l : picked)
    if (l.position.x == 7) edge = &l;
  ASSERT_NE(edge, nullptr);
  EXPECT_GT(edge->colour.x, 0.0f);
  EXPECT_LT(edge->colour.x, 5 * 0.5f) << "fading out near the end of its range";
  EXPECT_FLOAT_EQ(picked[1].colour.x, 1.0f) << "a lamp well in reach keeps its full colour";
}

TEST(FramePacer, KeepsAGridThroughSmallDelaysAndRestartsItAfterAHitch) {
  constexpr double kPeriod = 1.0 / 60;
  FramePacer grid;
  grid.set_period(kPeriod, FramePacer::Mode::grid);
  EXPECT_DOUBLE_EQ(grid.next_due(0.005), 0.005);
  EXPECT_DOUBLE_EQ(grid.next_due(0.010), 0.005 + kPeriod);
  // Woken 2 ms late and drawn in 4 ms: the next frame is still due on the grid, not 2 ms later.
  EXPECT_DOUBLE_EQ(grid.next_due(0.005 + kPeriod + 0.006), 0.005 + 2 * kPeriod);
  // Behind by less than a period: due at once, and the grid is kept.
  EXPECT_DOUBLE_EQ(grid.next_due(0.005 + 3 * kPeriod + 0.001), 0.005 + 3 * kPeriod + 0.001);
  EXPECT_DOUBLE_EQ(grid.next_due(0.005 + 3 * kPeriod + 0.004), 0.005 + 4 * kPeriod);
  // A hitch of a quarter second: a new grid from its end, no burst of catch-up frames.
  EXPECT_DOUBLE_EQ(grid.next_due(0.3), 0.3);
  EXPECT_DOUBLE_EQ(grid.next_due(0.301), 0.3 + kPeriod);
}

TEST(FramePacer, VsyncThatBlocksIsNeverHeldAndOneThatDoesNotTurnsIntoTheGrid) {
  constexpr double kRefresh = 1.0 / 60;
  FramePacer pacer;
  pacer.set_period(kRefresh, FramePacer::Mode::vsync);
  // Swap blocks until the next refresh: every frame takes a whole refresh and never waits.
  double start = 0;
  for (int i = 0; i < 10; ++i) {
    const double end = start + kRefresh;
    EXPECT_DOUBLE_EQ(pacer.next_due(end), end) << "frame " << i;
    start = end;
  }
  EXPECT_FALSE(pacer.on_grid());
  // Swap returns at once: held to 0.9 of a period at first, then on the grid of whole periods.
  for (int i = 0; i < FramePacer::kEarlyFramesBeforeGrid; ++i) {
    const double due = pacer.next_due(start + 0.002);
    EXPECT_DOUBLE_EQ(due, start + 0.9 * kRefresh);
    start = due;
  }
  ASSERT_TRUE(pacer.on_grid());
  EXPECT_DOUBLE_EQ(pacer.next_due(start + 0.002), start + kRefresh);

  FramePacer none;
  EXPECT_DOUBLE_EQ(none.next_due(1.5), 1.5);
}

}  // namespace
}  // namespace bh::frontend

// Before anything loads SDL or Mesa: no X server needed, no sound device, two rasteriser threads as on CI, and GL
// versions held at what the game targets.
int main(int argc, char** argv) {
#if defined(BARKHAUS_SANITIZE)
  // Mesa's driver keeps some allocations for the life of its library. Unloaded when a window
  // closes, they would read as leaks the leak checker cannot even name; kept loaded, they are
  // reachable, and our own leaks still show.
  // The GL libraries SDL loads for each window are kept too: the leak checker reads every thread's
  // TLS, and a library unloaded meanwhile can leave it a stale slot to trip over.
  for (const char* lib : {"libEGL.so.1", "libEGL_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                          "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so", "libGL.so.1", "libGLESv2.so.2"})
    dlopen(lib, RTLD_NOW | RTLD_NODELETE);
#endif
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("LP_NUM_THREADS", "2", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("ALSOFT_DRIVERS", "null", 1);  // OpenAL's device that plays nothing
  setenv("MESA_GL_VERSION_OVERRIDE", "3.3", 1);
  setenv("MESA_GLSL_VERSION_OVERRIDE", "330", 1);
  setenv("MESA_GLES_VERSION_OVERRIDE", "3.0", 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
