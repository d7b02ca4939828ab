// Parses and checks scene and prefab files into templates. Each file is read in two passes: the
// first builds its object tree (copying the templates of the prefabs it instances), the second
// converts every field value against its declared type and resolves every reference against that
// tree, so a reference may name any object of the file, before or after its own.
#include <cxxabi.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <system_error>
#include <unordered_map>

#include "engine/content/content.h"
#include "engine/content/json_tree.h"
#include "engine/content/limits.h"
#include "engine/content/template.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

namespace bh::engine {

namespace {

using Json = json::Value;
namespace fs = std::filesystem;

// A message quotes at most this much of a name, key or path; the rest is elided in the middle.
constexpr size_t kQuoted = 120;

// Keeps the first and last 60 bytes of a longer text, so a quoted name takes at most 123 bytes and
// still shows both ends.
std::string shortened(std::string_view s) {
  if (s.size() <= kQuoted) return std::string(s);
  return std::string(s.substr(0, kQuoted / 2)) + "..." + std::string(s.substr(s.size() - kQuoted / 2));
}

std::string in_quotes(std::string_view s) { return "\"" + shortened(s) + "\""; }

// Inserts commas from the right: 16777216 first becomes 16777,216 and then 16,777,216. Going
// leftwards keeps the remaining positions valid after each insertion.
std::string count_text(size_t n) {
  std::string s = std::to_string(n);
  for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<size_t>(i), ",");
  return s;
}

// The demangled text is allocated with malloc and must be freed here. If demangling fails, the raw
// type name is used, and freeing the null pointer does nothing.
std::string cpp_name(std::type_index t) {
  int status = 0;
  char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
  std::string s = status == 0 && d ? d : t.name();
  std::free(d);
  if (s.starts_with("bh::")) s.erase(0, 4);
  return s;
}

std::string got(Json j) {
  switch (j.type()) {
    case json::Type::null: return "null";
    case json::Type::boolean: return "a boolean";
    case json::Type::integer:
    case json::Type::unsigned_integer:
    case json::Type::floating: return "a number";
    case json::Type::string: return "a string";
    case json::Type::array: return "an array";
    case json::Type::object: return "an object";
  }
  return "a value";
}

std::string expected(std::string_view what, Json j) { return "expected " + std::string(what) + ", got " + got(j); }

// The working state of one file while it is compiled. The Json values in `own` and `overrides`
// point into `doc`, so the Unit has to stay where it is until both passes are done.
struct Unit {
  std::string rel;   // relative to the content folder
  std::string file;  // as shown in messages
  bool prefab = false;
  json::Tree doc;
  std::shared_ptr<SceneTemplate> tpl;
  // Objects by parent (-1: a root) and name, for resolving paths; kAmbiguous when two siblings share it.
  struct ChildKey {
    int32_t parent;
    // A view of the name held in the template's object list. The index is valid only once that
    // list has stopped growing and its names no longer change.
    std::string_view name;
    bool operator==(const ChildKey&) const = default;
  };
  struct ChildHash {
    // A parent of -1 wraps to a large unsigned number, which is fine for a hash.
    size_t operator()(const ChildKey& k) const { return std::hash<std::string_view>()(k.name) * 31 + static_cast<size_t>(k.parent); }
  };
  // Differs from -1, which stands for "no parent", and from any real index.
  static constexpr int32_t kAmbiguous = -2;
  std::unordered_map<ChildKey, int32_t, ChildHash> children;
  // Component JSON of this file whose fields wait for the second pass.
  struct Own {
    int32_t component;
    int32_t object;
    Json node;
  };
  // Field overrides on a prefab instance: "Hinge#Door": {fields}, relative to the instance root.
  struct Override {
    int32_t root;
    Json key_and_fields;
  };
  std::vector<Own> own;
  std::vector<Override> overrides;
  std::vector<int> depth;  // of each object: 1 for a root (a prefab's root included)

  // A prefab's paths start below its root, object 0; a scene's start at -1, whose children are the
  // root objects.
  int32_t scope() const { return prefab ? 0 : -1; }  // where this file's references start
};

// Climbs from the object to its root by parent index, then joins the names in reverse to give
// "Hall/Door". An index of -1 gives an empty text.
std::string path_of(const Unit& u, int32_t index) {
  std::vector<const std::string*> names;
  for (int32_t i = index; i >= 0; i = u.tpl->objects[static_cast<size_t>(i)].parent)
    names.push_back(&u.tpl->objects[static_cast<size_t>(i)].name);
  std::string s;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!s.empty()) s += '/';
    s += **it;
  }
  return s;
}

// Where a message points: the file, the object, the component and the field path
// ("Lock_system[3].buttons", built up in place). Paths are only spelled out for a message.
struct Where {
  const Unit* unit = nullptr;
  int32_t object = -1;  // in the template; else an object being read:
  int32_t parent = -1;  //   its parent (-1: none),
  std::string_view name;  //   its name once known,
  int64_t place = -1;     //   else its place in the parent's list (-1: a prefab's root)
  std::string_view component;
  std::string field;

  // Gives the best description known so far. An object already in the template gets its full path;
  // one still being read gets its parent's path plus its name, or its place, as in
  // "Hall/children[2]" or "objects[0]". A scene as a whole gives an empty text, and text() then
  // leaves the object out.
  std::string object_text() const {
    if (object >= 0) return path_of(*unit, object);
    if (name.empty() && place < 0 && parent < 0) return unit->prefab ? "(prefab root)" : "";
    std::string s = parent >= 0 ? path_of(*unit, parent) + "/" : "";
    if (!name.empty()) return s + std::string(name);
    return s + (parent >= 0 ? "children[" : "objects[") + std::to_string(place) + "]";
  }
  std::string text(std::string_view what) const {
    std::string s = unit->file + ": ";
    std::string ctx;
    auto add = [&](const char* label, std::string_view v) {
      if (v.empty()) return;
      if (!ctx.empty()) ctx += ", ";
      ctx += label;
      ctx += " \"";
      // The limit is twice that of a single name, as an object path joins several names and its
      // full text helps to find the object.
      ctx += v.size() > 2 * kQuoted ? shortened(v) : std::string(v);
      ctx += '"';
    };
    add("object", object_text());
    add("component", component);
    add("field", field);
    if (!ctx.empty()) s += ctx + ": ";
    return s + std::string(what);
  }
};

// Never returns, so the code after a failed check can rely on what was checked.
[[noreturn]] void fail(const Where& w, std::string_view what) { throw ContentError(w.text(what)); }

// Appends to the field path for the lifetime of the scope.
class FieldScope {
 public:
  // Keys are joined with a dot and indices with brackets: "buttons", then 3, then "arg" gives
  // "buttons[3].arg". The first key gets no dot, because mark_ is 0.
  FieldScope(Where& w, std::string_view key) : w_(w), mark_(w.field.size()) {
    if (mark_) w_.field += '.';
    w_.field += key;
  }
  FieldScope(Where& w, size_t index) : w_(w), mark_(w.field.size()) {
    w_.field += '[';
    w_.field += std::to_string(index);
    w_.field += ']';
  }
  // Cuts the path back to its length at construction, so scopes must end in the reverse order of
  // their making. When fail() throws, the message has already been built from the full path.
  ~FieldScope() { w_.field.resize(mark_); }
  FieldScope(const FieldScope&) = delete;
  FieldScope& operator=(const FieldScope&) = delete;

 private:
  Where& w_;
  size_t mark_;
};

