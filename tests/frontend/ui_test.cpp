// The window's UI, particles, ad views, input and sound, on the real GL paths through SDL's
// offscreen driver (main() in render_test.cpp sets up the environment). Input goes in as SDL
// events pushed onto SDL's queue, so it takes the window's own path to the game.
//
// BARKHAUS_UPDATE_REFERENCES=1 rewrites the reference pictures from the OpenGL 3.3 path.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>

#include "engine/adnet/ad_network.h"
#include "engine/audio/audio_service.h"
#include "engine/core/log.h"
#include "engine/fx/particle_service.h"
#include "engine/render/mesh_library.h"
#include "engine/store/settings_store.h"
#include "engine/ui/ui_service.h"
#include "frontend/audio_mixer.h"
#include "frontend/frame_loop.h"
#include "frontend/input.h"
#include "frontend/particle_pass.h"
#include "frontend/ui_pass.h"
#include "frontend/window.h"
#include "platform/Ads.h"
#include "platform/Camera.h"
#include "platform/Character.h"
#include "platform/Controls.h"
#include "platform/Particles.h"
#include "platform/Physics.h"
#include "tests/frontend/picture_compare.h"

namespace bh::frontend {
namespace {

// The window, the viewport and the device state all use this one size, so a UI pixel, a drawable
// pixel and a picture pixel are the same thing here. The rectangles and click points below are
// written for 320 x 180, and the stored reference picture has to be drawn again if it changes.
constexpr int kWidth = 320, kHeight = 180;
const std::filesystem::path kReferenceDir = BARKHAUS_FRONTEND_REFERENCE_DIR;
const std::filesystem::path kOutputDir = BARKHAUS_TEST_OUTPUT_DIR;

// With anchors and pivot at zero, the anchored position is the lower left corner measured from the
// parent's lower left corner, and the size delta is the plain size. Nested rectangles therefore
// add up: a button at {170, 20, 26, 26} in a card at {60, 120} has its middle at 60 + 170 + 13 =
// 243 and 120 + 20 + 13 = 153.
GameObject& ui_object(World& w, const char* name, GameObject* parent, Rect at) {
  GameObject& o = w.create_object(name, parent);
  auto& r = o.add_component<UIRect>();
  r.anchor_min = r.anchor_max = {0, 0};
  r.pivot = {0, 0};
  r.anchored_position = {at.x, at.y};
  r.size_delta = {at.width, at.height};
  return o;
}

GameObject& canvas(World& w, const char* name = "Canvas") {
  GameObject& o = w.create_object(name);
  o.add_component<Canvas>();
  return o;
}

// The image gives the button its face, and the optional label is a child object. Callers use the
// returned reference to add the click handler or to change the state. Passing null for the label
// leaves the child out, so the button has no text to draw.
Button& button(World& w, const char* name, GameObject* parent, Rect at, const char* label, Color color) {
  GameObject& o = ui_object(w, name, parent, at);
  o.add_component<bh::Image>().color = color;
  auto& b = o.add_component<Button>();
  if (label) {
    GameObject& l = w.create_object("Label", &o);
    auto& r = l.add_component<UIRect>();
    // Anchors at the parent's opposite corners with a zero size delta make the label as large as
    // the button, so middle_center centres the text on the face whatever the button's size.
    r.anchor_min = {0, 0};
    r.anchor_max = {1, 1};
    r.size_delta = {0, 0};
    auto& t = l.add_component<Text>();
    t.text = label;
    t.font_size = 13;
    t.color = {0.1f, 0.1f, 0.12f, 1};
    t.alignment = TextAlignment::middle_center;
  }
  return b;
}

// A 8 x 8 picture: red top left, green top right, blue bottom left, white bottom right.
void write_quadrants(const std::filesystem::path& file) {
  Image q;
  q.width = q.height = 8;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Two flags give the four colours. Red is on where the flags agree (top left, bottom right),
      // green on the right and blue at the bottom. The bottom right pixel gets all three and is
      // white. A picture drawn upside down or mirrored therefore shows a different colour in each
      // corner.
      const bool top = y < 4, left = x < 4;
      q.rgba.insert(q.rgba.end(), {uint8_t((top == left) ? 255 : 0), uint8_t(!left ? 255 : 0), uint8_t(!top ? 255 : 0), 255});
    }
  // A fatal gtest assertion may stand only in a function returning void, and it leaves just this
  // function. The calling test goes on after a failure here.
  ASSERT_EQ(write_png(file, q), "");
}

// Fixture for tests that run once per GL dialect. Each test gets its own window, renderer and key
// bindings. The World belongs to the test, which calls attach() after making it, then frame() as
// often as needed, and detach() before the World goes out of scope.
class Window2d : public ::testing::TestWithParam<GlDialect> {
 protected:
  void SetUp() override {
    WindowConfig config;
    config.width = kWidth;
    config.height = kHeight;
    // The test parameter is turned into a window setting here. The renderer below takes its
    // dialect from the window that was really opened, not from the parameter.
    config.gles = GetParam() == GlDialect::es30;
    WindowError error;
    window = Window::open(config, error);
    ASSERT_TRUE(window) << error.message;
    std::string why;
    renderer = Renderer::create(window->gl(), window->dialect(), RendererConfig{}, why);
    ASSERT_TRUE(renderer) << why;
    renderer->set_viewport(kWidth, kHeight);
    // The content root is global to the process, so it is kept here and put back in TearDown().
    // The folder carries the dialect's name, which keeps the files of the two runs apart.
    saved_root = engine::content_root();
    dir = kOutputDir / ("ui_" + name());
    std::filesystem::create_directories(dir);
    engine::set_content_root(dir);
  }
  void TearDown() override { engine::set_content_root(saved_root); }

