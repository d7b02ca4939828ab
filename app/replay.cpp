/*
 * Records a play session frame by frame and plays it back, comparing hashes of the world's state
 * to find where the two runs part. Recorder and replayer are each installed as the world's tap,
 * which calls them at the start of a frame, at its phases and at its end. One collects outside
 * input (frame time, device, pointers, settings, controls) into a frame record; the other feeds
 * that record back at the same points. Both hash state through StateHash, so slot numbers mean the
 * same on both sides. The last two functions name and copy recording files.
 */
#include "app/replay.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <typeinfo>

#include "engine/adnet/ad_network.h"
#include "engine/core/log.h"
#include "engine/ui/controls_service.h"
#include "engine/ui/ui_service.h"

namespace bh::app {

namespace rec = engine::recording;

// ---------------------------------------------------------------- settings

std::optional<int> TappedSettings::get(std::string_view key) const {
  // Only the first read of a key is noted, with the value found then, or with none if the key was
  // not stored; later reads pass straight through.
  std::optional<int> v = inner_->get(key);
  if (keys_.find(key) == keys_.end()) {
    keys_.emplace(key);
    reads_.push_back({std::string(key), v});
  }
  return v;
}

void TappedSettings::set(std::string_view key, int value) {
  if (keys_.find(key) == keys_.end()) keys_.emplace(key);  // written before any read: no read to note
  // Writes are kept in order and without merging, so two writes to one key are both handed on and
  // the later one wins when they are applied again.
  if (note_writes_) writes_.emplace_back(std::string(key), value);
  inner_->set(key, value);
}

// Leaves the list empty but not the set of known keys, so a key handed over in one frame is not
// noted again in the next.
std::vector<rec::SettingRead> TappedSettings::take_reads() { return std::exchange(reads_, {}); }

// ---------------------------------------------------------------- state hash

namespace {

// XORs the four 16-bit quarters together so that each bit of the hash counts: 0x0001000200030004
// gives 1^2^3^4 = 0x0004.
uint16_t fold16(uint64_t h) { return static_cast<uint16_t>(h ^ (h >> 16) ^ (h >> 32) ^ (h >> 48)); }
uint32_t fold32(uint64_t h) { return static_cast<uint32_t>(h ^ (h >> 32)); }

// One field's value, by what the registry says its type is; pointers and handles by what they
// reach (an object's name), never by address.
void hash_value(rec::Hasher& h, const ValueType& t, const void* p, const TypeRegistry& types, int depth) {
  switch (t.kind) {
    case ValueKind::boolean: h.value(*static_cast<const bool*>(p)); break;
    case ValueKind::int32: h.value(*static_cast<const int*>(p)); break;
    case ValueKind::float32: h.value(*static_cast<const float*>(p)); break;
    case ValueKind::float64: h.value(*static_cast<const double*>(p)); break;
    case ValueKind::string: h.text(*static_cast<const std::string*>(p)); break;
    case ValueKind::enumeration: h.value(*static_cast<const unsigned char*>(p)); break;  // its low byte
    case ValueKind::vec2: h.bytes(p, sizeof(Vec2)); break;
    case ValueKind::vec3: h.bytes(p, sizeof(Vec3)); break;
    case ValueKind::quat: h.bytes(p, sizeof(Quat)); break;
    case ValueKind::color: h.bytes(p, sizeof(Color)); break;
    case ValueKind::record: {
      // The depth starts at 0 for a component's own field, so records at depths 0 to 4 are opened
      // and one at depth 5 adds nothing. This bounds the recursion.
      if (t.emplace_record || depth > 4) break;  // held through a shared pointer: not followed
      const TypeInfo* info = types.find(t.type);
      if (!info) break;
      for (const FieldInfo& f : info->fields)
        if (f.address) hash_value(h, *f.type, f.address(const_cast<void*>(p)), types, depth + 1);
      break;
    }
    case ValueKind::array: {
      // The vector's extent in bytes (its first two pointers), whatever its element type.
      const char* ends[2];
      std::memcpy(ends, p, sizeof ends);
      // Only the length in bytes counts: three 4-byte elements give 12, and a changed element in
      // an array of the same length does not change the hash.
      h.value(static_cast<int64_t>(ends[1] - ends[0]));
      break;
    }
    case ValueKind::object_ref: {
      const GameObject* o = static_cast<const Ref<GameObject>*>(p)->get();
      // The presence flag goes in before the name, so a null reference hashes differently from one
      // to an object with an empty name.
      h.value(o != nullptr);
      if (o) h.text(o->name());
      break;
    }
    case ValueKind::component_ref: {
      const Component* c = reinterpret_cast<const Ref<Component>*>(p)->get();
      h.value(c != nullptr);
      // A component is known here by its object's name alone, so references to two components of
      // the same object hash alike.
      if (c) h.text(c->game_object().name());
      break;
    }
    // Says only whether an asset is held, not which one.
    case ValueKind::asset: h.value(static_cast<const std::shared_ptr<const void>*>(p)->get() != nullptr); break;
    // Adds nothing, so the slot of such a field has the same hash at every checkpoint.
    case ValueKind::actions: break;
  }
}

std::string type_name_of(const Component& c, const TypeRegistry& types) {
  if (const TypeInfo* info = types.find(std::type_index(typeid(c)))) return info->name;
  return typeid(c).name();
}

}  // namespace

// Looks each component type up in the registry once and caches the answer. A null result is cached
// too, so unregistered types do not repeat the search.
const TypeInfo* StateHash::info_of(const Component& c) const {
  const std::type_info* t = &typeid(c);
  auto it = infos_.find(t);
  if (it == infos_.end()) it = infos_.emplace(t, types_.find(std::type_index(*t))).first;
  return it->second;
}

// Appends one 16-bit hash per slot, in a fixed order: the object's own data, position, rotation,
// scale, then for each component an "enabled" slot followed by its readable fields. One component
// with two readable fields makes 4 + 1 + 2 = 7 slots. Checkpoints store slot numbers, so a change
// to this order changes what existing recordings mean. Names are built only when asked for, as in
// describe().
void StateHash::object_slots(const GameObject& o, std::vector<uint16_t>& out, std::vector<std::string>* names) const {
  auto slot = [&](const rec::Hasher& h, const char* name, const std::string* prefix = nullptr) {
    out.push_back(fold16(h.h));
    if (names) names->push_back(prefix ? *prefix + name : std::string(name));
  };
  {
    rec::Hasher h;
    h.text(o.name());
    h.text(o.tag());
    h.value(o.layer());
    h.value(o.active_self());
    h.value(o.active_in_hierarchy());
    h.value(o.child_count());
    h.value(o.component_count());
    slot(h, "name, tag, layer, activity, children");
  }
  const Transform& t = o.transform();
  const Vec3 p = t.local_position(), s = t.local_scale();
  const Quat q = t.local_rotation();
  rec::Hasher hp, hr, hs;
  hp.value(p), hr.value(q), hs.value(s);
  slot(hp, "transform position");
  slot(hr, "transform rotation");
  slot(hs, "transform scale");
  for (int i = 0; i < o.component_count(); ++i) {
    const Component& c = *o.component(i);
    const TypeInfo* info = info_of(c);
    const std::string prefix = names ? type_name_of(c, types_) + "." : std::string();
    rec::Hasher h;
    h.text(info ? info->name : typeid(c).name());
    h.value(c.enabled());
    slot(h, "enabled", &prefix);
    // A component without registered data still has its "enabled" slot, which also covers its type
    // name.
    if (!info || !info->self) continue;
    void* self = info->self(const_cast<Component&>(c));
    for (const FieldInfo& f : info->fields) {
      if (!f.address) continue;  // a setter-backed property: nothing to read
      rec::Hasher fh;
      hash_value(fh, *f.type, f.address(self), types_, 0);
      slot(fh, f.name.c_str(), &prefix);
    }
  }
}

// The settings count as one more entry beside the objects, with one slot per key. Hashing the key
// together with its value shows when another key has taken a slot.
void StateHash::settings_slots(std::vector<uint16_t>& out, std::vector<std::string>* names) const {
  for (const std::string& key : settings_.keys()) {
    rec::Hasher h;
    h.text(key);
    // Read through the inner store: a hash must not note reads of its own.
    const std::optional<int> v = const_cast<TappedSettings&>(settings_).get(key);
    // Keeps a key that is not stored apart from one stored as 0, since both give 0 on the next
    // line.
    h.value(v.has_value());
    h.value(v.value_or(0));
    out.push_back(fold16(h.h));
    if (names) names->push_back("\"" + key + "\"");
  }
}

StateHash::Snapshot StateHash::take() const {
  Snapshot s;
  world_.for_each_object([&](GameObject& o) { s.objects.push_back(&o); }, true);
  // The null entry at the end stands for the stored settings; the loop below, object_name() and
  // describe() all test for it.
  s.objects.push_back(nullptr);
  s.object_hashes.resize(s.objects.size());
  // One element more than there are entries, so that entry i's slots run from first_slot[i] up to
  // first_slot[i + 1]. Two objects with 7 and 5 slots and settings with 3 give 0, 7, 12, 15.
  s.first_slot.resize(s.objects.size() + 1);
  s.slot_hashes.reserve(s.objects.size() * 8);
  rec::Hasher all;
  for (size_t i = 0; i < s.objects.size(); ++i) {
    s.first_slot[i] = static_cast<uint32_t>(s.slot_hashes.size());
    if (s.objects[i]) object_slots(*s.objects[i], s.slot_hashes, nullptr);
    else settings_slots(s.slot_hashes, nullptr);
    s.first_slot[i + 1] = static_cast<uint32_t>(s.slot_hashes.size());
    rec::Hasher h;
    h.bytes(s.slot_hashes.data() + s.first_slot[i], s.slot_count(i) * sizeof(uint16_t));
    // Full-width hashes of the whole: a 16-bit slot hash alone would let 1 in 65536 changes through.
    s.object_hashes[i] = fold32(h.h);
    all.value(s.object_hashes[i]);
  }
  s.hash = all.h;
  return s;
}

// Reads a "type.field" name from the live object, as a double. The first component whose
// registered type name matches decides: if it lacks the field, or the field is not a number or
// boolean, the result is empty and no later component is tried.
std::optional<double> StateHash::number_field(const GameObject& o, const std::string& type_dot_field) const {
  const auto dot = type_dot_field.find('.');
  const std::string type = type_dot_field.substr(0, dot), field = type_dot_field.substr(dot + 1);
  if (type == "transform") {  // its local pose: x, y, z, scale (the x of the scale)
    const Vec3 p = o.transform().local_position();
    if (field == "x") return p.x;
    if (field == "y") return p.y;
    if (field == "z") return p.z;
    if (field == "scale") return o.transform().local_scale().x;
    return std::nullopt;
  }
  for (int i = 0; i < o.component_count(); ++i) {
    const Component& c = *o.component(i);
    const TypeInfo* info = info_of(c);
    if (!info || info->name != type || !info->self) continue;
    const FieldInfo* fi = info->field(field);
    if (!fi || !fi->address) return std::nullopt;
    const void* p = fi->address(info->self(const_cast<Component&>(c)));
    switch (fi->type->kind) {
      case ValueKind::float32: return *static_cast<const float*>(p);
      case ValueKind::float64: return *static_cast<const double*>(p);
      case ValueKind::int32: return *static_cast<const int*>(p);
      case ValueKind::boolean: return *static_cast<const bool*>(p) ? 1.0 : 0.0;
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

std::string StateHash::object_name(const Snapshot& s, uint32_t index) const {
  if (index >= s.objects.size()) return "object #" + std::to_string(index);
  if (!s.objects[index]) return "the stored settings";
  return "object '" + s.objects[index]->path() + "'";
}

// Walks the live entry again, this time with names, to turn a slot number into text. The snapshot
// holds bare object pointers, so call it before the world changes; check() does so straight after
// taking the snapshot. Numbers out of range are printed as they are.
std::string StateHash::describe(const Snapshot& s, uint32_t index, uint32_t slot) const {
  std::vector<uint16_t> hashes;
  std::vector<std::string> names;
  if (index < s.objects.size()) {
    if (s.objects[index]) object_slots(*s.objects[index], hashes, &names);
    else settings_slots(hashes, &names);
  }
  const std::string field = slot < names.size() ? names[slot] : "field #" + std::to_string(slot);
  return object_name(s, index) + " field " + field;
}

// ---------------------------------------------------------------- device

rec::DeviceSnapshot snapshot_of(const engine::DeviceState& d) {
  // Must copy the same fields that apply() writes back. A device field left out of either one
  // would not carry over from the session to the replay.
  rec::DeviceSnapshot s;
  s.width = d.width, s.height = d.height, s.dpi = d.dpi, s.refresh_rate = d.refresh_rate;
  s.safe_x = d.safe_x, s.safe_y = d.safe_y, s.safe_width = d.safe_width, s.safe_height = d.safe_height;
  s.reachability = static_cast<uint8_t>(d.reachability);
  return s;
}

void apply(const rec::DeviceSnapshot& s, engine::DeviceState& d) {
  d.width = s.width, d.height = s.height, d.dpi = s.dpi, d.refresh_rate = s.refresh_rate;
  d.safe_x = s.safe_x, d.safe_y = s.safe_y, d.safe_width = s.safe_width, d.safe_height = s.safe_height;
  d.reachability = static_cast<app::Reachability>(s.reachability);
}

// Packs the controls state into one string, which serves both to detect a change and as the
// recorded form. Each text has its length in front, so button names may contain ':' or ';'. One
// key jump/Space, two empty texts and no reset give "1;4:jump5:Space0:0:0". apply_controls() reads
// the parts in this same order.
std::string controls_of(World& world) {
  const auto* c = world.find_service<engine::ControlsService>();
  if (!c) return {};
  std::string s;
  auto put = [&](const std::string& t) { s += std::to_string(t.size()) + ":" + t; };
  s += std::to_string(c->keys.size()) + ";";
  for (auto& [button, key] : c->keys) put(button), put(key);
  put(c->mouse_and_controller);
  put(c->waiting);
  s += c->reset_requested ? "1" : "0";
  return s;
}

void apply_controls(const std::string& s, World& world) {
  auto& c = world.service<engine::ControlsService>();
  size_t at = 0;
  auto number = [&]() -> size_t {
    // Reads digits from the shared position and then steps over the separator. With no digit there
    // the result is 0, and the position still moves on by one.
    size_t n = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') n = n * 10 + static_cast<size_t>(s[at++] - '0');
    ++at;  // ':' or ';'
    return n;
  };
  auto take = [&]() {
    const size_t n = std::min(number(), s.size() - std::min(at, s.size()));
    std::string t = at < s.size() ? s.substr(at, n) : std::string();
    at += n;
    return t;
  };
  c.keys.clear();
  const size_t n = number();
  // The bound on the position ends the loop with the text, even if the leading count promises more
  // keys.
  for (size_t i = 0; i < n && at < s.size(); ++i) {
    // Taken in a statement of its own because C++ does not fix the order in which arguments are
    // evaluated: two take() calls in one argument list could swap button and key.
    std::string button = take();
    c.keys.emplace_back(std::move(button), take());
  }
  c.mouse_and_controller = take();
  c.waiting = take();
  c.reset_requested = at < s.size() && s[at] == '1';
}

// ---------------------------------------------------------------- recorder

std::unique_ptr<SessionRecorder> SessionRecorder::start(const std::string& path, World& world, const TypeRegistry& types,
                                                        TappedSettings& settings, const RecordedOptions& options,
                                                        uint64_t content_hash, std::string& error) {
  rec::Header h;
  h.architecture = std::string(rec::processor_architecture());
  h.build = rec::build_identity();
  h.content_hash = content_hash;
  h.args = options.args;
  h.window = options.window;
  h.device = snapshot_of(world.device());
  // Stops one short of the end because the seed is the argument after "--seed". If the option
  // appears twice, the last one counts.
  for (size_t i = 0; i + 1 < options.args.size(); ++i)
    if (options.args[i] == "--seed") h.seed = std::strtoull(options.args[i + 1].c_str(), nullptr, 10);
  std::unique_ptr<SessionRecorder> r(new SessionRecorder(world, types, settings));
  r->writer_ = rec::Writer::create(path, h, error);
  // Must come before the tap is set. The destructor of this half-built recorder calls finish(),
  // which returns early because the tap is not its own and so never touches the null writer.
  if (!r->writer_) return nullptr;
  // The header's device is the baseline, so the first frame stores a device only if it has changed
  // since.
  r->device_ = h.device;
  world.set_tap(r.get());
  auto& ads = world.service<engine::adnet::AdNetwork>();
  // The observer holds a bare pointer to the recorder, and the destructor takes it away again.
  // Events gather in the current frame's record until frame_ends() writes it.
  ads.set_delivery_observer([rp = r.get()](const engine::adnet::Event& e) {
    rp->current_.ads.push_back({static_cast<uint8_t>(e.type), e.object});
  });
  return r;
}

SessionRecorder::~SessionRecorder() {
  finish();
  if (world_.tap() == this) world_.set_tap(nullptr);
  if (auto* ads = world_.find_service<engine::adnet::AdNetwork>()) ads->set_delivery_observer(nullptr);
}

// Changes the caller's dt as well as recording it, so the live game runs on the rounded value too:
// 0.0166667 becomes 16667 microseconds, then 0.016667. The fixed headless step is left exact.
void SessionRecorder::frame_begins(double& dt) {
  // A window's frame times, to the microsecond: the replay gives the world the very same doubles.
  if (dt != world_.headless_frame_delta()) dt = static_cast<double>(static_cast<int64_t>(dt * 1e6 + 0.5)) / 1e6;
  current_.frame = world_.frame();
  current_.dt = dt;
  const rec::DeviceSnapshot d = snapshot_of(world_.device());
  // Stores the device only when it differs from the last one noted, and moves the baseline along.
  // The replayer keeps its own copy between such changes.
  if (!(d == device_)) current_.device_at_start = device_ = d;
  // Noting stops before the game's part of the frame: writes the game makes itself will be made
  // again by the replayed game. What was collected since the last frame came from outside and must
  // be recorded.
  settings_.note_writes(false);
  current_.settings_written = settings_.take_writes();
  if (std::string c = controls_of(world_); c != controls_) current_.controls = controls_ = std::move(c);
}

void SessionRecorder::phase_begins(FramePhase phase) {
  if (phase == FramePhase::input) {
    // Copies the queue as the input phase begins, the same point at which the replayer queues
    // these events.
    if (auto* ui = world_.find_service<engine::UiService>()) current_.pointers = ui->queued_events();
  } else if (phase == FramePhase::sdk_events) {
    // Catches a device change made after the frame began, so that the replay can apply it at this
    // phase and not a frame early or late.
    const rec::DeviceSnapshot d = snapshot_of(world_.device());
    if (!(d == device_)) current_.device_before_sdk = device_ = d;
  }
}

void SessionRecorder::frame_ends() {
  if (finished_) return;
  current_.settings = settings_.take_reads();
  writer_->frame(current_);
  // Warns once only; later frames are still handed to the writer.
  if (writer_->failed() && !warned_) {
    engine::write_log(engine::LogLevel::warn, "the session's recording stops at frame " + std::to_string(world_.frame()) +
                                                  ": " + writer_->path() + " cannot grow (a full disk?)");
    warned_ = true;
  }
  // Cleared only after the writer has had the frame. Ad events delivered from here on belong to
  // the next record.
  current_ = {};
  settings_.note_writes(true);  // from now until the next frame, writes come from outside the game
  if (world_.frame() % rec::kCheckpointEvery == 0) checkpoint();
}

// Writes the state as a difference from the checkpoint before. If the list of objects is the same,
// only entries with a new hash are listed, with their changed slots: moving object 7 alone gives
// one object entry and the field entry for slot 1, its position. If the list differs, reset is set
// and every entry's hash is written without fields.
void SessionRecorder::checkpoint() {
  StateHash::Snapshot now = hash_.take();
  rec::Checkpoint c;
  c.frame = world_.frame();
  c.state_hash = now.hash;
  c.object_count = static_cast<uint32_t>(now.objects.size());
  c.reset = !have_last_ || now.objects != last_.objects;
  for (uint32_t i = 0; i < c.object_count; ++i) {
    if (!c.reset && now.object_hashes[i] == last_.object_hashes[i]) continue;
    c.objects.push_back({i, now.object_hashes[i]});
    // With a different number of slots, as when a component was added, old and new slot numbers no
    // longer line up and cannot be compared one by one.
    if (c.reset || now.slot_count(i) != last_.slot_count(i)) continue;  // fields of new objects: not written
    for (uint32_t k = 0; k < now.slot_count(i); ++k)
      if (now.slot(i, k) != last_.slot(i, k)) c.fields.push_back({i, k, now.slot(i, k)});
  }
  writer_->checkpoint(c);
  last_ = std::move(now);
  have_last_ = true;
  last_checkpoint_ = c.frame;
}

void SessionRecorder::finish() {
  if (finished_) return;
  if (world_.tap() != this) return;  // the world is shutting down
  // Lets the replay verify the very last frame too, unless a regular checkpoint has just covered
  // it or no frame has run.
  if (world_.frame() != last_checkpoint_ && world_.frame() > 0) checkpoint();
  writer_->finish(world_.frame());
  finished_ = true;
  settings_.note_writes(false);
  world_.set_tap(nullptr);
}

// ---------------------------------------------------------------- replayer

SessionReplayer::SessionReplayer(World& world, const TypeRegistry& types, TappedSettings& settings,
                                 std::shared_ptr<const rec::Recording> recording)
    : world_(world), settings_(settings), hash_(world, types, settings), recording_(std::move(recording)) {
  // Starts from the header's device, just as the recorder did, since frames carry only changes.
  device_ = recording_->header.device;
  world.set_tap(this);
  world.service<engine::adnet::AdNetwork>().set_delivery_observer(
      [this](const engine::adnet::Event& e) { ads_.push_back({static_cast<uint8_t>(e.type), e.object}); });
}

SessionReplayer::~SessionReplayer() {
  if (world_.tap() == this) world_.set_tap(nullptr);
  if (auto* ads = world_.find_service<engine::adnet::AdNetwork>()) ads->set_delivery_observer(nullptr);
}

// Takes "frame:path:state". The split is at the first and the last colon, so the path may contain
// colons itself. The frame is a number, "end" or "end-N": in a recording of 600 frames, "end-30"
// is frame 570.
void SessionReplayer::add_check(const std::string& check) {
  const auto a = check.find(':'), b = check.rfind(':');
  const std::string at = check.substr(0, a);
  int64_t frame = at.starts_with("end") ? frames() : 0;
  if (at.starts_with("end-")) frame -= std::strtoll(at.c_str() + 4, nullptr, 10);
  else if (!at.starts_with("end")) frame = std::strtoll(at.c_str(), nullptr, 10);
  checks_.push_back({frame, check.substr(a + 1, b - a - 1), check.substr(b + 1)});
}

void SessionReplayer::fail(std::string why) {
  // Keeps the first reason only, as later differences may just follow from it.
  if (mismatch_.empty()) mismatch_ = std::move(why);
  done_ = true;
  world_.request_quit();
}

void SessionReplayer::frame_begins(double& dt) {
  const int64_t f = world_.frame();
  // Frames count from 1, so frame f is element f - 1. Once the replay is done, the world may still
  // begin a frame before it quits; that is no mismatch, and the null record makes the other
  // callbacks return.
  if (done_ || f < 1 || f > frames()) {
    current_ = nullptr;
    if (!done_) fail("frame " + std::to_string(f) + " runs past the recording's " + std::to_string(frames()) + " frames");
    return;
  }
  current_ = &recording_->frames[static_cast<size_t>(f - 1)];
  dt = current_->dt;
  if (current_->device_at_start) device_ = *current_->device_at_start;
  apply(device_, world_.device());  // the window's own size never reaches the game in a replay
  // Outside writes go in before the game runs its frame, since the session had them in its store
  // by then.
  for (const auto& [key, value] : current_->settings_written) settings_.set(key, value);
  for (const rec::SettingRead& r : current_->settings) settings_.get(r.key);  // read now as the session did then
  if (current_->controls) apply_controls(*current_->controls, world_);
  ads_.clear();
}

void SessionReplayer::phase_begins(FramePhase phase) {
  if (!current_) return;
  if (phase == FramePhase::input) {
    auto& ui = world_.service<engine::UiService>();
    for (const ui::PointerEvent& e : current_->pointers) ui.queue(e);
  } else if (phase == FramePhase::sdk_events && current_->device_before_sdk) {
    device_ = *current_->device_before_sdk;
    apply(device_, world_.device());
  }
}

void SessionReplayer::frame_ends() {
  if (!current_ || done_) return;
  const int64_t f = current_->frame;
  // Compares the events themselves and not just how many there are, so the message can show two
  // equal counts.
  if (ads_ != current_->ads) {
    fail("frame " + std::to_string(f) + ": the ad network delivered " + std::to_string(ads_.size()) +
         " event(s) in the replay, " + std::to_string(current_->ads.size()) + " in the recording");
    return;
  }
  // Relies on the checkpoints being in frame order: the index only moves forward past those of
  // this frame.
  while (next_checkpoint_ < recording_->checkpoints.size() && recording_->checkpoints[next_checkpoint_].frame == f)
    check(recording_->checkpoints[next_checkpoint_++]);
  for (const Check& c : checks_) {
    if (c.frame != f || done_) continue;
    const GameObject* o = world_.find(c.path);
    const std::string is = !o ? "absent" : o->active_in_hierarchy() ? "active" : "inactive";
    // A state with '<' or '>' compares a number: "transform.y>1.5" reads transform.y and holds
    // only above 1.5, not at it. Without either sign, the state must be exactly "active",
    // "inactive" or "absent".
    if (const auto op = c.state.find_first_of("<>"); op != std::string::npos) {
      const std::string what = c.state.substr(0, op);
      const double bound = std::strtod(c.state.c_str() + op + 1, nullptr);
      const std::optional<double> v = o ? hash_.number_field(*o, what) : std::nullopt;
      const bool held = v && (c.state[op] == '<' ? *v < bound : *v > bound);
      if (!held)
        fail("frame " + std::to_string(f) + ": '" + c.path + "' " + what + " is " +
             (v ? log::number(*v) : std::string(o ? "not a number field of it" : "absent")) + ", the check wants it " +
             c.state.substr(op));
      else ++checks_held_;
    } else if (is != c.state) {
      fail("frame " + std::to_string(f) + ": '" + c.path + "' is " + is + ", the check wants it " + c.state);
    } else {
      ++checks_held_;
    }
  }
  // A check set past the end would never get its turn, so it fails the replay instead of being
  // passed over in silence.
  if (!done_ && f == frames())
    for (const Check& c : checks_)
      if (c.frame > f) fail("the check at frame " + std::to_string(c.frame) + " is past the recording's " + std::to_string(f) + " frames");
  if (!done_ && f == frames()) {
    done_ = true;
    world_.request_quit();
  }
}

void SessionReplayer::check(const rec::Checkpoint& c) {
  // The expected hashes build up from one checkpoint to the next, because each lists only what
  // changed. After a reset, or with another object count, the indices mean other objects and
  // everything starts as unknown.
  if (c.reset || expected_objects_.size() != c.object_count) {
    expected_objects_.assign(c.object_count, 0);
    known_objects_.assign(c.object_count, 0);
  }
  for (const auto& o : c.objects) {
    expected_objects_[o.index] = o.hash;
    known_objects_[o.index] = 1;
  }
  StateHash::Snapshot now = hash_.take();
  // A field can be named only if the replay has a matched snapshot of the checkpoint before and
  // both lists are equally long. After a reset the fields are not in the recording.
  const bool previous_usable = have_last_ && !c.reset && !c.fields_left_out && last_.objects.size() == now.objects.size();
  if (now.hash == c.state_hash) {
    ++matched_;
    // Only a matching snapshot becomes the baseline, so that its slots can stand in for the
    // recording's at the next checkpoint.
    last_ = std::move(now);
    have_last_ = true;
    return;
  }
  const std::string at = "frame " + std::to_string(c.frame) + ": ";
  if (now.objects.size() != c.object_count) {
    fail(at + "the replay has " + std::to_string(now.objects.size()) + " objects and settings entries, the recording " +
         std::to_string(c.object_count));
    return;
  }
  for (uint32_t i = 0; i < c.object_count; ++i) {
    // An entry whose hash the recording has not given yet cannot be judged and is passed over.
    if (!known_objects_[i] || now.object_hashes[i] == expected_objects_[i]) continue;
    // Since the checkpoint before (where the replay matched), the recording changed the fields it
    // lists here and no others: every other field must still hash as the replay's did then.
    if (previous_usable && last_.slot_count(i) == now.slot_count(i)) {
      for (uint32_t k = 0; k < now.slot_count(i); ++k) {
        // The wanted value is the replay's own hash from the checkpoint before, unless the
        // recording lists a new one for this slot. This finds both a change that went wrong and a
        // change the session never had.
        uint16_t want = last_.slot(i, k);
        for (const auto& f : c.fields)
          if (f.object == i && f.slot == k) want = f.hash;
        if (now.slot(i, k) != want) {
          fail(at + "the state differs from the recording's: " + hash_.describe(now, i, k));
          return;
        }
      }
    }
    fail(at + "the state differs from the recording's at " + hash_.object_name(now, i) +
         " (which of its fields the recording does not say: the objects changed since its checkpoint before)");
    return;
  }
  // Reached when no known entry differs although the whole does, so there is no object to name.
  fail(at + "the state hash differs from the recording's");
}

std::string SessionReplayer::summary() const {
  if (!mismatch_.empty()) return "replay: MISMATCH at " + mismatch_;
  std::string ran = std::to_string(world_.frame()) + " frames, " + std::to_string(matched_) + " state checks matched";
  if (!checks_.empty()) ran += ", " + std::to_string(checks_held_) + " of " + std::to_string(checks_.size()) + " checks of the moment held";
  if (recording_->damaged) return "replay: STOPPED after " + ran + ": the recording is damaged: " + recording_->stop_reason;
  if (!recording_->stop_reason.empty()) return "replay: " + ran + " (to the recording's last whole frame: " + recording_->stop_reason + ")";
  return "replay: " + ran;
}

// A mismatch gives 1 even if the recording is damaged as well; damage alone gives 3. A recording
// that merely stops early gives 0, though summary() mentions it.
int SessionReplayer::exit_code() const {
  if (!mismatch_.empty()) return 1;
  if (recording_->damaged) return 3;
  return 0;
}

// ---------------------------------------------------------------- files

std::filesystem::path new_session_recording(const std::filesystem::path& data_dir, int keep) {
  namespace fs = std::filesystem;
  const fs::path dir = data_dir / "recordings";
  std::error_code ec;
  fs::create_directories(dir, ec);
  std::vector<fs::path> old;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".bhrec") old.push_back(it->path());
  std::sort(old.begin(), old.end());  // names sort by time
  // Makes room for the new file, so that "keep" counts it too: with keep 5 and 7 old files, three
  // go and four stay. An entry leaves the list even if its file could not be removed, so the loop
  // ends.
  while (static_cast<int>(old.size()) >= keep && !old.empty()) {
    fs::remove(old.front(), ec);
    old.erase(old.begin());
  }
  const std::time_t t = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&t));
  fs::path file = dir / ("session-" + std::string(stamp) + ".bhrec");
  // Two sessions started within the same second get "-2", "-3" and so on. The name is only chosen
  // here; the file is not created.
  for (int n = 2; fs::exists(file); ++n) file = dir / ("session-" + std::string(stamp) + "-" + std::to_string(n) + ".bhrec");
  return file;
}

std::filesystem::path copy_for_report(const std::filesystem::path& recording, const std::filesystem::path& data_dir,
                                      std::string& error) {
  namespace fs = std::filesystem;
  const std::time_t t = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&t));
  fs::path file = data_dir / ("bug-report-" + std::string(stamp) + ".bhrec");
  // Looks for a free name, so an earlier report from the same second is not overwritten.
  for (int n = 2; fs::exists(file); ++n) file = data_dir / ("bug-report-" + std::string(stamp) + "-" + std::to_string(n) + ".bhrec");
  std::error_code ec;
  fs::copy_file(recording, file, fs::copy_options::overwrite_existing, ec);
  // On failure the caller gets an empty path and the reason in "error".
  if (ec) {
    error = "cannot copy the recording to " + file.string() + ": " + ec.message();
    return {};
  }
  return file;
}

}  // namespace bh::app
