#pragma once
// The session recording file: what decides a session (its header, then each frame's inputs) and the
// state hashes a replay checks itself against. Written chunk by chunk as the session runs, so a file
// cut off by a crash or a kill still reads up to its last whole chunk.
//
// Layout: the magic "BHREPLAY", then chunks: type (1 byte), payload length (2 bytes, little-endian),
// a check byte of those three, the payload, and the CRC-32 of all of it (4 bytes). Integers in
// payloads are LEB128 varints (signed ones zigzagged), floats their IEEE bits, strings a varint
// length and bytes. The first chunk is the header; then frames, runs of idle frames, checkpoints,
// and an end mark when the session closed normally.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UI.h"

namespace bh::engine::recording {

inline constexpr uint16_t kFormatVersion = 1;
// Raised whenever a change alters what a session does from the same recorded inputs (a rule of the
// game, the physics, the order of a frame, the random source's use): recordings of another
// simulation version are refused, and tests/replays/ is re-recorded (tools/rerecord_replays.py).
inline constexpr uint32_t kSimulationVersion = 1;
inline constexpr int kCheckpointEvery = 240;  // frames between state hashes (4 s at 60 Hz)
inline constexpr int kMaxIdleRun = 30;       // idle frames written together at most

std::string_view processor_architecture();
std::string build_identity();

// The device's state as the game reads it (platform/Application.h's screen and reachability).
struct DeviceSnapshot {
  int32_t width = 0, height = 0;
  float dpi = 0;
  int32_t refresh_rate = 0;
  int32_t safe_x = 0, safe_y = 0, safe_width = 0, safe_height = 0;
  uint8_t reachability = 0;
  friend bool operator==(const DeviceSnapshot&, const DeviceSnapshot&) = default;
};

// Window focus and lifecycle events, in the order they came.
enum class Lifecycle : uint8_t {
  focus_lost = 1, focus_gained, minimized, restored, will_enter_background, did_enter_background,
  will_enter_foreground, did_enter_foreground, low_memory, terminating
};
const char* lifecycle_name(uint8_t l);

struct AdEventMark {
  uint8_t type = 0;
  uint64_t object = 0;
  friend bool operator==(const AdEventMark&, const AdEventMark&) = default;
};

struct SettingRead {  // a stored setting the game read for the first time, as it was then
  std::string key;
  std::optional<int> value;
};

struct Header {
  uint16_t format_version = kFormatVersion;
  uint32_t simulation_version = kSimulationVersion;
  std::string architecture;
  std::string build;
  uint64_t content_hash = 0;
  std::vector<std::string> args;  // the session's options, as given
  uint64_t seed = 1;
  bool window = false;
  double frame_delta = 1.0 / 60.0;  // the delta of frame 1 unless it says otherwise
  uint32_t checkpoint_every = kCheckpointEvery;
  DeviceSnapshot device;  // before the first scene loads
};

struct FrameRecord {
  int64_t frame = 0;
  double dt = 0;
  std::optional<DeviceSnapshot> device_at_start;  // changed before the frame
  std::optional<DeviceSnapshot> device_before_sdk;  // changed in its input phase (reachability samples)
  std::vector<ui::PointerEvent> pointers;          // handled in its input phase
  std::vector<uint8_t> lifecycle;                   // before the frame
  std::vector<AdEventMark> ads;                     // delivered in its SDK-event phase
  std::vector<SettingRead> settings;                // first reads during the frame
  // Stored settings the window's input wrote between frames (a key rebound), applied before the frame.
  std::vector<std::pair<std::string, int>> settings_written;
  std::optional<std::string> controls;  // the window's controls as the game reads them, when changed
  bool idle(double previous_dt) const {
    return dt == previous_dt && !device_at_start && !device_before_sdk && pointers.empty() && lifecycle.empty() &&
           ads.empty() && settings.empty() && settings_written.empty() && !controls;
  }
};

// The state hash after a frame: the whole state's hash, each object's hash that changed since the
// checkpoint before (all of them when `reset`: the objects are not the same ones), and the field
// hashes that changed on objects that changed.
struct Checkpoint {
  int64_t frame = 0;
  uint64_t state_hash = 0;
  bool reset = false;
  bool fields_left_out = false;  // too many to write: the object hashes alone
  uint32_t object_count = 0;
  struct Object {
    uint32_t index = 0;
    uint32_t hash = 0;
  };
  struct Field {
    uint32_t object = 0;
    uint32_t slot = 0;
    uint16_t hash = 0;
  };
  std::vector<Object> objects;
  std::vector<Field> fields;
};

class Writer {
 public:
  // Opens (truncates) `path` and writes the header; null with `error` when the file cannot be written.
  static std::unique_ptr<Writer> create(const std::string& path, const Header& header, std::string& error);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void frame(const FrameRecord& f);  // frames in order, from 1
  void checkpoint(const Checkpoint& c);
  void finish(int64_t frames);  // the end mark; the writer writes nothing after it
  const std::string& path() const { return path_; }
  int64_t bytes() const { return bytes_; }
  bool failed() const { return failed_; }

