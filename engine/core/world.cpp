// The lifecycle rules, in one place. Tests in tests/engine/lifecycle_test.cpp pin each of them.
//
// Creation  on_create runs once per component, when its object is first active in the hierarchy
//           (an object loaded inactive creates its components when first activated). Creation and
//           enable hooks run synchronously inside the activating call, per object in tree pre-order,
//           per component in order: on_create, then on_enable.
// Enable    on_enable/on_disable follow (enabled flag && active in hierarchy) and come in pairs: a
//           disable runs only for a component whose enable ran. A component whose on_create
//           deactivates its own object (or destroys it) gets neither. Activating an active object
//           runs nothing.
// Start     on_start runs once, before the first on_tick and before any contact hook or sequence
//           step reaches the component. A pending start runs only while the component is enabled
//           and active in the hierarchy; otherwise it waits for the next activation. A loaded scene
//           runs all creation and enable hooks in pre-order, then all start hooks in pre-order,
//           before its first frame.
// Destroy   deferred to the end of the frame. From the call on the object runs no hook of any kind
//           except on_disable (if its enable ran) and on_destroy (if its creation ran). A delayed
//           destroy counts only once due; the earliest request decides the moment.
// Sequences owned by a component; starting one runs its body at once up to its first wait.
//           wait_seconds(t) is due once the scaled time since the wait began reaches t (game time is
//           a double, so 12 s at 1/60 s is exactly frame 720); next_frame() resumes on the next frame
//           at any time scale. A sequence ends without resuming when its owner's object is
//           deactivated or destroyed; ending one from inside its own step takes effect when it
//           suspends. One started during the sequence phase is first resumed on the next frame.
//           Starting one on an inactive owner does nothing. Waiting costs nothing until due (a wheel
//           of due-time buckets, stale entries dropped by generation); those due in one frame resume
//           in the order of their due times, equal ones in the order their waits began.
// Scenes    the switch happens at the start of the frame after the load is done: every enabled
//           component of the old scene gets on_disable, then every created one on_destroy, and all
//           handles to it read empty; then the new scene is built and activated. Roots kept across
//           loads stay; the time scale stays. A load takes config.load_frames frames, its progress
//           above 0.9 for one frame before done. A newer request replaces a pending one.
// Frame     (1) scene switch (2) pending starts (3) fixed physics steps of 0.02 s covering the scaled
//           time (none at time scale 0) (4) input (5) SDK events (6) pending starts (7) ticks
//           (8) due sequences (9) due delayed destroys, then deferred destroys (10) rendering.
//           A held frame (set_frames_held) runs only (4), (5) and (10), with no game time passing.
#include "engine/core/world.h"

#include <chrono>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/store/settings_store.h"

namespace bh {

namespace {
World* g_current = nullptr;
constexpr double kTimeEpsilon = 1e-9;
constexpr double kMinWait = 1e-6;  // shorter waits resume on the next frame

template <class F>
void for_each_preorder(GameObject& o, F&& f) {
  f(o);
  for (int i = 0; i < o.child_count(); ++i) for_each_preorder(*o.child(i), f);
}
}  // namespace

class World::Load final : public SceneLoad {
 public:
  explicit Load(std::string name) : name_(std::move(name)) {}
  float progress() const override { return progress_; }
  bool done() const override { return done_; }
  const std::string& scene_name() const override { return name_; }