  // The passes the game's window adds, on `world`.
  void attach(World& world) {
    // At 160 dpi one dp is one pixel. That is why the panel test can expect a 30 x 30 pixel button
    // to be reported as 30 x 30 dp.
    world.device().width = kWidth;
    world.device().height = kHeight;
    world.device().dpi = 160;
    std::string why;
    ui = UiPass::create(world, *renderer, why);
    ASSERT_TRUE(ui) << why;
    particles = std::make_unique<ParticlePass>(world, window->gl(), window->dialect());
    ASSERT_EQ(particles->error(), "");
    // The renderer gets raw pointers while the fixture keeps ownership. Particles go into the
    // world stage and the UI into the overlay stage. detach() has to take both out again before a
    // later attach() replaces the objects behind the pointers.
    renderer->add_pass(RenderStage::world, particles.get());
    renderer->add_pass(RenderStage::overlay, ui.get());
    world.service<engine::ParticleService>();
    world.add_system(FramePhase::render, renderer.get());
    // The tests with bindings of their own fill them in before calling attach(), so that the input
    // is built from the finished table.
    input = std::make_unique<Input>(world, window->sdl_window(), bindings);
  }
  // Undoes attach() while the World is still alive. The renderer outlives the World, and tests
  // that attach in a loop overwrite the passes on the next round, so no registered pointer may be
  // left behind. The input is destroyed here, so frame() must not be called again before the next
  // attach().
  void detach(World& world) {
    world.remove_system(renderer.get());
    renderer->remove_pass(ui.get());
    renderer->remove_pass(particles.get());
    input.reset();
  }
  // Frames as the window runs them: SDL's events to the input, then the World's frame.
  void frame(World& world, int n = 1) {
    // The first round drains the whole queue. A press and a release pushed together therefore both
    // reach the input before the first step, and the later rounds run without new events unless
    // SDL makes some itself. The input is told about a sixtieth of a second per frame.
    for (int i = 0; i < n; ++i) {
      SDL_Event e;
      while (SDL_PollEvent(&e)) input->handle(e);
      input->before_frame(1.0 / 60);
      world.step();
    }
  }
  Image shot() {
    // The GL error flag is read before the pixels, so an error raised while drawing fails the test
    // even when the picture looks right. The check is not fatal, and the caller still gets its
    // image.
    EXPECT_EQ(window->gl().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return renderer->read_pixels();
  }
  std::string name() const { return GetParam() == GlDialect::es30 ? "es30" : "gl33"; }

  // SDL events at a point in drawable pixels, origin bottom-left (the window is as large as its
  // drawable here).
  void push_mouse(Uint32 type, Vec2 p) {
    // SDL counts window rows from the top, so y is turned over: a point at height 153 becomes row
    // 180 - 153 = 27. Only the button member of the event union is filled, which makes this fit
    // for button down and up but not for motion.
    SDL_Event e{};
    e.type = type;
    e.button.windowID = SDL_GetWindowID(window->sdl_window());
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<int>(p.x);
    e.button.y = static_cast<int>(kHeight - p.y);
    SDL_PushEvent(&e);
  }
  void push_finger(Uint32 type, SDL_FingerID id, Vec2 p) {
    // SDL gives finger positions as fractions of the window with the origin at the top left. The
    // point {150, 95} becomes x = 150 / 320 = 0.469 and y = 1 - 95 / 180 = 0.472. The id has to be
    // the same in the down and the up event for them to be one finger.
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = p.x / kWidth;
    e.tfinger.y = 1 - p.y / kHeight;
    SDL_PushEvent(&e);
  }
  void push_key(Uint32 type, SDL_Keycode key, SDL_Scancode code) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = code;
    SDL_PushEvent(&e);
  }
  void push_mouse_motion(int dx, int dy) {
    // Only the relative movement is filled in and the position stays zero, as these events stand
    // for a captured mouse. SDL's positive yrel points down.
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    SDL_PushEvent(&e);
  }

  // Members are destroyed in reverse order, so the passes and the renderer go before the window
  // whose GL functions they were made with. Keep the window first.
  std::unique_ptr<Window> window;
  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<UiPass> ui;
  std::unique_ptr<ParticlePass> particles;
  std::unique_ptr<Input> input;
  KeyBindings bindings;
  std::filesystem::path saved_root, dir;
};

// ---------------------------------------------------------------- drawing

// A settings panel with one of each widget, a held stick and a target indicator off to the right.
struct Panel {
  // These point at components owned by the World passed to the constructor, so a Panel may not be
  // used after that World is gone. The test changes the widgets through them before the first
  // frame.
  Button *normal, *pressed, *off;
  Slider* slider;
  Text *title, *clock;
  MoveStick* stick;
  // Both flags are read by touch(), not by the constructor, so a change made between the two calls
  // decides which pointers go down.
  bool press = true, hold_stick = true;
  // In picture rows, which count from the top, this rectangle starts at 180 - 150 - 24 = 6. The
  // mask in the test is worked out from this constant, so moving the clock moves the mask with it.
  static constexpr Rect kClock{250, 150, 64, 24};  // the text that changes, origin bottom-left

