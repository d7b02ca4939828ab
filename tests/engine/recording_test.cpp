// The session recording file: what goes in comes back out, and a damaged or cut-off file is
// refused or stopped where it breaks, never read as something else.
#include "engine/core/recording.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace bh::engine::recording {
namespace {

// The process id keeps test programs running at the same time off each other's files; the name
// does so for tests within one program.
std::string temp_file(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("barkhaus_recording_test_" + std::to_string(getpid()) + "_" + name)).string();
}

std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller reads it back.
void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Takes the architecture of the running machine, so the unmodified header counts as compatible
// wherever the tests run.
Header sample_header() {
  Header h;
  h.architecture = std::string(processor_architecture());
  h.build = "test build";
  h.content_hash = 0x1234'5678'9abc'def0ull;
  h.args = {"--headless", "--seed", "7"};
  h.seed = 7;
  h.device.width = 1280, h.device.height = 720, h.device.dpi = 160, h.device.refresh_rate = 60;
  return h;
}

// Frames of every kind: idle ones, a window's frame times, pointers, device changes, ad events,
// lifecycle marks, settings read and written, the controls.
std::vector<FrameRecord> sample_frames() {
  std::vector<FrameRecord> frames(70);
  for (size_t i = 0; i < frames.size(); ++i) {
    // Frame numbers start at 1, so frames[9] is frame 10.
    frames[i].frame = static_cast<int64_t>(i) + 1;
    frames[i].dt = 1.0 / 60.0;
  }
  frames[1].pointers = {{ui::PointerPhase::down, 0, {10.5f, 20.25f}}, {ui::PointerPhase::move, 1001, {-3, 1e6f}}};
  frames[2].dt = 0.016667;
  frames[3].dt = 0.0171234567;  // not whole microseconds: kept as it is
  frames[4].device_at_start = DeviceSnapshot{640, 360, 240, 120, 1, 2, 600, 350, 2};
  frames[5].device_before_sdk = DeviceSnapshot{640, 360, 240, 120, 0, 0, 0, 0, 0};
  // The second value needs more than 32 bits: cut down to 32 it would read back as 0.
  frames[6].ads = {{1, 3}, {7, 1ull << 40}};
  frames[7].lifecycle = {static_cast<uint8_t>(Lifecycle::focus_lost), static_cast<uint8_t>(Lifecycle::focus_gained)};
  // One setting has a value and one has none. The missing one must come back as empty, not as 0.
  frames[8].settings = {{"Level0Status", 1}, {"Sound", std::nullopt}};
  frames[9].settings_written = {{"KeyPause", 27}};
  frames[10].controls = "1;5:Pause6:Escape0:0:0";
  // Frames 12 to 70 carry nothing but this frame time. The checkpoint after frame 60 falls inside
  // that stretch, so the writer has to interrupt a run and take it up again.
  for (size_t i = 11; i < frames.size(); ++i) frames[i].dt = frames[3].dt;  // a long idle run after
  return frames;
}

// Writes the sample frames with a checkpoint after frame 60 and another after frame 70, then
// closes the recording properly. Every caller passes its own name, so the tests do not overwrite
// each other's file.
std::string write_sample(const std::string& name) {
  const std::string path = temp_file(name);
  std::string error;
  auto w = Writer::create(path, sample_header(), error);
  EXPECT_TRUE(w) << error;
  const auto frames = sample_frames();
  for (const FrameRecord& f : frames) {
    w->frame(f);
    if (f.frame == 60) {
      Checkpoint c;
      c.frame = 60, c.state_hash = 99, c.reset = true, c.object_count = 3;
      // Pairs of object index and hash. Index 1 is left out although there are three objects, so
      // the reader must keep the stored index rather than count positions.
      c.objects = {{0, 11}, {2, 13}};
      w->checkpoint(c);
    }
  }
  Checkpoint c;
  c.frame = 70, c.state_hash = 100, c.object_count = 3;
  c.objects = {{1, 12}};
  c.fields = {{1, 4, 0xbeef}};
  w->checkpoint(c);
  // This is what makes the file read back as ended; a file cut short of it must not.
  w->finish(70);
  return path;
}

