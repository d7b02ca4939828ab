// How long the loader takes to refuse content past its limits, one folder per kind of fault, with
// the game's own registry; and, for scale, loading a pile of 1,000 overlapping bodies it accepts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/register_types.h"
#include "engine/content/content.h"
#include "engine/core/log.h"

namespace {

namespace fs = std::filesystem;
using namespace bh;

// Callers pass one less than the count they want and add the last element themselves, without the
// trailing comma that JSON forbids.
std::string repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Wraps "End" in `levels` objects, so the depth is levels + 1: 64 gives 65. Both halves grow in a
// loop, not by recursion, so 100,000 levels cost this function no stack.
std::string nested_objects(int levels) {
  std::string open, close;
  for (int i = 1; i <= levels; ++i) {
    open += "{\"name\": \"L" + std::to_string(i) + "\", \"children\": [";
    close += "]}";
  }
  return "{\"objects\": [" + open + "{\"name\": \"End\"}" + close + "]}";
}

struct Fault {
  const char* name;
  std::string scene;  // "" for a folder without scenes
};

// The position in this list is the benchmark's argument and the folder's name. The range
// registered for BM_Refusal has to cover exactly these entries, 0 to 9.
const std::vector<Fault>& faults() {
  static const std::vector<Fault> list = {
      {"objects 65 deep", nested_objects(64)},
      {"children 100,000 deep", nested_objects(100000)},
      {"collider scale 5,000",
       R"({"objects": [{"name": "Huge", "scale": [5000, 5000, 5000], "components": [{"type": "BoxCollider"}]}]})"},
      {"scale 1e38", R"({"objects": [{"name": "Huge", "scale": [1e38, 1, 1]}]})"},
      {"100,000 ad unit ids", R"({"objects": [{"name": "Ads", "components": [{"type": "AdManager", "Android_arrayOfInterstitialID": [)" +
                                  repeat("\"unit\", ", 99999) + "\"unit\"]}]}]}"},
      {"1,000 components", R"({"objects": [{"name": "Busy", "components": [)" + repeat(R"({"type": "Rigidbody"}, )", 999) +
                               R"({"type": "Rigidbody"}]}]})"},
      {"100,000 components", R"({"objects": [{"name": "Busy", "components": [)" + repeat(R"({"type": "Rigidbody"}, )", 99999) +
                                 R"({"type": "Rigidbody"}]}]})"},
      {"a 100,000-byte name", R"({"objects": [{"name": ")" + std::string(100000, 'n') + R"("}]})"},
      {"no scenes", ""},
      {"1,000 overlapping bodies (accepted)",
       R"({"objects": [{"name": "Pile", "children": [)" +
           repeat(R"({"name": "B", "components": [{"type": "BoxCollider"}, {"type": "Rigidbody"}]}, )", 999) + R"({"name": "B"}]}]})"},
  };
  return list;
}

fs::path folder_of(size_t i) {
  // The first call writes the folders for the whole list; later calls just add the index to the
  // path.
  static const fs::path root = [] {
    fs::path r = fs::temp_directory_path() / ("barkhaus_limits_bench_" + std::to_string(getpid()));
    // Clears what an earlier process with the same id may have left behind.
    fs::remove_all(r);
    for (size_t k = 0; k < faults().size(); ++k) {
      const fs::path d = r / std::to_string(k);
      fs::create_directories(d / "pictures");
      // An empty text leaves out the scenes folder itself, not just the file in it.
      if (!faults()[k].scene.empty()) {
        fs::create_directories(d / "scenes");
        std::ofstream(d / "scenes" / "X.json", std::ios::binary) << faults()[k].scene;
      }
    }
    // atexit takes a plain function pointer, so the lambda can't capture r and works out the same
    // path again.
    std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("barkhaus_limits_bench_" + std::to_string(getpid()))); });
    return r;
  }();
  return root / std::to_string(i);
}

void BM_Refusal(benchmark::State& state) {
  const size_t i = static_cast<size_t>(state.range(0));
  state.SetLabel(faults()[i].name);
  engine::set_stderr_level(engine::LogLevel::error);
  TypeRegistry types;
  app::register_types(types);
  engine::AssetCache assets;
  app::register_asset_loaders(assets);
  // Fetched ahead of the loop, so writing the files is not timed.
  const fs::path dir = folder_of(i);
  size_t refused = 0;
  for (auto _ : state) {
    // Each pass starts with an empty library, while the registry and asset cache are shared by all
    // passes.
    engine::ContentLibrary library(types, assets);
    try {
      library.load(dir);
    } catch (const engine::ContentError&) {
      // Counts refusals, so the "refused" counter shows 1 when each pass was refused and 0 for
      // content that loads. Another kind of exception is not caught here and would end the run.
      ++refused;
    }
  }
  state.counters["refused"] = static_cast<double>(refused) / static_cast<double>(state.iterations());
  state.counters["file_kB"] = faults()[i].scene.size() / 1e3;
}
// DenseRange includes both ends, so this runs ten cases.
BENCHMARK(BM_Refusal)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
