// Finds and loads libbarkhaus_window.so beside the executable (see window_frontend.h).
#include <dlfcn.h>

#include <cstdio>
#include <system_error>

#include "app/window_frontend.h"

namespace bh::app {

WindowOpening open_window_frontend(const Options& opt, const std::filesystem::path& content_dir) {
  WindowOpening out;
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path module = (ec ? std::filesystem::path(".") : exe.parent_path()) / kWindowModuleFile;
  // Loaded for good: the window and its objects live until the process ends.
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "barkhaus: cannot load the window frontend (%s); running headless\n", dlerror());
    return out;
  }
  auto open = reinterpret_cast<OpenWindowFn>(dlsym(handle, kOpenWindowSymbol));
  if (!open) {
    std::fprintf(stderr, "barkhaus: %s has no %s; running headless\n", module.c_str(), kOpenWindowSymbol);
    return out;
  }
  open(opt, content_dir, out);
  return out;
}

}  // namespace bh::app