  explicit Panel(World& w) {
    GameObject& cam = w.create_object("Camera");
    cam.add_component<Camera>();
    GameObject& target = w.create_object("Target");
    // Seen from the camera at the origin looking along z, the target is atan(6 / 1), about 80
    // degrees, to the right. The view reaches only some 46 degrees to each side at 16:9 and 60
    // degrees vertical, so the target is off screen and the indicator has something to point at.
    target.transform().set_local_position({6, 0, 1});
    auto& indicator = target.add_component<TargetIndicator>();
    indicator.color = {1, 0.85f, 0.2f, 1};
    indicator.set_enabled(true);

    GameObject& root = canvas(w);
    ui_object(w, "Back", &root, {10, 6, 300, 168}).add_component<bh::Image>().color = {0.18f, 0.26f, 0.42f, 0.6f};
    // The picture has a texture of its own, while the widgets before and after it draw from the
    // atlas. This place in the order is what gives the three draw calls the test counts, so adding
    // a picture or moving this one changes that number.
    ui_object(w, "Picture", &root, {18, 130, 36, 36}).add_component<bh::Image>().picture = "quadrants.png";
    title = &ui_object(w, "Title", &root, {60, 140, 180, 26}).add_component<Text>();
    title->text = "Settings";
    title->font_size = 18;
    title->alignment = TextAlignment::middle_center;
    clock = &ui_object(w, "Clock", &root, kClock).add_component<Text>();
    clock->text = "01:23";
    clock->font_size = 14;
    clock->alignment = TextAlignment::middle_right;
    const Color orange{0.95f, 0.6f, 0.25f, 1};
    normal = &button(w, "Normal", &root, {20, 74, 88, 48}, "Normal", orange);
    pressed = &button(w, "Pressed", &root, {116, 74, 88, 48}, "Pressed", orange);
    off = &button(w, "Off", &root, {212, 74, 88, 48}, "Off", orange);
    off->interactable = false;
    GameObject& s = ui_object(w, "Volume", &root, {120, 30, 180, 24});
    slider = &s.add_component<Slider>();
    slider->set_value(0.3f);
    stick = &ui_object(w, "Stick", &root, {10, 6, 100, 60}).add_component<MoveStick>();
    stick->radius = 24;
    // Small on purpose: the test expects one size warning for this button and none for the 88 x 48
    // ones.
    button(w, "Tiny", &root, {276, 30, 30, 30}, nullptr, {0.4f, 0.8f, 0.4f, 1});
  }
  // Pointers of the scene's state: the pressed button held, the stick dragged.
  void touch(World&) {
    // Pointers go straight to the UI here, without SDL, and are never lifted, so the button and
    // the stick stay held in every drawn frame. The ids 5 and 6 only need to differ. The stick is
    // dragged by (18, 10), about 20.6 pixels, which stays inside its radius of 24.
    if (press) ui::pointer_down(5, engine::ui_placement(pressed->game_object()).screen.center());
    if (hold_stick) {
      ui::pointer_down(6, {40, 30});
      ui::pointer_move(6, {58, 40});
    }
  }
};

TEST_P(Window2d, PanelMatchesItsReferenceAndItsLooksShow) {
  // The panel names this file as its picture, so it has to be in the content root before the first
  // frame is drawn.
  write_quadrants(dir / "quadrants.png");
  const std::filesystem::path reference_file = kReferenceDir / "ui_panel.png";
  // The clock's rectangle in the picture's rows (top-left origin), left out of the comparison.
  const std::vector<Rect> masked{{Panel::kClock.x, kHeight - Panel::kClock.y - Panel::kClock.height,
                                  Panel::kClock.width, Panel::kClock.height}};
  // Builds a fresh World and panel for each picture, so no state is carried from one variant to
  // the next. The change has to come before touch(), which reads the panel's flags, and the image
  // has to be read before detach() takes the passes away.
  auto draw = [&](auto change) {
    World world;
    attach(world);
    Panel panel(world);
    change(panel);
    panel.touch(world);
    engine::LogCapture log;
    frame(world, 3);
    // Three frames were drawn, so a count of one also shows that the warning is not repeated every
    // frame.
    EXPECT_EQ(log.count_prefix("button \"Canvas/Tiny\" is 30 x 30 dp on screen"), 1) << "one warning per button";
    EXPECT_EQ(log.count_prefix("button \"Canvas/Normal\""), 0);
    EXPECT_EQ(ui->draw_calls(), 3) << "the atlas, the picture, the atlas again";
    Image image = shot();
    detach(world);
    return image;
  };

  // The clock reads differently here than in the frames with a fault, which keep 01:23. As the
  // clock is masked, those frames are scored by their fault alone and not by the changed time.
  Image drawn = draw([](Panel& p) { p.clock->text = "59:59"; });
  const char* update = std::getenv("BARKHAUS_UPDATE_REFERENCES");
  // Only the OpenGL 3.3 run may write the reference, and the ES run is held to the same file.
  // After an update the test still goes on to read the file back and compare against it.
  if (update && std::string(update) == "1" && GetParam() == GlDialect::gl33) {
    ASSERT_EQ(write_png(reference_file, drawn), "");
  }
  std::string error;
  auto reference = read_image(reference_file, error);
  ASSERT_TRUE(reference) << reference_file << ": " << error;
  const Difference d = compare(drawn, *reference, kTolerance, masked);
  if (d.fraction > kAllowedFraction) write_png(kOutputDir / ("ui_panel_" + name() + ".png"), drawn);
  EXPECT_LE(d.fraction, kAllowedFraction) << "largest difference " << d.largest << "; the frame is in "
                                          << (kOutputDir / ("ui_panel_" + name() + ".png"));

  // Each entry spoils one look of the panel. The frames made from them show that the comparison
  // would notice, since a tolerance wide enough to hide a fault would make the match above
  // worthless. A new widget or state in the panel needs an entry here to be covered.
  const struct {
    const char* fault;
    void (*apply)(Panel&);
  } faults[] = {
      {"the pressed button looks normal", [](Panel& p) { p.press = false; }},
      {"the disabled button looks normal", [](Panel& p) { p.off->interactable = true; }},
      {"the slider shows 0.7", [](Panel& p) { p.slider->set_value(0.7f); }},
      {"the title is on the left", [](Panel& p) { p.title->alignment = TextAlignment::middle_left; }},
      {"the stick is let go", [](Panel& p) { p.hold_stick = false; }},
      {"the indicator is off", [](Panel& p) {
         // The panel keeps no pointer to the indicator, so it is reached by object name through
         // the World of a widget that is at hand.
         p.title->game_object().world().find("Target")->get_component<TargetIndicator>()->set_enabled(false);
       }},
  };
  for (const auto& f : faults) {
    // The fault has to change more than twice the fraction allowed for a match, which leaves a gap
    // between the largest accepted difference and the smallest fault. Every variant also passes
    // through the checks inside draw, including the three draw calls.
    const Difference fd = compare(draw(f.apply), *reference, kTolerance, masked);
    EXPECT_GT(fd.fraction, 2 * kAllowedFraction) << "a frame where " << f.fault << " passes as the reference";
  }
}

TEST_P(Window2d, ParticlesAreOneDrawPerSystemAndShowWhereTheyAre) {
  World world;
  attach(world);
  GameObject& cam = world.create_object("Camera");
  cam.transform().set_local_position({0, 0, -4});
  cam.add_component<Camera>();
  auto emitter = [&](Vec3 at, Color c) -> ParticleSystem& {
    GameObject& o = world.create_object("Sparks");
    o.transform().set_local_position(at);
    auto& p = o.add_component<ParticleSystem>();
    // The numbers keep each spray compact and complete. In 20 frames, a third of a second, a
    // particle moves about 0.1 m, around 66 are emitted, and with a life of 10 seconds none has
    // died when the picture is taken.
    p.start_speed = 0.3f;
    p.start_size = 0.5f;
    p.start_lifetime = 10;
    p.emission_rate = 200;
    p.start_color = c;
    return p;
  };
  emitter({-1, 0, 0}, {1, 0.3f, 0.1f, 1});
  ParticleSystem& right = emitter({1, 0, 0}, {0.2f, 0.6f, 1, 1});
  frame(world, 20);
  EXPECT_EQ(particles->draw_calls(), 2);
  // Both emitters have the same rate and lifetime, so the count of one doubled stands for the
  // total.
  EXPECT_EQ(particles->particles_drawn(), 2 * right.particle_count());
  Image image = shot();
  // Despite its name this returns the red, green and blue values of a pixel on the middle row,
  // which the checks below compare with each other.
  auto brightness = [&](float x) {
    const uint8_t* p = image.pixel(static_cast<int>(x), kHeight / 2);
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  // The camera sees x = +-1 at 4 m at a quarter of the half-width (60 degrees vertical).
  const float offset = kHeight / 2 / std::tan(std::numbers::pi_v<float> / 6) / 4;
  const auto left_px = brightness(kWidth / 2 - offset), right_px = brightness(kWidth / 2 + offset);
  EXPECT_GT(left_px[0], left_px[2] + 60) << "the left spray is orange";
  EXPECT_GT(right_px[2], right_px[0] + 60) << "the right spray is blue";
  detach(world);
}

TEST_P(Window2d, AdViewsDrawWhileTheGameIsHeldAndTheCloseButtonIsATap) {
  World world;
  auto& net = world.service<engine::adnet::AdNetwork>();
  engine::adnet::Config config;
  // A load takes a tenth of a second, and the 30 frames below give it half a second, so both ads
  // are ready by the time the picture is taken. The configuration is set before any ad is
  // requested.
  config.default_unit.load_latency = 0.1;
  config.close_after.reset();
  net.configure(config);
  attach(world);
  int presses = 0;
  GameObject& root = canvas(world);
  // The button fills the screen, so a click that slips past the ad at any point raises the count.
  // Its red of 0.2 comes out near 51, which the check below tells apart from the banner by asking
  // for less than 100.
  button(world, "Play", &root, {0, 0, kWidth, kHeight}, nullptr, {0.2f, 0.5f, 0.2f, 1}).on_click.add([&] { ++presses; });

  ads::BannerView banner("b", ads::AdSize::banner(), ads::AdPosition::top);
  banner.load_ad(ads::AdRequest::Builder().build());
  ads::InterstitialAd ad("i");
  ad.load_ad(ads::AdRequest::Builder().build());
  frame(world, 30);
  // Copied, as later frames may change the list of banners. The rectangle counts rows from the top
  // like the picture, so it is used for pixel lookups without turning it over.
  const auto frame_rect = net.banners().at(0).frame;
  Image image = shot();
  const uint8_t* in_banner = image.pixel(frame_rect.x + 3, frame_rect.y + frame_rect.height / 2);
  EXPECT_GT(in_banner[0], 200) << "the banner's placeholder at its frame";
  EXPECT_LT(image.pixel(kWidth / 2, kHeight - 10)[0], 100) << "the game beneath it";

  ad.show();
  frame(world);
  ASSERT_TRUE(net.fullscreen());
  ASSERT_TRUE(world.frames_held());
  // World time is noted once the frames are held. It has to be exactly the same after two more
  // frames, while the picture taken from those frames has to show the ad.
  const double game_time = world.now();
  push_mouse(SDL_MOUSEBUTTONDOWN, {kWidth / 2.0f, 20});
  push_mouse(SDL_MOUSEBUTTONUP, {kWidth / 2.0f, 20});
  frame(world, 2);
  image = shot();
  const uint8_t* low = image.pixel(20, kHeight - 20);
  EXPECT_LT(low[0] + low[1] + low[2], 100) << "held frames still draw: the ad covers the screen";
  // A reference into the ad on screen. It is valid only while that ad is up, so the tap position
  // is worked out from it before the tap that closes the ad is handled.
  const auto& b = net.fullscreen()->close_button;
  const uint8_t* close = image.pixel(b.x + b.width / 2, b.y + b.height / 4);
  EXPECT_GT(close[0], 200) << "its close button";
  EXPECT_EQ(presses, 0) << "a click under the ad reached the game";
  EXPECT_EQ(world.now(), game_time);

  // The button's rectangle counts from the top and push_mouse() expects a height from the bottom,
  // so the middle is turned over here.
  const Vec2 close_at{b.x + b.width * 0.5f, kHeight - b.y - b.height * 0.5f};
  push_mouse(SDL_MOUSEBUTTONDOWN, close_at);
  push_mouse(SDL_MOUSEBUTTONUP, close_at);
  frame(world, 2);
  EXPECT_FALSE(net.fullscreen());
  EXPECT_FALSE(world.frames_held());
  // The button below the ad covers this point too, so the count also shows that the closing tap is
  // not passed on to the game.
  EXPECT_EQ(presses, 0);
  detach(world);
}

// ---------------------------------------------------------------- input

TEST_P(Window2d, ATapReachesTheButtonUnderItOnlyWhenNothingCoversIt) {
  enum class By { mouse, finger };
  enum class Case { open, covered, not_interactable };
  const struct {
    By by;
    Case c;
    int presses;
  } cases[] = {
      {By::mouse, Case::open, 1},    {By::finger, Case::open, 1},
      {By::mouse, Case::covered, 0}, {By::finger, Case::covered, 0},
      {By::mouse, Case::not_interactable, 0},
  };
  for (const auto& k : cases) {
    World world;
    attach(world);
    int presses = 0;
    GameObject& root = canvas(world);
    Button& play = button(world, "Play", &root, {110, 60, 100, 60}, "Play", {0.9f, 0.9f, 0.9f, 1});
    play.on_click.add([&] { ++presses; });
    play.interactable = k.c != Case::not_interactable;
    // The panel is added after the button and so lies above it. It has only an image and no
    // handler, yet it must still stop the tap.
    if (k.c == Case::covered) ui_object(world, "Panel", &root, {0, 0, kWidth, kHeight}).add_component<bh::Image>();
    // Inside the button, which spans 110 to 210 across and 60 to 120 up, so in the open case
    // nothing but the state under test can stop the tap.
    const Vec2 at{150, 95};
    if (k.by == By::mouse) {
      push_mouse(SDL_MOUSEBUTTONDOWN, at);
      push_mouse(SDL_MOUSEBUTTONUP, at);
    } else {
      push_finger(SDL_FINGERDOWN, 77, at);
      push_finger(SDL_FINGERUP, 77, at);
    }
    frame(world, 2);
    EXPECT_EQ(presses, k.presses) << (k.by == By::mouse ? "mouse, case " : "finger, case ") << int(k.c);
    detach(world);
  }
}

TEST_P(Window2d, AHudKeyPressesItsButtonOnlyWhileATapWouldReachIt) {
  // The binding names an object, not a component or a label. The button made below has to carry
  // exactly this name to be found.
  bindings.bind_key(SDLK_e, {"pickupbtn"});
  enum class Case { shown, hidden, covered, not_interactable };
  for (Case c : {Case::shown, Case::hidden, Case::covered, Case::not_interactable}) {
    World world;
    attach(world);
    int presses = 0;
    GameObject& root = canvas(world);
    Button& pick = button(world, "pickupbtn", &root, {200, 40, 80, 60}, "Pick up", {1, 1, 1, 1});
    pick.on_click.add([&] { ++presses; });
    if (c == Case::hidden) pick.game_object().set_active(false);
    if (c == Case::not_interactable) pick.interactable = false;
    // Made after the button, so it lies on top. The key has no position of its own, but it has to
    // respect the cover just as a tap on the button would.
    if (c == Case::covered) ui_object(world, "Pause", &root, {0, 0, kWidth, kHeight}).add_component<bh::Image>();
    push_key(SDL_KEYDOWN, SDLK_e, SDL_SCANCODE_E);
    push_key(SDL_KEYUP, SDLK_e, SDL_SCANCODE_E);
    frame(world, 2);
    EXPECT_EQ(presses, c == Case::shown ? 1 : 0) << "case " << int(c);
    detach(world);
  }
}

TEST_P(Window2d, AButtonShowsItsKeyWhileTheKeyboardOrAControllerWasUsedLastAndNothingUnderAFinger) {
  bindings.bind_key(SDLK_e, {"PickupBtn"});
  // One key serves two buttons of which only one is active at a time. The hidden Resume must not
  // show a badge although it shares the key with PauseBtn.
  bindings.bind_key(SDLK_ESCAPE, {"PauseBtn", "Resume"});
  bindings.controller[SDL_CONTROLLER_BUTTON_X] = {"PickupBtn"};
  bindings.controller[SDL_CONTROLLER_BUTTON_START] = {"PauseBtn", "Resume"};
  World world;
  attach(world);
  // The UI pass knows nothing of bindings and asks through this function for each button's label.
  // It reads the fixture's input, which detach() destroys, so no frame may be drawn through it
  // after that.
  ui->key_label = [this](const GameObject& o) { return input->label_for(o.name()); };
  GameObject& root = canvas(world);
  Button& pick = button(world, "PickupBtn", &root, {200, 40, 80, 60}, "Pick up", {1, 1, 1, 1});
  button(world, "PauseBtn", &root, {250, 130, 60, 44}, "II", {1, 1, 1, 1});
  button(world, "Other", &root, {20, 40, 80, 60}, "Other", {1, 1, 1, 1});
  button(world, "Resume", &root, {20, 120, 80, 50}, "Resume", {1, 1, 1, 1}).game_object().set_active(false);
  // Collects the badges by the button's path and checks on the way that each lies within its
  // button's screen rectangle. Half a pixel is allowed on the right and top edges only.
  auto labels = [&] {
    std::map<std::string, std::string> shown;
    for (const auto& b : ui->badges()) {
      shown[b.button] = b.label;
      const Rect r = engine::ui_placement(*world.find(b.button)).screen;
      EXPECT_TRUE(b.rect.x >= r.x && b.rect.y >= r.y && b.rect.x + b.rect.width <= r.x + r.width + 0.5f &&
                  b.rect.y + b.rect.height <= r.y + r.height + 0.5f)
          << b.button << "'s badge lies on its face";
    }
    return shown;
  };
  using Labels = std::map<std::string, std::string>;
  frame(world, 1);
  EXPECT_EQ(labels(), (Labels{{"Canvas/PickupBtn", "E"}, {"Canvas/PauseBtn", "Esc"}})) << "a desktop starts on the keyboard";
  // The point lies on none of the active buttons, so the touch changes nothing but the device that
  // was used last.
  push_finger(SDL_FINGERDOWN, 5, {150, 170});
  push_finger(SDL_FINGERUP, 5, {150, 170});
  frame(world, 2);
  EXPECT_EQ(labels(), Labels{}) << "under a finger the faces are the buttons' own";
  SDL_Event pad{};
  pad.type = SDL_CONTROLLERBUTTONDOWN;
  pad.cbutton.button = SDL_CONTROLLER_BUTTON_DPAD_UP;  // bound to nothing
  SDL_PushEvent(&pad);
  frame(world, 1);
  EXPECT_EQ(labels(), (Labels{{"Canvas/PickupBtn", "X"}, {"Canvas/PauseBtn", "Start"}}));
  // K is bound to nothing here. It is the use of the keyboard that brings the key labels back, not
  // a press of a bound button.
  push_key(SDL_KEYDOWN, SDLK_k, SDL_SCANCODE_K);
  push_key(SDL_KEYUP, SDLK_k, SDL_SCANCODE_K);
  frame(world, 1);
  EXPECT_EQ(labels().at("Canvas/PickupBtn"), "E");
  pick.game_object().set_active(false);
  frame(world, 1);
  EXPECT_EQ(labels(), (Labels{{"Canvas/PauseBtn", "Esc"}})) << "a hidden button shows nothing";
  detach(world);
}

// Play as the gameplay scene has it: a HUD with the look area (the mouse captured) and the hint
// button, the pause button beside it, the pause panel, and over it the level card.
TEST_P(Window2d, EscPausesAndFreesTheMouseSoTheLevelCardClosesWithAClick) {
  // Esc names both buttons, and the handlers below keep exactly one of them active: PauseBtn while
  // playing, Resume while paused. That is how the same key pauses and then resumes.
  bindings.bind_key(SDLK_ESCAPE, {"PauseBtn", "Resume"});
  bindings.mouse[SDL_BUTTON_LEFT] = {"AttackBtn"};
  World world;
  attach(world);
  GameObject& root = canvas(world);
  GameObject& hud = ui_object(world, "HUD", &root, {0, 0, kWidth, kHeight});
  ui_object(world, "Look", &hud, {0, 0, kWidth, kHeight}).add_component<LookArea>();
  int attacks = 0, pauses = 0;
  button(world, "AttackBtn", &hud, {240, 10, 70, 40}, "Attack", {1, 1, 1, 1}).on_click.add([&] { ++attacks; });
  GameObject& panel = ui_object(world, "PausePanel", &root, {0, 0, kWidth, kHeight});
  panel.add_component<bh::Image>().color = {0, 0, 0, 0.5f};
  panel.set_active(false);
  // The pause button hangs under the canvas rather than the HUD, so it stays visible when the HUD
  // alone is hidden. The last part of this test depends on that.
  Button& pause = button(world, "PauseBtn", &root, {270, 140, 44, 34}, "II", {1, 1, 1, 1});
  pause.on_click.add([&] {
    ++pauses;
    panel.set_active(true);
    hud.set_active(false);
    pause.game_object().set_active(false);
  });
  button(world, "Resume", &panel, {110, 70, 100, 40}, "Resume", {1, 1, 1, 1}).on_click.add([&] {
    panel.set_active(false);
    hud.set_active(true);
    pause.game_object().set_active(true);
  });
  // Added after the pause panel, so it lies above it and can take a click although the panel
  // covers the whole screen.
  GameObject& card = ui_object(world, "Card", &root, {60, 120, 200, 50});
  card.add_component<bh::Image>();
  button(world, "Close", &card, {170, 20, 26, 26}, "x", {1, 1, 1, 1}).on_click.add([&] { card.set_active(false); });
  const Vec2 close{243, 153};  // the close button's middle

  frame(world, 1);
  ASSERT_TRUE(input->mouse_captured()) << "playing: the mouse looks";
  // The pointer is right over the card's close button, but with the mouse captured the click has
  // to go to AttackBtn, the button bound to the left mouse button.
  push_mouse(SDL_MOUSEBUTTONDOWN, close);
  push_mouse(SDL_MOUSEBUTTONUP, close);
  frame(world, 2);
  EXPECT_TRUE(card.active_self()) << "a captured mouse's click is its binding, wherever the pointer is";
  EXPECT_EQ(attacks, 1);

  push_key(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  push_key(SDL_KEYUP, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  frame(world, 2);
  EXPECT_EQ(pauses, 1);
  EXPECT_FALSE(input->mouse_captured()) << "paused: the mouse is a pointer";
  push_mouse(SDL_MOUSEBUTTONDOWN, close);
  push_mouse(SDL_MOUSEBUTTONUP, close);
  frame(world, 2);
  EXPECT_FALSE(card.active_self()) << "the card's close button takes the click";
  EXPECT_EQ(attacks, 1);

  push_key(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);  // Esc again resumes
  push_key(SDL_KEYUP, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  frame(world, 2);
  EXPECT_TRUE(hud.active_self());
  EXPECT_TRUE(input->mouse_captured());

  // With the mouse free (the HUD hidden: an opening, a panel), a click on the pause button pauses.
  hud.set_active(false);
  // Hiding the HUD does not free the mouse at once. The capture follows on a frame, so one has to
  // run before the state is checked.
  frame(world, 1);
  ASSERT_FALSE(input->mouse_captured());
  push_mouse(SDL_MOUSEBUTTONDOWN, {292, 157});
  push_mouse(SDL_MOUSEBUTTONUP, {292, 157});
  frame(world, 2);
  EXPECT_EQ(pauses, 2);
  EXPECT_TRUE(panel.active_self());
  detach(world);
}

TEST_P(Window2d, AKeyReboundInTheControlsCardPressesItsButtonsAndIsStoredUntilReset) {
  bindings.bind_key(SDLK_e, {"PickupBtn"});
  bindings.bind_key(SDLK_f, {"UseBtn"});
  // Declared outside both Worlds so that it outlives them. Its contents are what carries the
  // rebound keys from the first run to the second.
  engine::MemorySettings stored;
  World::Config config;
  config.settings = &stored;
  int picks = 0, uses = 0;
  auto scene = [&](World& world) {
    GameObject& root = canvas(world);
    button(world, "PickupBtn", &root, {20, 40, 80, 60}, "Pick up", {1, 1, 1, 1}).on_click.add([&] { ++picks; });
    button(world, "UseBtn", &root, {200, 40, 80, 60}, "Use", {1, 1, 1, 1}).on_click.add([&] { ++uses; });
  };
  // Press and release go in before a single frame, so one call is one complete key stroke. The
  // click counts below rely on that.
  auto press = [&](World& world, SDL_Keycode k, SDL_Scancode c) {
    push_key(SDL_KEYDOWN, k, c);
    push_key(SDL_KEYUP, k, c);
    frame(world, 1);
  };
  {
    World world(config);
    attach(world);
    scene(world);
    EXPECT_EQ(controls::key_for("PickupBtn"), "E");
    controls::rebind("PickupBtn");
    EXPECT_EQ(controls::rebinding(), "PickupBtn");
    press(world, SDLK_w, SDL_SCANCODE_W);  // walks: not a key to give away
    EXPECT_EQ(controls::rebinding(), "PickupBtn");
    press(world, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(controls::rebinding(), "") << "Esc keeps the key";
    EXPECT_EQ(controls::key_for("PickupBtn"), "E");
    controls::rebind("PickupBtn");
    press(world, SDLK_g, SDL_SCANCODE_G);
    EXPECT_EQ(controls::rebinding(), "");
    EXPECT_EQ(picks, 0) << "the key pressed for the rebind presses nothing";
    EXPECT_EQ(controls::key_for("PickupBtn"), "G");
    // G counts once and E adds nothing, so the total of one shows both that the new key works and
    // that the old one was given up.
    press(world, SDLK_g, SDL_SCANCODE_G);
    press(world, SDLK_e, SDL_SCANCODE_E);
    EXPECT_EQ(picks, 1);
    // At this point PickupBtn has G and UseBtn has F. Giving G to UseBtn swaps the two, so neither
    // button is left without a key.
    controls::rebind("UseBtn");
    press(world, SDLK_g, SDL_SCANCODE_G);  // taken from pick up, which gets F
    EXPECT_EQ(controls::key_for("UseBtn"), "G");
    EXPECT_EQ(controls::key_for("PickupBtn"), "F");
    detach(world);
  }
  // The setting is named after the key in the original table and holds the code of the key now in
  // its place. The entry for E, which is PickupBtn's, holds F, and the entry for F, which is
  // UseBtn's, holds G.
  EXPECT_EQ(stored.get("controls_key_E").value_or(0), SDLK_f);
  EXPECT_EQ(stored.get("controls_key_F").value_or(0), SDLK_g);
  {
    World world(config);  // the next run
    attach(world);
    scene(world);
    EXPECT_EQ(controls::key_for("PickupBtn"), "F");
    press(world, SDLK_g, SDL_SCANCODE_G);
    // The first count for this button in the whole test, so it also shows that the G pressed for
    // the rebind in the first run did not press it.
    EXPECT_EQ(uses, 1);
    controls::reset();
    frame(world, 1);
    EXPECT_EQ(controls::key_for("PickupBtn"), "E");
    EXPECT_EQ(controls::key_for("UseBtn"), "F");
    press(world, SDLK_e, SDL_SCANCODE_E);
    EXPECT_EQ(picks, 2);
    detach(world);
  }
  // A reset leaves the entry there with the value 0. The fallback of -1 tells that apart from an
  // entry that is missing.
  EXPECT_EQ(stored.get("controls_key_E").value_or(-1), 0) << "forgotten";
}

// The player of the gameplay scene: a capsule on a floor, driven by the HUD's stick and look area.
struct Player {
  GameObject* body;
  GameObject* hud;
  explicit Player(World& w) {
    // The box is 0.2 thick and its centre is lowered by 0.1, which puts the walking surface at
    // height 0, where the player's body starts.
    w.create_object("Floor").add_component<BoxCollider>().size = {40, 0.2f, 40};
    w.find("Floor")->transform().set_local_position({0, -0.1f, 0});
    body = &w.create_object("Player");
    auto& cc = body->add_component<CharacterController>();
    cc.radius = 0.4f;
    cc.height = 1.8f;
    // Half of the height of 1.8, so the capsule's lower end is at the body's origin and the body's
    // position is that of its feet.
    cc.center = {0, 0.9f, 0};
    auto& fpc = body->add_component<FirstPersonController>();
    GameObject& eyes = w.create_object("Eyes", body);
    eyes.transform().set_local_position({0, 1.6f, 0});
    eyes.add_component<Camera>();
    fpc.camera = &eyes;
    hud = &canvas(w, "HUD");
    GameObject& look = w.create_object("Look", hud);
    auto& lr = look.add_component<UIRect>();
    // The look area takes the right half of the screen, and the stick the left half up to 60
    // percent of the height, 160 x 108 pixels. They do not overlap, so a pointer belongs to one or
    // the other.
    lr.anchor_min = {0.5f, 0};
    lr.anchor_max = {1, 1};
    lr.size_delta = {0, 0};
    fpc.look_area = &look.add_component<LookArea>();
    GameObject& stick = w.create_object("Stick", hud);
    auto& sr = stick.add_component<UIRect>();
    sr.anchor_min = {0, 0};
    sr.anchor_max = {0.5f, 0.6f};
    sr.size_delta = {0, 0};
    auto& m = stick.add_component<MoveStick>();
    m.radius = 40;
    fpc.move_stick = &m;
  }
  float yaw_degrees() const {
    const Vec3 f = body->transform().forward();
    // The angle is 0 when facing along z and grows when turning right, towards positive x. It
    // stays within 180 degrees either way, which is enough for the small turns made here.
    return std::atan2(f.x, f.z) * 180 / std::numbers::pi_v<float>;
  }
};

TEST_P(Window2d, KeysWalkThePlayerThroughTheMoveStickAndTheMouseTurnsItThroughTheLookArea) {
  World world;
  attach(world);
  Player player(world);
  frame(world, 5);
  EXPECT_TRUE(input->mouse_captured()) << "the HUD shows: the mouse looks";
  const Vec3 start = player.body->transform().position();

  push_key(SDL_KEYDOWN, SDLK_w, SDL_SCANCODE_W);
  frame(world, 30);
  const Vec3 walked = player.body->transform().position();
  // 30 frames are half a second, and at 3 metres per second that makes 1.5 m. The tolerance leaves
  // room for a frame or so of delay at the start.
  EXPECT_NEAR(walked.z - start.z, 3 * 0.5f, 0.2f) << "half a second forward at full stick";
  EXPECT_NEAR(walked.x, start.x, 0.01f);
  // The key moves the player by holding the on-screen stick with a finger of the input's own, so
  // the player's controller needs no keyboard code.
  EXPECT_TRUE(ui::pointer_held(Input::kStickFingerId));
  push_key(SDL_KEYDOWN, SDLK_d, SDL_SCANCODE_D);
  frame(world, 10);
  EXPECT_GT(player.body->transform().position().x, walked.x + 0.2f) << "W and D: forward and right";
  push_key(SDL_KEYUP, SDLK_w, SDL_SCANCODE_W);
  push_key(SDL_KEYUP, SDLK_d, SDL_SCANCODE_D);
  // Two frames let the release take effect before the position is noted. The ten frames after it
  // must then show no movement at all.
  frame(world, 2);
  const Vec3 stopped = player.body->transform().position();
  frame(world, 10);
  EXPECT_LT((player.body->transform().position() - stopped).length(), 1e-4f) << "keys up: the stick lets go";

  push_mouse_motion(30, 0);
  frame(world, 2);
  EXPECT_NEAR(player.yaw_degrees(), 30, 0.5f) << "30 pixels right at look sensitivity 1";
  // The setting is a percentage. The first 30 pixels turned the player 30 degrees; at 50 the same
  // distance back turns it only 15, which leaves 30 - 15 = 15.
  settings::set_int("look_sensitivity", 50);
  push_mouse_motion(-30, 0);
  frame(world, 2);
  EXPECT_NEAR(player.yaw_degrees(), 15, 0.5f) << "the stored sensitivity halves it";

  // The HUD hidden (a panel, the opening): keys and mouse are dead, the mouse is free.
  player.hud->set_active(false);
  const Vec3 before = player.body->transform().position();
  // This key is never released. The last check needs it held across the frames with the HUD
  // hidden, to show that walking starts again without a new press.
  push_key(SDL_KEYDOWN, SDLK_w, SDL_SCANCODE_W);
  push_mouse_motion(40, 0);
  frame(world, 10);
  EXPECT_FALSE(input->mouse_captured());
  EXPECT_LT((player.body->transform().position() - before).length(), 1e-4f);
  EXPECT_NEAR(player.yaw_degrees(), 15, 0.5f);
  player.hud->set_active(true);
  frame(world, 10);
  EXPECT_GT(player.body->transform().position().z, before.z + 0.2f) << "the held key walks again once the HUD is back";
  detach(world);
}

// SDL's virtual joystick, seen as a game controller: the same stick, look area and bindings.
TEST_P(Window2d, AGameControllerWalksLooksAndPressesThroughTheSameWidgets) {
  bindings.controller[SDL_CONTROLLER_BUTTON_A] = {"downbtn"};
  World world;
  attach(world);
  Player player(world);
  int uses = 0;
  button(world, "downbtn", player.hud, {200, 40, 80, 60}, "Use", {1, 1, 1, 1}).on_click.add([&] { ++uses; });
  // The offscreen window never has the focus, without which SDL mutes controllers.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // The virtual device gets every axis and button SDL defines for a game controller, so the
  // SDL_CONTROLLER constants can be used as its raw indices below.
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                              SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  if (!SDL_IsGameController(index)) {
    SDL_JoystickDetachVirtual(index);
    GTEST_SKIP() << "this SDL has no controller mapping for its virtual joystick";
  }
  frame(world, 2);  // the added event opens it
  // SDL finds a joystick by instance id only once it has been opened. A null result here would
  // mean that the input did not open the device in the frames above.
  SDL_Joystick* joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
  ASSERT_TRUE(joystick);
  const Vec3 start = player.body->transform().position();
  // SDL's vertical stick axis is negative when pushed up, so full forward is the negative end. The
  // distance expected below is the same as for the W key.
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32767);  // pushed forward
  frame(world, 30);
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, 0);
  frame(world, 2);
  const Vec3 walked = player.body->transform().position();
  EXPECT_NEAR(walked.z - start.z, 3 * 0.5f, 0.2f) << "half a second forward at full stick";
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_RIGHTX, 32767);  // turning right
  frame(world, 6);
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_RIGHTX, 0);
  frame(world, 2);
  // Six frames are a tenth of a second, so a tenth of the look speed is expected. The wide
  // tolerance allows for a frame more or less of turning.
  EXPECT_NEAR(player.yaw_degrees(), Input::kStickLookSpeed * 6 / 60, 12) << "a tenth of a second at full tilt";
  // A virtual button is a state and not an event, so it has to be held over a frame. Set and
  // cleared without a frame between, the press could go unseen.
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
  frame(world, 1);
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 0);
  frame(world, 2);
  EXPECT_EQ(uses, 1);
  SDL_JoystickDetachVirtual(index);
  // One more frame lets the input handle the removal while it still exists. The hint is global to
  // SDL, so it is set back for the tests that follow.
  frame(world, 1);
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "0");
  detach(world);
}