  std::string name_;
  int frames_ = 0;
  float progress_ = 0;
  bool done_ = false;
  bool missing_ = false;
};

World::World() : World(Config{}) {}

World::World(Config config) : config_(config), rng_(config.seed) {
  config_.load_frames = std::max(config_.load_frames, 3);
  if (config_.settings) {
    settings_ = config_.settings;
  } else {
    owned_settings_ = std::make_unique<engine::MemorySettings>();
    settings_ = owned_settings_.get();
  }
  previous_ = g_current;
  g_current = this;
  if (!config_.scratch) detail::reset_runtime_statics();
}

World::~World() {
  g_current = this;
  destroy_roots(scene_roots_);
  destroy_roots(persistent_roots_);
  for (auto& s : sequence_pool_)
    if (s->handle) s->handle.destroy();
  services_.clear();
  while (!service_order_.empty()) service_order_.pop_back();
  g_current = previous_;
  engine::flush_log();
}

World* World::current() { return g_current; }

// ---------------------------------------------------------------- frames

void World::step() { run_frame(config_.frame_delta); }

void World::step_real(double dt) {
  if (!(dt >= 0)) dt = 0;
  run_frame(std::min(dt, config_.max_frame_delta));
}

void World::add_system(FramePhase phase, FrameSystem* system) { systems_.emplace_back(phase, system); }

void World::remove_system(FrameSystem* system) {
  std::erase_if(systems_, [&](auto& p) { return p.second == system; });
}

void World::run_frame(double unscaled_dt) {
  g_current = this;
  ++frame_;
  if (tap_) tap_->frame_begins(unscaled_dt);
  unscaled_delta_ = unscaled_dt;
  const bool held = frames_held_;
  delta_ = held ? 0 : unscaled_dt * time_scale_;
  unscaled_time_ += unscaled_delta_;
  scaled_time_ += delta_;

  auto run_systems = [&](FramePhase phase, double dt) {
    for (size_t i = 0; i < systems_.size(); ++i)
      if (systems_[i].first == phase) systems_[i].second->run(phase, dt);
  };
  auto input_and_sdk = [&] {
    if (tap_) tap_->phase_begins(FramePhase::input);
    run_systems(FramePhase::input, unscaled_delta_);
    if (tap_) tap_->phase_begins(FramePhase::sdk_events);
    run_systems(FramePhase::sdk_events, unscaled_delta_);
  };
  if (held) {
    input_and_sdk();
    run_systems(FramePhase::render, unscaled_delta_);
    if (tap_) tap_->frame_ends();
    engine::flush_log();
    return;
  }

  if (pending_load_ && pending_load_->done_) switch_scene();  // (1)
  run_pending_starts();                                       // (2)
  fixed_accumulator_ += delta_;                               // (3)
  for (int steps = 0; fixed_accumulator_ + kTimeEpsilon >= kFixedStep && steps < kMaxFixedSteps; ++steps) {
    fixed_accumulator_ -= kFixedStep;
    run_systems(FramePhase::physics, kFixedStep);
  }
  if (fixed_accumulator_ < 0) fixed_accumulator_ = 0;
  input_and_sdk();                                       // (4), (5)
  run_pending_starts();                                  // (6)
  run_ticks();                                           // (7)
  run_due_sequences();                                   // (8)
  run_destroys();                                        // (9)
  run_systems(FramePhase::render, unscaled_delta_);      // (10)
  advance_load();
  if (tap_) tap_->frame_ends();
  engine::flush_log();
}

void World::set_time_scale(float s) {
  if (!(s >= 0)) return;  // negative or NaN
  // A pause is when a player is likeliest to leave: stored values still on their way go now.
  if (s == 0 && time_scale_ != 0) settings_->flush(std::chrono::milliseconds(0));
  time_scale_ = s;
}

// ---------------------------------------------------------------- scenes

void World::register_scene(std::string name, SceneBuilder builder) {
  scene_builders_[std::move(name)] = std::move(builder);
}

bool World::has_scene(std::string_view name) const { return scene_builders_.count(std::string(name)) > 0; }

std::vector<std::string> World::scene_names() const {
  std::vector<std::string> names;
  for (const auto& [name, builder] : scene_builders_) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

std::shared_ptr<const SceneLoad> World::load_scene_async(std::string_view name) {
  auto load = std::make_shared<Load>(std::string(name));
  if (!has_scene(name)) {
    engine::write_log(engine::LogLevel::error, "scene \"" + std::string(name) + "\" does not exist; load ignored");
    load->missing_ = true;
    load->done_ = true;
    load->progress_ = 1;
    return load;
  }
  pending_load_ = load;  // a newer request replaces a pending one; the old handle never completes
  return load;
}

void World::advance_load() {
  if (!pending_load_ || pending_load_->done_) return;
  Load& l = *pending_load_;
  ++l.frames_;
  const int n = config_.load_frames;
  if (l.frames_ >= n) {
    l.done_ = true;
    l.progress_ = 1;
  } else if (l.frames_ == n - 1) {
    l.progress_ = 0.95f;  // the "almost there" value a loader can show for a frame
  } else {
    l.progress_ = 0.9f * static_cast<float>(l.frames_) / static_cast<float>(n - 1);
  }
}

void World::switch_scene() {
  std::string name = pending_load_->name_;
  pending_load_.reset();
  destroy_roots(scene_roots_);
  build_scene(name);
}

void World::load_scene_now(std::string_view name) {
  if (!has_scene(name)) {
    engine::write_log(engine::LogLevel::error, "scene \"" + std::string(name) + "\" does not exist");
    return;
  }
  g_current = this;
  pending_load_.reset();
  destroy_roots(scene_roots_);
  build_scene(std::string(name));
  run_pending_starts();
}

void World::build_scene(const std::string& name) {
  scene_name_ = name;
  auto builder = scene_builders_.at(name);  // a copy: a builder may register scenes
  ++building_;
  builder(*this);
  --building_;
  std::vector<Ref<GameObject>> roots;
  for (auto& r : scene_roots_) roots.emplace_back(r.get());
  for (auto& r : roots)
    if (GameObject* o = r.get(); o && o->active_self_ && !o->active_in_hierarchy_ && !o->parent_) activate_tree(*o);
}

// ---------------------------------------------------------------- objects

GameObject& World::create_object(std::string name, GameObject* parent) {
  auto obj = std::make_unique<GameObject>();
  GameObject& ref = *obj;
  ref.world_ = this;
  ref.name_ = std::move(name);
  ref.transform_.owner_ = &ref;
  ref.parent_ = parent;
  if (parent)
    parent->children_.push_back(std::move(obj));
  else
    scene_roots_.push_back(std::move(obj));
  if (!building_ && (!parent || parent->active_in_hierarchy_)) activate_tree(ref);
  return ref;
}

GameObject* World::find(std::string_view path) const {
  std::string_view first = path.substr(0, path.find('/'));
  std::string_view rest = first.size() < path.size() ? path.substr(first.size() + 1) : std::string_view{};
  for (auto* roots : {&scene_roots_, &persistent_roots_})
    for (auto& r : *roots)
      if (r->name_ == first) {
        if (rest.empty()) return r.get();
        if (GameObject* o = r->find(rest)) return o;
      }
  return nullptr;
}

void World::for_each_object(const std::function<void(GameObject&)>& f, bool include_inactive) const {
  std::function<void(GameObject&)> walk = [&](GameObject& o) {
    if (!include_inactive && !o.active_in_hierarchy_) return;
    f(o);
    for (int i = 0; i < o.child_count(); ++i) walk(*o.child(i));
  };
  for (auto* roots : {&scene_roots_, &persistent_roots_})
    for (size_t i = 0; i < roots->size(); ++i) walk(*(*roots)[i]);
}

void World::send_application_pause(bool paused) {
  // Collected first: a component's answer may activate or deactivate objects.
  std::vector<Ref<Component>> listeners;
  for_each_object([&](GameObject& o) {
    for (int i = 0; i < o.component_count(); ++i)
      if (Component* c = o.component(i); c->enabled() && !c->destroying()) listeners.emplace_back(c);
  });
  for (const Ref<Component>& c : listeners)
    if (Component* live = c.get(); live && live->is_active_and_enabled()) live->on_application_pause(paused);
}

void World::keep_across_loads(GameObject& obj) {
  GameObject& root = obj.root();
  if (root.persistent_) return;
  auto it = std::find_if(scene_roots_.begin(), scene_roots_.end(), [&](auto& p) { return p.get() == &root; });
  if (it == scene_roots_.end()) return;
  root.persistent_ = true;
  persistent_roots_.push_back(std::move(*it));
  scene_roots_.erase(it);
}

void World::reparent(GameObject& obj, GameObject* new_parent) {
  if (new_parent == obj.parent_) return;
  for (GameObject* p = new_parent; p; p = p->parent_)
    if (p == &obj) return;  // would make a cycle
  const Vec3 pos = obj.transform_.position();
  const Quat rot = obj.transform_.rotation();
  auto& from = obj.parent_ ? obj.parent_->children_ : (obj.persistent_ ? persistent_roots_ : scene_roots_);
  auto it = std::find_if(from.begin(), from.end(), [&](auto& p) { return p.get() == &obj; });
  if (it == from.end()) return;
  std::unique_ptr<GameObject> self = std::move(*it);
  from.erase(it);
  const bool was_active = obj.active_in_hierarchy_;
  obj.parent_ = new_parent;
  obj.persistent_ = false;
  (new_parent ? new_parent->children_ : scene_roots_).push_back(std::move(self));
  obj.transform_.set_position(pos);
  obj.transform_.set_rotation(rot);
  const bool now_active = obj.active_self_ && (!new_parent || new_parent->active_in_hierarchy_);
  if (building_ || was_active == now_active) return;
  if (now_active)
    activate_tree(obj);
  else
    deactivate_tree(obj);
}

// ---------------------------------------------------------------- activation

void World::on_set_active(GameObject& obj, bool on) {
  if (obj.active_self_ == on) return;
  obj.active_self_ = on;
  if (building_) return;
  const bool parent_active = !obj.parent_ || obj.parent_->active_in_hierarchy_;
  if (on && parent_active)
    activate_tree(obj);
  else if (!on && obj.active_in_hierarchy_)
    deactivate_tree(obj);
}

void World::activate_tree(GameObject& obj) {
  // Flags first, for the whole subtree, so hooks see a consistent hierarchy; then hooks in pre-order.
  std::vector<GameObject*> newly_active;
  auto mark = [&](auto& self, GameObject& o) -> void {
    if (!o.active_self_ || o.active_in_hierarchy_) return;
    o.active_in_hierarchy_ = true;
    newly_active.push_back(&o);
    for (auto& ch : o.children_) self(self, *ch);
  };
  mark(mark, obj);

  for (GameObject* o : newly_active) {
    for (size_t i = 0; i < o->components_.size(); ++i) {
      if (!o->active_in_hierarchy_) break;  // a hook deactivated it
      Component* c = o->components_[i].get();
      if (c->destroying_) continue;
      if (!c->created_) {
        c->created_ = true;
        c->on_create();
        if (!o->active_in_hierarchy_) break;
      }
      if (c->enabled_ && !c->enable_ran_ && !c->destroying_) enable_component(*c);
    }
  }
}

void World::deactivate_tree(GameObject& obj) {
  std::vector<GameObject*> leaving;
  auto unmark = [&](auto& self, GameObject& o) -> void {
    if (!o.active_in_hierarchy_) return;
    o.active_in_hierarchy_ = false;
    leaving.push_back(&o);
    for (auto& ch : o.children_) self(self, *ch);
  };
  unmark(unmark, obj);

  for (GameObject* o : leaving) {
    if (o->active_in_hierarchy_) continue;  // a hook activated it again
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      kill_sequences(*c);
      if (c->enable_ran_) disable_component(*c);
    }
  }
}

void World::enable_component(Component& c) {
  c.enable_ran_ = true;
  c.on_enable();
  if (!c.enable_ran_ || c.destroying_) return;  // disabled itself meanwhile
  if (!c.started_) {
    if (!c.start_queued_) {
      c.start_queued_ = true;
      start_queue_.push_back(&c);
    }
  } else {
    add_tick(c);
  }
}

void World::disable_component(Component& c) {
  c.enable_ran_ = false;
  remove_tick(c);
  c.on_disable();
}

void World::on_set_enabled(Component& c, bool on) {
  if (c.enabled_ == on) return;
  c.enabled_ = on;
  if (building_ || !c.created_ || c.destroying_ || !c.object_->active_in_hierarchy_) return;
  if (on && !c.enable_ran_)
    enable_component(c);
  else if (!on && c.enable_ran_)
    disable_component(c);
}

void World::on_attach(GameObject& obj, Component& c) {
  c.object_ = &obj;
  if (building_ || obj.destroying_ || !obj.active_in_hierarchy_) return;
  c.created_ = true;
  c.on_create();
  if (obj.active_in_hierarchy_ && c.enabled_ && !c.enable_ran_ && !c.destroying_) enable_component(c);
}

void World::on_component_gone(Component& c) {
  if (c.start_queued_) std::replace(start_queue_.begin(), start_queue_.end(), &c, static_cast<Component*>(nullptr));
  remove_tick(c);
  auto list = c.sequences_;
  for (auto* s : list) {
    if (s->running) {  // a sequence that destroyed its own owner's world mid-step: detach it
      s->owner = nullptr;
      s->stop_requested = true;
    } else {
      release_sequence(s);
    }
  }
}

void World::run_pending_starts() {
  // Starts queued by start hooks run in the same pass.
  for (size_t i = 0; i < start_queue_.size(); ++i) {
    Component* c = start_queue_[i];
    if (!c) continue;
    c->start_queued_ = false;
    if (c->started_ || c->destroying_ || !c->enabled_ || !c->object_->active_in_hierarchy_) continue;
    c->started_ = true;
    c->on_start();
    if (c->enable_ran_ && !c->destroying_) add_tick(*c);
  }
  start_queue_.clear();
}

// ---------------------------------------------------------------- ticks

void World::add_tick(Component& c) {
  if (c.tick_index_ >= 0 || !(c.hooks_ & kHookTick)) return;
  c.tick_index_ = static_cast<int32_t>(tick_list_.size());
  tick_list_.push_back(&c);
}

void World::remove_tick(Component& c) {
  if (c.tick_index_ < 0) return;
  tick_list_[static_cast<size_t>(c.tick_index_)] = nullptr;
  c.tick_index_ = -1;
  ++tick_holes_;
}

void World::compact_ticks() {
  size_t out = 0;
  for (Component* c : tick_list_) {
    if (!c) continue;
    c->tick_index_ = static_cast<int32_t>(out);
    tick_list_[out++] = c;
  }
  tick_list_.resize(out);
  tick_holes_ = 0;
}

void World::run_ticks() {
  ticking_ = true;
  const size_t n = tick_list_.size();  // components added during the phase tick next frame
  Component* const* list = tick_list_.data();
  constexpr size_t kAhead = 24;  // components are scattered over the heap: fetch ahead of the call
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(list[i + kAhead]);
    if (Component* c = list[i]) c->on_tick();
    list = tick_list_.data();  // the list may have grown (and moved)
  }
  ticking_ = false;
  if (tick_holes_) compact_ticks();
}

