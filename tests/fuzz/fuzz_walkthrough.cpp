// A level walkthrough file as the autoplay tour reads it: a walkthrough or one line naming the
// fault, never a crash.
#include "app/autoplay/walkthrough.h"
#include "tests/fuzz/fuzz_dir.h"
#include "tests/fuzz/json_mutator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = bh::fuzz::scratch_dir("walkthrough") / "level0.json";
  bh::fuzz::write_file(file, data, size);
  std::string error;
  const auto w = bh::app::autoplay::load_walkthrough(file, error);
  if (!w && error.empty()) __builtin_trap();  // a refusal says why
  return 0;
}
