/*
 * Opens the SDL window with its GL context and answers small questions about its display. In open
 * each step needs the one before: video driver, context attributes, window, context, GL functions,
 * version check. A failing step fills in error and returns null, and the destructor releases
 * whatever the half-built Window already holds.
 */
#include "frontend/window.h"

#include <SDL.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bh::frontend {

namespace {

// Without an explicit SDL_VIDEODRIVER, SDL would quietly fall back to its offscreen driver when
// there is no display; the game wants to know, so it asks for real displays only.
bool init_video(const WindowConfig& config, WindowError& error) {
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  // SDL tries the listed drivers in order, so X11 is preferred even under Wayland, which is
  // offered only when WAYLAND_DISPLAY is set.
  if (!chosen || !*chosen) SDL_SetHint(SDL_HINT_VIDEODRIVER, std::getenv("WAYLAND_DISPLAY") ? "x11,wayland" : "x11");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
  // Copied now, because a second failing attempt below replaces SDL's error text.
  std::string why = SDL_GetError();
  if ((!chosen || !*chosen) && config.offscreen_without_display) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    why += "; offscreen: " + std::string(SDL_GetError());
  }
  error.no_display = true;
  error.message = why;
  return false;
}

// Compares the leading numbers of GL_VERSION, after the prefix that ES drivers put first. Against
// 3.3, "4.1" passes on its major number alone and "3.2" fails; a null or unparsable string fails
// too.
bool version_at_least(const char* version, bool gles, int major, int minor) {
  if (!version) return false;
  const char* v = version;
  if (gles) {
    const char* prefix = "OpenGL ES ";
    if (std::strncmp(v, prefix, std::strlen(prefix)) != 0) return false;
    v += std::strlen(prefix);
  }
  int a = 0, b = 0;
  if (std::sscanf(v, "%d.%d", &a, &b) != 2) return false;
  return a > major || (a == major && b >= minor);
}

// Mesa's software rasteriser allocates and frees vertex buffers of several megabytes on every
// draw. With glibc's defaults each is mapped and unmapped again, and the page faults of filling
// them cost a sixth of a frame; kept on the heap, they are reused.
void keep_large_blocks_on_the_heap() {
#if defined(__GLIBC__)
  // Requests below 32 MiB now come from the heap, and up to 128 MiB of free memory at its top is
  // kept instead of going back to the system.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
}

}  // namespace

std::unique_ptr<Window> Window::open(const WindowConfig& config, WindowError& error) {
  if (!init_video(config, error)) return nullptr;
  keep_large_blocks_on_the_heap();
  std::unique_ptr<Window> w(new Window());
  // Set before anything else can fail, so that every early return below shuts the video subsystem
  // down through the destructor.
  w->owns_video_ = true;
  w->video_driver_ = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?";
  w->dialect_ = config.gles ? GlDialect::es30 : GlDialect::gl33;
  const char* wanted = config.gles ? "OpenGL ES 3.0" : "OpenGL 3.3 core";

  // SDL keeps these attributes globally and reads them when the window and context are created, so
  // they are cleared and set before both.
  SDL_GL_ResetAttributes();
  if (config.gles) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  } else {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  }
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

  w->window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, config.width,
                                config.height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!w->window_) {
    error.message = "cannot create a window (" + w->video_driver_ + "): " + SDL_GetError();
    return nullptr;
  }
  w->context_ = SDL_GL_CreateContext(w->window_);
  if (!w->context_) {
    error.message = std::string("cannot create an ") + wanted + " context (" + w->video_driver_ + "): " + SDL_GetError();
    return nullptr;
  }
  std::string missing = w->gl_.load(SDL_GL_GetProcAddress);
  if (!missing.empty()) {
    error.message = "the GL driver lacks " + missing;
    return nullptr;
  }
  // A null string becomes "?", which holds no number and so fails the version check below.
  auto text = [&](GLenum name) {
    const auto* s = reinterpret_cast<const char*>(w->gl_.glGetString(name));
    return std::string(s ? s : "?");
  };
  const std::string version = text(GL_VERSION);
  if (!version_at_least(version.c_str(), config.gles, 3, config.gles ? 0 : 3)) {
    error.message = std::string("the driver gives ") + version + ", the game needs " + wanted;
    return nullptr;
  }
  w->description_ = "video driver " + w->video_driver_ + ", " + version + ", " + text(GL_RENDERER);
  return w;
}

// The context goes before its window and the video subsystem last; the null tests cover an open
// that stopped part way.
Window::~Window() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  if (owns_video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::drawable_size(int& width, int& height) const { SDL_GL_GetDrawableSize(window_, &width, &height); }

void Window::swap() { SDL_GL_SwapWindow(window_); }

void Window::toggle_fullscreen() {
  // SDL_WINDOW_FULLSCREEN_DESKTOP contains this bit, so the test also recognises the mode set
  // below.
  const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool Window::set_vsync(bool on) { return SDL_GL_SetSwapInterval(on ? 1 : 0) == 0; }

int Window::refresh_rate() const {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window_);
  // SDL reports a rate of 0 when it is unknown and a negative display index on failure; both end
  // at the fallback.
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) return mode.refresh_rate;
  return 60;
}

float Window::dpi() const {
  float ddpi = 0;
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0) return ddpi;
  return 0;
}

}  // namespace bh::frontend