// Reads the whole file as bytes and parses it, turning each failure into a ContentError that names
// the file.
json::Tree parse_file(const std::string& display, const fs::path& path) {
  std::error_code ec;
  // Refuses a huge file before reading it. If the size cannot be had, this test is skipped and the
  // one on the text actually read decides.
  if (const auto size = fs::file_size(path, ec); !ec && size > limits::kFileBytes)
    throw ContentError(display + ": the file has " + count_text(size) + " bytes; a scene or prefab holds at most " +
                       count_text(limits::kFileBytes));
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ContentError(display + ": cannot be read");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.size() > limits::kFileBytes)
    throw ContentError(display + ": the file has more than " + count_text(limits::kFileBytes) +
                       " bytes, the most a scene or prefab holds");
  try {
    return json::Tree::parse(text, limits::kJsonDepth);
  } catch (const json::TooDeep& e) {
    // TooDeep derives from std::runtime_error, so its handler has to come first; otherwise the
    // message would call the file malformed.
    throw ContentError(display + ": " + e.what());
  } catch (const std::runtime_error& e) {
    throw ContentError(display + ": malformed JSON at " + e.what());
  }
}

// Refuses keys outside `allowed` and keys given twice (JSON would keep only the last).
void check_unique(Json node, Where& w) {
  // duplicate() gives an empty Value for anything but an object with a repeated key, so other
  // nodes pass.
  if (Json d = node.duplicate()) {
    FieldScope scope(w, d.key());
    fail(w, "key " + in_quotes(d.key()) + " is given twice");
  }
}

