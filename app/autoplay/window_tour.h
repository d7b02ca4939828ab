#pragma once
// The autoplay tour in the window: the tour runs on its own thread in lock-step with the window's
// frame loop (one of them runs at a time), so the game draws and paces as when a player plays.
#include <filesystem>

#include "app/autoplay/tour.h"
#include "frontend/frame_loop.h"
#include "frontend/window.h"

namespace bh::app::autoplay {

// Saves level<N>[-attempt<A>]-<moment>.png in `screenshots` at each level's moments when it is not
// empty. With `fps` set the window draws unpaced and records its frame timings there. Returns the
// window loop's exit code; the tour's outcome is in `result`.
int run_tour_in_window(World& world, frontend::Window& window, TourConfig config, const std::filesystem::path& data_dir,
                       const std::filesystem::path& screenshots, const std::function<void(const std::string&)>& out,
                       TourResult& result, frontend::FrameStats* fps = nullptr,
                       const frontend::ScreenOverride& screen = {});

}  // namespace bh::app::autoplay
