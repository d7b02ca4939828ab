#pragma once
// The game's one window with its GL context: OpenGL 3.3 core on the desktop, OpenGL ES 3.0 when
// asked. Resizable; F11 switches to fullscreen and back.
#include <memory>
#include <string>

#include "frontend/gl_api.h"
#include "frontend/shader.h"

struct SDL_Window;

namespace bh::frontend {

struct WindowConfig {
  int width = 1280, height = 720;  // of the window, in screen units
  bool gles = false;               // OpenGL ES 3.0 instead of OpenGL 3.3 core
  // Without a display, draw into SDL's offscreen driver instead of failing (screenshots need no
  // screen). SDL_VIDEODRIVER=offscreen chooses it explicitly.
  bool offscreen_without_display = false;
  std::string title = "Barkhaus";
};

struct WindowError {
  bool no_display = false;  // no video device at all (as opposed to one without a usable GL)
  std::string message;
};

class Window {
 public:
  static std::unique_ptr<Window> open(const WindowConfig& config, WindowError& error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const GlApi& gl() const { return gl_; }
  GlDialect dialect() const { return dialect_; }
  // Pixels of the framebuffer (larger than the window size on high-density screens).
  void drawable_size(int& width, int& height) const;
  void swap();
  void toggle_fullscreen();
  // Asks the driver to wait for the display's refresh on swap; false when it cannot.
  bool set_vsync(bool on);
  int refresh_rate() const;  // Hz; 60 when the display does not say
  float dpi() const;         // 0 when the display does not say
  // One line: the video driver, the GL version and the GL renderer.
  const std::string& description() const { return description_; }
  const std::string& video_driver() const { return video_driver_; }
  SDL_Window* sdl_window() const { return window_; }

 private:
  Window() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  GlApi gl_;
  GlDialect dialect_ = GlDialect::gl33;
  std::string description_, video_driver_;
  bool owns_video_ = false;
};

}  // namespace bh::frontend