TEST(Recording, ReadsBackWhatWasWritten) {
  const std::string path = write_sample("roundtrip");
  std::string error;
  auto r = read(path, error);
  // A refused file gives no recording, only the error text, so the test has to stop here before
  // using the result.
  ASSERT_TRUE(r) << error;
  EXPECT_TRUE(r->ended);
  EXPECT_EQ(r->stop_reason, "");
  EXPECT_EQ(r->header.args, sample_header().args);
  EXPECT_EQ(r->header.content_hash, sample_header().content_hash);
  EXPECT_EQ(r->header.device, sample_header().device);
  const auto want = sample_frames();
  ASSERT_EQ(r->frames.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i + 1));
    const FrameRecord& got = r->frames[i];
    EXPECT_EQ(got.frame, want[i].frame);
    // Compared exactly, without a tolerance: 1/60 and 0.0171234567 must both return as the very
    // same double, or a replay would step through different times.
    EXPECT_EQ(got.dt, want[i].dt);
    // The sizes are asserted before the loop indexes both lists, so a short list ends the test
    // instead of reading past its end.
    ASSERT_EQ(got.pointers.size(), want[i].pointers.size());
    for (size_t k = 0; k < got.pointers.size(); ++k) {
      EXPECT_EQ(got.pointers[k].phase, want[i].pointers[k].phase);
      EXPECT_EQ(got.pointers[k].pointer_id, want[i].pointers[k].pointer_id);
      EXPECT_EQ(got.pointers[k].position.x, want[i].pointers[k].position.x);
      EXPECT_EQ(got.pointers[k].position.y, want[i].pointers[k].position.y);
    }
    EXPECT_EQ(got.device_at_start, want[i].device_at_start);
    EXPECT_EQ(got.device_before_sdk, want[i].device_before_sdk);
    EXPECT_EQ(got.ads, want[i].ads);
    EXPECT_EQ(got.lifecycle, want[i].lifecycle);
    ASSERT_EQ(got.settings.size(), want[i].settings.size());
    for (size_t k = 0; k < got.settings.size(); ++k) {
      EXPECT_EQ(got.settings[k].key, want[i].settings[k].key);
      EXPECT_EQ(got.settings[k].value, want[i].settings[k].value);
    }
    EXPECT_EQ(got.settings_written, want[i].settings_written);
    EXPECT_EQ(got.controls, want[i].controls);
  }
  ASSERT_EQ(r->checkpoints.size(), 2u);
  EXPECT_TRUE(r->checkpoints[0].reset);
  EXPECT_EQ(r->checkpoints[0].objects.size(), 2u);
  // The second entry was written as {2, 13}: position 1, object index 2.
  EXPECT_EQ(r->checkpoints[0].objects[1].index, 2u);
  EXPECT_EQ(r->checkpoints[1].fields.size(), 1u);
  EXPECT_EQ(r->checkpoints[1].fields[0].hash, 0xbeef);
  // Idle frames are written in runs: the whole file stays small.
  EXPECT_LT(bytes_of(path).size(), 600u);
}

// Every byte flipped in turn: refused, or stopped at a damaged chunk; never read as good.
TEST(Recording, EveryFlippedByteIsCaught) {
  const std::string good = bytes_of(write_sample("flip_source"));
  for (size_t i = 0; i < good.size(); ++i) {
    std::string bad = good;
    // Flips a single bit, the smallest damage a byte can take. XOR with a nonzero value always
    // changes the byte, so no pass tests the good file by mistake.
    bad[i] = static_cast<char>(bad[i] ^ 0x10);
    std::string error;
    auto r = parse(bad, "flipped", error);
    // Two outcomes are accepted. Either there is no recording and the error says why, or there is
    // one that is marked damaged and carries a stop reason.
    if (!r) {
      EXPECT_FALSE(error.empty()) << "byte " << i;
      continue;
    }
    EXPECT_TRUE(r->damaged) << "byte " << i << " flipped reads as good";
    EXPECT_FALSE(r->stop_reason.empty()) << "byte " << i;
  }
}