// ---------------------------------------------------------------- sequences

detail::SequenceState* World::alloc_sequence() {
  if (free_sequences_.empty()) {
    sequence_pool_.push_back(std::make_unique<detail::SequenceState>());
    return sequence_pool_.back().get();
  }
  auto* s = free_sequences_.back();
  free_sequences_.pop_back();
  return s;
}

void World::start_sequence(Component& owner, Sequence seq) {
  if (owner.destroying_ || !owner.object_ || !owner.object_->active_in_hierarchy_) return;  // dropped unrun
  detail::SequenceState* s = alloc_sequence();
  s->handle = seq.release();
  s->owner = &owner;
  s->stop_requested = false;
  s->handle.promise().state = s;
  owner.sequences_.push_back(s);
  resume(s);
}

void World::resume(detail::SequenceState* s) {
  s->running = true;
  s->handle.resume();
  s->running = false;
  if (s->handle.done() || s->stop_requested) release_sequence(s);
}

void World::release_sequence(detail::SequenceState* s) {
  if (s->handle) s->handle.destroy();
  s->handle = {};
  if (s->owner) std::erase(s->owner->sequences_, s);
  s->owner = nullptr;
  ++s->generation;
  free_sequences_.push_back(s);
}

void World::kill_sequences(Component& c) {
  if (c.sequences_.empty()) return;
  auto list = c.sequences_;
  for (auto* s : list) {
    if (s->running)
      s->stop_requested = true;  // ends when it next suspends
    else
      release_sequence(s);
  }
}

