/*
 * Resolves each function of the shared list by its own name and reports the names that came back
 * null, separated by commas.
 */
#include "frontend/gl_api.h"

namespace bh::frontend {

std::string GlApi::load(void* (*get_proc)(const char*)) {
  std::string missing;
#define BH_GL_LOAD(type, name)                                     \
  name = reinterpret_cast<type>(get_proc(#name));                  \
  if (!name) missing += (missing.empty() ? "" : ", ") + std::string(#name);
  BH_GL_FUNCTIONS(BH_GL_LOAD)
#undef BH_GL_LOAD
  return missing;
}

}  // namespace bh::frontend
