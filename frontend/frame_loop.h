#pragma once
// The windowed game loop: events (quit, F11 fullscreen, F12 screenshot), one World frame with the
// real frame time, drawing, swap, and pacing to vsync or the target frame rate.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "engine/core/world.h"
#include "frontend/renderer.h"
#include "frontend/window.h"

namespace bh::frontend {

struct RunOptions {
  std::optional<int64_t> frames;  // stop after this many frames
  // Write the last frame here as PNG and stop (after `frames`, default 1). These frames use the
  // fixed headless delta and are not paced, so the picture is the same on every run.
  std::filesystem::path screenshot;
  std::filesystem::path data_dir;  // where F12 screenshots go
  RendererConfig renderer;
  // Called after each frame is drawn and shown (benchmarks, tools); frame counts from 1.
  std::function<void(int64_t frame, Renderer& renderer)> after_frame;
};

// Runs until the game quits, the window is closed or `frames` have run. Returns the process exit
// code: 0, or 1 when the renderer cannot start or the screenshot cannot be written (logged).
int run_window(World& world, Window& window, const RunOptions& options);

}  // namespace bh::frontend