void World::stop_sequences(Component& owner) { kill_sequences(owner); }

void World::schedule_wait(detail::SequenceState* s, double seconds) {
  if (!(seconds > kMinWait)) {
    schedule_next_frame(s);
    return;
  }
  s->waiting_since_frame = frame_;
  add_waiting({scaled_time_ + seconds, wait_order_++, s, s->handle.address(), s->generation});
}

void World::add_waiting(const Waiting& w) {
  if (wheel_.empty()) {
    wheel_.resize(static_cast<size_t>(kWheelSize));
    wheel_cursor_ = bucket_of(scaled_time_);
  }
  const int64_t b = std::max(bucket_of(w.due), wheel_cursor_);
  if (b - wheel_cursor_ >= kWheelSize) {  // beyond the wheel's 4 s
    far_waiting_.push(w);
    return;
  }
  auto& bucket = wheel_[static_cast<size_t>(b & (kWheelSize - 1))];
  if (bucket.capacity() == 0 && !spare_buckets_.empty()) {  // the storage drained last: still in cache
    bucket.swap(spare_buckets_.back());
    spare_buckets_.pop_back();
  }
  bucket.push_back(w);
}

void World::schedule_next_frame(detail::SequenceState* s) {
  s->waiting_since_frame = frame_;
  next_frame_.push_back({s, s->generation, frame_});
}