// Duplicates are refused first. An unknown key fails with the full list of allowed ones, so a
// misspelt key is never silently ignored.
void check_keys(Json node, std::initializer_list<std::string_view> allowed, Where& w, std::string_view what) {
  check_unique(node, w);
  for (size_t i = 0; i < node.size(); ++i) {
    std::string_view key = node[i].key();
    if (std::find(allowed.begin(), allowed.end(), key) != allowed.end()) continue;
    std::string list;
    for (auto a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
    fail(w, "unknown key " + in_quotes(key) + " (" + std::string(what) + " takes " + list + ")");
  }
}

// Every decimal number of content is finite and within limits::kNumber either way: far beyond any
// distance, time, speed or size a level uses, and small enough that sums and products stay exact
// enough and finite.
double checked_number(Json j, const Where& w) {
  const double d = j.number();
  // The limits themselves are allowed: 1000000 passes, 1000000.5 does not.
  if (!std::isfinite(d) || std::abs(d) > limits::kNumber)
    fail(w, "number " + j.number_text() + " is out of range (content numbers lie within -1,000,000 and 1,000,000)");
  return d;
}

double read_number(Json j, const Where& w) {
  if (!j.is_number()) fail(w, expected("a number", j));
  return checked_number(j, w);
}

// Names, tags, texts, paths and ids.
std::string_view read_string(Json j, const Where& w) {
  // The returned view points into the parsed document; whoever needs the text longer has to copy
  // it.
  if (!j.is_string()) fail(w, expected("a string", j));
  const std::string_view s = j.string();
  if (s.size() > limits::kStringBytes)
    fail(w, "a string of " + count_text(s.size()) + " bytes; content strings hold at most " + count_text(limits::kStringBytes));
  return s;
}

void check_list_size(Json j, const Where& w) {
  if (j.size() > limits::kListEntries)
    fail(w, "a list of " + count_text(j.size()) + " entries; a list holds at most " + count_text(limits::kListEntries));
}

// Takes integers and also floating numbers without a fraction: 3.0 reads as 3, 3.5 is refused.
// Both `lo` and `hi` are allowed values.
int64_t read_int(Json j, const Where& w, int64_t lo, int64_t hi) {
  int64_t v = 0;
  if (j.is_integer()) {
    v = j.integer();
  } else if (j.is_unsigned()) {
    // The tree uses the unsigned type only for values above INT64_MAX, so none of them can lie
    // within an int64_t range.
    fail(w, "integer " + j.number_text() + " is out of range");
  } else if (j.is_float()) {
    double d = j.number();
    // Below 9e15 a double still holds every integer exactly, and the cast to int64_t is well
    // defined.
    if (d != std::floor(d) || std::abs(d) > 9e15) fail(w, "expected an integer, got " + j.number_text());
    v = static_cast<int64_t>(d);
  } else {
    fail(w, expected("an integer", j));
  }
  if (v < lo || v > hi) fail(w, "integer " + std::to_string(v) + " is out of range");
  return v;
}

// Writes only as many entries of `out` as the array holds and leaves the others alone. A caller
// that allows a shorter array sets the defaults beforehand, as the colour case in parse_value
// does.
void read_floats(Json j, size_t min_n, size_t max_n, std::array<float, 4>& out, const Where& w) {
  auto want = [&] {
    return min_n == max_n ? "an array of " + std::to_string(min_n) + " numbers"
                          : "an array of " + std::to_string(min_n) + " to " + std::to_string(max_n) + " numbers";
  };
  if (!j.is_array()) fail(w, expected(want(), j));
  if (j.size() < min_n || j.size() > max_n) fail(w, "expected " + want() + ", got " + std::to_string(j.size()));
  for (size_t i = 0; i < j.size(); ++i) {
    Json e = j[i];
    if (!e.is_number()) fail(w, "expected " + want() + ", got " + got(e) + " at [" + std::to_string(i) + "]");
    out[i] = static_cast<float>(checked_number(e, w));
  }
}

std::string number_text(double d) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

// `j` holds the number (or the array of numbers) that `v` was read from.
void check_above(const ValueType& t, Json j, const Value& v, double x, Where& w) {
  // An array passes if each of its elements does. The JSON and the parsed value have the same
  // shape, so one index serves both, and the message points at the offending entry.
  if (t.kind == ValueKind::array) {
    for (size_t i = 0; i < v.items.size(); ++i) {
      FieldScope scope(w, i);
      check_above(*t.element, j[i], v.items[i], x, w);
    }
    return;
  }
  const double d = t.kind == ValueKind::int32 ? static_cast<double>(v.i) : v.d;
  // The bound itself is refused: with x = 0, a value of 0 fails.
  if (!(d > x)) fail(w, "must be greater than " + number_text(x) + ", got " + j.number_text());
}

void check_rules(const FieldInfo& f, Json j, const Value& v, Where& w) {
  const FieldRules& r = f.rules;
  // A min_size of 0 means no lower limit. Only `items` is counted, so the rule works for array
  // fields.
  if (r.min_size && v.items.size() < r.min_size)
    fail(w, "expected at least " + std::to_string(r.min_size) + " entries, got " + std::to_string(v.items.size()));
  if (r.above) check_above(*f.type, j, v, *r.above, w);
}

// Takes the three angles in degrees and converts them to radians; the fourth array entry is not
// used.
Quat euler_degrees(const std::array<float, 4>& a) {
  constexpr float k = std::numbers::pi_v<float> / 180.0f;
  return Quat::euler(a[0] * k, a[1] * k, a[2] * k);
}

// Compiles a whole content folder. run() checks the type registry, compiles every prefab and then
// every scene. Each file goes through compile_file, which builds the object tree and then fills in
// fields and references. Placing a prefab leads back into compile_file through prefab_template, so
// the two recurse together. The first problem found ends the whole load with a ContentError.
class Compiler {
 public:
  Compiler(const TypeRegistry& types, AssetCache& assets, fs::path dir)
      : types_(types), assets_(assets), dir_(std::move(dir)) {}

  void run();

  std::map<std::string, std::shared_ptr<const SceneTemplate>, std::less<>> scenes;
  std::map<std::string, std::shared_ptr<const SceneTemplate>, std::less<>> prefabs;

 private:
  // A slot begins empty, is marked `compiling` while its file is being read, and ends with a
  // template. Meeting a marked slot again means that the prefab contains itself.
  struct PrefabSlot {
    bool compiling = false;
    std::shared_ptr<SceneTemplate> tpl;
  };
  struct ComponentRef {
    int32_t object = -1;
    int32_t component = -1;
    const TypeInfo* named = nullptr;  // the type named after '#', or null
  };

  void check_registry() const;
  void check_value_type(const ValueType& t, const std::string& where) const;
  std::shared_ptr<SceneTemplate> compile_file(const std::string& rel, bool prefab);
  void run_checks(const Unit& u) const;
  const SceneTemplate& prefab_template(const std::string& rel, const Where& at);

  // First pass
  void add_object(Unit& u, Json node, int32_t parent, int64_t place);
  void make_room(Unit& u, size_t objects, int depth, const Where& w) const;
  void check_world_bounds(const Unit& u) const;
  void add_instance(Unit& u, Json node, int32_t parent, Where& w);
  void add_component(Unit& u, Json node, int32_t object, size_t i);
  void read_object_props(Json node, ObjectTemplate& o, Where& w) const;
  std::string_view read_name(Json node, Where& w) const;

  // Second pass
  void parse_fields(const Unit& u, const TypeInfo& type, Json obj, std::vector<FieldValue>& out, Where& w,
                    bool component_keys, bool merge);
  void parse_value(const Unit& u, const ValueType& t, Json j, Value& v, Where& w);
  void parse_binding(const Unit& u, Json j, Binding& b, Where& w);
  int32_t resolve_object(const Unit& u, int32_t scope, std::string_view path, const Where& w) const;
  ComponentRef resolve_component(const Unit& u, int32_t scope, std::string_view text, const ValueType* want, const Where& w);
  int32_t first_component(const Unit& u, int32_t object, std::type_index super, bool (*catches)(void (*)()));
  bool is_a(const TypeInfo& sub, std::type_index super, bool (*catches)(void (*)()));
  std::string type_name(std::type_index t) const {
    const TypeInfo* info = types_.find(t);
    return info ? info->name : cpp_name(t);
  }

  const TypeRegistry& types_;
  AssetCache& assets_;
  fs::path dir_;
  std::map<std::string, PrefabSlot, std::less<>> prefab_slots_;  // every prefab file, by relative path
  // Gives the chain shown when a prefab contains itself, and its size limits how deeply prefab
  // files can recurse.
  std::vector<std::string> stack_;                                 // prefabs being compiled, outermost first
  std::map<std::pair<std::type_index, std::type_index>, bool> is_a_cache_;
};

// ---------------------------------------------------------------- files

void Compiler::run() {
  std::error_code ec;
  if (!fs::is_directory(dir_, ec)) throw ContentError("content folder " + in_quotes(dir_.string()) + " does not exist");
  // Has to come before any file is compiled: parse_value dereferences the record and enumeration
  // lookups without testing them, relying on this check.
  check_registry();

  std::vector<fs::path> scene_files;
  if (fs::path s = dir_ / "scenes"; fs::is_directory(s, ec))
    for (auto& e : fs::directory_iterator(s, ec))
      if (e.is_regular_file() && e.path().extension() == ".json") scene_files.push_back(e.path());
  // Directory iteration has no set order. Sorting makes the same broken file be reported first on
  // each run.
  std::sort(scene_files.begin(), scene_files.end());
  // A folder with nothing to play (the wrong folder, say) would start an empty world for ever.
  if (scene_files.empty())
    throw ContentError("content folder " + in_quotes(dir_.string()) + " holds no scenes (scenes/<Name>.json): is it the content folder?");
  // Only the slots are made here, keyed by paths such as "prefabs/door.json" with forward slashes,
  // the form that content uses. With all keys present before compiling starts, a prefab may place
  // another that sorts after it.
  if (fs::path p = dir_ / "prefabs"; fs::is_directory(p, ec))
    for (auto it = fs::recursive_directory_iterator(p, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file() && it->path().extension() == ".json")
        prefab_slots_[it->path().lexically_relative(dir_).generic_string()];

  for (auto& [rel, slot] : prefab_slots_) {
    // Nothing is being compiled at this point, so the slot cannot be marked and the stack is
    // empty. The blank unit merely gives Where something to point at.
    Unit none;
    prefab_template(rel, Where{&none});
    prefabs.emplace(rel, slot.tpl);
  }
  for (auto& f : scene_files) {
    auto tpl = compile_file(f.lexically_relative(dir_).generic_string(), false);
    // compile_file names a template after its relative path; a scene is known by its file name
    // without the extension, so scenes/Hall.json becomes "Hall".
    tpl->name = f.stem().string();
    scenes.emplace(tpl->name, std::move(tpl));
  }
}

void Compiler::check_registry() const {
  for (auto& t : types_.types())
    for (auto& f : t->fields) {
      const std::string where = "type " + in_quotes(t->name) + ", field " + in_quotes(f.name);
      // add_component reads these two keys itself and parse_fields skips them, so a field of that
      // name could never be set from content.
      if (t->kind == TypeKind::component && (f.name == "type" || f.name == "enabled"))
        throw ContentError("type registry: " + where +
                           ": \"type\" and \"enabled\" are keys of every component in content; give the field another content name");
      check_value_type(*f.type, where);
      if (f.rules.asset && !assets_.has_loader(*f.rules.asset))
        throw ContentError("type registry: " + where + ": no asset loader for " + cpp_name(*f.rules.asset));
    }
}

// Follows arrays down to their element type. It does not descend into a record, whose registered
// type has its own fields checked by check_registry's loop.
void Compiler::check_value_type(const ValueType& t, const std::string& where) const {
  auto refuse = [&](const std::string& why) { throw ContentError("type registry: " + where + ": " + why); };
  switch (t.kind) {
    case ValueKind::record: {
      const TypeInfo* r = types_.find(t.type);
      if (!r || r->kind != TypeKind::record) refuse("record type " + cpp_name(t.type) + " is not registered");
      break;
    }
    case ValueKind::enumeration:
      if (!types_.find_enum(t.type)) refuse("enumeration " + cpp_name(t.type) + " is not registered");
      break;
    case ValueKind::asset:
      if (!assets_.has_loader(t.type)) refuse("no asset loader for " + cpp_name(t.type));
      break;
    case ValueKind::array: check_value_type(*t.element, where); break;
    default: break;
  }
}

// Runs both passes over one file. The tree is finished and indexed by name before any field is
// parsed, since resolving a reference needs both.
std::shared_ptr<SceneTemplate> Compiler::compile_file(const std::string& rel, bool prefab) {
  Unit u;
  u.rel = rel;
  u.file = (dir_ / rel).string();
  u.prefab = prefab;
  u.tpl = std::make_shared<SceneTemplate>();
  u.tpl->name = rel;
  u.tpl->file = u.file;
  // The document is moved into the Unit before any Json value is taken from it, because those
  // values keep a pointer to the tree.
  u.doc = parse_file(u.file, dir_ / rel);
  const Json doc = u.doc.root();

  if (prefab) {
    // A prefab file is itself one object, without an "objects" list. Being the first added, its
    // root gets index 0, which Unit::scope() and add_instance count on.
    add_object(u, doc, -1, -1);
  } else {
    Where w{&u};
    if (!doc.is_object()) fail(w, expected("an object with \"objects\"", doc));
    check_keys(doc, {"objects"}, w, "a scene");
    Json objects = doc.find("objects");
    if (!objects) fail(w, "a scene needs \"objects\"");
    w.field = "objects";
    if (!objects.is_array()) fail(w, expected("an array of objects", objects));
    for (size_t i = 0; i < objects.size(); ++i) add_object(u, objects[i], -1, static_cast<int64_t>(i));
    check_world_bounds(u);
  }

  // The tree is complete and no longer grows: names can be indexed by view.
  const auto& objects = u.tpl->objects;
  u.children.reserve(objects.size());
  for (size_t i = 0; i < objects.size(); ++i) {
    // Two siblings called "Door" share one entry, which is then marked ambiguous. That is no error
    // in itself; only a path through that name fails.
    auto [it, fresh] = u.children.emplace(Unit::ChildKey{objects[i].parent, objects[i].name}, static_cast<int32_t>(i));
    if (!fresh) it->second = Unit::kAmbiguous;
  }

  // Components written in this file start without fields, so they are parsed without merging and
  // their required fields must be present.
  for (auto& own : u.own) {
    auto& c = u.tpl->components[static_cast<size_t>(own.component)];
    Where w{&u, own.object};
    w.component = c.type->name;
    parse_fields(u, *c.type, own.node, c.fields, w, true, false);
  }
  for (auto& ov : u.overrides) {
    const std::string_view key = ov.key_and_fields.key();
    Where w{&u, ov.root};
    w.component = key;
    // Must be refused here: resolve_component is given no wanted type, which it would need for a
    // reference without "#".
    if (key.find('#') == std::string_view::npos)
      fail(w, "an override names a component as \"path#Type\" (\".#Type\" for the instance root)");
    // The path starts at the instance's root, so the same prefab placed twice has each copy
    // changed on its own.
    ComponentRef r = resolve_component(u, ov.root, key, nullptr, w);
    auto& c = u.tpl->components[static_cast<size_t>(r.component)];
    // From here on messages name the component's own object instead of the instance root.
    Where fw{&u, r.object};
    fw.component = c.type->name;
    // With merging on, an override replaces the value copied from the prefab. "type" and "enabled"
    // are not skipped here, so they count as unknown fields.
    parse_fields(u, *c.type, ov.key_and_fields, c.fields, fw, false, true);
  }
  if (!prefab) run_checks(u);  // a prefab is checked in each scene that places it, with its overrides
  return u.tpl;
}

// Where each object of the scene lands in the world: no farther than limits::kWorldDistance from
// the origin, no axis stretched more than limits::kWorldScale times. Reckoned in doubles from the
// template, so that what the world would compute in floats stays finite and meaningful.
void Compiler::check_world_bounds(const Unit& u) const {
  struct Pose {
    double m[3][3];  // rotation and scale
    double t[3];     // world position
  };
  const auto& objects = u.tpl->objects;
  std::vector<Pose> world(objects.size());
  for (size_t i = 0; i < objects.size(); ++i) {
    const ObjectTemplate& o = objects[i];
    const double w = o.rotation.w, x = o.rotation.x, y = o.rotation.y, z = o.rotation.z;
    const double n = w * w + x * x + y * y + z * z;
    // Dividing by the squared length makes the matrix right for a quaternion that is not exactly
    // of unit length. An all-zero one gives k = 0 and so no rotation.
    const double k = n > 0 ? 2 / n : 0;
    const double r[3][3] = {{1 - k * (y * y + z * z), k * (x * y - w * z), k * (x * z + w * y)},
                            {k * (x * y + w * z), 1 - k * (x * x + z * z), k * (y * z - w * x)},
                            {k * (x * z - w * y), k * (y * z + w * x), 1 - k * (x * x + y * y)}};
    const double sc[3] = {o.scale.x, o.scale.y, o.scale.z};
    const double p[3] = {o.position.x, o.position.y, o.position.z};
    Pose local{};
    for (int a = 0; a < 3; ++a) {
      // Each column is multiplied by its own axis scale, so scaling applies before rotation.
      for (int b = 0; b < 3; ++b) local.m[a][b] = r[a][b] * sc[b];
      local.t[a] = p[a];
    }
    Pose& out = world[i];
    if (o.parent < 0) {
      out = local;
    } else {
      // The parent's pose is already in `world`, because parents precede their children. With a
      // parent at x = 10 scaled by 2 and a child at x = 3, the child lands at 10 + 2 * 3 = 16.
      const Pose& up = world[static_cast<size_t>(o.parent)];
      for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) out.m[a][b] = up.m[a][0] * local.m[0][b] + up.m[a][1] * local.m[1][b] + up.m[a][2] * local.m[2][b];
        out.t[a] = up.t[a] + up.m[a][0] * local.t[0] + up.m[a][1] * local.t[1] + up.m[a][2] * local.t[2];
      }
    }
    const double distance = std::sqrt(out.t[0] * out.t[0] + out.t[1] * out.t[1] + out.t[2] * out.t[2]);
    double stretch = 0;
    // A column's length tells how far a unit step along that local axis reaches in the world; the
    // longest of the three counts.
    for (int b = 0; b < 3; ++b)
      stretch = std::max(stretch, std::sqrt(out.m[0][b] * out.m[0][b] + out.m[1][b] * out.m[1][b] + out.m[2][b] * out.m[2][b]));
    Where at{&u, static_cast<int32_t>(i)};
    // Each object is tested before its children are reckoned, so an oversized parent ends the loop
    // before its factor is multiplied any further.
    if (!(distance <= limits::kWorldDistance)) {
      at.field = "position";
      fail(at, "the object lies " + count_text(static_cast<size_t>(std::min(distance, 1e18))) +
                   " m from the origin (its position through its parents'); objects lie within " +
                   count_text(static_cast<size_t>(limits::kWorldDistance)) + " m of it");
    }
    if (!(stretch <= limits::kWorldScale)) {
      at.field = "scale";
      fail(at, "the object is scaled " + count_text(static_cast<size_t>(std::min(stretch, 1e18))) +
                   " times (its scale times its parents'); an object is scaled at most " +
                   count_text(static_cast<size_t>(limits::kWorldScale)) + " times");
    }
  }
}

