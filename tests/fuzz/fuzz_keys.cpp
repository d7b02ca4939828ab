// The key bindings file as the window reads it: bindings or one line naming the fault.
#include "frontend/input.h"
#include "tests/fuzz/fuzz_dir.h"
#include "tests/fuzz/json_mutator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = bh::fuzz::scratch_dir("keys") / "keys.json";
  bh::fuzz::write_file(file, data, size);
  std::string error;
  const auto k = bh::frontend::load_key_bindings(file, error);
  if (!k && error.empty()) __builtin_trap();
  return 0;
}