void World::run_due_sequences() {
  auto resume_due = [&](detail::SequenceState* s) {
    if (!s->owner->started_) {  // its start hook has not run yet: keep it waiting
      schedule_next_frame(s);
      return;
    }
    resume(s);
  };
  in_sequence_phase_ = true;
  next_frame_running_.swap(next_frame_);  // arrivals from now on go to the next frame
  for (auto& q : next_frame_running_) {
    if (q.state->generation != q.generation) continue;
    if (q.frame == frame_)
      next_frame_.push_back(q);  // began this frame (a start hook, a tick): the next frame is due
    else
      resume_due(q.state);
  }
  next_frame_running_.clear();
  if (!wheel_.empty()) {
    // Nothing a resume schedules is due in this frame (a wait is longer than the epsilon), so the
    // due entries are gathered first, then resumed in (due, order) order; an entry whose sequence
    // ended meanwhile is dropped when due, by its generation.
    const double limit = scaled_time_ + kTimeEpsilon;
    const int64_t last = bucket_of(limit);
    while (!far_waiting_.empty() && bucket_of(far_waiting_.top().due) < last + kWheelSize) {
      // Into its place by wait order: a bucket stays in the order its waits began.
      const Waiting& w = far_waiting_.top();
      auto& bucket = wheel_[static_cast<size_t>(std::max(bucket_of(w.due), wheel_cursor_) & (kWheelSize - 1))];
      bucket.insert(std::find_if(bucket.begin(), bucket.end(), [&](const Waiting& o) { return o.order > w.order; }), w);
      far_waiting_.pop();
    }
    due_now_.clear();
    const int64_t buckets = std::min(last - wheel_cursor_ + 1, kWheelSize);
    // Buckets hold disjoint, rising ranges of due time (due * 1024 is exact) and each keeps the
    // order its waits began, so sorting each bucket's gathered entries by due time, equal ones by
    // where they were gathered, gives (due, order). Small keys sort fast.
    auto by_due = [](const DueKey& a, const DueKey& b) { return a.due < b.due || (a.due == b.due && a.index < b.index); };
    due_keys_.clear();
    for (int64_t b = wheel_cursor_; b < wheel_cursor_ + buckets; ++b) {
      auto& bucket = wheel_[static_cast<size_t>(b & (kWheelSize - 1))];
      size_t keep = 0;
      const size_t first = due_keys_.size();
      for (size_t i = 0; i < bucket.size(); ++i) {
        if (bucket[i].due <= limit) {
          due_keys_.push_back({bucket[i].due, static_cast<uint32_t>(due_now_.size())});
          due_now_.push_back(bucket[i]);
        } else {
          bucket[keep++] = bucket[i];
        }
      }
      if (due_keys_.size() - first > 1) std::sort(due_keys_.begin() + static_cast<ptrdiff_t>(first), due_keys_.end(), by_due);
      bucket.resize(keep);
      // A drained bucket hands its storage on, so the wheel's memory is that of the buckets in use,
      // not of every bucket ever filled.
      if (keep == 0 && bucket.capacity() > 0 && spare_buckets_.size() < kSpareBuckets)
        spare_buckets_.push_back(std::move(bucket));
    }
    if (last - wheel_cursor_ + 1 > kWheelSize) {
      // Game time leapt past the whole wheel (a huge time scale): slots no longer come in due order.
      std::sort(due_now_.begin(), due_now_.end());
      for (size_t i = 0; i < due_keys_.size(); ++i) due_keys_[i] = {due_now_[i].due, static_cast<uint32_t>(i)};
    }
    wheel_cursor_ = std::max(wheel_cursor_, last);
    constexpr size_t kAhead = 8;
    const size_t n = due_keys_.size();
    for (size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) {
        const Waiting& ahead = due_now_[due_keys_[i + kAhead].index];
        __builtin_prefetch(ahead.state);
        __builtin_prefetch(ahead.frame);
      }
      const Waiting& w = due_now_[due_keys_[i].index];
      if (w.state->generation == w.generation) resume_due(w.state);
    }
    due_now_.clear();
  }
  in_sequence_phase_ = false;
}

