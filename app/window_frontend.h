#pragma once
// The window frontend as the executable sees it. The window, GL and audio code (and SDL with its
// dozens of libraries) lives in libbarkhaus_window.so beside the executable, loaded only when a run
// asks for a window: a headless run never maps it. The module's code uses the executable's own
// engine (one World, one log), which the executable exports to it.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/autoplay/tour.h"
#include "app/options.h"

namespace bh {
class World;
}

namespace bh::app {

class WindowFrontend {
 public:
  virtual ~WindowFrontend() = default;
  // The tour in the window; returns the window loop's exit code, the outcome is in `result`.
  virtual int run_tour(World& world, const autoplay::TourConfig& tour, const std::filesystem::path& data_dir,
                       const std::function<void(const std::string&)>& print, autoplay::TourResult& result) = 0;
  // The window's own frame loop until it closes or the frames are done; returns the exit code.
  virtual int run(World& world, const std::filesystem::path& data_dir) = 0;
};

// What opening the window gave: a frontend, or why not. With `exit_code` set the run stops with
// that code (the message is printed); otherwise the run goes on headless.
struct WindowOpening {
  std::unique_ptr<WindowFrontend> frontend;
  std::optional<int> exit_code;
};

// The module's one entry point (extern "C", so dlsym finds it by this name).
using OpenWindowFn = void (*)(const Options& opt, const std::filesystem::path& content_dir, WindowOpening& out);
inline constexpr const char* kOpenWindowSymbol = "barkhaus_open_window";
inline constexpr const char* kWindowModuleFile = "libbarkhaus_window.so";

// Loads the module beside the executable and opens the window (main.cpp). A module that cannot be
// loaded is said in one line and the run goes on headless.
WindowOpening open_window_frontend(const Options& opt, const std::filesystem::path& content_dir);

}  // namespace bh::app
