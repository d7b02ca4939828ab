// The whole game played headless in process, as `barkhaus --headless --autoplay` plays it (the same
// start-up and tour): from the splash through the menu into every level the walkthroughs cover, in
// a fresh data folder each time, so the tour starts with only level 0 unlocked. Per tour: the game
// seconds and frames of the level rows, the wall seconds of the whole run from opening the data
// folder to tearing the world down, game seconds per wall second, and the levels completed.
// /1 records the session as --record does (rec_bytes: the recording's size); BM_ReplayTourHeadless
// replays such a recording as --replay --headless does, checking every state hash.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/game_session.h"
#include "app/replay.h"
#include "engine/core/recording.h"
#include "engine/core/log.h"

namespace {

using namespace bh;
namespace fs = std::filesystem;

fs::path scratch_dir() {
  std::string name = (fs::temp_directory_path() / "barkhaus-tour-XXXXXX").string();
  if (!mkdtemp(name.data())) return {};
  return name;
}

// What the tour's rows say, shortly: where it stopped and why.
std::string summary(const app::autoplay::TourResult& r) {
  if (!r.error.empty()) return "stopped: " + r.error;
  if (r.rows.empty()) return "no level played";
  const auto& last = r.rows.back();
  if (last.result == "completed") return "levels 0-" + std::to_string(last.level) + " completed";
  return "stopped at level " + std::to_string(last.level) + ": " + last.result;
}

void BM_WholeTourHeadless(benchmark::State& state) {
  app::Options opt;
  opt.headless = true;
  opt.autoplay = true;
  const fs::path content = app::content_dir_of(opt, BARKHAUS_CONTENT_DIR);
  const bool record = state.range(0) != 0;
  double game_seconds = 0, wall_seconds = 0, rec_bytes = 0;
  int64_t frames = 0, completed = 0;
  std::string label;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path data = scratch_dir();
    if (data.empty()) {
      state.SkipWithError("cannot make a scratch data folder");
      return;
    }
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    engine::open_log_file(data / "barkhaus.log");
    app::autoplay::TourResult result;
    {
      std::string error;
      auto session = app::GameSession::start(opt, content, data, error);
      if (!session) {
        state.SkipWithError(error.c_str());
        return;
      }
      World& world = session->world();
      std::unique_ptr<app::SessionRecorder> recorder;
      if (record) {
        recorder = app::SessionRecorder::start((data / "tour.bhrec").string(), world, session->types(), session->settings(),
                                               {{"--headless", "--autoplay"}, false},
                                               engine::recording::hash_folder(content.string()), error);
        if (!recorder) {
          state.SkipWithError(error.c_str());
          return;
        }
      }
      world.load_scene_now("Splash");
      result = app::autoplay::run_tour(world, app::tour_config_of(opt, content), [](const std::string&) {});
      if (recorder) {
        recorder->finish();
        rec_bytes += static_cast<double>(recorder->bytes());
      }
    }
    engine::close_log_file();
    wall_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    std::error_code ec;
    fs::remove_all(data, ec);
    if (!result.error.empty() || result.rows.empty()) {
      state.SkipWithError(summary(result).c_str());
      return;
    }
    for (size_t i = 0; i < result.rows.size(); ++i) {
      const auto& row = result.rows[i];
      game_seconds += row.game_seconds;
      frames += row.frames;
      // A level counts when its last attempt completed it.
      const bool last_attempt = i + 1 == result.rows.size() || result.rows[i + 1].level != row.level;
      if (last_attempt && row.result == "completed") ++completed;
    }
    label = summary(result);
    state.ResumeTiming();
  }
  using benchmark::Counter;
  state.counters["game_s"] = Counter(game_seconds, Counter::kAvgIterations);
  state.counters["frames"] = Counter(static_cast<double>(frames), Counter::kAvgIterations);
  state.counters["wall_s"] = Counter(wall_seconds, Counter::kAvgIterations);
  state.counters["game_per_wall"] = wall_seconds > 0 ? game_seconds / wall_seconds : 0;
  state.counters["levels_completed"] = Counter(static_cast<double>(completed), Counter::kAvgIterations);
  if (record) state.counters["rec_bytes"] = Counter(rec_bytes, Counter::kAvgIterations);
  state.SetLabel(label);
}
BENCHMARK(BM_WholeTourHeadless)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->MinTime(3);

// The tour recorded once, then replayed headless: frames per wall second of the replay.
void BM_ReplayTourHeadless(benchmark::State& state) {
  app::Options opt;
  opt.headless = true;
  opt.autoplay = true;
  const fs::path content = app::content_dir_of(opt, BARKHAUS_CONTENT_DIR);
  const fs::path data = scratch_dir();
  const std::string file = (data / "tour.bhrec").string();
  std::string error;
  {
    auto session = app::GameSession::start(opt, content, data / "record", error);
    if (!session) {
      state.SkipWithError(error.c_str());
      return;
    }
    auto recorder = app::SessionRecorder::start(file, session->world(), session->types(), session->settings(),
                                                {{"--headless", "--autoplay"}, false},
                                                engine::recording::hash_folder(content.string()), error);
    session->world().load_scene_now("Splash");
    app::autoplay::run_tour(session->world(), app::tour_config_of(opt, content), [](const std::string&) {});
  }
  std::shared_ptr<const engine::recording::Recording> recording = engine::recording::read(file, error);
  if (!recording) {
    state.SkipWithError(error.c_str());
    return;
  }
  opt.autoplay = false;
  int64_t frames = 0;
  double wall = 0;
  std::string verdict;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto memory = std::make_unique<engine::MemorySettings>();
    for (const auto& f : recording->frames)
      for (const auto& s : f.settings)
        if (s.value && !memory->get(s.key)) memory->set(s.key, *s.value);
    auto session = app::GameSession::start(opt, content, data / "replay", error, std::move(memory));
    World& world = session->world();
    app::apply(recording->header.device, world.device());
    world.load_scene_now("Splash");
    app::SessionReplayer replayer(world, session->types(), session->settings(), recording);
    while (!replayer.done() && !world.quit_requested()) world.step();
    frames += world.frame();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    verdict = replayer.summary();
    if (!replayer.mismatch().empty()) {
      state.SkipWithError(verdict.c_str());
      break;
    }
  }
  std::error_code ec;
  fs::remove_all(data, ec);
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  state.counters["frames_per_s"] = wall > 0 ? static_cast<double>(frames) / wall : 0;
  state.SetLabel(verdict);
}
BENCHMARK(BM_ReplayTourHeadless)->Unit(benchmark::kSecond)->UseRealTime()->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
  bh::engine::set_stderr_level(bh::engine::LogLevel::warn);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