// ---------------------------------------------------------------- destroying

void World::mark_destroying(GameObject& obj) {
  for_each_preorder(obj, [&](GameObject& o) {
    o.destroying_ = true;
    for (auto& c : o.components_) {
      c->destroying_ = true;
      kill_sequences(*c);
      remove_tick(*c);
    }
  });
}

void World::destroy(GameObject& obj) {
  if (obj.destroying_) return;
  mark_destroying(obj);
  destroy_queue_.emplace_back(&obj);
}

void World::destroy_after(GameObject& obj, double seconds) {
  if (obj.destroying_) return;
  if (!(seconds > 0)) {
    destroy(obj);
    return;
  }
  const double due = scaled_time_ + seconds;
  if (obj.destroy_due_ >= 0 && obj.destroy_due_ <= due) return;  // an earlier request decides
  obj.destroy_due_ = due;
  delayed_destroys_.push({due, wait_order_++, Ref<GameObject>(&obj)});
}

void World::run_destroys() {
  while (!delayed_destroys_.empty() && delayed_destroys_.top().due <= scaled_time_ + kTimeEpsilon) {
    DelayedDestroy d = delayed_destroys_.top();
    delayed_destroys_.pop();
    if (GameObject* o = d.obj.get(); o && o->destroy_due_ == d.due) destroy(*o);
  }
  while (!destroy_queue_.empty()) {
    auto queue = std::move(destroy_queue_);
    destroy_queue_.clear();
    for (auto& r : queue)
      if (GameObject* o = r.get()) destroy_now(*o);
  }
}