// Cut at every length: what is whole reads, the rest is named as cut off.
TEST(Recording, EveryCutReadsUpToItsLastWholeChunk) {
  const std::string good = bytes_of(write_sample("cut_source"));
  size_t last_frames = 0;
  // Stops one byte short of the full length, so no pass sees the complete file and the checks
  // below can demand that the recording has not ended.
  for (size_t n = 0; n < good.size(); ++n) {
    std::string error;
    auto r = parse(good.substr(0, n), "cut", error);
    if (!r) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    // Missing data is not the same as wrong data: a cut file has a stop reason but must not be
    // reported as damaged.
    EXPECT_FALSE(r->damaged) << "cut at " << n;
    EXPECT_FALSE(r->ended);
    EXPECT_NE(r->stop_reason, "") << "cut at " << n;
    EXPECT_GE(r->frames.size(), last_frames);  // a longer file never reads fewer frames
    last_frames = r->frames.size();
  }
  // The longest cut lacks one byte, so the frames up to the first checkpoint must be there.
  // Without this check a parser that refused every cut would pass, with last_frames still at 0.
  EXPECT_GE(last_frames, 60u);
}

TEST(Recording, RefusesAnotherSimulationArchitectureOrContent) {
  const Header h = sample_header();
  EXPECT_EQ(incompatibility(h, h.content_hash), "");
  // Each case copies the good header and changes one field, so the answer can come from that field
  // alone.
  struct Case {
    const char* what;
    Header header;
    // The start of the expected message. Empty means the recording must be accepted.
    std::string says;
  };
  std::vector<Case> cases;
  cases.push_back({"simulation", h, "recorded by simulation version " + std::to_string(kSimulationVersion + 1)});
  cases.back().header.simulation_version = kSimulationVersion + 1;
  cases.push_back({"architecture", h, "recorded on sparc64"});
  cases.back().header.architecture = "sparc64";
  cases.push_back({"content", h, "recorded with other content"});
  cases.back().header.content_hash = 1;
  cases.push_back({"build", h, ""});  // a rebuild replays
  cases.back().header.build = "another build";
  for (const Case& c : cases) {
    // The text is matched with rfind from position 0, which can succeed only at the very start, so
    // a message may go on after the expected words.
    const std::string why = incompatibility(c.header, h.content_hash);
    if (c.says.empty()) EXPECT_EQ(why, "") << c.what;
    else EXPECT_EQ(why.rfind(c.says, 0), 0u) << c.what << ": " << why;
  }
}

TEST(Recording, FolderHashFollowsNamesAndBytes) {
  namespace fs = std::filesystem;
  const fs::path dir = temp_file("folder");
  // temp_file only builds a path. A folder left by an earlier run with the same process id would
  // add its files to the hash.
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  write_bytes((dir / "a.json").string(), "{}");
  write_bytes((dir / "sub" / "b.json").string(), "[1]");
  const uint64_t first = hash_folder(dir.string());
  EXPECT_EQ(hash_folder(dir.string()), first);
  // The new content has the same length as the old, so a hash of names and sizes would miss the
  // change.
  write_bytes((dir / "sub" / "b.json").string(), "[2]");
  EXPECT_NE(hash_folder(dir.string()), first);
  // The old bytes go back first, which leaves the renamed file as the only difference from the
  // first hash.
  write_bytes((dir / "sub" / "b.json").string(), "[1]");
  fs::rename(dir / "a.json", dir / "c.json");
  EXPECT_NE(hash_folder(dir.string()), first);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace bh::engine::recording
