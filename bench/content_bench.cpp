// Costs of content loading on a generated scene of 2,000 objects with three or four components
// each: parsing and checking every file (with and without per-component checks), and building the
// scene from its checked template.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/content/content.h"
#include "engine/core/world.h"
#include "platform/Registry.h"

namespace {

using namespace bh;
namespace fs = std::filesystem;

enum class Kind { plain, fancy };

struct Spinner : Component {
  float speed = 0;
  Vec3 axis;
  Quat start;
  void spin() { speed += 1; }
  static void describe(Fields<Spinner>& f) {
    f("speed", &Spinner::speed);
    f.optional("axis", &Spinner::axis);
    f.optional("start", &Spinner::start);
    // Publishes spin() under the name that action lists use: the generated buttons hold entries
    // such as {"target": "Group0/Item7#Spinner", "op": "spin"}. A new name here needs the same
    // change in the generator's string.
    f.op("spin", &Spinner::spin);
  }
};

struct Link : Component {
  Ref<GameObject> target;
  Ref<Spinner> spinner;
  std::vector<Ref<GameObject>> extra;
  static void describe(Fields<Link>& f) {
    f("target", &Link::target);
    f.optional("spinner", &Link::spinner);
    f.optional("extra", &Link::extra);
  }
};

struct Label : Component {
  std::string text;
  Color tint;
  Kind kind = Kind::plain;
  std::shared_ptr<const Picture> icon;
  static void describe(Fields<Label>& f) {
    f("text", &Label::text);
    f.optional("tint", &Label::tint);
    f.optional("kind", &Label::kind);
    f.optional("icon", &Label::icon);
  }
};

struct Button : Component {
  Actions onClick;
  static void describe(Fields<Button>& f) { f("onClick", &Button::onClick); }
};

// Link with a per-component check: every scene holding one is also built once into a scratch world.
void describe_checked_link(Fields<Link>& f) {
  // Reuses the plain field list, so the checked and unchecked registrations read the same JSON and
  // differ by the check alone.
  Link::describe(f);
  f.check([](const Link& l) -> std::optional<FieldProblem> {
    // Compares object addresses, so it needs a built component whose target is already resolved.
    // The generated links point seven items on, so they pass.
    if (l.target.get() == &l.game_object()) return FieldProblem{"target", "links to itself"};
    return std::nullopt;
  });
}

// Both variants register under the name "Link", so one content folder serves either; `checked`
// just swaps the describe function.
void register_types(TypeRegistry& r, bool checked = false) {
  r.component<Spinner>("Spinner");
  if (checked)
    r.component<Link>("Link", describe_checked_link);
  else
    r.component<Link>("Link");
  r.component<Label>("Label");
  r.component<Button>("Button");
  r.enumeration<Kind>("Kind", {{"plain", Kind::plain}, {"fancy", Kind::fancy}});
}

constexpr int kRoots = 40;
constexpr int kChildren = 49;  // 40 roots with 49 children each: 2,000 objects

// The generated content folder: written once per process, removed at exit.
struct GeneratedContent {
  fs::path dir;
  GeneratedContent() {
    // The process id keeps two runs at the same time from sharing, and deleting, one folder.
    fs::path d = fs::temp_directory_path() / ("barkhaus_content_bench_" + std::to_string(getpid()));
    fs::create_directories(d / "scenes");
    fs::create_directories(d / "pictures");
    const unsigned char png[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                                 0x44, 0x52, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00,
                                 0x00, 0x12, 0x16, 0xf1, 0x4d};
    // The unnamed stream closes at the end of the statement, so the bytes are written out before a
    // benchmark loads the folder. sizeof gives the full byte count because png is an array, not a
    // pointer.
    std::ofstream(d / "pictures/icon.png", std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
    std::string s = "{\"objects\": [\n";
    for (int r = 0; r < kRoots; ++r) {
      const std::string root = "Group" + std::to_string(r);
      // JSON allows no comma after the last element, so the separator goes in front of each
      // element but the first. The item loop does the same.
      s += r ? ",\n" : "";
      s += "{\"name\": \"" + root + "\", \"position\": [" + std::to_string(r) + ", 0, 0], \"children\": [\n";
      for (int c = 0; c < kChildren; ++c) {
        const std::string name = "Item" + std::to_string(c);
        // Steps seven items on and wraps within the group: item 0 names Item7, item 45 names (45 +
        // 7) % 49 = Item3. An item never names itself, and 42 of the 49 targets come later in the
        // file than the link naming them, so references can't be resolved in reading order.
        const std::string other = root + "/Item" + std::to_string((c + 7) % kChildren);
        s += c ? ",\n" : "";
        s += "  {\"name\": \"" + name + "\", \"tag\": \"Item\", \"position\": [0, " + std::to_string(c) +
             ", 1.5], \"rotation\": [0, 45, 0], \"components\": [\n";
        s += "    {\"type\": \"Spinner\", \"speed\": 2.5, \"axis\": [0, 1, 0], \"start\": [10, 20, 0]},\n";
        s += "    {\"type\": \"Link\", \"target\": \"" + other + "\", \"spinner\": \"" + other +
             "#Spinner\", \"extra\": [\"" + root + "\", \"" + other + "\"]},\n";
        // Items 0, 10, 20, 30 and 40 carry the icon: 5 a group, so 200 labels name the same
        // picture file.
        s += "    {\"type\": \"Label\", \"text\": \"item " + std::to_string(c) + "\", \"tint\": [1, 0.5, 0.25], \"kind\": \"fancy\"" +
             (c % 10 == 0 ? ", \"icon\": \"pictures/icon.png\"" : "") + "}";
        // Every fifth item gets a fourth component: 10 buttons a group, 400 in the scene.
        if (c % 5 == 0)
          s += ",\n    {\"type\": \"Button\", \"onClick\": [{\"target\": \"" + other + "#Spinner\", \"op\": \"spin\"}]}";
        s += "]}";
      }
      s += "]}";
    }
    s += "\n]}\n";
    // The scene takes its name from the file: the JSON holds no scene name, and the benchmarks ask
    // for "Big".
    std::ofstream(d / "scenes/Big.json") << s;
    dir = d;
  }
  ~GeneratedContent() {
    // The error_code overload reports a failure instead of throwing; an exception leaving a
    // destructor would end the process.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const fs::path& content_dir() {
  // Built at the first call and destroyed at normal exit, so the benchmarks share one folder.
  static const GeneratedContent content;
  return content.dir;
}

// Everything a start pays: read, parse and check every file, then build the scene.
void BM_LoadCheckAndInstantiate(benchmark::State& state) {
  TypeRegistry types;
  register_types(types);
  World world;
  world.register_scene("Empty", [](World&) {});
  for (auto _ : state) {
    // A new cache and library on each pass, so nothing kept from the pass before makes this one
    // cheaper.
    engine::AssetCache assets;
    engine::ContentLibrary library(types, assets);
    library.load(content_dir());
    library.register_scenes(world);
    world.load_scene_now("Big");
    state.PauseTiming();
    // Leaving "Big" tears down its 2,000 objects. This happens with the clock stopped, and while
    // the library and assets of this pass still exist.
    world.load_scene_now("Empty");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadCheckAndInstantiate)->Unit(benchmark::kMillisecond);

void BM_LoadAndCheck(benchmark::State& state) {
  TypeRegistry types;
  register_types(types);
  for (auto _ : state) {
    engine::AssetCache assets;
    engine::ContentLibrary library(types, assets);
    library.load(content_dir());
    benchmark::DoNotOptimize(library.scene("Big"));
  }
}
BENCHMARK(BM_LoadAndCheck)->Unit(benchmark::kMillisecond);

// The same with a check on 2,000 of the components: the price of the scratch build.
void BM_LoadAndCheckWithChecks(benchmark::State& state) {
  TypeRegistry types;
  register_types(types, true);
  for (auto _ : state) {
    engine::AssetCache assets;
    engine::ContentLibrary library(types, assets);
    library.load(content_dir());
    benchmark::DoNotOptimize(library.scene("Big"));
  }
}
BENCHMARK(BM_LoadAndCheckWithChecks)->Unit(benchmark::kMillisecond);

// A reload: the scene built again from its template, with its creation, enable and start hooks.
void BM_InstantiateFromTemplate(benchmark::State& state) {
  TypeRegistry types;
  register_types(types);
  engine::AssetCache assets;
  engine::ContentLibrary library(types, assets);
  library.load(content_dir());
  // Declared after the types, assets and library, so it is destroyed before them. Loading is done
  // ahead of the loop, which leaves the build alone to be timed.
  World world;
  library.register_scenes(world);
  world.register_scene("Empty", [](World&) {});
  for (auto _ : state) {
    world.load_scene_now("Big");
    state.PauseTiming();
    world.load_scene_now("Empty");
    state.ResumeTiming();
  }
  state.counters["objects"] = static_cast<double>(kRoots * (kChildren + 1));
}
BENCHMARK(BM_InstantiateFromTemplate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
