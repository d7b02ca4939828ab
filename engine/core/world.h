#pragma once
// The runtime: owns the scene objects, runs the lifecycle and the frame, schedules sequences and
// scene loads. One World runs at a time per process; platform/ calls reach the running one.
#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/device.h"
#include "platform/Engine.h"

namespace bh {
namespace engine {
class SettingsBackend;
}

namespace detail {
struct SequenceState {
  Sequence::Handle handle;
  Component* owner = nullptr;
  uint32_t generation = 0;  // bumped when the slot is reused; queue entries carry it
  int64_t waiting_since_frame = 0;
  bool running = false;      // inside resume()
  bool stop_requested = false;
};
}  // namespace detail

// Phases of a frame that engine subsystems (physics, input, ads, drawing) plug into.
enum class FramePhase { physics, input, sdk_events, render };

class FrameSystem {
 public:
  virtual ~FrameSystem() = default;
  // physics: called once per fixed step with the step length; others once per frame.
  virtual void run(FramePhase phase, double dt) = 0;
};

// Watches (a recording) or feeds (a replay) what decides each frame, at fixed points of it.
class FrameTap {
 public:
  virtual ~FrameTap() = default;
  // First thing in the frame (frame() is already the new one); may change the frame's delta.
  virtual void frame_begins(double& unscaled_dt) = 0;
  // Just before the systems of the input and SDK-event phases run (held frames included).
  virtual void phase_begins(FramePhase phase) = 0;
  virtual void frame_ends() = 0;
};

class World {
 public:
  struct Config {
    double frame_delta = 1.0 / 60.0;  // headless frames
    double max_frame_delta = 1.0 / 3.0;  // windowed frames clamp their delta after a hitch
    int load_frames = 3;                 // frames a scene load takes (at least 3)
    uint64_t seed = 1;
    engine::SettingsBackend* settings = nullptr;  // null: an in-memory store owned by the world
    // A world that only holds objects for inspection (the content loader's checks): making it
    // leaves class-level game state (RuntimeStatic) as the running game has it.
    bool scratch = false;
  };
  using SceneBuilder = std::function<void(World&)>;

  World();
  explicit World(Config config);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  static World* current();

  // --- frames
  void step();                  // one headless frame of config.frame_delta
  void step_real(double dt);    // one windowed frame; dt clamped to max_frame_delta
  void step_for(double seconds) {  // convenience for tests: headless frames covering `seconds`
    int64_t n = static_cast<int64_t>(seconds / config_.frame_delta + 0.5);
    for (int64_t i = 0; i < n; ++i) step();
  }
  void add_system(FramePhase phase, FrameSystem* system);
  void remove_system(FrameSystem* system);
  // Held frames (a full-screen ad covers the game, as on a phone) run only the input, SDK-event and
  // drawing phases; game time, starts, physics, ticks, sequences, destroys and loads stand still.
  void set_frames_held(bool held) { frames_held_ = held; }
  bool frames_held() const { return frames_held_; }
  // At most one tap; null removes it.
  void set_tap(FrameTap* tap) { tap_ = tap; }
  FrameTap* tap() const { return tap_; }
  bool quit_requested() const { return quit_requested_; }
  void request_quit() { quit_requested_ = true; }

  // --- time
  double delta() const { return delta_; }
  double headless_frame_delta() const { return config_.frame_delta; }
  double unscaled_delta() const { return unscaled_delta_; }
  float time_scale() const { return time_scale_; }
  void set_time_scale(float s);
  double now() const { return scaled_time_; }
  double unscaled_now() const { return unscaled_time_; }
  int64_t frame() const { return frame_; }
  static constexpr double kFixedStep = 0.02;
  static constexpr int kMaxFixedSteps = 17;

  // --- scenes
  void register_scene(std::string name, SceneBuilder builder);
  bool has_scene(std::string_view name) const;
  std::vector<std::string> scene_names() const;  // sorted
  std::shared_ptr<const SceneLoad> load_scene_async(std::string_view name);
  // Builds the scene now and runs its creation, enable and start hooks (first scene, tests).
  void load_scene_now(std::string_view name);
  const std::string& scene_name() const { return scene_name_; }
  bool load_pending() const { return pending_load_ != nullptr; }

  // --- objects
  GameObject& create_object(std::string name, GameObject* parent = nullptr);
  void destroy(GameObject& obj);
  void destroy_after(GameObject& obj, double seconds);
  void keep_across_loads(GameObject& obj);
  const std::vector<std::unique_ptr<GameObject>>& scene_roots() const { return scene_roots_; }
  const std::vector<std::unique_ptr<GameObject>>& persistent_roots() const { return persistent_roots_; }
  GameObject* find(std::string_view path) const;  // "Root/Child" in the scene, then persistent
  // Every object of all loaded scenes, pre-order; active ones only unless asked.
  void for_each_object(const std::function<void(GameObject&)>& f, bool include_inactive = false) const;
  // Tells every active, enabled component that the system held the game or gave it back
  // (Component::on_application_pause), between frames.
  void send_application_pause(bool paused);
  size_t ticking_components() const { return tick_list_.size() - tick_holes_; }

  // --- services
  engine::SettingsBackend& settings() { return *settings_; }
  engine::DeviceState& device() { return device_; }
  // Engine subsystems (physics, navigation, UI, the ad network) live as services of the world,
  // made on first use with S(World&) and destroyed after every object.
  template <class S>
  S& service() {
    auto& slot = services_[std::type_index(typeid(S))];
    if (!slot) {
      auto* s = new S(*this);
      slot = std::shared_ptr<void>(s, [](void* p) { delete static_cast<S*>(p); });
      service_order_.push_back(slot);
    }
    return *static_cast<S*>(slot.get());
  }
  template <class S>
  S* find_service() const {
    auto it = services_.find(std::type_index(typeid(S)));
    return it == services_.end() ? nullptr : static_cast<S*>(it->second.get());
  }
  std::mt19937_64& rng() { return rng_; }
  int random_range(int a, int b);
  float random_value();

