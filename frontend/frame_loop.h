#pragma once
// The windowed game loop: events (quit, F11 fullscreen, F12 screenshot; the rest to Input), one
// World frame with the real frame time, drawing (meshes, particles, then the UI and ad views),
// swap, sound, and pacing to vsync or the target frame rate.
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
};

// Runs until the game quits, the window is closed or `frames` have run. Returns the process exit
// code: 0, or 1 when the renderer cannot start or the screenshot cannot be written (logged).
int run_window(World& world, Window& window, const RunOptions& options);

}  // namespace bh::frontend