// Runs every test of the fixture once per dialect and ends its name in gl33 or es30, in the same
// words that name() uses for folders and pictures.
INSTANTIATE_TEST_SUITE_P(Paths, Window2d, ::testing::Values(GlDialect::gl33, GlDialect::es30),
                         [](const auto& info) { return info.param == GlDialect::es30 ? "es30" : "gl33"; });

// ---------------------------------------------------------------- bindings and sound

TEST(KeyBindings, TheShippedTableLoadsAndFaultsNameTheFileAndEntry) {
  std::string error;
  auto shipped = load_key_bindings(std::filesystem::path(BARKHAUS_CONTENT_DIR) / "keys.json", error);
  ASSERT_TRUE(shipped) << error;
  ASSERT_TRUE(shipped->find_key(SDLK_ESCAPE));
  EXPECT_EQ(shipped->find_key(SDLK_ESCAPE)->buttons.front(), "PauseBtn");
  EXPECT_EQ(shipped->keys.front().name, "E") << "the file's order";
  EXPECT_EQ(shipped->mouse.at(SDL_BUTTON_LEFT), std::vector<std::string>{"AttackBtn"});
  EXPECT_EQ(shipped->controller.at(SDL_CONTROLLER_BUTTON_A), std::vector<std::string>{"UseBtn"});
  auto none = load_key_bindings(kOutputDir / "no_such_keys.json", error);
  ASSERT_TRUE(none) << "a content folder without the file has no bindings";
  EXPECT_TRUE(none->keys.empty());

  std::filesystem::create_directories(kOutputDir);
  const auto file = kOutputDir / "keys.json";
  // Each text has one fault and is paired with the part of the message it must produce. Key names
  // are compared without regard to case, so "E" and "e" are the same key and the second is
  // refused.
  const std::pair<const char*, const char*> cases[] = {
      {"{", "keys.json: not JSON"},
      {R"({"keys": {"Hyper Z": "x"}})", "keys.json: keys \"Hyper Z\": no such key"},
      {R"({"keys": {"E": ""}})", "keys.json: keys \"E\": a button object's name (a non-empty string) or a list of them"},
      {R"({"keys": {"E": []}})", "keys.json: keys \"E\": a button object's name (a non-empty string) or a list of them"},
      {R"({"keys": {"E": "x", "e": "y"}})", "keys.json: keys \"e\": bound twice"},
      {R"({"mouse": {"thumb": "x"}})", "keys.json: mouse \"thumb\": no such mouse button"},
      {R"({"controller": {"z": "x"}})", "keys.json: controller \"z\": no such controller button"},
      {R"({"joystick": {}})", "keys.json: unknown section \"joystick\""},
  };
  for (auto [text, message] : cases) {
    // The stream is a temporary and is closed at the end of this statement, so the text is on disk
    // before the loader opens the file. Opening it again also clears the previous case.
    std::ofstream(file) << text;
    EXPECT_FALSE(load_key_bindings(file, error)) << text;
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

TEST(SafeInsets, TheEnvironmentGivesFourPixelCountsOrNone) {
  // The order is left, top, right, bottom. A text that is short, negative, not a number or
  // followed by anything else gives no insets at all, not the part that could be read.
  const std::pair<const char*, SafeInsets> cases[] = {
      {"", {}}, {"10,20,30,40", {10, 20, 30, 40}}, {"10,20,30", {}}, {"10,20,30,-1", {}}, {"a,b,c,d", {}},
      {"1,2,3,4x", {}},
  };
  for (auto [text, insets] : cases) {
    setenv("BARKHAUS_SAFE_INSETS", text, 1);
    const SafeInsets got = safe_insets_from_environment();
    EXPECT_TRUE(got.left == insets.left && got.top == insets.top && got.right == insets.right && got.bottom == insets.bottom)
        << text;
  }
  unsetenv("BARKHAUS_SAFE_INSETS");
  engine::DeviceState d;
  // The width is 1000 - 10 - 30 = 960 and the height 500 - 20 - 40 = 440. The safe area starts at
  // y = 40, the bottom inset, because the device counts from the bottom.
  set_screen(d, 1000, 500, {10, 20, 30, 40});
  EXPECT_TRUE(d.safe_x == 10 && d.safe_y == 40 && d.safe_width == 960 && d.safe_height == 440) << "origin bottom-left";
  // Across, 50 - 10 - 30 would leave 10, but 20 + 40 is more than the height of 50. A width of 0
  // is how the device state says that there is no separate safe area.
  set_screen(d, 50, 50, {10, 20, 30, 40});
  EXPECT_EQ(d.safe_width, 0) << "insets wider than the screen: the whole screen";
}

// A short tone as an 8-bit WAV file.
void write_tone(const std::filesystem::path& file) {
  // Half a second of sound: 4000 samples at 8000 per second, one byte each, so the byte rate
  // equals the sample rate. The RIFF size is the 36 header bytes after that field plus the
  // samples. Numbers are written as they lie in memory, which gives WAV's byte order on a
  // little-endian machine.
  const uint32_t rate = 8000, samples = 4000;
  std::ofstream out(file, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out << "RIFF";
  u32(36 + samples);
  out << "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate);
  u16(1);
  u16(8);
  out << "data";
  u32(samples);
  // A square wave that changes sides every 8 samples, so a period is 16 samples and the pitch 500
  // Hz. 8-bit WAV samples are unsigned around 128, and 56 and 200 lie 72 to either side.
  for (uint32_t i = 0; i < samples; ++i) out.put(static_cast<char>((i / 8) % 2 ? 200 : 56));
}

TEST(AudioMixer, PlaysPausesResumesAndStopsWithItsSourcesAndNeverFailsWithoutADevice) {
  const auto dir = kOutputDir / "audio";
  std::filesystem::create_directories(dir);
  write_tone(dir / "tone.wav");
  const auto saved_root = engine::content_root();
  engine::set_content_root(dir);
  {
    World world;
    engine::LogCapture log;
    AudioMixer mixer(world);  // OpenAL's null device (ALSOFT_DRIVERS=null): it plays nothing
    ASSERT_TRUE(mixer.active());
    GameObject& o = world.create_object("Speaker");
    auto& s = o.add_component<AudioSource>();
    s.clip = "tone.wav";
    // Looped, so the source cannot come to its end by itself and spoil the counts of playing
    // voices below.
    s.loop = true;
    auto& missing = world.create_object("Broken").add_component<AudioSource>();
    missing.clip = "absent.wav";
    s.play();
    missing.play();
    // The mixer looks at the sources when update() is called, so each change is followed by a step
    // of the World and then an update. Three rounds would show a missing file being reported again
    // and again.
    for (int i = 0; i < 3; ++i) {
      world.step();
      mixer.update();
    }
    EXPECT_EQ(mixer.playing(), 1);
    EXPECT_TRUE(mixer.has_voice(s));
    EXPECT_EQ(log.count_prefix("sound " + (dir / "absent.wav").string() + ": "), 1) << "once, not every frame";
    s.set_enabled(false);
    world.step();
    mixer.update();
    EXPECT_EQ(mixer.playing(), 0) << "disabled: paused";
    EXPECT_TRUE(mixer.has_voice(s)) << "and kept for its return";
    s.set_enabled(true);
    world.step();
    mixer.update();
    EXPECT_EQ(mixer.playing(), 1) << "enabled again: plays on";
    s.stop();
    world.step();
    mixer.update();
    EXPECT_FALSE(mixer.has_voice(s));
    // Played again first, so that the World loses a source that is meant to be sounding. The
    // reference must not be used after the destroy.
    s.play();
    world.destroy(o);
    world.step();
    mixer.update();
    EXPECT_EQ(mixer.playing(), 0) << "a destroyed source goes quiet";
  }
  {
    World world;
    engine::LogCapture log;
    // A device name that cannot be opened stands for a machine without sound. The calls after it
    // have to work as usual and simply play nothing.
    AudioMixer mixer(world, {.device = "no such device"});
    EXPECT_FALSE(mixer.active());
    EXPECT_EQ(log.count_prefix("no sound device"), 1);
    EXPECT_GE(log.count_prefix("openal: AL lib: "), 1) << "OpenAL's own report reaches the game's log";
    auto& s = world.create_object("Speaker").add_component<AudioSource>();
    s.clip = "tone.wav";
    s.play();
    world.step();
    mixer.update();
    EXPECT_EQ(mixer.playing(), 0);
  }
  engine::set_content_root(saved_root);
}

TEST(AudioMixer, ReadsPcmWavFilesAndRefusesWhatItCannotPlay) {
  // Writes the lowest n bytes of a number, least significant first, as WAV wants them: 8000 in two
  // bytes is 40 1F in hex. Unlike a copy from memory this does not depend on the machine.
  auto le = [](uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char(v >> (8 * i));
    return s;
  };
  auto wav = [&](int format, int channels, int bits, const std::string& data) {
    // The byte rate and frame size follow from the other values, so each header agrees with itself
    // and a refusal comes from the format or depth under test. For two channels of 16 bits they
    // are 32000 and 4.
    const std::string fmt = le(uint32_t(format), 2) + le(uint32_t(channels), 2) + le(8000, 4) + le(8000u * channels * bits / 8, 4) +
                            le(uint32_t(channels * bits / 8), 2) + le(uint32_t(bits), 2);
    const std::string chunks = "fmt " + le(16, 4) + fmt + "data" + le(uint32_t(data.size()), 4) + data;
    return "RIFF" + le(uint32_t(4 + chunks.size()), 4) + "WAVE" + chunks;
  };
  PcmClip pcm;
  std::string why;
  // Two channels of 16 bits make frames of 4 bytes, so 10 bytes hold two whole frames, 8 bytes,
  // and 2 left over.
  ASSERT_TRUE(read_wav(wav(1, 2, 16, std::string(10, '\1')), pcm, why)) << why;
  EXPECT_EQ(pcm.channels, 2);
  EXPECT_EQ(pcm.bytes.size(), 8u) << "a partial frame at the end is dropped";
  // Format 3 is floating point in WAV. The next case is real PCM but 24 bits deep, and the last
  // has no RIFF header at all.
  EXPECT_FALSE(read_wav(wav(3, 1, 32, std::string(8, '\0')), pcm, why));
  EXPECT_EQ(why, "not PCM");
  EXPECT_FALSE(read_wav(wav(1, 1, 24, std::string(6, '\0')), pcm, why));
  EXPECT_FALSE(read_wav("OggS....", pcm, why));
}

}  // namespace
}  // namespace bh::frontend