// Builds the scene into a world of its own, objects made and every field written but no hook run,
// and asks every check of every component.
void Compiler::run_checks(const Unit& u) const {
  const SceneTemplate& tpl = *u.tpl;
  // Without a single check there is nothing to ask, and building the scene a second time would be
  // wasted work.
  if (std::none_of(tpl.components.begin(), tpl.components.end(), [](auto& c) { return !c.type->checks.empty(); }))
    return;
  // Maps each component back to the object that carries it, which a message needs and a component
  // template does not store.
  std::vector<int32_t> owner(tpl.components.size());
  for (size_t o = 0; o < tpl.objects.size(); ++o)
    for (int32_t c = 0; c < tpl.objects[o].component_count; ++c)
      owner[static_cast<size_t>(tpl.objects[o].first_component + c)] = static_cast<int32_t>(o);

  World::Config config;
  config.scratch = true;
  World scratch(config);
  std::string error;
  // The builder only records the first problem in `error`; it is thrown after the load has
  // returned. Both the loop condition and the break stop the search at that first problem.
  scratch.register_scene(tpl.name, [&](World& w) {
    Instance built = instantiate_with_handles(tpl, w);
    for (size_t c = 0; c < tpl.components.size() && error.empty(); ++c) {
      const TypeInfo& type = *tpl.components[c].type;
      for (auto& check : type.checks) {
        std::optional<FieldProblem> p = check(type.self(*built.components[c]));
        if (!p) continue;
        Where at{&u, owner[c]};
        at.component = type.name;
        at.field = p->field;
        error = at.text(p->problem);
        break;
      }
    }
    // Inactive roots: when the builder returns nothing is activated, so no hook ever runs.
    for (auto& root : w.scene_roots()) root->set_active(false);
  });
  // Runs the builder registered above, so `error` has its final value once this returns.
  scratch.load_scene_now(tpl.name);
  if (!error.empty()) throw ContentError(error);
}

