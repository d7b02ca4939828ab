#pragma once
// Session recordings (--record, and every window session) and their replays (--replay): what
// decides a session goes into a file frame by frame (engine/core/recording.h), and a replay feeds it
// back to a fresh world, checking the state hashes the recording carries.
#include <filesystem>
#include <memory>
#include <set>
#include <typeinfo>
#include <unordered_map>
#include <string>
#include <vector>

#include "engine/core/recording.h"
#include "engine/core/world.h"
#include "engine/store/settings_store.h"
#include "platform/Registry.h"

namespace bh::app {

// The session's stored settings as the game sees them: the first read of each key is noted (a
// recording writes it into the frame), and every key read or written is part of the state hash.
class TappedSettings final : public engine::SettingsBackend {
 public:
  explicit TappedSettings(std::unique_ptr<engine::SettingsBackend> inner) : inner_(std::move(inner)) {}
  std::optional<int> get(std::string_view key) const override;
  void set(std::string_view key, int value) override;
  bool flush(std::chrono::milliseconds wait) override { return inner_->flush(wait); }
  // First reads since the last call.
  std::vector<engine::recording::SettingRead> take_reads();
  const std::set<std::string, std::less<>>& keys() const { return keys_; }
  // While on, writes are noted too (those the window's input makes between frames).
  void note_writes(bool on) { note_writes_ = on; }
  std::vector<std::pair<std::string, int>> take_writes() { return std::exchange(writes_, {}); }

 private:
  std::unique_ptr<engine::SettingsBackend> inner_;
  mutable std::set<std::string, std::less<>> keys_;
  mutable std::vector<engine::recording::SettingRead> reads_;
  bool note_writes_ = false;
  std::vector<std::pair<std::string, int>> writes_;
};

// The game's state as a checkpoint hashes it: every object of the loaded scenes (inactive ones
// too), pre-order, each as slots (name, tag, layer and activity; position; rotation; scale; then per
// component its type and enabled flag and each field the content loader knows), and last the
// stored settings the session touched, one slot per key.
class StateHash {
 public:
  StateHash(World& world, const TypeRegistry& types, const TappedSettings& settings)
      : world_(world), types_(types), settings_(settings) {}
  struct Snapshot {
    uint64_t hash = 0;
    std::vector<const GameObject*> objects;  // the settings' pseudo-object last, as null
    std::vector<uint32_t> object_hashes;
    std::vector<uint16_t> slot_hashes;  // every object's slots, one after another
    std::vector<uint32_t> first_slot;   // where each object's begin; one more at the end
    uint32_t slot_count(size_t i) const { return first_slot[i + 1] - first_slot[i]; }
    uint16_t slot(size_t i, uint32_t k) const { return slot_hashes[first_slot[i] + k]; }
  };
  Snapshot take() const;
  // What slot `slot` of object `index` of `s` is: "'Level/Door' Door.speed".
  std::string describe(const Snapshot& s, uint32_t index, uint32_t slot) const;
  std::string object_name(const Snapshot& s, uint32_t index) const;
  // A number field ("Type.field": float, double, int or bool) of a component of `o`, as the loader names it.
  std::optional<double> number_field(const GameObject& o, const std::string& type_dot_field) const;

 private:
  void object_slots(const GameObject& o, std::vector<uint16_t>& out, std::vector<std::string>* names) const;
  void settings_slots(std::vector<uint16_t>& out, std::vector<std::string>* names) const;
  const TypeInfo* info_of(const Component& c) const;
  World& world_;
  const TypeRegistry& types_;
  const TappedSettings& settings_;
  mutable std::unordered_map<const std::type_info*, const TypeInfo*> infos_;  // by the type's own record: no name hashing
};

// Map of an SDL window/app event type to a lifecycle mark, 0 for other events (frontend-free).
struct RecordedOptions {
  std::vector<std::string> args;  // the command line without the recording's own flags
  bool window = false;
};

class SessionRecorder final : public FrameTap {
 public:
  // Starts writing `path`: after the session started, before its first scene loads.
  static std::unique_ptr<SessionRecorder> start(const std::string& path, World& world, const TypeRegistry& types,
                                                TappedSettings& settings, const RecordedOptions& options,
                                                uint64_t content_hash, std::string& error);
  ~SessionRecorder() override;