  // --- lifecycle entry points used by GameObject and Component (engine-internal)
  void on_set_active(GameObject& obj, bool on);
  void on_set_enabled(Component& c, bool on);
  void on_attach(GameObject& obj, Component& c);
  void start_sequence(Component& owner, Sequence s);
  void stop_sequences(Component& owner);
  void schedule_wait(detail::SequenceState* s, double seconds);
  void schedule_next_frame(detail::SequenceState* s);
  bool building() const { return building_ > 0; }
  void on_component_gone(Component& c);  // from ~Component
  void reparent(GameObject& obj, GameObject* new_parent);

 private:
  struct Waiting {
    double due;
    uint64_t order;
    detail::SequenceState* state;
    void* frame;  // the coroutine frame, to fetch ahead of the resume
    uint32_t generation;
    bool operator>(const Waiting& o) const { return due != o.due ? due > o.due : order > o.order; }
    bool operator<(const Waiting& o) const { return due != o.due ? due < o.due : order < o.order; }
  };
  // Timed waits on a wheel of buckets of 1/1024 s of game time covering 4 s; longer waits wait in
  // a heap until their bucket comes within reach. A frame looks only at the buckets its time
  // passed, so a resume costs the same with 1,000 or 100,000 waiting.
  static constexpr int kWheelBits = 12;
  static constexpr int64_t kWheelSize = int64_t{1} << kWheelBits;
  static constexpr double kBucketsPerSecond = 1024;
  // Game time never goes below 0; a wait of for ever (or 30 million years) lands in the last bucket.
  static int64_t bucket_of(double due) {
    return due < 1e15 ? static_cast<int64_t>(due * kBucketsPerSecond) : int64_t{1} << 60;
  }
  void add_waiting(const Waiting& w);
  struct QueuedSeq {
    detail::SequenceState* state;
    uint32_t generation;
    int64_t frame;  // queued during this frame: resumes in a later one
  };
  struct DelayedDestroy {
    double due;
    uint64_t order;
    Ref<GameObject> obj;
    bool operator>(const DelayedDestroy& o) const { return due != o.due ? due > o.due : order > o.order; }
  };
  class Load;

  void run_frame(double unscaled_dt);
  void switch_scene();
  void build_scene(const std::string& name);
  void activate_tree(GameObject& obj);
  void deactivate_tree(GameObject& obj);
  void enable_component(Component& c);
  void disable_component(Component& c);
  void run_pending_starts();
  void run_ticks();
  void run_due_sequences();
  void run_destroys();
  void destroy_now(GameObject& obj);
  void mark_destroying(GameObject& obj);
  void destroy_roots(std::vector<std::unique_ptr<GameObject>>& roots);
  void add_tick(Component& c);
  void remove_tick(Component& c);
  void compact_ticks();
  void kill_sequences(Component& c);
  void resume(detail::SequenceState* s);
  void release_sequence(detail::SequenceState* s);
  detail::SequenceState* alloc_sequence();
  void advance_load();

  Config config_;
  engine::DeviceState device_;
  std::unique_ptr<engine::SettingsBackend> owned_settings_;
  engine::SettingsBackend* settings_ = nullptr;
  World* previous_ = nullptr;

  double delta_ = 0, unscaled_delta_ = 0;
  double scaled_time_ = 0, unscaled_time_ = 0;
  double fixed_accumulator_ = 0;
  float time_scale_ = 1;
  int64_t frame_ = 0;
  bool quit_requested_ = false;
  bool frames_held_ = false;
  FrameTap* tap_ = nullptr;
  bool in_sequence_phase_ = false;

  std::unordered_map<std::string, SceneBuilder> scene_builders_;
  std::string scene_name_;
  std::shared_ptr<Load> pending_load_;
  int building_ = 0;

  std::vector<std::unique_ptr<GameObject>> scene_roots_;
  std::vector<std::unique_ptr<GameObject>> persistent_roots_;

  std::vector<Component*> start_queue_;
  std::vector<Component*> tick_list_;
  size_t tick_holes_ = 0;
  bool ticking_ = false;

  std::vector<std::unique_ptr<detail::SequenceState>> sequence_pool_;
  std::vector<detail::SequenceState*> free_sequences_;
  std::vector<std::vector<Waiting>> wheel_;  // kWheelSize buckets, made on first use
  int64_t wheel_cursor_ = 0;  // first bucket not yet passed by game time
  std::priority_queue<Waiting, std::vector<Waiting>, std::greater<>> far_waiting_;
  std::vector<Waiting> due_now_;
  struct DueKey {
    double due;
    uint32_t index;  // into due_now_
  };
  std::vector<DueKey> due_keys_;
  static constexpr size_t kSpareBuckets = 64;
  std::vector<std::vector<Waiting>> spare_buckets_;
  std::vector<QueuedSeq> next_frame_, next_frame_running_;
  uint64_t wait_order_ = 0;

  std::vector<Ref<GameObject>> destroy_queue_;
  std::priority_queue<DelayedDestroy, std::vector<DelayedDestroy>, std::greater<>> delayed_destroys_;

  std::vector<std::pair<FramePhase, FrameSystem*>> systems_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
  std::vector<std::shared_ptr<void>> service_order_;  // destroyed newest first
  std::mt19937_64 rng_;
};

}  // namespace bh