// Returns the finished template, compiling the file on first use, so a prefab placed many times is
// read once. `rel` must already have a slot: run() passes the slots' own keys and add_instance
// tests the path first.
const SceneTemplate& Compiler::prefab_template(const std::string& rel, const Where& at) {
  // The reference survives the recursion below, since map elements stay in place and no slot is
  // added once compiling has begun.
  auto& slot = prefab_slots_.find(rel)->second;
  if (slot.tpl) return *slot.tpl;
  if (slot.compiling) {
    std::string chain;
    // Starts at the first appearance of `rel`, leaving out prefabs that merely led to the loop. If
    // a places b and b places a, the text is "a -> b -> a".
    for (auto it = std::find(stack_.begin(), stack_.end(), rel); it != stack_.end(); ++it) chain += *it + " -> ";
    fail(at, "prefab " + in_quotes(rel) + " contains itself: " + chain + rel);
  }
  // Each prefab placed inside another adds a level of objects: a chain longer than the deepest
  // nesting can only be refused, and is before it costs a stack frame per link.
  if (stack_.size() >= static_cast<size_t>(limits::kObjectDepth))
    fail(at, "prefabs placed inside one another more than " + std::to_string(limits::kObjectDepth) + " deep: " + stack_.front() +
                 " -> ... -> " + rel);
  slot.compiling = true;
  stack_.push_back(rel);
  // If this throws, the slot stays marked and the stack is not popped. The load ends with that
  // exception and takes the Compiler with it.
  auto tpl = compile_file(rel, true);
  stack_.pop_back();
  slot.compiling = false;
  slot.tpl = std::move(tpl);
  return *slot.tpl;
}

// ---------------------------------------------------------------- first pass: the object tree

std::string_view Compiler::read_name(Json node, Where& w) const {
  Json n = node.find("name");
  if (!n) fail(w, "an object needs a \"name\"");
  FieldScope scope(w, "name");
  std::string_view name = read_string(n, w);
  // resolve_object splits paths at '/' and reads "." as the prefab root, and a component reference
  // is cut at '#'. An object with such a name could not be referred to.
  if (name.empty() || name == "." || name.find_first_of("/#") != std::string_view::npos)
    fail(w, "a name is not empty and has no '/' or '#' (references use them), got " + in_quotes(name));
  return name;
}

// Changes only the properties whose keys are present. A new object thus keeps its defaults, and an
// instance keeps what its prefab set. Other keys are passed over, as check_keys has already
// refused unknown ones.
void Compiler::read_object_props(Json node, ObjectTemplate& o, Where& w) const {
  std::array<float, 4> v{};
  for (size_t i = 0; i < node.size(); ++i) {
    Json p = node[i];
    std::string_view key = p.key();
    if (key == "tag") {
      FieldScope scope(w, key);
      o.tag = read_string(p, w);
    } else if (key == "layer") {
      FieldScope scope(w, key);
      if (p.is_string()) {
        // A layer given by name must be registered; one given by number only has to lie within 0
        // to 31.
        auto l = types_.find_layer(p.string());
        if (!l) fail(w, "unknown layer " + in_quotes(p.string()));
        o.layer = *l;
      } else if (p.is_number()) {
        o.layer = static_cast<int>(read_int(p, w, 0, 31));
      } else {
        fail(w, expected("a layer number (0 to 31) or name", p));
      }
    } else if (key == "active") {
      FieldScope scope(w, key);
      if (!p.is_boolean()) fail(w, expected("true or false", p));
      o.active = p.boolean();
    } else if (key == "position") {
      FieldScope scope(w, key);
      read_floats(p, 3, 3, v, w);
      o.position = {v[0], v[1], v[2]};
    } else if (key == "rotation") {
      FieldScope scope(w, key);
      read_floats(p, 3, 3, v, w);
      o.rotation = euler_degrees(v);
    } else if (key == "scale") {
      FieldScope scope(w, key);
      read_floats(p, 3, 3, v, w);
      o.scale = {v[0], v[1], v[2]};
    }
  }
}

// Refuses a file that would grow past limits::kObjects objects or nest deeper than
// limits::kObjectDepth with `objects` more at `depth`. The first pass recurses once per level, so
// the depth bound is also what keeps it within any thread's stack.
void Compiler::make_room(Unit& u, size_t objects, int depth, const Where& w) const {
  // The limit itself is allowed: an object at depth 64 passes, one at depth 65 fails.
  if (depth > limits::kObjectDepth)
    fail(w, "objects nest " + std::to_string(depth) + " deep here; they nest at most " + std::to_string(limits::kObjectDepth) +
                " deep (prefab copies included)");
  if (u.tpl->objects.size() + objects > limits::kObjects)
    fail(w, "the file holds more than " + count_text(limits::kObjects) + " objects (prefab copies included), the most one holds");
}

// Appends the object, then its components, then its children by recursion. Every parent therefore
// has a lower index than its children, an order that check_world_bounds, add_instance and
// instantiation all depend on.
void Compiler::add_object(Unit& u, Json node, int32_t parent, int64_t place) {
  Where w{&u, -1, parent};
  w.place = place;
  if (!node.is_object()) fail(w, expected("an object", node));
  // Name the object in messages as early as possible, even before its keys are checked.
  if (Json n = node.find("name"); n && n.is_string()) w.name = n.string();
  const int depth = parent < 0 ? 1 : u.depth[static_cast<size_t>(parent)] + 1;
  // Checked before anything is added or recursed into, so a file that nests too deeply stops here.
  make_room(u, 1, depth, w);
  if (node.contains("prefab")) {
    add_instance(u, node, parent, w);
    return;
  }
  check_keys(node, {"name", "tag", "layer", "active", "position", "rotation", "scale", "components", "children"}, w,
             "an object");
  w.name = read_name(node, w);

  auto& objects = u.tpl->objects;
  const auto index = static_cast<int32_t>(objects.size());
  ObjectTemplate o;
  o.name = w.name;
  o.parent = parent;
  read_object_props(node, o, w);
  // Components of one object form a single run in the shared list. It starts at the list's present
  // end, and its length is set once they have been added.
  o.first_component = static_cast<int32_t>(u.tpl->components.size());
  objects.push_back(std::move(o));
  u.depth.push_back(depth);
  // From now on messages can spell out the object's path, because it is in the list.
  w.object = index;

  // Components have to be added before the children. Children append to the same list, and theirs
  // would otherwise fall inside this object's run.
  if (Json list = node.find("components")) {
    FieldScope scope(w, "components");
    if (!list.is_array()) fail(w, expected("an array of components", list));
    if (list.size() > limits::kComponents)
      fail(w, count_text(list.size()) + " components; an object carries at most " + std::to_string(limits::kComponents));
    for (size_t i = 0; i < list.size(); ++i) add_component(u, list[i], index, i);
  }
  // Counts by how far the list has grown. The object is addressed by index because `o` was moved
  // into the vector.
  objects[static_cast<size_t>(index)].component_count =
      static_cast<int32_t>(u.tpl->components.size()) - objects[static_cast<size_t>(index)].first_component;

  if (Json list = node.find("children")) {
    FieldScope scope(w, "children");
    if (!list.is_array()) fail(w, expected("an array of objects", list));
    for (size_t i = 0; i < list.size(); ++i) add_object(u, list[i], index, static_cast<int64_t>(i));
  }
}

void Compiler::add_component(Unit& u, Json node, int32_t object, size_t i) {
  Where w{&u, object};
  // Where keeps only a view of the component text, so the label needs a variable that lives as
  // long as `w`. It stands in until the type's name is known.
  const std::string label = "components[" + std::to_string(i) + "]";
  w.component = label;
  if (!node.is_object()) fail(w, expected("an object with a \"type\"", node));
  Json type_node = node.find("type");
  if (!type_node) fail(w, "a component needs a \"type\"");
  if (!type_node.is_string()) {
    w.field = "type";
    fail(w, expected("a string", type_node));
  }
  const std::string_view type_name = type_node.string();
  w.component = type_name;
  const TypeInfo* type = types_.find(type_name);
  if (!type) fail(w, "unknown component type");
  if (type->kind != TypeKind::component) fail(w, in_quotes(type_name) + " is a record type, not a component");
  ComponentTemplate c;
  c.type = type;
  if (Json enabled = node.find("enabled")) {
    w.field = "enabled";
    if (!enabled.is_boolean()) fail(w, expected("true or false", enabled));
    c.enabled = enabled.boolean();
  }
  // The index is taken before the push, so it is the place the component is about to get. Its
  // fields wait for the second pass, when every object they may refer to exists.
  u.own.push_back({static_cast<int32_t>(u.tpl->components.size()), object, node});
  u.tpl->components.push_back(std::move(c));
}