 private:
  Writer() = default;
  void chunk(uint8_t type, const std::string& payload);
  void flush_idle();
  void write_out();

  void reserve(size_t more);

  std::string path_;
  int fd_ = -1;
  std::string pending_;  // bytes not yet in the file's mapping
  // The file is mapped and grown in steps: a frame is a copy into the mapping, which the system
  // keeps when the process is killed; the size is made exact when the writer closes.
  unsigned char* map_ = nullptr;
  size_t mapped_ = 0, used_ = 0;
  double last_dt_ = 0;
  int idle_run_ = 0;
  int64_t bytes_ = 0;
  bool failed_ = false, finished_ = false;
};

struct Recording {
  Header header;
  std::vector<FrameRecord> frames;  // frame k at index k-1
  std::vector<Checkpoint> checkpoints;
  bool ended = false;       // the end mark is there: the session closed normally
  std::string stop_reason;  // empty, or why reading stopped before the end (a cut-off or damaged file)
  bool damaged = false;     // a chunk failed its check (as opposed to a file cut off mid-chunk)
};

// Reads a recording. Null with `error` (one line) when it cannot be read at all or its header is
// damaged; a cut-off or damaged later part ends the frames there, with `stop_reason` saying where.
std::unique_ptr<Recording> read(const std::string& path, std::string& error);
// The same over bytes in memory; `name` stands for the file in messages.
std::unique_ptr<Recording> parse(const std::string& data, const std::string& name, std::string& error);

// What in the header forbids replaying it here; empty when it replays.
std::string incompatibility(const Header& h, uint64_t content_hash);

// A 64-bit hash of every file under `dir` (names relative to it, and bytes), in name order.
uint64_t hash_folder(const std::string& dir);

// 64-bit hashing of values for the state hashes: eight bytes at a time, each mixed in with a
// multiply and a shift (not for anything that needs to resist an adversary).
struct Hasher {
  uint64_t h = 1469598103934665603ull;
  void word(uint64_t w) {
    h = (h ^ w) * 0x9e3779b97f4a7c15ull;
    h ^= h >> 29;
  }
  void bytes(const void* p, size_t n) {
    auto* b = static_cast<const unsigned char*>(p);
    for (; n >= 8; n -= 8, b += 8) {
      uint64_t w;
      std::memcpy(&w, b, 8);
      word(w);
    }
    uint64_t tail = n;
    for (size_t i = 0; i < n; ++i) tail = tail << 8 | b[i];
    word(tail);
  }
  template <class T>
  void value(const T& v) {
    bytes(&v, sizeof v);
  }
  void text(std::string_view s) { bytes(s.data(), s.size()); }
};

}  // namespace bh::engine::recording