  void frame_begins(double& unscaled_dt) override;
  void phase_begins(FramePhase phase) override;
  void frame_ends() override;
  void lifecycle(engine::recording::Lifecycle l) { current_.lifecycle.push_back(static_cast<uint8_t>(l)); }
  // The last checkpoint and the end mark (the session closed normally).
  void finish();
  // A checkpoint of the state now, between frames (before F9 copies the file): the copy ends with it.
  void checkpoint_now() {
    if (!finished_ && world_.frame() > 0 && world_.frame() != last_checkpoint_) checkpoint();
  }
  const std::string& path() const { return writer_->path(); }
  int64_t bytes() const { return writer_->bytes(); }

 private:
  SessionRecorder(World& world, const TypeRegistry& types, TappedSettings& settings)
      : world_(world), settings_(settings), hash_(world, types, settings) {}
  void checkpoint();

  World& world_;
  TappedSettings& settings_;
  StateHash hash_;
  std::unique_ptr<engine::recording::Writer> writer_;
  engine::recording::FrameRecord current_;
  engine::recording::DeviceSnapshot device_;
  std::string controls_;
  StateHash::Snapshot last_;
  bool have_last_ = false;
  int64_t last_checkpoint_ = 0;
  bool finished_ = false;
  bool warned_ = false;
};

class SessionReplayer final : public FrameTap {
 public:
  SessionReplayer(World& world, const TypeRegistry& types, TappedSettings& settings,
                  std::shared_ptr<const engine::recording::Recording> recording);
  ~SessionReplayer() override;
  void frame_begins(double& unscaled_dt) override;
  void phase_begins(FramePhase phase) override;
  void frame_ends() override;

  int64_t frames() const { return static_cast<int64_t>(recording_->frames.size()); }
  bool done() const { return done_; }
  const std::string& mismatch() const { return mismatch_; }
  int checkpoints_matched() const { return matched_; }
  // After frame `frame` the object at `path` must be active, inactive or absent ("FRAME:PATH:STATE").
  void add_check(const std::string& check);
  // The one-line verdict once the replay has ended.
  std::string summary() const;
  int exit_code() const;

 private:
  void fail(std::string why);
  void check(const engine::recording::Checkpoint& c);

  World& world_;
  TappedSettings& settings_;
  StateHash hash_;
  std::shared_ptr<const engine::recording::Recording> recording_;
  const engine::recording::FrameRecord* current_ = nullptr;
  engine::recording::DeviceSnapshot device_;
  std::vector<engine::recording::AdEventMark> ads_;
  size_t next_checkpoint_ = 0;
  std::vector<uint32_t> expected_objects_;
  std::vector<uint8_t> known_objects_;
  StateHash::Snapshot last_;  // the replay's own state at the checkpoint before, which matched
  bool have_last_ = false;
  struct Check {
    int64_t frame;
    std::string path, state;
  };
  std::vector<Check> checks_;
  int checks_held_ = 0;
  int matched_ = 0;
  bool done_ = false;
  std::string mismatch_;
};

engine::recording::DeviceSnapshot snapshot_of(const engine::DeviceState& d);
// The window's controls as the game reads them (engine/ui/controls_service.h), as one string.
std::string controls_of(World& world);
void apply_controls(const std::string& s, World& world);
void apply(const engine::recording::DeviceSnapshot& s, engine::DeviceState& d);

// The recordings folder of the data folder, and the path of a new session's recording there; the
// oldest beyond `keep` are deleted.
std::filesystem::path new_session_recording(const std::filesystem::path& data_dir, int keep = 5);
// Copies the recording beside the log, for a bug report; the copy's path, or empty with `error`.
std::filesystem::path copy_for_report(const std::filesystem::path& recording, const std::filesystem::path& data_dir,
                                      std::string& error);

}  // namespace bh::app