// Moves every index of a copied value by the copy's place in the new template.
void offset_value(Value& v, const ValueType& t, int32_t objects, int32_t components) {
  // An index of 2 in a prefab whose copy starts at object 10 becomes 12. Negative indices stand
  // for null and stay as they are. Arrays and records are searched all the way down, as references
  // may sit inside them.
  switch (t.kind) {
    case ValueKind::object_ref:
      if (v.index >= 0) v.index += objects;
      break;
    case ValueKind::component_ref:
      if (v.index >= 0) v.index += components;
      break;
    case ValueKind::actions:
      for (auto& b : v.bindings) {
        // Needs no test for a negative index, as parse_binding fails unless it finds a target.
        b.target += components;
        if (b.arg_object >= 0) b.arg_object += objects;
      }
      break;
    case ValueKind::array:
      for (auto& e : v.items) offset_value(e, *t.element, objects, components);
      break;
    case ValueKind::record:
      for (auto& f : v.fields) offset_value(f.value, *f.field->type, objects, components);
      break;
    default: break;
  }
}

// Copies the prefab's finished template to the end of this file's lists and shifts all its
// indices. The instance's own properties go onto the copied root, while its overrides wait for the
// second pass.
void Compiler::add_instance(Unit& u, Json node, int32_t parent, Where& w) {
  // check_keys would refuse these two as well; asking first allows a message that says what to do
  // instead.
  for (const char* key : {"components", "children"})
    if (node.contains(key))
      fail(w, std::string("a prefab instance takes no \"") + key + "\": change the prefab, or set fields through \"overrides\"");
  check_keys(node, {"prefab", "name", "tag", "layer", "active", "position", "rotation", "scale", "overrides"}, w,
             "a prefab instance");
  std::string_view name;
  // The name is optional here: without one, the copy keeps the name of the prefab's root.
  if (node.contains("name")) name = read_name(node, w);
  Json ref = node.find("prefab");
  std::string rel;
  {
    FieldScope scope(w, "prefab");
    if (!ref.is_string()) fail(w, expected("a path such as \"prefabs/door.json\"", ref));
    rel = read_string(ref, w);
    if (!prefab_slots_.count(rel)) fail(w, "no prefab file " + in_quotes(rel) + " (prefabs are content/prefabs/**/*.json)");
  }
  const SceneTemplate* p = nullptr;
  {
    FieldScope scope(w, "prefab");
    // May compile another file before it returns. The template belongs to its slot, so the pointer
    // stays good for the rest of this function.
    p = &prefab_template(rel, w);
  }

  auto& objects = u.tpl->objects;
  auto& components = u.tpl->components;
  const auto obj_off = static_cast<int32_t>(objects.size());
  const auto comp_off = static_cast<int32_t>(components.size());
  // With a parent at depth 2 the copied root gets depth 3, and the prefab root's own children get
  // 4.
  const int root_depth = parent < 0 ? 1 : u.depth[static_cast<size_t>(parent)] + 1;
  int prefab_depth = 0;
  std::vector<int> copied_depth(p->objects.size());
  for (size_t i = 0; i < p->objects.size(); ++i) {
    const int32_t pp = p->objects[i].parent;
    // Depth within the prefab, 0 for its root. A parent's entry is ready because parents come
    // first.
    copied_depth[i] = pp < 0 ? 0 : copied_depth[static_cast<size_t>(pp)] + 1;
    prefab_depth = std::max(prefab_depth, copied_depth[i]);
  }
  // Tests the whole copy at once, with its deepest object, before anything is added.
  make_room(u, p->objects.size(), root_depth + prefab_depth, w);
  for (size_t i = 0; i < p->objects.size(); ++i) {
    ObjectTemplate o = p->objects[i];
    // The prefab's root is attached to the instance's parent; all other parents move along with
    // the copy.
    o.parent = o.parent < 0 ? parent : o.parent + obj_off;
    o.first_component += comp_off;
    objects.push_back(std::move(o));
    u.depth.push_back(root_depth + copied_depth[i]);
  }
  // Taken by value: the prefab's template is shared by all its instances, so only the copy may
  // have its indices shifted.
  for (auto c : p->components) {
    for (auto& f : c.fields) offset_value(f.value, *f.field->type, obj_off, comp_off);
    components.push_back(std::move(c));
  }
  // Taken only after the copying loop, because growing the vector would have left an earlier
  // reference dangling. The prefab's root is its object 0, hence the first one copied.
  ObjectTemplate& root = objects[static_cast<size_t>(obj_off)];
  if (!name.empty()) root.name = name;
  w.object = obj_off;
  read_object_props(node, root, w);

  if (Json ov = node.find("overrides")) {
    FieldScope scope(w, "overrides");
    if (!ov.is_object()) fail(w, expected("an object of \"path#Type\": {fields}", ov));
    check_unique(ov, w);
    for (size_t i = 0; i < ov.size(); ++i) {
      if (!ov[i].is_object()) {
        FieldScope item(w, ov[i].key());
        fail(w, expected("an object of fields", ov[i]));
      }
      // The "path#Type" key cannot be resolved yet, as names are indexed only when the file's tree
      // is complete.
      u.overrides.push_back({obj_off, ov[i]});
    }
  }
}

// ---------------------------------------------------------------- second pass: values

void Compiler::parse_fields(const Unit& u, const TypeInfo& type, Json obj, std::vector<FieldValue>& out, Where& w,
                            bool component_keys, bool merge) {
  // Fills `out` with one value per key. `component_keys` skips the two keys that belong to the
  // component itself. `merge` replaces values already in `out` and leaves out the test for
  // required fields.
  if (!obj.is_object()) fail(w, expected("an object of " + type.name + " fields", obj));
  check_unique(obj, w);
  // Marks by declared position which fields were given: one bit each for the first 64, and the
  // vector only for types with more, so the usual case allocates nothing.
  uint64_t seen_small = 0;
  std::vector<char> seen_large(type.fields.size() > 64 ? type.fields.size() : 0);
  if (!merge) out.reserve(out.size() + obj.size());
  for (size_t i = 0; i < obj.size(); ++i) {
    Json item = obj[i];
    const std::string_view key = item.key();
    if (component_keys && (key == "type" || key == "enabled")) continue;
    FieldScope scope(w, key);
    const FieldInfo* f = type.field(key);
    if (!f) {
      std::string known;
      for (auto& k : type.fields) known += (known.empty() ? "" : ", ") + k.name;
      fail(w, "unknown field of " + in_quotes(type.name) + (known.empty() ? " (it has none)" : " (it has " + known + ")"));
    }
    // The field pointer points into type.fields, so the subtraction gives its declared position.
    const auto n = static_cast<size_t>(f - type.fields.data());
    if (n < 64)
      seen_small |= uint64_t{1} << n;
    else
      seen_large[n] = 1;
    FieldValue* slot = nullptr;
    if (merge)
      for (auto& e : out)
        if (e.field == f) slot = &e;
    // Without a match, or without merging, the value is added at the end. Keys are unique by now,
    // so no field gets two entries.
    if (!slot) slot = &out.emplace_back();
    slot->field = f;
    // Clears what was there. An override of an array or record replaces all of it; entries are not
    // merged one by one.
    slot->value = Value{};
    parse_value(u, *f->type, item, slot->value, w);
    check_rules(*f, item, slot->value, w);
    // The field keeps only the string, but the asset is asked for now, so a wrong path fails while
    // content loads. An empty string is not looked up.
    if (f->rules.asset && !slot->value.s.empty()) try {
        assets_.get(*f->rules.asset, slot->value.s);
      } catch (const AssetError& e) {
        fail(w, e.what());
      }
  }
  // Written in the order declared, so a type's setters see the values they depend on first.
  std::stable_sort(out.begin(), out.end(), [](const FieldValue& a, const FieldValue& b) { return a.field < b.field; });
  // The required fields of a copied component were tested when its prefab was compiled, so an
  // override need not repeat them.
  if (merge) return;
  for (size_t i = 0; i < type.fields.size(); ++i) {
    const bool seen = i < 64 ? (seen_small >> i) & 1 : seen_large[i];
    if (type.fields[i].required && !seen) {
      FieldScope scope(w, type.fields[i].name);
      fail(w, "required field is missing");
    }
  }
}