void World::destroy_now(GameObject& obj) {
  for_each_preorder(obj, [&](GameObject& o) {
    for (size_t i = 0; i < o.components_.size(); ++i)
      if (o.components_[i]->enable_ran_) disable_component(*o.components_[i]);
  });
  for_each_preorder(obj, [&](GameObject& o) {
    for (size_t i = 0; i < o.components_.size(); ++i)
      if (o.components_[i]->created_) o.components_[i]->on_destroy();
  });
  auto& siblings = obj.parent_ ? obj.parent_->children_ : (obj.persistent_ ? persistent_roots_ : scene_roots_);
  auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& p) { return p.get() == &obj; });
  if (it != siblings.end()) siblings.erase(it);  // deletes the subtree; its handles read empty
}

void World::destroy_roots(std::vector<std::unique_ptr<GameObject>>& roots) {
  auto doomed = std::move(roots);
  roots.clear();
  for (auto& r : doomed) mark_destroying(*r);
  for (auto& r : doomed)
    for_each_preorder(*r, [&](GameObject& o) {
      for (size_t i = 0; i < o.components_.size(); ++i)
        if (o.components_[i]->enable_ran_) disable_component(*o.components_[i]);
    });
  for (auto& r : doomed)
    for_each_preorder(*r, [&](GameObject& o) {
      for (size_t i = 0; i < o.components_.size(); ++i)
        if (o.components_[i]->created_) o.components_[i]->on_destroy();
    });
  doomed.clear();
}

// ---------------------------------------------------------------- random

int World::random_range(int a, int b) {
  if (b <= a) return a;
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(b) - a);
  const uint64_t limit = std::numeric_limits<uint64_t>::max() - std::numeric_limits<uint64_t>::max() % span;
  uint64_t r;
  do r = rng_();
  while (r >= limit);
  return static_cast<int>(a + static_cast<int64_t>(r % span));
}

float World::random_value() { return static_cast<float>(rng_() >> 40) * (1.0f / 16777216.0f); }

}  // namespace bh
