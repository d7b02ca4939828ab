#pragma once
// The windowed game loop: events (quit, F11 fullscreen, F12 screenshot; the rest to Input), one
// World frame with the real frame time, drawing (meshes, particles, then the UI and ad views),
// swap, sound, and pacing to vsync or the target frame rate.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "engine/core/world.h"
#include "frontend/input.h"
#include "frontend/renderer.h"
#include "frontend/window.h"

namespace bh::frontend {

class AudioMixer;

// Holds the CPU at most `ahead` frames in front of the GPU (a software rasteriser included): the
// frames in flight bound both the input latency and the driver's memory for queued frames.
class FrameThrottle {
 public:
  explicit FrameThrottle(const GlApi& gl, int ahead = 1) : gl_(gl), ahead_(ahead) {}
  ~FrameThrottle();
  FrameThrottle(const FrameThrottle&) = delete;
  FrameThrottle& operator=(const FrameThrottle&) = delete;
  // After the frame's swap: fences it, then waits for the frame `ahead` before it.
  void frame_submitted();

 private:
  const GlApi& gl_;
  int ahead_;
  std::vector<GLsync> fences_;
};

// Frame timings of one run of the loop (--fps). Frame k lasts from the end of frame k-1 to its own
// end (after its swap; the first from its start), so every second of the loop is in some frame.
struct FrameStats {
  std::vector<float> seconds;  // frame k's duration at index k-1
  int64_t frames() const { return static_cast<int64_t>(seconds.size()); }

  struct Span {
    int64_t frames = 0;
    double seconds = 0;
    double slowest_seconds = 0;
    int64_t slowest_frame = 0;
    double frames_per_second() const { return seconds > 0 ? static_cast<double>(frames) / seconds : 0; }
  };
  // Frames after `after` up to and including `last` (frames count from 1).
  Span span(int64_t after, int64_t last) const {
    Span s;
    for (int64_t k = std::max<int64_t>(after, 0) + 1; k <= std::min(last, frames()); ++k) {
      const double took = seconds[static_cast<size_t>(k - 1)];
      ++s.frames;
      s.seconds += took;
      if (took > s.slowest_seconds) s.slowest_seconds = took, s.slowest_frame = k;
    }
    return s;
  }
};

// Pixels along the screen's edges that the UI keeps clear of (a notch, rounded corners, a bezel
// over the panel); canvases that fit the safe area lay out inside the rest.
struct SafeInsets {
  int left = 0, top = 0, right = 0, bottom = 0;
};
// BARKHAUS_SAFE_INSETS="LEFT,TOP,RIGHT,BOTTOM" in pixels; unset: none. A malformed value is
// none, with one warning that says why.
SafeInsets safe_insets_from_environment();
// The device's screen and its safe area for a drawable of width x height pixels.
void set_screen(engine::DeviceState& device, int width, int height, const SafeInsets& insets);

// A device's screen put over the window's own (--device).
struct ScreenOverride {
  std::optional<SafeInsets> safe_insets;  // unset: safe_insets_from_environment()
  std::optional<float> dpi;               // the screen's density the game reads; unset: the display's
  bool touch = false;                     // a touch screen: buttons show no keys until a key is pressed
};

struct RunOptions {
  std::optional<int64_t> frames;  // stop after this many frames
  // Write the last frame here as PNG and stop (after `frames`, default 1). These frames use the
  // fixed headless delta and are not paced, so the picture is the same on every run.
  std::filesystem::path screenshot;
  std::filesystem::path data_dir;  // where F12 screenshots go
  RendererConfig renderer;
  KeyBindings bindings;  // what keys, mouse and controller buttons press (content/keys.json)
  // Called after each frame is drawn and shown (benchmarks, tools); frame counts from 1.
  std::function<void(int64_t frame, Renderer& renderer)> after_frame;
  // Called after each frame is drawn, before it is shown: the moment to read its pixels.
  std::function<void(int64_t frame, Renderer& renderer)> before_swap;
  // Starts each frame as soon as the GPU has caught up (one frame in flight): no vsync and no
  // frame-rate pacing, for measuring how many frames the machine can draw.
  bool unpaced = false;
  FrameStats* stats = nullptr;  // filled in as the frames run when set
  // Sees each event polled; a line it returns shows at the bottom of the screen for a few seconds.
  std::function<std::string(const SDL_Event&)> on_event;
  // A replay feeds the frames (engine/core/recording.h): the window's input is not read, and the
  // frames follow the recorded frame times, `replay_speed` times as fast.
  bool replay = false;
  double replay_speed = 1;
  std::optional<SafeInsets> safe_insets;  // unset: safe_insets_from_environment()
  std::optional<float> dpi;               // the screen's density the game reads; unset: the display's
  bool touch = false;                     // a touch screen: buttons show no keys until a key is pressed
  // A desktop window losing its focus holds the game as going to the background does.
  bool hold_without_focus = true;
  // Called each time the loop wakes while the game is held in the background (at least every
  // 100 ms), with the frames drawn so far: tests bring it back from here.
  std::function<void(int64_t frames)> while_held;
  // Called once with the sound output when it opens (null without sound; tests look at it).
  std::function<void(AudioMixer*)> on_mixer;
};

// Runs until the game quits, the window is closed, the system ends it (SDL_APP_TERMINATING) or
// `frames` have run; frames held in the background (frontend/lifecycle.h) do not count. Returns the process exit
// code: 0, or 1 when the renderer cannot start or the screenshot cannot be written (logged).
int run_window(World& world, Window& window, const RunOptions& options);

}  // namespace bh::frontend