// Converts one JSON value to its declared type. It calls itself for array elements and goes
// through parse_fields for records, so `w` always carries the full path to the value at hand.
void Compiler::parse_value(const Unit& u, const ValueType& t, Json j, Value& v, Where& w) {
  switch (t.kind) {
    case ValueKind::boolean:
      if (!j.is_boolean()) fail(w, expected("true or false", j));
      v.b = j.boolean();
      break;
    case ValueKind::int32:
      v.i = read_int(j, w, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
      break;
    case ValueKind::float32:
    case ValueKind::float64: v.d = read_number(j, w); break;
    case ValueKind::string: v.s = read_string(j, w); break;
    case ValueKind::enumeration: {
      // The lookup cannot fail here: check_registry has refused any field whose enumeration is not
      // registered.
      const EnumInfo& e = *types_.find_enum(t.type);
      auto names = [&] {
        std::string s;
        for (auto& [n, _] : e.values) s += (s.empty() ? "" : ", ") + n;
        return s;
      };
      if (j.is_string()) {
        const std::string_view s = j.string();
        auto it = std::find_if(e.values.begin(), e.values.end(), [&](auto& p) { return p.first == s; });
        if (it == e.values.end()) fail(w, "unknown " + e.name + " " + in_quotes(s) + " (one of " + names() + ")");
        v.i = it->second;
      } else if (j.is_number()) {
        // A number is accepted only if it equals one of the declared values, so content cannot
        // produce an enumeration value without a name.
        v.i = read_int(j, w, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
        if (std::none_of(e.values.begin(), e.values.end(), [&](auto& p) { return p.second == v.i; }))
          fail(w, e.name + " has no value " + std::to_string(v.i) + " (one of " + names() + ")");
      } else {
        fail(w, expected("a " + e.name + " name", j));
      }
      break;
    }
    case ValueKind::vec2: read_floats(j, 2, 2, v.v, w); break;
    case ValueKind::vec3: read_floats(j, 3, 3, v.v, w); break;
    case ValueKind::quat: {
      read_floats(j, 3, 3, v.v, w);
      Quat q = euler_degrees(v.v);
      // Content gives three angles in degrees, while the template stores the quaternion as w, x,
      // y, z, the order in which instantiation reads it back.
      v.v = {q.w, q.x, q.y, q.z};
      break;
    }
    case ValueKind::color:
      // Alpha is set to 1 beforehand, so a colour with three channels comes out opaque; a fourth
      // number overwrites it.
      v.v[3] = 1;
      read_floats(j, 3, 4, v.v, w);
      for (size_t i = 0; i < j.size(); ++i)
        if (v.v[i] < 0 || v.v[i] > 1) fail(w, "colour channels go from 0 to 1, got " + j[i].number_text());
      break;
    case ValueKind::record: {
      const TypeInfo& r = *types_.find(t.type);
      parse_fields(u, r, j, v.fields, w, false, false);
      break;
    }
    case ValueKind::array:
      if (!j.is_array()) fail(w, expected("an array", j));
      check_list_size(j, w);
      // Sized once up front, so the references to elements passed down stay valid during the loop.
      v.items.resize(j.size());
      for (size_t i = 0; i < j.size(); ++i) {
        FieldScope scope(w, i);
        parse_value(u, *t.element, j[i], v.items[i], w);
      }
      break;
    case ValueKind::object_ref:
      if (j.is_null()) break;
      if (!j.is_string()) fail(w, expected("an object path or null", j));
      v.index = resolve_object(u, u.scope(), read_string(j, w), w);
      break;
    case ValueKind::component_ref:
      if (j.is_null()) break;
      if (!j.is_string()) fail(w, expected("a component reference \"path#Type\" or null", j));
      // The field's own type is passed along. It lets the reference leave out "#Type", and makes a
      // named type fail if the field cannot hold it.
      v.index = resolve_component(u, u.scope(), read_string(j, w), &t, w).component;
      break;
    case ValueKind::asset:
      if (!j.is_string()) fail(w, expected("an asset path such as \"pictures/bg1.png\"", j));
      try {
        // The asset is fetched here and kept in the template, so instantiation only hands it over.
        v.asset = assets_.get(t.type, read_string(j, w));
      } catch (const AssetError& e) {
        fail(w, e.what());
      }
      break;
    case ValueKind::actions:
      if (!j.is_array()) fail(w, expected("an array of bindings", j));
      check_list_size(j, w);
      v.bindings.resize(j.size());
      for (size_t i = 0; i < j.size(); ++i) {
        FieldScope scope(w, i);
        parse_binding(u, j[i], v.bindings[i], w);
      }
      break;
  }
}

void Compiler::parse_binding(const Unit& u, Json j, Binding& b, Where& w) {
  // Finds the target component and its op, then reads the argument the op asks for. Without "#" in
  // the target, the object's components are searched for the op.
  if (!j.is_object()) fail(w, expected("a binding {\"target\": \"path#Type\", \"op\": name, \"arg\": value}", j));
  check_keys(j, {"target", "op", "arg"}, w, "a binding");
  Json target = j.find("target");
  Json op = j.find("op");
  if (!target || !target.is_string()) fail(w, "a binding needs a \"target\" string (\"path#Type\")");
  if (!op || !op.is_string()) fail(w, "a binding needs an \"op\" string");
  const std::string_view text = read_string(target, w);
  const std::string_view op_name = read_string(op, w);

  const std::shared_ptr<const OpInfo>* found = nullptr;
  if (text.find('#') != std::string_view::npos) {
    ComponentRef r = resolve_component(u, u.scope(), text, nullptr, w);
    found = r.named->op(op_name);
    if (!found) fail(w, in_quotes(r.named->name) + " has no op " + in_quotes(op_name));
    b.target = r.component;
    // The op was looked up on the type written in the reference, so that same type is stored to
    // convert the component for the call, even where the component found is of a derived type.
    b.type = r.named;
  } else {
    const int32_t obj = resolve_object(u, u.scope(), text, w);
    const auto& o = u.tpl->objects[static_cast<size_t>(obj)];
    // Goes through the components in their listed order and stops at the first that has the op.
    // Where several have it, a "path#Type" target can choose among them.
    for (int32_t c = o.first_component; c < o.first_component + o.component_count && !found; ++c) {
      const TypeInfo* type = u.tpl->components[static_cast<size_t>(c)].type;
      if ((found = type->op(op_name))) {
        b.target = c;
        b.type = type;
      }
    }
    if (!found) fail(w, "no component on " + in_quotes(text) + " has an op " + in_quotes(op_name));
  }
  b.op = *found;

  const OpArgKind kind = b.op->arg;
  Json arg = j.find("arg");
  if (kind == OpArgKind::none) {
    if (arg) fail(w, "op " + in_quotes(op_name) + " takes no argument");
    return;
  }
  // Indexed by the numeric value of OpArgKind, so its entries must keep the order of that
  // enumeration, with `none` first.
  static constexpr const char* kNames[] = {"", "an integer", "a number", "true or false", "a string", "an object path or null"};
  const char* want = kNames[static_cast<int>(kind)];
  if (!arg) fail(w, "op " + in_quotes(op_name) + " takes " + want + ": \"arg\" is missing");
  FieldScope scope(w, "arg");
  // Names the op and the argument it wants. Each case tests the JSON type itself before calling a
  // reader, whose own message would not mention the op.
  auto refuse = [&] { fail(w, "op " + in_quotes(op_name) + " takes " + want + ", got " + got(arg)); };
  switch (kind) {
    case OpArgKind::int32:
      if (!arg.is_number()) refuse();
      b.arg.i = static_cast<int>(read_int(arg, w, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
      break;
    case OpArgKind::float32:
      if (!arg.is_number()) refuse();
      b.arg.f = static_cast<float>(checked_number(arg, w));
      break;
    case OpArgKind::boolean:
      if (!arg.is_boolean()) refuse();
      b.arg.b = arg.boolean();
      break;
    case OpArgKind::string:
      if (!arg.is_string()) refuse();
      b.arg.s = read_string(arg, w);
      break;
    case OpArgKind::object:
      // Null is a valid argument and leaves arg_object untouched.
      if (arg.is_null()) break;
      if (!arg.is_string()) refuse();
      b.arg_object = resolve_object(u, u.scope(), read_string(arg, w), w);
      break;
    case OpArgKind::none: break;
  }
}

// ---------------------------------------------------------------- references

int32_t Compiler::resolve_object(const Unit& u, int32_t scope, std::string_view path, const Where& w) const {
  // Walks the path one name at a time through the child index. In a scene, "Hall/Door" first looks
  // up "Hall" under -1, then "Door" under the index found. Names must match exactly.
  if (path == ".") {
    if (scope < 0) fail(w, "\".\" names a prefab's root; paths in a scene start at a root object");
    return scope;
  }
  auto under = [&] { return scope >= 0 ? " under " + in_quotes(path_of(u, scope)) : std::string(); };
  int32_t cur = scope;
  size_t start = 0;
  for (;;) {
    size_t end = path.find('/', start);
    std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Catches an empty path, a slash at either end and a doubled slash.
    if (part.empty()) fail(w, "malformed object path " + in_quotes(path));
    // The path up to the part at hand, so the message shows where the walk stopped. For the last
    // part `end` is npos and this is the whole path.
    std::string_view so_far = path.substr(0, end);
    auto it = u.children.find(Unit::ChildKey{cur, part});
    if (it == u.children.end()) fail(w, "no object " + in_quotes(so_far) + under());
    if (it->second == Unit::kAmbiguous) {
      // The index only knows that a name is shared; the number of objects is counted here, for the
      // message.
      auto same = std::count_if(u.tpl->objects.begin(), u.tpl->objects.end(),
                                [&](const ObjectTemplate& o) { return o.parent == cur && o.name == part; });
      fail(w, "object path " + in_quotes(so_far) + " is ambiguous: " + std::to_string(same) + " objects have it");
    }
    cur = it->second;
    if (end == std::string_view::npos) return cur;
    start = end + 1;
  }
}

Compiler::ComponentRef Compiler::resolve_component(const Unit& u, int32_t scope, std::string_view text,
                                                   const ValueType* want, const Where& w) {
  ComponentRef r;
  // Without "#" this is npos, and the path below is the whole text.
  const size_t hash = text.find('#');
  std::string_view path = text.substr(0, hash);
  r.object = resolve_object(u, scope, path, w);
  if (hash != std::string_view::npos) {
    std::string_view name = text.substr(hash + 1);
    r.named = types_.find(name);
    if (!r.named || r.named->kind != TypeKind::component)
      fail(w, "unknown component type " + in_quotes(name) + " in " + in_quotes(text));
    // Tests the type as written, before the object's components are looked at, so a type that the
    // field cannot hold gets its own message.
    if (want && !is_a(*r.named, want->type, want->catches))
      fail(w, in_quotes(name) + " is not a " + type_name(want->type) + ", which this field holds");
    r.component = first_component(u, r.object, r.named->type, r.named->catches);
    if (r.component < 0) fail(w, "object " + in_quotes(path) + " has no " + in_quotes(name) + " component");
  } else {
    // Reached only without "#", where `want` must not be null. Callers that pass null have made
    // sure that the text has one.
    r.component = first_component(u, r.object, want->type, want->catches);
    if (r.component < 0) fail(w, "object " + in_quotes(path) + " has no " + type_name(want->type) + " component");
  }
  return r;
}

// Returns the first component, in listed order, that is of the type or derived from it, or -1.
// With several that fit, the later ones cannot be reached by this reference.
int32_t Compiler::first_component(const Unit& u, int32_t object, std::type_index super, bool (*catches)(void (*)())) {
  const auto& o = u.tpl->objects[static_cast<size_t>(object)];
  for (int32_t c = o.first_component; c < o.first_component + o.component_count; ++c)
    if (is_a(*u.tpl->components[static_cast<size_t>(c)].type, super, catches)) return c;
  return -1;
}

// Asks by handing the type's throw_pointer function to `catches`, and keeps each answer so that a
// pair of types is tried only once. The key leaves out `catches`, so calls with the same `super`
// must pass one that gives the same answers.
bool Compiler::is_a(const TypeInfo& sub, std::type_index super, bool (*catches)(void (*)())) {
  if (sub.type == super) return true;
  auto key = std::make_pair(sub.type, super);
  auto it = is_a_cache_.find(key);
  if (it == is_a_cache_.end()) it = is_a_cache_.emplace(key, catches(sub.throw_pointer)).first;
  return it->second;
}

}  // namespace

// ---------------------------------------------------------------- library

ContentLibrary::ContentLibrary(const TypeRegistry& types, AssetCache& assets) : types_(types), assets_(assets) {}
ContentLibrary::~ContentLibrary() = default;

// The asset root is set first because compiling fetches assets. The library's maps are replaced
// only after run() succeeds, so after a ContentError it still holds what it had before.
void ContentLibrary::load(const std::filesystem::path& dir) {
  assets_.set_root(dir);
  Compiler c(types_, assets_, dir);
  c.run();
  scenes_ = std::move(c.scenes);
  prefabs_ = std::move(c.prefabs);
}

std::vector<std::string> ContentLibrary::scene_names() const {
  std::vector<std::string> out;
  for (auto& [name, _] : scenes_) out.push_back(name);
  return out;
}

// Returns null for an unknown name. The caller shares ownership, so the template outlives a later
// load().
std::shared_ptr<const SceneTemplate> ContentLibrary::scene(std::string_view name) const {
  auto it = scenes_.find(name);
  return it == scenes_.end() ? nullptr : it->second;
}

void ContentLibrary::register_scenes(World& world) const {
  // Each builder holds its own shared pointer to the template, so the world can build scenes after
  // the library is gone. load_content needs this, as its library is a local variable.
  for (auto& [name, scene] : scenes_) world.register_scene(name, [tpl = scene](World& w) { instantiate(*tpl, w); });
}

// Returns an empty string on success and the message of a ContentError otherwise; other exceptions
// pass through to the caller.
std::string load_content(World& world, const std::filesystem::path& dir, const TypeRegistry& types, AssetCache& assets) {
  try {
    ContentLibrary library(types, assets);
    library.load(dir);
    // Comes after the whole folder has loaded, so content with an error anywhere registers no
    // scene at all.
    library.register_scenes(world);
    write_log(LogLevel::debug, "content: " + std::to_string(library.scene_names().size()) + " scenes, " +
                                  std::to_string(library.prefab_count()) + " prefabs from " + dir.string());
    return "";
  } catch (const ContentError& e) {
    return e.what();
  }
}

}  // namespace bh::engine
