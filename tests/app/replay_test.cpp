// A replay that goes another way than its recording stops at the first checkpoint after, naming
// the object and the field (or the stored setting) that differ; the window's retention of its
// session recordings and F9's copy.
#include "app/replay.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/game_session.h"
#include "engine/core/log.h"

namespace bh::app {
namespace {

namespace fs = std::filesystem;
namespace rec = engine::recording;

// The process id keeps test processes running side by side apart, and the name keeps the tests of
// one process apart. Whatever an earlier run left under the same path is cleared first, so the
// folder starts empty.
fs::path scratch(const std::string& name) {
  const fs::path p = fs::temp_directory_path() / ("barkhaus_replay_test_" + std::to_string(getpid()) + "_" + name);
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// The caller supplies the settings store and hands over its ownership, so a recording and its
// replay each start from values chosen here. Failure is reported with EXPECT because gtest's
// ASSERT macros cannot be used in a function that returns a value.
std::unique_ptr<GameSession> start_session(const fs::path& data, std::unique_ptr<engine::SettingsBackend> settings) {
  Options opt;
  opt.headless = true;
  std::string error;
  auto s = GameSession::start(opt, BARKHAUS_CONTENT_DIR, data, error, std::move(settings));
  EXPECT_TRUE(s) << error;
  return s;
}

// Records `frames` idle frames from the splash on (its menus animate and read the settings).
std::string record_idle(const fs::path& dir, int frames) {
  const std::string file = (dir / "idle.bhrec").string();
  auto memory = std::make_unique<engine::MemorySettings>();
  memory->set("Level0Status", 1);
  auto session = start_session(dir / "record", std::move(memory));
  std::string error;
  auto recorder = SessionRecorder::start(file, session->world(), session->types(), session->settings(),
                                         {{"--headless"}, false}, 1, error);
  EXPECT_TRUE(recorder) << error;
  session->world().load_scene_now("Splash");
  for (int i = 0; i < frames; ++i) session->world().step();
  // Finished before the path is returned, because the caller goes on to read the file.
  recorder->finish();
  return file;
}

// Replays `file`, calling `tamper` after frame `at`; the verdict.
std::string replay(const std::string& file, int64_t at, const std::function<void(World&)>& tamper) {
  std::string error;
  std::shared_ptr<const rec::Recording> recording = rec::read(file, error);
  EXPECT_TRUE(recording) << error;
  if (!recording) return error;
  // Rebuilds the store the recording began with: the first value seen for a key wins, and entries
  // without a value are skipped. If a key was recorded as 1 and later as 2, the replay starts from
  // 1.
  auto memory = std::make_unique<engine::MemorySettings>();
  for (const auto& f : recording->frames)
    for (const auto& s : f.settings)
      if (s.value && !memory->get(s.key)) memory->set(s.key, *s.value);
  auto session = start_session(fs::path(file).parent_path() / "replay", std::move(memory));
  World& world = session->world();
  // Applied before the scene loads, so that Splash starts under the recorded device's values.
  apply(recording->header.device, world.device());
  world.load_scene_now("Splash");
  SessionReplayer replayer(world, session->types(), session->settings(), recording);
  while (!replayer.done() && !world.quit_requested()) {
    world.step();
    // The change is made between two steps, so frame `at` itself still runs as recorded. An empty
    // function counts as false, which is how passing nullptr replays the file untouched.
    if (world.frame() == at && tamper) tamper(world);
  }
  return replayer.summary();
}

TEST(Replay, NamesTheFirstObjectAndFieldThatDiffer) {
  engine::set_stderr_level(engine::LogLevel::error);
  const fs::path dir = scratch("tamper");
  const std::string file = record_idle(dir, 3 * rec::kCheckpointEvery);
  // The untouched replay comes first as the baseline: it must match at every checkpoint, or a
  // mismatch below could not be put down to the tampering. 720 frames with 3 checks means a
  // checkpoint every 240.
  EXPECT_EQ(replay(file, 0, nullptr), "replay: 720 frames, 3 state checks matched");

  struct Case {
    const char* what;
    std::function<void(World&)> tamper;
    std::string says;
  };
  // One change to the scene and one to the stored settings, since the verdict names each in its
  // own way.
  const std::vector<Case> cases = {
      {"a moved object",
       [](World& w) {
         GameObject& root = *w.scene_roots().front();
         root.transform().set_local_position(root.transform().local_position() + Vec3{0, 0.5f, 0});
       },
       "field transform position"},
      {"a stored setting",
       [](World& w) { w.settings().set("Level0Status", 7); },
       "the stored settings field \"Level0Status\""},
  };
  for (const Case& c : cases) {
    // After the first checkpoint: the replay stops at the second one.
    const std::string verdict = replay(file, rec::kCheckpointEvery + 10, c.tamper);
    // The change comes after frame 250, past the checkpoint at 240, so it must be reported at 480
    // and not as late as 720.
    EXPECT_NE(verdict.find("MISMATCH at frame " + std::to_string(2 * rec::kCheckpointEvery) + ": "), std::string::npos)
        << c.what << ": " << verdict;
    EXPECT_NE(verdict.find(c.says), std::string::npos) << c.what << ": " << verdict;
  }
  fs::remove_all(dir);
}

TEST(Replay, WindowSessionsKeepTheLastFewAndCopyOneForAReport) {
  const fs::path dir = scratch("files");
  fs::create_directories(dir / "recordings");
  // Seven recordings, numbered 0 to 6 so that their names sort from oldest to newest. Each holds
  // its own number as text, which later shows which one was copied.
  for (int i = 0; i < 7; ++i) std::ofstream(dir / "recordings" / ("session-2026010" + std::to_string(i) + "-000000.bhrec")) << i;
  // The limit of 5 includes the recording about to start, so 0, 1 and 2 go and 3 to 6 stay. The
  // new path is only returned, with no file made yet, hence the count of 4.
  const fs::path next = new_session_recording(dir, 5);
  int left = 0;
  for (const auto& e : fs::directory_iterator(dir / "recordings")) left += e.path().extension() == ".bhrec";
  EXPECT_EQ(left, 4);  // with the new one: five
  EXPECT_FALSE(fs::exists(dir / "recordings" / "session-20260102-000000.bhrec"));
  EXPECT_TRUE(fs::exists(dir / "recordings" / "session-20260106-000000.bhrec"));
  EXPECT_EQ(next.parent_path(), dir / "recordings");

  std::string error;
  // The copy goes into the data folder itself, outside the recordings folder where old sessions
  // are removed.
  const fs::path copy = copy_for_report(dir / "recordings" / "session-20260106-000000.bhrec", dir, error);
  ASSERT_FALSE(copy.empty()) << error;
  EXPECT_EQ(copy.parent_path(), dir);
  EXPECT_EQ(copy.extension(), ".bhrec");
  std::ifstream in(copy);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "6");
  // A source that does not exist gives an empty path and fills in the error.
  EXPECT_TRUE(copy_for_report(dir / "missing.bhrec", dir, error).empty());
  EXPECT_NE(error, "");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace bh::app
